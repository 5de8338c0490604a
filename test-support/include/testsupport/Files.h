#pragma once
// Contents of the files a test looks at, and their size and hash for comparing contents that may be
// large without ever printing them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora::testing {

// Names in narrow strings are UTF-8 on every system, as the programs take them: a narrow path on
// Windows would read them in the ANSI code page, which holds few of the characters a test names.
std::filesystem::path PathOfUtf8(const std::string &Utf8);
std::string Utf8Of(const std::filesystem::path &Path);

// A file's name as a test gives it: a path, or UTF-8 text.
class TFileName {
public:
    TFileName(const std::filesystem::path &Path) : FPath(Path) {}
    TFileName(const std::string &Utf8) : FPath(PathOfUtf8(Utf8)) {}
    TFileName(const char *Utf8) : FPath(PathOfUtf8(Utf8)) {}
    const std::filesystem::path &Path() const noexcept { return FPath; }

private:
    std::filesystem::path FPath;
};

// The whole file; empty when there is none.
std::string FileContent(const TFileName &Name);

// "N bytes, FNV-1a HEX": enough to tell contents apart in a failure's one line.
std::string Digest(const void *Bytes, std::size_t Count);
inline std::string Digest(const std::string &Content) {
    return Digest(Content.data(), Content.size());
}
// The same for a file read in pieces, or "no file".
std::string FileDigest(const TFileName &Name);

// Makes Name (created when missing) Size bytes long without writing them, sparse where the file system
// allows, as large inputs are made cheaply: the C++ library's resize_file takes no size past 2 GiB with
// MinGW. Raises std::runtime_error.
void ResizeFile(const TFileName &Name, std::uint64_t Size);

// Count bytes that Seed always gives alike.
std::string RandomBytes(std::size_t Count, unsigned Seed);

} // namespace velmora::testing
