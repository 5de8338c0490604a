// What only POSIX has: a file size limit, permission bits, and a folder sync that fails.

#include "../FileWindowTestSupport.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
std::atomic<bool> FailFolderSync{false};
} // namespace

// The window's calls of fsync come here, this program's definition coming before the C library's: a
// folder's fails with EIO while FailFolderSync is set, every other sync is the system's.
extern "C" int fsync(int Fd) {
    struct stat Info {};
    if (FailFolderSync && fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) {
        errno = EIO;
        return -1;
    }
    using TSync = int (*)(int);
    static const auto Next = reinterpret_cast<TSync>(dlsym(RTLD_NEXT, "fsync"));
    return Next(Fd);
}

namespace {

// A file size limit for this process while it lives, the old one back on every way out.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit Limit = FOld;
        Limit.rlim_cur = Bytes;
        FSet = setrlimit(RLIMIT_FSIZE, &Limit) == 0;
    }
    ~TFileSizeLimit() {
        if (FSet)
            setrlimit(RLIMIT_FSIZE, &FOld);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;
    bool Set() const noexcept { return FSet; }

private:
    rlimit FOld{};
    bool FSet = false;
};

mode_t ModeOf(const char *Name) {
    struct stat Info {};
    return stat(Name, &Info) == 0 ? Info.st_mode & 07777 : 0;
}

// Past the limit the window is not killed: the command fails like any failed write, in the error box,
// and the output keeps its old bytes.
TEST_F(TFileWindowTest, AWriteOverTheFileSizeLimitIsAnErrorAndKeepsTheOutput) {
    WriteFile(QStringLiteral("plain.bin"), SampleBytes(600000));
    const QByteArray Old("older content");
    WriteFile(QStringLiteral("out.bin"), Old);
    const QStringList Before = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    SetText("Edit1", QStringLiteral("plain.bin"));
    SetText("Edit2", QStringLiteral("out.bin"));
    {
        const TFileSizeLimit Limit(300000);
        ASSERT_TRUE(Limit.Set());
        Click("Button3");
    }
    const std::vector<std::string> Errors = ErrorTexts();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("Stream write error", 0), 0u) << Errors[0];
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Encrypting: plain.bin", "Source file size: 600000"}));
    EXPECT_TRUE(ReadFile(QStringLiteral("out.bin")) == Old);
    EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System), Before);
}

// When only the folder's sync after the rename fails, the output is already the new file: the message
// says so rather than "Stream write error", which the window gives for a failure that kept the old one.
TEST_F(TFileWindowTest, AFailedFolderSyncSaysTheNewOutputIsInPlace) {
    WriteFile(QStringLiteral("plain.bin"), SampleBytes(1000));
    WriteFile(QStringLiteral("out.bin"), QByteArray("old"));
    SetText("Edit1", QStringLiteral("plain.bin"));
    SetText("Edit2", QStringLiteral("out.bin"));
    FailFolderSync = true;
    Click("Button3");
    FailFolderSync = false;
    const std::vector<std::string> Errors = ErrorTexts();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "The output file is complete and in place, but its folder could not be synced, so a "
                         "power cut may still lose its new name. Input/output error.");
    EXPECT_EQ(QFileInfo(QStringLiteral("out.bin")).size(), 1052);
}

// A replaced output keeps its permission bits; a new one, encrypted or decrypted, is its owner's only,
// as velmora-cli makes it, whatever the umask would give.
TEST_F(TFileWindowTest, TheOutputKeepsItsModeOrIsTheOwnersOnly) {
    WriteFile(QStringLiteral("plain.bin"), SampleBytes(1000));
    WriteFile(QStringLiteral("kept.bin"), QByteArray("old"));
    ASSERT_EQ(chmod("kept.bin", 0640), 0);
    const mode_t Umask = umask(022);
    const struct {
        const char *Button, *Input, *Output;
    } Commands[] = {{"Button3", "plain.bin", "kept.bin"},
                    {"Button3", "plain.bin", "new.bin"},
                    {"Button4", "new.bin", "back.bin"}};
    for (const auto &Command : Commands) {
        SetText("Edit1", QString::fromLatin1(Command.Input));
        SetText("Edit2", QString::fromLatin1(Command.Output));
        Click(Command.Button);
    }
    umask(Umask);
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    EXPECT_EQ(QFileInfo(QStringLiteral("kept.bin")).size(), 1052);
    EXPECT_EQ(QFileInfo(QStringLiteral("back.bin")).size(), 1000);
    EXPECT_EQ(ModeOf("kept.bin"), 0640u);
    EXPECT_EQ(ModeOf("new.bin"), 0600u);
    EXPECT_EQ(ModeOf("back.bin"), 0600u);
}

} // namespace
