#pragma once
// What is said about INPUT, in the same words on every system. ReadFailure (InputFile.h) lives here
// too.

#include <string>

namespace velmora::cli {

// INPUT "Name" is no regular file, with what to do instead.
std::string NotRegularInput(const std::string &Name);

// The input (by its label) is not what it was when opened.
std::string InputChanged(const std::string &Label);

} // namespace velmora::cli
