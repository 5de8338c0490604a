#pragma once
// Contents of the files a test looks at, and their size and hash for comparing contents that may be
// large without ever printing them.

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmora::testing {

// The whole file; empty when there is none.
std::string FileContent(const std::filesystem::path &Path);

// "N bytes, FNV-1a HEX": enough to tell contents apart in a failure's one line.
std::string Digest(const void *Bytes, std::size_t Count);
inline std::string Digest(const std::string &Content) {
    return Digest(Content.data(), Content.size());
}
// The same for a file read in pieces, or "no file".
std::string FileDigest(const std::filesystem::path &Path);

// Count bytes that Seed always gives alike.
std::string RandomBytes(std::size_t Count, unsigned Seed);

} // namespace velmora::testing
