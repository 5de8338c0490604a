// A cancel signal in the middle of a large file: nothing is left behind, and an existing OUTPUT keeps
// every byte.

#include "CliTestSupport.h"

#include "OpenSSL3EncryptAES256.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <unistd.h>

using namespace velmora::cli::test;
namespace fs = std::filesystem;

namespace {

// The temporary file beside OUTPUT, once it exists.
bool TemporaryExists(const TScratch &Dir) {
    for (const std::string &Name : Dir.List())
        if (Name.find(".velmora-") != std::string::npos)
            return true;
    return false;
}

// Starts the command, waits for its temporary file, then lets it run a little into the data before the
// signal. Whenever the signal lands, the outcome must be the same.
int Interrupt(const TScratch &Dir, const std::vector<std::string> &Arguments, int Signal) {
    const pid_t Child = StartCli(Arguments);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!TemporaryExists(Dir) && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(TemporaryExists(Dir)) << "the command never began to write";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::kill(Child, Signal);
    return FinishCli(Child);
}

// A sparse file: large without using the disk.
std::string MakeLarge(const TScratch &Dir, const std::string &Name, std::uintmax_t Size) {
    const std::string Path = Dir.Write(Name, "a few real bytes at the start");
    fs::resize_file(Path, Size);
    return Path;
}

} // namespace

TEST(CancelTest, SignalDuringEncryptLeavesNothing) {
    for (const int Signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(Signal == SIGINT ? "SIGINT" : "SIGTERM");
        TScratch Dir;
        const std::string Pw = Dir.Write("pw", "password\n");
        const std::string In = MakeLarge(Dir, "large", std::uintmax_t{2} << 30);
        const std::string Out = Dir.Write("out", "the old contents");
        EXPECT_EQ(Interrupt(Dir, {"encrypt", In, Out, "--force", "--password-file", Pw}, Signal), 130);
        EXPECT_EQ(ReadFile(Out), "the old contents");
        EXPECT_EQ(Dir.List(), (std::vector<std::string>{"large", "out", "pw"}));
    }
}

// No unauthenticated plaintext survives a cancelled decryption.
TEST(CancelTest, SignalDuringDecryptLeavesNothing) {
    TScratch Dir;
    const std::string Pw = Dir.Write("pw", "password\n");
    const std::string In = MakeLarge(Dir, "large", std::uintmax_t{768} << 20);
    {
        velmora::TFileStream Input(In, velmora::fmOpenRead);
        velmora::TFileStream Output(Dir / "box", velmora::fmCreate);
        velmora::EncryptAES256Stream(velmora::TBytes{'p', 'a', 's', 's', 'w', 'o', 'r', 'd'}, &Input,
                                     &Output);
    }
    fs::remove(In);
    EXPECT_EQ(Interrupt(Dir, {"decrypt", Dir / "box", Dir / "plain", "--password-file", Pw}, SIGINT), 130);
    EXPECT_EQ(Dir.List(), (std::vector<std::string>{"box", "pw"}));
}
