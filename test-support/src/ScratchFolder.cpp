#include "testsupport/ScratchFolder.h"

#include "testsupport/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace velmora::testing {

namespace fs = std::filesystem;

namespace {

// "velmora-Suite.Test-Purpose", with only characters every file system takes: a parameterised test's
// name holds a slash.
std::string FolderName(std::string_view Purpose) {
    std::string Name = "velmora";
    if (const ::testing::TestInfo *Test = ::testing::UnitTest::GetInstance()->current_test_info())
        Name = Name + "-" + Test->test_suite_name() + "." + Test->name();
    if (!Purpose.empty())
        Name = Name + "-" + std::string(Purpose);
    std::replace_if(
        Name.begin(), Name.end(),
        [](char C) {
            return !(std::isalnum(static_cast<unsigned char>(C)) || C == '.' || C == '-' || C == '_');
        },
        '_');
    return Name;
}

} // namespace

TScratchFolder::TScratchFolder(std::string_view Purpose, const fs::path &Parent) {
    const fs::path Base = Parent.empty() ? fs::temp_directory_path() : Parent;
    const std::string Name = FolderName(Purpose);
    // Making the folder is the one claim that two processes cannot both win, so a name already taken
    // (the same test running beside this one, or a killed run's remains) is passed over, never entered.
    constexpr int Attempts = 1000;
    for (int Attempt = 1; Attempt <= Attempts; ++Attempt) {
        const fs::path Candidate = Base / (Name + "-" + std::to_string(Attempt));
        if (fs::create_directory(Candidate)) {
            FDir = Candidate;
            return;
        }
    }
    throw std::runtime_error("no free name for a scratch folder in " + Base.string());
}

TScratchFolder::~TScratchFolder() {
    std::error_code Ignored;
    fs::remove_all(FDir, Ignored);
}

fs::path TScratchFolder::Path(const fs::path &Name) const {
    return (FDir / Name).make_preferred();
}

std::string TScratchFolder::operator/(const std::string &Name) const {
    return Utf8Of(Path(PathOfUtf8(Name)));
}

std::string TScratchFolder::Write(const std::string &Name, const std::string &Content) const {
    const std::string FullName = *this / Name;
    std::ofstream File(PathOfUtf8(FullName), std::ios::binary | std::ios::trunc);
    File << Content;
    File.close();
    if (!File)
        throw std::runtime_error("cannot write " + FullName);
    return FullName;
}

std::vector<std::string> TScratchFolder::List() const {
    std::vector<std::string> Names;
    for (const fs::directory_entry &Entry : fs::directory_iterator(FDir))
        Names.push_back(Utf8Of(Entry.path().filename()));
    std::sort(Names.begin(), Names.end());
    return Names;
}

} // namespace velmora::testing
