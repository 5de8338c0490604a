// What Windows adds to the shared file tests: the share mode is the system's, so it holds against
// every other program, and names reach the system as UTF-16 whatever the ANSI code page can show.

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "testsupport/Files.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/windows/Handles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

using namespace velmora;
using velmora::testing::FileContent;
namespace fs = std::filesystem;

namespace {

// A handle as another program would open the file: sharing everything it can.
class TOtherOpening {
public:
    TOtherOpening(const fs::path &Path, DWORD Access)
        : FHandle(velmora::testing::Own(
              ::CreateFileW(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))),
          FError(::GetLastError()) {}

    bool Opened() const { return static_cast<bool>(FHandle); }
    DWORD Error() const { return FError; }

private:
    native::TFileHandle FHandle;
    DWORD FError;
};

class WindowsFileTest : public ::testing::Test {
protected:
    const velmora::testing::TScratchFolder Scratch;
};

const std::string Content = "precious bytes";

struct TAccess {
    const char *Name;
    DWORD Access;
} const OtherAccesses[] = {
    {"read", GENERIC_READ}, {"write", GENERIC_WRITE}, {"read and write", GENERIC_READ | GENERIC_WRITE}};

} // namespace

TEST_F(WindowsFileTest, HeldFileRefusesEveryOtherProgram) {
    const fs::path Path = Scratch.Write("held.txt", Content);
    for (const std::uint16_t Mode : {fmOpenRead, fmCreate}) {
        TFileStream Held(Path.string(), Mode);
        for (const TAccess &Other : OtherAccesses) {
            SCOPED_TRACE(std::string(Other.Name) +
                         (Mode == fmCreate ? ", held in create mode" : ", held for reading"));
            TOtherOpening Opening(Path, Other.Access);
            EXPECT_FALSE(Opening.Opened());
            EXPECT_EQ(Opening.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
    }
}

TEST_F(WindowsFileTest, FileAnotherProgramHasOpenIsRefusedAndKeepsItsBytes) {
    const fs::path Path = Scratch.Write("theirs.txt", Content);
    for (const TAccess &Other : OtherAccesses) {
        SCOPED_TRACE(Other.Name);
        {
            TOtherOpening Opening(Path, Other.Access);
            ASSERT_TRUE(Opening.Opened());
            EXPECT_THROW(TFileStream(Path.string(), fmOpenRead), EFOpenError);
            EXPECT_THROW(TFileStream(Path.string(), fmCreate), EFCreateError);
        }
        EXPECT_EQ(FileContent(Path), Content) << "a refused create must not truncate";
    }
}

TEST_F(WindowsFileTest, NamesOutsideTheAnsiCodePageReachTheSystemIntact) {
    // Greek, Japanese and a character beyond the Basic Multilingual Plane (a surrogate pair).
    const UnicodeString Name = u"\u03a9\u03bc\u03ad\u03b3\u03b1-\u65e5\u672c\u8a9e-\U0001F511.bin";
    const std::wstring WideName(Name.begin(), Name.end());
    BOOL Lossy = FALSE;
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, WideName.c_str(), -1, nullptr, 0, nullptr, &Lossy);
    ASSERT_TRUE(Lossy) << "the name must be one the ANSI code page cannot hold";

    const UnicodeString Path = (Scratch.Dir().u16string() + u"\\") + Name;
    const std::string Utf8Path = UnicodeToUtf8(Path);
    {
        TFileStream Out(Path, fmCreate);
        Out.WriteBuffer("abc", 3);
        EXPECT_EQ(Out.FileName(), Utf8Path);
        // The same file under the other spelling of its name is the same held file.
        EXPECT_THROW(TFileStream(Utf8Path, fmOpenRead), EFOpenError);
    }

    int Entries = 0;
    for (const fs::directory_entry &Entry : fs::directory_iterator(Scratch.Dir())) {
        ++Entries;
        EXPECT_EQ(Entry.path().filename().wstring(), WideName);
    }
    EXPECT_EQ(Entries, 1);

    TFileStream In(Utf8Path, fmOpenRead);
    char Buffer[3];
    In.ReadBuffer(Buffer, 3);
    EXPECT_EQ(std::string(Buffer, 3), "abc");
    EXPECT_EQ(GetFileSize(Path), 3);
    EXPECT_EQ(GetFileSize(Utf8Path), 3);

    try {
        TFileStream Missing(Path + u".missing", fmOpenRead);
        ADD_FAILURE() << "opened";
    } catch (const EFOpenError &E) {
        EXPECT_NE(std::string(E.what()).find("\"" + Utf8Path + ".missing\""), std::string::npos) << E.what();
    }
}

// Writes reach the file from a thread of the stream's own; one the file system refuses must still fail
// the stream: the next Flush, and Close, each with the system's reason. No file system holds an offset of
// 2^62, so the refusal comes on demand.
TEST_F(WindowsFileTest, AWriteTheFileSystemRefusesLaterStillFails) {
    const fs::path Path = Scratch.Dir() / "far.bin";
    for (const bool CloseOnly : {false, true}) {
        SCOPED_TRACE(CloseOnly);
        TFileStream File(Path.string(), fmCreate);
        File.WriteBuffer("near", 4);
        File.SetPosition(std::int64_t{1} << 62);
        const auto NamesTheReason = [](const EWriteError &E) {
            const std::string Message = E.what();
            const std::string Prefix = "Stream write error. ";
            EXPECT_EQ(Message.substr(0, Prefix.size()), Prefix);
            EXPECT_GT(Message.size(), Prefix.size()) << "the system's reason follows";
        };
        bool WriteFailed = false;
        try {
            File.WriteBuffer("far", 3);
        } catch (const EWriteError &E) {
            WriteFailed = true;
            NamesTheReason(E);
        }
        if (!CloseOnly && !WriteFailed) {
            try {
                File.Flush();
                ADD_FAILURE() << "flushed without an error";
            } catch (const EWriteError &E) {
                NamesTheReason(E);
            }
        }
        try {
            File.Close();
            ADD_FAILURE() << "closed without an error";
        } catch (const EWriteError &E) {
            NamesTheReason(E);
        }
        EXPECT_EQ(FileContent(Path), "near") << "the write before the refused one still reached the file";
    }
}
