/*
 * Lays out a tree of files, runs the program inside it and compares what is left with what a test
 * expects. MakeTree has to come first, because RunIn names the password file "pw" relative to the
 * tree, and ExpectContents opens containers through RunIn with that same password.
 */
#include "BatchTestFixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace velmora::cli::test {

namespace fs = std::filesystem;

void BatchTest::MakeTree(const TScratchFolder &Tree, const std::map<std::string, std::string> &Files) {
    for (const auto &[Name, Bytes] : Files) {
        fs::create_directories((Tree.Dir() / Name).parent_path());
        Tree.Write(Name, Bytes);
    }
    Tree.Write("pw", "correct horse\n");
}

TRunOptions BatchTest::InFolder(const TScratchFolder &Tree) {
    TRunOptions Options;
    Options.Folder = Tree.Dir().string();
    return Options;
}

TRun BatchTest::RunIn(const TScratchFolder &Tree, std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.end(), {"--password-file", "pw"});
    return RunCli(Arguments, InFolder(Tree));
}

std::vector<std::string> BatchTest::Files(const TScratchFolder &Tree) {
    std::vector<std::string> Names;
    // An entry is judged by its own status, not its target's, so a link to a folder is listed as a
    // file.
    for (const fs::directory_entry &Entry : fs::recursive_directory_iterator(Tree.Dir()))
        if (!fs::is_directory(Entry.symlink_status()))
            Names.push_back(Entry.path().lexically_relative(Tree.Dir()).generic_string());
    // Only the "pw" at the top matches; one in a subfolder, "src/pw", would stay in the list.
    Names.erase(std::remove(Names.begin(), Names.end(), "pw"), Names.end());
    std::sort(Names.begin(), Names.end());
    return Names;
}

std::vector<std::string> BatchTest::Keys(const std::map<std::string, std::string> &Names) {
    std::vector<std::string> Out;
    for (const auto &Entry : Names)
        Out.push_back(Entry.first);
    return Out;
}

void BatchTest::ExpectContents(const TScratchFolder &Tree, const std::map<std::string, std::string> &Names,
                               const std::map<std::string, std::string> &Plain) {
    for (const auto &[Name, Source] : Names) {
        SCOPED_TRACE(Name);
        const std::string Want = Digest(Plain.at(Source));
        // The ending is 8 characters long: "out/a.velmora" has 13, so the comparison starts at 5.
        // A bare ".velmora" doesn't count as a container.
        const bool Container = Name.size() > 8 && Name.compare(Name.size() - 8, 8, ".velmora") == 0;
        if (!Container) {
            EXPECT_EQ(FileDigest(Tree / Name), Want);
            continue;
        }
        const TRun Opened = RunIn(Tree, {"decrypt", Name, "opened"});
        EXPECT_EQ(Opened.ExitCode, 0) << Opened.Err;
        EXPECT_EQ(FileDigest(Tree / "opened"), Want);
        // Frees the name for the next container and keeps it out of a later Files().
        fs::remove(Tree / "opened");
    }
}

void BatchTest::ExpectMessages(const std::string &Err, const std::vector<std::string> &Messages) {
    std::vector<std::string> Lines;
    std::istringstream Stream(Err);
    for (std::string Line; std::getline(Stream, Line);)
        Lines.push_back(Line);
    // A mismatch returns here, so Lines is not empty below when Messages isn't.
    ASSERT_EQ(Lines.size(), Messages.size()) << Err;
    for (const std::string &Line : Lines)
        EXPECT_EQ(Line.rfind("velmora-cli: ", 0), 0u) << Line;
    for (const std::string &Message : Messages)
        EXPECT_TRUE(
            std::any_of(Lines.begin(), Lines.end(),
                        [&](const std::string &Line) { return Line.find(Message) != std::string::npos; }))
            << "no line says: " << Message;
    if (!Messages.empty()) {
        EXPECT_NE(Lines.back().find(Messages.back()), std::string::npos) << Lines.back();
    }
}

} // namespace velmora::cli::test
