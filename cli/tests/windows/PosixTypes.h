#pragma once
// The shared test support names POSIX's user and group id types, which MinGW's <sys/types.h> lacks;
// no Windows test uses them.
using uid_t = unsigned;
using gid_t = unsigned;
