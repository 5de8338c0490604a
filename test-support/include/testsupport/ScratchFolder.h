#pragma once
// A test's own folder for the files it makes, removed with everything in it on every way out. It lies
// in the system's temporary folder, which under ctest is the run's scratch folder (TMPDIR, see
// cmake/TestScratch.cmake), so even a test killed before its destructor leaves nothing in /tmp.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

class TScratchFolder {
public:
    // Named after the running test and Purpose, in Parent (the temporary folder when empty). The same
    // test in two processes at once gets two folders.
    explicit TScratchFolder(std::string_view Purpose = {}, const std::filesystem::path &Parent = {});
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder &) = delete;
    TScratchFolder &operator=(const TScratchFolder &) = delete;

    const std::filesystem::path &Dir() const noexcept { return FDir; }
    // Name inside the folder, with the system's own separators, as full names in messages have them.
    std::filesystem::path Path(const std::filesystem::path &Name) const;
    // The same as UTF-8 text, from a UTF-8 Name (testsupport/Files.h says why).
    std::string operator/(const std::string &Name) const;
    // Makes (or empties) Name, UTF-8, with Content; its full name, UTF-8.
    std::string Write(const std::string &Name, const std::string &Content) const;
    // The names in the folder, UTF-8, sorted; hidden ones included.
    std::vector<std::string> List() const;

private:
    std::filesystem::path FDir;
};

} // namespace velmora::testing
