// An LD_PRELOAD recorder of what a program does to the files in one folder: every write, size change,
// sync, creation, link, rename and unlink, in the order the kernel saw them, so that a checker can
// rebuild the folder as a power cut at any moment would leave it. It records system calls, never the
// program's structure: whatever order or kind of calls the program makes is what gets checked.
//
// VELMORA_CRASH_ROOT   the folder whose files are recorded (and its subfolders)
// VELMORA_CRASH_LOG    the log, one line a call; the written bytes go to the same name + ".data"
// VELMORA_CRASH_NO_TMPFILE=1       unnamed temporary files in the folder fail with EOPNOTSUPP
// VELMORA_CRASH_DROP=data|folder   syncs of files (or folders) do nothing, report success and are not
//                                  recorded: the checker's own test, a program that forgot them

#undef _FORTIFY_SOURCE // the fortified inline wrappers would collide with the definitions below

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// RTLD_NEXT searches the libraries loaded after this one, so the result is the function the
// program would have reached without the recorder. Calling the plain name instead would land in
// the wrapper below again and recurse without end.
template <class F> F Next(const char *Name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, Name));
}

// The real functions, found once. Their types come from the declarations, so they cannot drift.
#define VELMORA_REAL(name) static const auto Real_##name = Next<decltype(&::name)>(#name)

// Filled once by Settings() and constant afterwards. The defaults describe a recorder that is off:
// while either descriptor is -1, Active() is false and the wrappers hand their calls to the real
// functions without a log line.
struct TSettings {
    std::string Root; // canonical, no trailing slash
    // Inode numbers are unique only within one file system, so KindOf compares the device with
    // this one before it trusts an inode.
    dev_t RootDevice = 0;
    int LogFd = -1;
    int DataFd = -1;
    bool NoTmpFile = false;
    bool DropDataSync = false;
    bool DropFolderSync = false;
};

// One lock orders every recorded call with its line: threads that write and sync at once are logged in
// the order the kernel carried out their calls.
std::recursive_mutex &Lock() {
    // A local static is built on first use, so a wrapped call that arrives before this library's
    // own global constructors have run still finds a working mutex. It is recursive so that a
    // thread already holding it can enter another wrapper without blocking itself.
    static std::recursive_mutex Mutex;
    return Mutex;
}

const TSettings &Settings() {
    // The environment is read once, at the first call that asks for the settings; later changes to
    // the variables have no effect in this process.
    static const TSettings Value = [] {
        TSettings S;
        const char *Root = std::getenv("VELMORA_CRASH_ROOT");
        const char *Log = std::getenv("VELMORA_CRASH_LOG");
        // Without both variables, or with a folder that cannot be resolved, the defaults are
        // returned and nothing is recorded. The program itself still runs normally.
        if (!Root || !Log)
            return S;
        char Canonical[PATH_MAX];
        struct stat Info {};
        if (!::realpath(Root, Canonical) || ::stat(Canonical, &Info) != 0)
            return S;
        // The wrapper open() would ask NameUnder, then Active(), and so enter Settings() again
        // while its static value is still being built. The real function avoids that and also
        // keeps the log's own opening out of the log.
        VELMORA_REAL(open);
        S.Root = Canonical;
        S.RootDevice = Info.st_dev;
        // O_APPEND puts each write at the current end, so an existing log is continued rather than
        // overwritten. O_CLOEXEC keeps the descriptor out of programs this one executes.
        S.LogFd = Real_open(Log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        S.DataFd =
            Real_open((std::string(Log) + ".data").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const char *NoTmpFile = std::getenv("VELMORA_CRASH_NO_TMPFILE");
        S.NoTmpFile = NoTmpFile && std::strcmp(NoTmpFile, "1") == 0;
        const char *Drop = std::getenv("VELMORA_CRASH_DROP");
        S.DropDataSync = Drop && std::strcmp(Drop, "data") == 0;
        S.DropFolderSync = Drop && std::strcmp(Drop, "folder") == 0;
        return S;
    }();
    return Value;
}

// Both files must be open: a write line is useless without the data it points to. A failed open
// leaves -1 in its field and so switches the whole recorder off.
bool Active() {
    return Settings().LogFd >= 0 && Settings().DataFd >= 0;
}

// Files met under the folder, by identity: a write is recorded when its descriptor leads to one.
std::set<ino_t> &KnownFiles() {
    // Guarded by Lock(). Numbers are added when a wrapper opens, creates, links or resizes a file
    // by name, and they stay after an unlink, so writes through a descriptor that is still open go
    // on being recorded.
    static std::set<ino_t> Files;
    return Files;
}

// Uses the raw system call, because write() here is the recording wrapper. A short write continues
// with the rest and an interrupted one is repeated; any other error, or a result of zero, ends the
// loop without telling the caller.
void WriteAll(int Fd, const void *Data, std::size_t Length) {
    const auto *P = static_cast<const char *>(Data);
    while (Length > 0) {
        const long Put = ::syscall(SYS_write, Fd, P, Length);
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            return;
        P += Put;
        Length -= static_cast<std::size_t>(Put);
    }
}

// The line and its newline go out from one buffer, so they normally reach the file in one write.
// Callers hold Lock(), which is what gives the lines their order.
void LogLine(const std::string &Line) {
    const std::string Text = Line + "\n";
    WriteAll(Settings().LogFd, Text.data(), Text.size());
}

// A name as one word of the log: bytes outside a safe set as %XX.
std::string Word(const std::string &Name) {
    // An empty name means the recorded folder itself. A lone "%" keeps the number of words in the
    // line constant and cannot be confused with an escaped byte, which has two hex digits after
    // the sign.
    if (Name.empty())
        return "%";
    std::string Out;
    // The unsigned type matters: isalnum is undefined for negative values, which bytes of 0x80 and
    // above would be in a signed char. A space becomes "%20" and a percent sign "%25", so a name
    // cannot split a line or imitate an escape.
    for (const unsigned char C : Name) {
        if (std::isalnum(C) || C == '.' || C == '_' || C == '-' || C == '/') {
            Out.push_back(static_cast<char>(C));
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char Hex[4];
            std::snprintf(Hex, sizeof Hex, "%%%02X", C);
            Out += Hex;
        }
    }
    return Out;
}

// Asks the kernel for the path behind a descriptor. readlink adds no terminating null, so the
// string is built from the returned length. A failure gives an empty string, which callers take as
// "not under the folder".
std::string FdPath(int Fd) {
    char Target[PATH_MAX];
    const ssize_t Length =
        ::readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Target, sizeof Target - 1);
    return Length > 0 ? std::string(Target, static_cast<std::size_t>(Length)) : std::string();
}

// The path below the folder ("" for the folder itself), or false when Path is elsewhere.
bool Relative(const std::string &Path, std::string &Rel) {
    // A comparison of text only, so Path must already be canonical.
    const std::string &Root = Settings().Root;
    if (Path == Root) {
        Rel.clear();
        return true;
    }
    // The slash check keeps out neighbours that merely share a prefix. With a root of "/tmp/box",
    // "/tmp/box/a/b" gives "a/b", while "/tmp/boxes/a" is rejected because the character after the
    // prefix is "e".
    if (Path.size() > Root.size() && Path.compare(0, Root.size(), Root) == 0 && Path[Root.size()] == '/') {
        Rel = Path.substr(Root.size() + 1);
        return true;
    }
    return false;
}

// Where DirFd + Path leads, its folder resolved as the kernel would, the last part left as it is (a
// name to create, remove or replace). False when it is not under the folder.
bool NameUnder(int DirFd, const char *Path, std::string &Rel) {
    // Wrappers normally call this before the real function, while the name still leads where the
    // caller meant. With the recorder off it returns false at once, which sends the call straight
    // through.
    if (!Active() || !Path)
        return false;
    std::string Full;
    if (Path[0] == '/') {
        Full = Path;
    } else {
        std::string Base;
        if (DirFd == AT_FDCWD) {
            char Cwd[PATH_MAX];
            if (!::getcwd(Cwd, sizeof Cwd))
                return false;
            Base = Cwd;
        } else {
            // An openat-style call resolves a relative path against its folder descriptor, so the
            // same base is looked up here. If the descriptor is not valid, the base is empty and
            // the call passes unrecorded.
            Base = FdPath(DirFd);
        }
        if (Base.empty())
            return false;
        Full = *Path ? Base + "/" + Path : Base;
    }
    // Trailing slashes would leave an empty last part: "/r/sub/" becomes "/r/sub", which then
    // splits into "/r" and "sub". A lone "/" is kept.
    while (Full.size() > 1 && Full.back() == '/')
        Full.pop_back();
    const std::size_t Slash = Full.rfind('/');
    std::string Parent = Slash == 0 ? "/" : Full.substr(0, Slash);
    std::string Last = Full.substr(Slash + 1);
    char Canonical[PATH_MAX];
    // These two are not names that can be created or removed; they point at another folder. Joined
    // to the parent as text they would give a path that is not canonical, so the whole path is
    // resolved instead.
    if (Last == "." || Last == "..") {
        if (!::realpath(Full.c_str(), Canonical))
            return false;
        return Relative(Canonical, Rel);
    }
    // Only the parent is resolved, because the last part may not exist yet or may be a symbolic
    // link that is itself the object of the call. If the parent does not exist, the path cannot be
    // placed and counts as outside.
    if (!::realpath(Parent.c_str(), Canonical))
        return false;
    // The special case for the root folder avoids a double slash, which would spoil the text
    // comparison in Relative.
    const std::string Resolved =
        std::string(Canonical) == "/" ? "/" + Last : std::string(Canonical) + "/" + Last;
    return Relative(Resolved, Rel);
}

// What a descriptor leads to, when it is a file or folder of the recorded folder.
enum class TKind { Other, File, Folder };

// Regular files are recognised by inode, since they may have no name or have been renamed since
// they were opened. Folders are recognised by their current path. Inode has a usable value when
// the result is File or Folder; FolderRel is set for a Folder alone.
TKind KindOf(int Fd, ino_t &Inode, std::string *FolderRel = nullptr) {
    if (!Active())
        return TKind::Other;
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || Info.st_dev != Settings().RootDevice)
        return TKind::Other;
    Inode = Info.st_ino;
    if (S_ISREG(Info.st_mode)) {
        std::lock_guard<std::recursive_mutex> Guard(Lock());
        return KnownFiles().count(Info.st_ino) ? TKind::File : TKind::Other;
    }
    std::string Rel;
    if (S_ISDIR(Info.st_mode) && Relative(FdPath(Fd), Rel)) {
        if (FolderRel)
            *FolderRel = Rel;
        return TKind::Folder;
    }
    return TKind::Other;
}

// Looks at the name itself and does not follow a symbolic link, since the callers record what a
// folder entry refers to. Zero means that the lookup failed.
ino_t InodeAt(int DirFd, const char *Path) {
    struct stat Info {};
    return ::fstatat(DirFd, Path, &Info, AT_SYMLINK_NOFOLLOW) == 0 ? Info.st_ino : 0;
}

// The data of a write goes to the data file; the line names where.
std::string Spill(const struct iovec *Parts, int Count, std::size_t Length) {
    // The end of the data file is where the next append lands, so this offset is the start of the
    // bytes spilled below. The caller must hold Lock(), or another thread's data could slip in
    // between the seek and the writes.
    const off_t At = ::lseek(Settings().DataFd, 0, SEEK_END);
    std::size_t Left = Length;
    for (int I = 0; I < Count && Left > 0; ++I) {
        // Length is what the kernel accepted, which may be less than the parts hold. With parts of
        // 10 and 20 bytes and 15 accepted, all 10 of the first and 5 of the second are copied.
        const std::size_t Take = Parts[I].iov_len < Left ? Parts[I].iov_len : Left;
        WriteAll(Settings().DataFd, Parts[I].iov_base, Take);
        Left -= Take;
    }
    return std::to_string(At);
}

// Keeps errno as the real call left it while the line is written.
class TKeepErrno {
public:
    // Create it right after the real call and before any logging. The destructor puts the value
    // back, so the program sees the errno of its own call and not one left by a stat or a log
    // write.
    TKeepErrno() : FSaved(errno) {}
    ~TKeepErrno() { errno = FSaved; }
    TKeepErrno(const TKeepErrno &) = delete;
    TKeepErrno &operator=(const TKeepErrno &) = delete;

private:
    int FSaved;
};

// Writes "W call inode offset length data-offset". For example, "W pwrite 77 4096 512 1000" says
// that 512 bytes went to offset 4096 of inode 77 and that their content starts at byte 1000 of the
// data file. The data is spilled first, so the line follows the bytes it refers to.
void RecordWrite(const char *Call, ino_t Inode, off_t Offset, const struct iovec *Parts, int Count,
                 ssize_t Put) {
    if (Put <= 0)
        return;
    TKeepErrno Keep;
    const std::string At = Spill(Parts, Count, static_cast<std::size_t>(Put));
    LogLine(std::string("W ") + Call + " " + std::to_string(Inode) + " " + std::to_string(Offset) + " " +
            std::to_string(Put) + " " + At);
}

// After an open that succeeded: a new file (unnamed, or created under a name), a truncation.
void RecordOpen(const char *Call, int Fd, int Flags, bool Existed, const std::string &Rel) {
    // The caller holds Lock(), because the set of known files changes here. Failed opens and
    // anything that is not a regular file leave no trace.
    if (Fd < 0)
        return;
    TKeepErrno Keep;
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
        return;
    KnownFiles().insert(Info.st_ino);
    const std::string Inode = std::to_string(Info.st_ino);
    // O_TMPFILE is made of several bits, one of them O_DIRECTORY, so the whole mask must match. A
    // test for any common bit would mistake the opening of a folder for an unnamed file.
    if ((Flags & O_TMPFILE) == O_TMPFILE) {
        LogLine(std::string("N ") + Call + " " + Inode + " " + Word(Rel) + " unnamed");
        return;
    }
    if (!Existed) {
        // A new named file gives two lines, one for the file and one for its folder entry, because
        // after a power cut either can survive without the other. An unnamed file gets the first
        // line alone; its name comes later from a link call, as another "L" line.
        LogLine(std::string("N ") + Call + " " + Inode + " " + Word(Rel) + " named");
        LogLine(std::string("L ") + Call + " " + Word(Rel) + " " + Inode);
    } else if ((Flags & O_TRUNC) && (Flags & O_ACCMODE) != O_RDONLY) {
        LogLine(std::string("T ") + Call + " " + Inode + " 0");
    } else {
        LogLine(std::string("O ") + Call + " " + Inode + " " + Word(Rel)); // changes nothing: no crash point
    }
}

// Open is the real call with its arguments bound. It is made at most once on each path through
// here, and its result is returned unchanged.
template <class F> int RecordedOpen(const char *Call, int DirFd, const char *Path, int Flags, F Open) {
    std::string Rel;
    if (!NameUnder(DirFd, Path, Rel))
        return Open();
    const bool Unnamed = (Flags & O_TMPFILE) == O_TMPFILE;
    // Refused before the kernel is asked, so the program meets what a file system without unnamed
    // files would report and has to take its other route.
    if (Unnamed && Settings().NoTmpFile) {
        errno = EOPNOTSUPP;
        return -1;
    }
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    bool Existed = true;
    // Whether the name existed has to be found out before the open, since afterwards it exists
    // either way. With O_EXCL a successful open proves the file is new, so no lookup is needed;
    // without O_CREAT a successful open proves it was there.
    if ((Flags & O_CREAT) && !Unnamed) {
        struct stat Info {};
        Existed = (Flags & O_EXCL) == 0 && ::fstatat(DirFd, Path, &Info, 0) == 0;
    }
    const int Fd = Open();
    RecordOpen(Call, Fd, Flags, Existed, Rel);
    return Fd;
}

// mkstemp and its kin create a new name from a template, which they fill in.
template <class F> int RecordedTemporary(const char *Call, char *Template, F Make) {
    // The lock is taken before the name is known to be under the folder, because the template
    // holds the real name only after Make has returned. Fixed flags and Existed = false then make
    // RecordOpen log a new named file.
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Fd = Make();
    std::string Rel;
    if (Fd >= 0 && NameUnder(AT_FDCWD, Template, Rel))
        RecordOpen(Call, Fd, O_CREAT | O_EXCL, false, Rel);
    return Fd;
}

mode_t ModeArgument(int Flags, va_list Arguments) {
    // The caller passes a mode only with these flags, and reading a variadic argument that was not
    // passed is undefined. In the other cases the mode has no meaning, and 0 is handed on.
    return (Flags & O_CREAT) || (Flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(Arguments, int))
                                                                 : 0;
}

// The lock is held across the real write and its line, so the log cannot show two threads' writes
// in the wrong order. Writes to descriptors that are not tracked take no lock for the write
// itself.
template <class F>
ssize_t RecordedWrite(const char *Call, int Fd, const struct iovec *Parts, int Count, off_t Offset,
                      bool Positioned, F Write) {
    ino_t Inode = 0;
    if (KindOf(Fd, Inode) != TKind::File)
        return Write();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const ssize_t Put = Write();
    if (Put > 0) {
        // A plain write moves the file position past its data, so the start is the new position
        // less the count: at 120 after 20 bytes, the data began at 100. This also holds in append
        // mode, where the kernel picks the start during the call.
        const off_t At = Positioned ? Offset : ::lseek(Fd, 0, SEEK_CUR) - Put;
        RecordWrite(Call, Inode, At, Parts, Count, Put);
    }
    return Put;
}

// Other recorded writes wait while the sync runs, so a write whose line stands before the "S" line
// was complete when the sync began. A failed sync gets no line, because it promises nothing.
template <class F> int RecordedSync(const char *Call, int Fd, F Sync) {
    ino_t Inode = 0;
    std::string FolderRel;
    const TKind Kind = KindOf(Fd, Inode, &FolderRel);
    if (Kind == TKind::Other)
        return Sync();
    // The simulated omission: the caller is told of success, the kernel is not asked and the log
    // stays silent. Descriptors outside the folder were passed through above and are still synced.
    if ((Kind == TKind::File && Settings().DropDataSync) ||
        (Kind == TKind::Folder && Settings().DropFolderSync))
        return 0;
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Sync();
    if (Result == 0) {
        TKeepErrno Keep;
        // A file is named by its inode, since it may have no name or several; a folder is named by
        // its path, the form that the name lines use.
        if (Kind == TKind::File)
            LogLine(std::string("S ") + Call + " " + std::to_string(Inode));
        else
            LogLine(std::string("D ") + Call + " " + Word(FolderRel));
    }
    return Result;
}

// Writes "T call inode size", the form that an opening with truncation also uses with a size of 0.
// It covers growth as well as cuts.
template <class F> int RecordedSize(const char *Call, int Fd, off_t Size, F Resize) {
    ino_t Inode = 0;
    if (KindOf(Fd, Inode) != TKind::File)
        return Resize();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Resize();
    if (Result == 0) {
        TKeepErrno Keep;
        LogLine(std::string("T ") + Call + " " + std::to_string(Inode) + " " + std::to_string(Size));
    }
    return Result;
}

template <class F> int RecordedPathSize(const char *Call, const char *Path, off_t Size, F Resize) {
    std::string Rel;
    if (!NameUnder(AT_FDCWD, Path, Rel))
        return Resize();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Resize();
    struct stat Info {};
    // truncate follows symbolic links, so the inode is taken with stat, which does too. The file
    // may not have been opened through a wrapper yet, so it is added to the known files here.
    if (Result == 0 && ::stat(Path, &Info) == 0 && S_ISREG(Info.st_mode)) {
        TKeepErrno Keep;
        KnownFiles().insert(Info.st_ino);
        LogLine(std::string("T ") + Call + " " + std::to_string(Info.st_ino) + " " + std::to_string(Size));
    }
    return Result;
}

template <class F>
int RecordedAllocate(const char *Call, int Fd, int Mode, off_t Offset, off_t Length, F Allocate) {
    ino_t Inode = 0;
    if (KindOf(Fd, Inode) != TKind::File)
        return Allocate();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Allocate();
    // Zero means success for both families: fallocate returns -1 on failure, posix_fallocate a
    // positive error number. The mode is logged because it decides whether the range is reserved,
    // punched out or otherwise changed.
    if (Result == 0) {
        TKeepErrno Keep;
        LogLine(std::string("A ") + Call + " " + std::to_string(Inode) + " " + std::to_string(Offset) + " " +
                std::to_string(Length) + " " + std::to_string(Mode));
    }
    return Result;
}

// A call that changes a tracked file in a way the checker does not model: it fails the check by name
// rather than leaving the model silently wrong.
void RecordUnsupported(const char *Call, int Fd) {
    // Called after the real call has succeeded. A descriptor that leads to no tracked file adds no
    // line, so such calls elsewhere do not fail the check.
    ino_t Inode = 0;
    if (KindOf(Fd, Inode) != TKind::File)
        return;
    TKeepErrno Keep;
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    LogLine(std::string("X ") + Call + " " + std::to_string(Inode));
}

// The new name alone decides whether the link is recorded. Its inode is read after the call and
// becomes known, so later writes to a file linked in from elsewhere are recorded as well.
template <class F> int RecordedLink(const char *Call, int NewDirFd, const char *NewPath, F Link) {
    std::string Rel;
    if (!NameUnder(NewDirFd, NewPath, Rel))
        return Link();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Link();
    if (Result == 0) {
        TKeepErrno Keep;
        const ino_t Inode = InodeAt(NewDirFd, NewPath);
        KnownFiles().insert(Inode);
        LogLine(std::string("L ") + Call + " " + Word(Rel) + " " + std::to_string(Inode));
    }
    return Result;
}

// Both names are resolved before the call. A rename wholly outside the folder passes through, and
// one wholly inside becomes an "R" line with both names, both inodes and the flags.
template <class F>
int RecordedRename(const char *Call, int OldDirFd, const char *OldPath, int NewDirFd, const char *NewPath,
                   unsigned Flags, F Rename) {
    std::string OldRel, NewRel;
    const bool OldUnder = NameUnder(OldDirFd, OldPath, OldRel);
    const bool NewUnder = NameUnder(NewDirFd, NewPath, NewRel);
    if (!OldUnder && !NewUnder)
        return Rename();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Rename();
    if (Result == 0) {
        TKeepErrno Keep;
        // A move across the folder's edge brings in or takes away a file whose history the log
        // does not hold. It is logged as unsupported, under the name that lies inside.
        if (!OldUnder || !NewUnder) {
            LogLine(std::string("X ") + Call + " " + Word(OldUnder ? OldRel : NewRel));
        } else {
            // The inodes are read after the call, so AtNew is the file that was moved. If "a" is
            // inode 5 and "b" is inode 9, a plain rename of a to b logs 5 and 0, while an exchange
            // logs 5 and 9, as both names still exist.
            const ino_t AtNew = InodeAt(NewDirFd, NewPath);
            const ino_t AtOld = (Flags & RENAME_EXCHANGE) ? InodeAt(OldDirFd, OldPath) : 0;
            LogLine(std::string("R ") + Call + " " + Word(OldRel) + " " + Word(NewRel) + " " +
                    std::to_string(AtNew) + " " + std::to_string(AtOld) + " " + std::to_string(Flags));
        }
    }
    return Result;
}

// Serves files and folders alike; the call's name in the line is the only hint of which. The inode
// is not logged, so a reader of the log has to know it from the earlier lines for that name.
template <class F> int RecordedUnlink(const char *Call, int DirFd, const char *Path, F Unlink) {
    std::string Rel;
    if (!NameUnder(DirFd, Path, Rel))
        return Unlink();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Unlink();
    if (Result == 0) {
        TKeepErrno Keep;
        LogLine(std::string("U ") + Call + " " + Word(Rel));
    }
    return Result;
}

// The new folder is not added to the known files, since KindOf recognises folders by path.
template <class F> int RecordedMkdir(const char *Call, int DirFd, const char *Path, F Make) {
    std::string Rel;
    if (!NameUnder(DirFd, Path, Rel))
        return Make();
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Make();
    if (Result == 0) {
        TKeepErrno Keep;
        LogLine(std::string("M ") + Call + " " + Word(Rel) + " " + std::to_string(InodeAt(DirFd, Path)));
    }
    return Result;
}

// Lets the single-buffer calls share the code for lists of parts. iovec has no const pointer,
// hence the cast; Spill only reads through it. The buffer is not copied, so it must outlive the
// wrapper's call.
struct iovec One(const void *Data, std::size_t Length) {
    return {const_cast<void *>(Data), Length};
}

// A negative count is rejected by the real call, which still receives it unchanged. The recording
// side sees an empty list instead.
int CountOf(int Count) {
    return Count < 0 ? 0 : Count;
}

} // namespace

extern "C" {

// VELMORA_REAL takes a function's type from its declaration, so these four need one before their
// wrappers are defined.
int __open_2(const char *Path, int Flags);
int __open64_2(const char *Path, int Flags);
int __openat_2(int DirFd, const char *Path, int Flags);
int __openat64_2(int DirFd, const char *Path, int Flags);

// Opening: every name glibc exports for it, the fortified ones included.
int open(const char *Path, int Flags, ...) {
    va_list Arguments;
    va_start(Arguments, Flags);
    // The mode is fetched here, in the function that owns the variable arguments, and captured by
    // the lambda. It is passed to the real function even when the caller gave none; without a
    // creating flag it is ignored.
    const mode_t Mode = ModeArgument(Flags, Arguments);
    va_end(Arguments);
    VELMORA_REAL(open);
    return RecordedOpen("open", AT_FDCWD, Path, Flags, [&] { return Real_open(Path, Flags, Mode); });
}

int open64(const char *Path, int Flags, ...) {
    va_list Arguments;
    va_start(Arguments, Flags);
    const mode_t Mode = ModeArgument(Flags, Arguments);
    va_end(Arguments);
    VELMORA_REAL(open64);
    return RecordedOpen("open64", AT_FDCWD, Path, Flags, [&] { return Real_open64(Path, Flags, Mode); });
}

int openat(int DirFd, const char *Path, int Flags, ...) {
    va_list Arguments;
    va_start(Arguments, Flags);
    const mode_t Mode = ModeArgument(Flags, Arguments);
    va_end(Arguments);
    VELMORA_REAL(openat);
    return RecordedOpen("openat", DirFd, Path, Flags, [&] { return Real_openat(DirFd, Path, Flags, Mode); });
}

int openat64(int DirFd, const char *Path, int Flags, ...) {
    va_list Arguments;
    va_start(Arguments, Flags);
    const mode_t Mode = ModeArgument(Flags, Arguments);
    va_end(Arguments);
    VELMORA_REAL(openat64);
    return RecordedOpen("openat64", DirFd, Path, Flags,
                        [&] { return Real_openat64(DirFd, Path, Flags, Mode); });
}

int creat(const char *Path, mode_t Mode) {
    VELMORA_REAL(creat);
    // creat has no flags argument, so the equivalent ones are spelled out. They make RecordedOpen
    // log a new file or, for an existing one, a truncation to 0.
    return RecordedOpen("creat", AT_FDCWD, Path, O_CREAT | O_WRONLY | O_TRUNC,
                        [&] { return Real_creat(Path, Mode); });
}

int creat64(const char *Path, mode_t Mode) {
    VELMORA_REAL(creat64);
    return RecordedOpen("creat64", AT_FDCWD, Path, O_CREAT | O_WRONLY | O_TRUNC,
                        [&] { return Real_creat64(Path, Mode); });
}

int mkstemp(char *Template) {
    VELMORA_REAL(mkstemp);
    return RecordedTemporary("mkstemp", Template, [&] { return Real_mkstemp(Template); });
}

int mkstemp64(char *Template) {
    VELMORA_REAL(mkstemp64);
    return RecordedTemporary("mkstemp64", Template, [&] { return Real_mkstemp64(Template); });
}

// Extra flags such as O_APPEND or O_CLOEXEC go to the real function only; the log line is the same
// as for mkstemp.
int mkostemp(char *Template, int Flags) {
    VELMORA_REAL(mkostemp);
    return RecordedTemporary("mkostemp", Template, [&] { return Real_mkostemp(Template, Flags); });
}

int mkostemp64(char *Template, int Flags) {
    VELMORA_REAL(mkostemp64);
    return RecordedTemporary("mkostemp64", Template, [&] { return Real_mkostemp64(Template, Flags); });
}

int mkstemps(char *Template, int SuffixLength) {
    VELMORA_REAL(mkstemps);
    return RecordedTemporary("mkstemps", Template, [&] { return Real_mkstemps(Template, SuffixLength); });
}

int mkostemps(char *Template, int SuffixLength, int Flags) {
    VELMORA_REAL(mkostemps);
    return RecordedTemporary("mkostemps", Template,
                             [&] { return Real_mkostemps(Template, SuffixLength, Flags); });
}

int mkstemps64(char *Template, int SuffixLength) {
    VELMORA_REAL(mkstemps64);
    return RecordedTemporary("mkstemps64", Template, [&] { return Real_mkstemps64(Template, SuffixLength); });
}

int mkostemps64(char *Template, int SuffixLength, int Flags) {
    VELMORA_REAL(mkostemps64);
    return RecordedTemporary("mkostemps64", Template,
                             [&] { return Real_mkostemps64(Template, SuffixLength, Flags); });
}

// This form has no mode argument, so unlike open there is nothing variadic to read.
int __open_2(const char *Path, int Flags) {
    VELMORA_REAL(__open_2);
    return RecordedOpen("__open_2", AT_FDCWD, Path, Flags, [&] { return Real___open_2(Path, Flags); });
}

int __open64_2(const char *Path, int Flags) {
    VELMORA_REAL(__open64_2);
    return RecordedOpen("__open64_2", AT_FDCWD, Path, Flags, [&] { return Real___open64_2(Path, Flags); });
}

int __openat_2(int DirFd, const char *Path, int Flags) {
    VELMORA_REAL(__openat_2);
    return RecordedOpen("__openat_2", DirFd, Path, Flags,
                        [&] { return Real___openat_2(DirFd, Path, Flags); });
}

int __openat64_2(int DirFd, const char *Path, int Flags) {
    VELMORA_REAL(__openat64_2);
    return RecordedOpen("__openat64_2", DirFd, Path, Flags,
                        [&] { return Real___openat64_2(DirFd, Path, Flags); });
}

// Writing.
ssize_t write(int Fd, const void *Data, size_t Length) {
    VELMORA_REAL(write);
    const struct iovec Part = One(Data, Length);
    // The offset of 0 is a placeholder: with Positioned false, RecordedWrite works out the real
    // one from the file position after the call.
    return RecordedWrite("write", Fd, &Part, 1, 0, false, [&] { return Real_write(Fd, Data, Length); });
}

ssize_t pwrite(int Fd, const void *Data, size_t Length, off_t Offset) {
    VELMORA_REAL(pwrite);
    const struct iovec Part = One(Data, Length);
    // A positioned write leaves the file position alone, so the offset must come from the argument
    // and not from a seek.
    return RecordedWrite("pwrite", Fd, &Part, 1, Offset, true,
                         [&] { return Real_pwrite(Fd, Data, Length, Offset); });
}

ssize_t pwrite64(int Fd, const void *Data, size_t Length, off64_t Offset) {
    VELMORA_REAL(pwrite64);
    const struct iovec Part = One(Data, Length);
    return RecordedWrite("pwrite64", Fd, &Part, 1, Offset, true,
                         [&] { return Real_pwrite64(Fd, Data, Length, Offset); });
}

ssize_t writev(int Fd, const struct iovec *Parts, int Count) {
    VELMORA_REAL(writev);
    return RecordedWrite("writev", Fd, Parts, CountOf(Count), 0, false,
                         [&] { return Real_writev(Fd, Parts, Count); });
}

ssize_t pwritev(int Fd, const struct iovec *Parts, int Count, off_t Offset) {
    VELMORA_REAL(pwritev);
    return RecordedWrite("pwritev", Fd, Parts, CountOf(Count), Offset, true,
                         [&] { return Real_pwritev(Fd, Parts, Count, Offset); });
}

ssize_t pwritev64(int Fd, const struct iovec *Parts, int Count, off64_t Offset) {
    VELMORA_REAL(pwritev64);
    return RecordedWrite("pwritev64", Fd, Parts, CountOf(Count), Offset, true,
                         [&] { return Real_pwritev64(Fd, Parts, Count, Offset); });
}

ssize_t pwritev2(int Fd, const struct iovec *Parts, int Count, off_t Offset, int Flags) {
    VELMORA_REAL(pwritev2);
    // An offset of -1 writes at the file position, as writev does.
    return RecordedWrite("pwritev2", Fd, Parts, CountOf(Count), Offset, Offset != -1,
                         [&] { return Real_pwritev2(Fd, Parts, Count, Offset, Flags); });
}

ssize_t pwritev64v2(int Fd, const struct iovec *Parts, int Count, off64_t Offset, int Flags) {
    VELMORA_REAL(pwritev64v2);
    // As in pwritev2, -1 is not an offset but a request to use the file position, so the
    // comparison chooses how the start is found.
    return RecordedWrite("pwritev64v2", Fd, Parts, CountOf(Count), Offset, Offset != -1,
                         [&] { return Real_pwritev64v2(Fd, Parts, Count, Offset, Flags); });
}

int ftruncate(int Fd, off_t Size) {
    VELMORA_REAL(ftruncate);
    return RecordedSize("ftruncate", Fd, Size, [&] { return Real_ftruncate(Fd, Size); });
}

int ftruncate64(int Fd, off64_t Size) {
    VELMORA_REAL(ftruncate64);
    return RecordedSize("ftruncate64", Fd, Size, [&] { return Real_ftruncate64(Fd, Size); });
}

int truncate(const char *Path, off_t Size) {
    VELMORA_REAL(truncate);
    return RecordedPathSize("truncate", Path, Size, [&] { return Real_truncate(Path, Size); });
}

int truncate64(const char *Path, off64_t Size) {
    VELMORA_REAL(truncate64);
    return RecordedPathSize("truncate64", Path, Size, [&] { return Real_truncate64(Path, Size); });
}

int fallocate(int Fd, int Mode, off_t Offset, off_t Length) {
    VELMORA_REAL(fallocate);
    return RecordedAllocate("fallocate", Fd, Mode, Offset, Length,
                            [&] { return Real_fallocate(Fd, Mode, Offset, Length); });
}

int fallocate64(int Fd, int Mode, off64_t Offset, off64_t Length) {
    VELMORA_REAL(fallocate64);
    return RecordedAllocate("fallocate64", Fd, Mode, Offset, Length,
                            [&] { return Real_fallocate64(Fd, Mode, Offset, Length); });
}

int posix_fallocate(int Fd, off_t Offset, off_t Length) {
    VELMORA_REAL(posix_fallocate);
    // There is no mode argument, so 0 is logged, which is fallocate's plain reservation that also
    // extends the file. Errors come back as the return value, and RecordedAllocate hands them on
    // untouched.
    return RecordedAllocate("posix_fallocate", Fd, 0, Offset, Length,
                            [&] { return Real_posix_fallocate(Fd, Offset, Length); });
}

int posix_fallocate64(int Fd, off64_t Offset, off64_t Length) {
    VELMORA_REAL(posix_fallocate64);
    return RecordedAllocate("posix_fallocate64", Fd, 0, Offset, Length,
                            [&] { return Real_posix_fallocate64(Fd, Offset, Length); });
}

// Data moved by the kernel from descriptor to descriptor is not modelled: named, so the check fails.
ssize_t copy_file_range(int In, off64_t *InOffset, int Out, off64_t *OutOffset, size_t Length,
                        unsigned Flags) {
    VELMORA_REAL(copy_file_range);
    const ssize_t Result = Real_copy_file_range(In, InOffset, Out, OutOffset, Length, Flags);
    // Only the target matters, as the source is merely read. A result of 0 or -1 moved nothing, so
    // it must not fail the check.
    if (Result > 0)
        RecordUnsupported("copy_file_range", Out);
    return Result;
}

ssize_t sendfile(int Out, int In, off_t *Offset, size_t Count) {
    VELMORA_REAL(sendfile);
    const ssize_t Result = Real_sendfile(Out, In, Offset, Count);
    if (Result > 0)
        RecordUnsupported("sendfile", Out);
    return Result;
}

ssize_t sendfile64(int Out, int In, off64_t *Offset, size_t Count) {
    VELMORA_REAL(sendfile64);
    const ssize_t Result = Real_sendfile64(Out, In, Offset, Count);
    if (Result > 0)
        RecordUnsupported("sendfile64", Out);
    return Result;
}

ssize_t splice(int In, off64_t *InOffset, int Out, off64_t *OutOffset, size_t Length, unsigned Flags) {
    VELMORA_REAL(splice);
    const ssize_t Result = Real_splice(In, InOffset, Out, OutOffset, Length, Flags);
    if (Result > 0)
        RecordUnsupported("splice", Out);
    return Result;
}

// Syncing. sync_file_range only starts write-back and promises nothing: recorded, never durable.
int fsync(int Fd) {
    VELMORA_REAL(fsync);
    return RecordedSync("fsync", Fd, [&] { return Real_fsync(Fd); });
}

int fdatasync(int Fd) {
    VELMORA_REAL(fdatasync);
    return RecordedSync("fdatasync", Fd, [&] { return Real_fdatasync(Fd); });
}

int sync_file_range(int Fd, off64_t Offset, off64_t Length, unsigned Flags) {
    VELMORA_REAL(sync_file_range);
    ino_t Inode = 0;
    const int Result = Real_sync_file_range(Fd, Offset, Length, Flags);
    // This does not go through RecordedSync, so VELMORA_CRASH_DROP has no influence on it, and the
    // line has its own letter to keep it apart from a real sync.
    if (Result == 0 && KindOf(Fd, Inode) == TKind::File) {
        TKeepErrno Keep;
        std::lock_guard<std::recursive_mutex> Guard(Lock());
        LogLine("Q sync_file_range " + std::to_string(Inode));
    }
    return Result;
}

void sync() {
    VELMORA_REAL(sync);
    // Taken before the real call, so that recorded writes of other threads fall clearly before or
    // after the sync. The line names no file, because the call covers all of them, and
    // VELMORA_CRASH_DROP does not suppress it.
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    Real_sync();
    if (Active())
        LogLine("Y sync");
}

int syncfs(int Fd) {
    VELMORA_REAL(syncfs);
    std::lock_guard<std::recursive_mutex> Guard(Lock());
    const int Result = Real_syncfs(Fd);
    struct stat Info {};
    // The descriptor merely selects a file system and may be any file on it, known or not. The
    // device is therefore what is compared, and a sync of another file system is left out.
    if (Result == 0 && Active() && ::fstat(Fd, &Info) == 0 && Info.st_dev == Settings().RootDevice) {
        TKeepErrno Keep;
        LogLine("Y syncfs");
    }
    return Result;
}

// Names.
int link(const char *OldPath, const char *NewPath) {
    VELMORA_REAL(link);
    // The old path is needed by the real call alone: the log identifies the file by the inode
    // found at the new name.
    return RecordedLink("link", AT_FDCWD, NewPath, [&] { return Real_link(OldPath, NewPath); });
}

int linkat(int OldDirFd, const char *OldPath, int NewDirFd, const char *NewPath, int Flags) {
    VELMORA_REAL(linkat);
    return RecordedLink("linkat", NewDirFd, NewPath,
                        [&] { return Real_linkat(OldDirFd, OldPath, NewDirFd, NewPath, Flags); });
}

int rename(const char *OldPath, const char *NewPath) {
    VELMORA_REAL(rename);
    // The flags of 0 say that nothing was exchanged, so the line's second inode will be 0.
    return RecordedRename("rename", AT_FDCWD, OldPath, AT_FDCWD, NewPath, 0,
                          [&] { return Real_rename(OldPath, NewPath); });
}

int renameat(int OldDirFd, const char *OldPath, int NewDirFd, const char *NewPath) {
    VELMORA_REAL(renameat);
    return RecordedRename("renameat", OldDirFd, OldPath, NewDirFd, NewPath, 0,
                          [&] { return Real_renameat(OldDirFd, OldPath, NewDirFd, NewPath); });
}

int renameat2(int OldDirFd, const char *OldPath, int NewDirFd, const char *NewPath, unsigned Flags) {
    VELMORA_REAL(renameat2);
    return RecordedRename("renameat2", OldDirFd, OldPath, NewDirFd, NewPath, Flags,
                          [&] { return Real_renameat2(OldDirFd, OldPath, NewDirFd, NewPath, Flags); });
}

int unlink(const char *Path) {
    VELMORA_REAL(unlink);
    return RecordedUnlink("unlink", AT_FDCWD, Path, [&] { return Real_unlink(Path); });
}

int unlinkat(int DirFd, const char *Path, int Flags) {
    VELMORA_REAL(unlinkat);
    // With AT_REMOVEDIR this removes a folder, which gives the same "U" line as a file.
    return RecordedUnlink("unlinkat", DirFd, Path, [&] { return Real_unlinkat(DirFd, Path, Flags); });
}

int rmdir(const char *Path) {
    VELMORA_REAL(rmdir);
    return RecordedUnlink("rmdir", AT_FDCWD, Path, [&] { return Real_rmdir(Path); });
}

int remove(const char *Path) {
    VELMORA_REAL(remove);
    // The C library chooses between removing a file and removing an empty folder; in both cases
    // one name disappears, and that is what the line says.
    return RecordedUnlink("remove", AT_FDCWD, Path, [&] { return Real_remove(Path); });
}

int mkdir(const char *Path, mode_t Mode) {
    VELMORA_REAL(mkdir);
    return RecordedMkdir("mkdir", AT_FDCWD, Path, [&] { return Real_mkdir(Path, Mode); });
}

int mkdirat(int DirFd, const char *Path, mode_t Mode) {
    VELMORA_REAL(mkdirat);
    return RecordedMkdir("mkdirat", DirFd, Path, [&] { return Real_mkdirat(DirFd, Path, Mode); });
}

} // extern "C"
