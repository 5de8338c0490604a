#pragma once
// A many-file run as a script sees it: a tree of files in a scratch folder, the program run inside it
// (so that names are as short as a user types them), and what it left, file by file.

#include "CommandTestFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::cli::test {

class BatchTest : public ::testing::Test {
protected:
    // Files (name -> bytes, names with '/') and the password file "pw" in Tree.
    static void MakeTree(const TScratchFolder &Tree, const std::map<std::string, std::string> &Files);
    static TRunOptions InFolder(const TScratchFolder &Tree);
    // velmora-cli Arguments --password-file pw, in Tree.
    static TRun RunIn(const TScratchFolder &Tree, std::vector<std::string> Arguments);
    // Every file in Tree and below, hidden ones too, but "pw": relative, with '/', sorted.
    static std::vector<std::string> Files(const TScratchFolder &Tree);
    static std::vector<std::string> Keys(const std::map<std::string, std::string> &Names);
    // Each name holds Plain's bytes of the file it maps to: a name ending in .velmora as a container
    // that decrypts to them, any other as they are.
    static void ExpectContents(const TScratchFolder &Tree, const std::map<std::string, std::string> &Names,
                               const std::map<std::string, std::string> &Plain);
    // Err is these lines, each with velmora-cli's prefix, each found by a part of it, the last one last
    // (the files' own messages may come in any order).
    static void ExpectMessages(const std::string &Err, const std::vector<std::string> &Messages);
};

} // namespace velmora::cli::test
