#pragma once

namespace velmora::cli {

// The whole program: parses, runs one command, and turns every failure into its message on stderr
// and its exit status.
int RunCli(int argc, char **argv);

} // namespace velmora::cli
