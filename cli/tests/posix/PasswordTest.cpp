#include "Password.h"
#include "Cancel.h"
#include "CliError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::cli;
using velmora::TSecretBytes;

namespace {

// The line ReadPasswordLine gives for Content written to a pipe, and what is left in the pipe after it.
std::pair<std::string, std::string> LineOf(const std::string &Content) {
    int Pipe[2];
    EXPECT_EQ(::pipe(Pipe), 0);
    EXPECT_EQ(::write(Pipe[1], Content.data(), Content.size()), static_cast<ssize_t>(Content.size()));
    ::close(Pipe[1]);
    TSecretBytes Password(MaxPasswordBytes);
    ReadPasswordLine(Pipe[0], "a pipe", Password);
    std::string Rest;
    char C;
    while (::read(Pipe[0], &C, 1) == 1)
        Rest.push_back(C);
    ::close(Pipe[0]);
    return {std::string(Password.Bytes().begin(), Password.Bytes().end()), Rest};
}

} // namespace

TEST(PasswordTest, FirstLineWithoutItsLineBreakAndNothingMoreIsTaken) {
    struct TCase {
        std::string Content, Line, Rest;
    } Cases[] = {
        {"word\n", "word", ""},
        {"word\r\n", "word", ""},
        {"word", "word", ""},
        {"word\nnext line\n", "word", "next line\n"},
        {"with space \t\n", "with space \t", ""},
        {"mid\rdle\n", "mid\rdle", ""},
        {"\n", "", ""},
        {"", "", ""},
        {std::string("nul\0byte\n", 9), std::string("nul\0byte", 8), ""},
        {"gr\xC3\xBC\xC3\x9F"
         "e\n",
         "gr\xC3\xBC\xC3\x9F"
         "e",
         ""},
    };
    for (const TCase &Case : Cases) {
        const auto [Line, Rest] = LineOf(Case.Content);
        EXPECT_TRUE(Line == Case.Line) << "content of " << Case.Content.size() << " bytes";
        EXPECT_EQ(Rest, Case.Rest);
    }
}

TEST(PasswordTest, OverlongPasswordIsRefusedNotCut) {
    int Pipe[2];
    ASSERT_EQ(::pipe2(Pipe, 0), 0);
    ::fcntl(Pipe[1], F_SETPIPE_SZ, 1 << 20);
    const std::string Long(MaxPasswordBytes + 1, 'a');
    ASSERT_EQ(::write(Pipe[1], Long.data(), Long.size()), static_cast<ssize_t>(Long.size()));
    ::close(Pipe[1]);
    TSecretBytes Password(MaxPasswordBytes);
    EXPECT_THROW(ReadPasswordLine(Pipe[0], "a pipe", Password), ECliError);
    ::close(Pipe[0]);
}

TEST(PasswordTest, Utf8Validation) {
    struct TCase {
        std::string Bytes;
        bool Valid;
    } Cases[] = {
        {"plain ascii", true},
        {"\xC3\xA9", true},         // U+00E9
        {"\xE2\x82\xAC", true},     // U+20AC
        {"\xF0\x9F\x94\x90", true}, // U+1F510
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xEF\xBF\xBD", true},     // U+FFFD itself
        {"\xC3", false},            // cut short
        {"\xE2\x82", false},
        {"\x80", false},             // lone continuation byte
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // U+D800, a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xFF", false},
        {"latin-1 caf\xE9", false},
    };
    for (const TCase &Case : Cases) {
        const auto *P = reinterpret_cast<const std::uint8_t *>(Case.Bytes.data());
        EXPECT_EQ(IsValidUtf8(P, Case.Bytes.size()), Case.Valid)
            << "case of " << Case.Bytes.size() << " bytes";
    }
}

// A Ctrl-C that lands before the wait for the password begins still cancels it: the flag is looked at
// with the signals held back, and the wait takes them atomically. Here the signal comes first, every
// time; a program that looks at the flag only after the wait waits for ever.
TEST(PasswordTest, CancelBeforeTheWaitIsNotLost) {
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0); // the writing end stays open: no input ever comes
    const pid_t Child = ::fork();
    if (Child == 0) {
        InstallCancelHandlers();
        ::raise(SIGINT);
        TSecretBytes Password(MaxPasswordBytes);
        try {
            ReadPasswordLine(Pipe[0], "a pipe", Password);
        } catch (const ECancelled &) {
            ::_exit(130);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int Status = 0;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(Child, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Deadline) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, &Status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    ASSERT_TRUE(WIFEXITED(Status)) << "the wait never ended";
    EXPECT_EQ(WEXITSTATUS(Status), 130);
}
