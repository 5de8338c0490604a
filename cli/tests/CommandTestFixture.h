/*
 * Gives each test a scratch folder holding a password file, and runs encrypt or decrypt on it with
 * that password. GoogleTest builds a new fixture for every test, so SetUp writes "pw" before the
 * body runs and listings of the folder include it.
 */
#pragma once
// The program as a script sees it: a scratch folder with a password file, and the two commands.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::cli::test {

inline const std::string AuthenticationFailed =
    "AES-256-GCM authentication failed. The password is incorrect or the encrypted data has been modified.";

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override { Pw = Dir.Write("pw", "correct horse\n"); }

    // Extra goes after the password option, so a test can add --force without repeating the rest.
    TRun Encrypt(const std::string &In, const std::string &Out, std::vector<std::string> Extra = {}) {
        std::vector<std::string> Args = {"encrypt", In, Out, "--password-file", Pw};
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        return RunCli(Args);
    }
    TRun Decrypt(const std::string &In, const std::string &Out, std::vector<std::string> Extra = {}) {
        std::vector<std::string> Args = {"decrypt", In, Out, "--password-file", Pw};
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        return RunCli(Args);
    }

    TScratchFolder Dir;
    std::string Pw;
};

} // namespace velmora::cli::test
