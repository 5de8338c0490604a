#pragma once
// The system's file calls, each as one function, and an owner of the system's handle. Everything built
// on them (TFileStream, TSaveFile) is written once; each system's file
// (posix/NativeFile.cpp, windows/NativeFile.cpp) holds only the calls. The codes are the system's:
// errno on POSIX, GetLastError's on Windows; 0 means success.

#include "platform/Streams.h"
#include "platform/UnicodeString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace velmora::native {

// A descriptor on POSIX, a HANDLE on Windows.
using THandle = std::intptr_t;
inline constexpr THandle NoHandle = -1;

// Closes Handle; 0 or the code. The handle is gone either way.
int CloseHandle(THandle Handle) noexcept;

// Owns a handle and closes it on every way out: a file's, or any other the system closes in the same
// way (on Windows a console's or an access token's, say).
class TFileHandle {
public:
    TFileHandle() noexcept = default;
    explicit TFileHandle(THandle Handle) noexcept : FHandle(Handle) {}
    ~TFileHandle() { Close(); }
    TFileHandle(TFileHandle &&Other) noexcept : FHandle(Other.Release()) {}
    TFileHandle &operator=(TFileHandle &&Other) noexcept {
        if (this != &Other) {
            Close();
            FHandle = Other.Release();
        }
        return *this;
    }
    TFileHandle(const TFileHandle &) = delete;
    TFileHandle &operator=(const TFileHandle &) = delete;

    THandle Get() const noexcept { return FHandle; }
    explicit operator bool() const noexcept { return FHandle != NoHandle; }
    // Gives the handle up without closing it.
    THandle Release() noexcept {
        const THandle Handle = FHandle;
        FHandle = NoHandle;
        return Handle;
    }
    // Closes now, for the code only a close can tell (a delayed write that failed); 0 if none.
    int Close() noexcept {
        const THandle Handle = Release();
        return Handle == NoHandle ? 0 : CloseHandle(Handle);
    }

private:
    THandle FHandle = NoHandle;
};

// Which file a name or an open file is, whatever the name: two files are the same when their
// identities are equal (device and inode, or volume serial number and file index).
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Index = 0;
    friend bool operator==(const TFileIdentity &, const TFileIdentity &) = default;
};

// What a file is. Regular: a file on a disk, with a size and room to reserve; anything else (a device,
// a pipe) takes transfers as they come. Identified: Device and Index tell the file apart from every other.
struct TFileInfo {
    bool Regular = false;
    bool Folder = false;
    bool Identified = false;
    std::uint64_t Device = 0;
    std::uint64_t Index = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0; // the last write, in nanoseconds; regular files only

    TFileIdentity Identity() const noexcept { return {Device, Index}; }
};

enum class TOpenMode {
    Read,      // an existing file, read only
    ReadWrite, // created when missing, never emptied; on Windows shared with nobody
};

// FileName as the system's own names are (UTF-8 on POSIX) or as UTF-16; each system converts the one it
// doesn't use. A folder is refused (EISDIR; access denied on Windows).
int Open(const std::string &FileName, TOpenMode Mode, TFileHandle &File) noexcept;
int Open(const UnicodeString &FileName, TOpenMode Mode, TFileHandle &File) noexcept;
int Query(THandle File, TFileInfo &Info) noexcept;
// The same for what Name leads to (through symbolic links), without opening it for reading or writing,
// so that no share mode or FIFO stands in the way. IsNotFound tells a name that leads nowhere.
int QueryName(const std::string &FileName, TFileInfo &Info) noexcept;
bool IsNotFound(int Code) noexcept;
// Keeps other processes that ask off a regular file for as long as File is open: an advisory lock on
// POSIX, where nothing else does; nothing on Windows, where the share mode did it at the opening.
bool LockExclusive(THandle File) noexcept;

// Up to Length bytes at Offset, the file position untouched: the count, 0 at the end, -1 on a failure
// with the code in Error.
std::int64_t ReadAt(THandle File, void *Data, std::size_t Length, std::int64_t Offset, int &Error) noexcept;
// All Length bytes at Offset, the file position untouched, in as many calls as it takes; 0 or the code
// (a write that moves nothing: the disk is full).
int WriteAt(THandle File, const void *Data, std::size_t Length, std::int64_t Offset) noexcept;
// Starts the disk's work on what WriteAt just put there, so that a sync later waits little.
void StartWriteback(THandle File, std::int64_t Offset, std::size_t Length) noexcept;
// At the file position, for what is not a regular file: the count (0 at the end, which a pipe's writer
// that went away is too), -1 on a failure with the code in Error. A write moves at least a byte, or
// fails; WriteOnce is one system call, and gives 0 when a signal cut it short before anything moved.
std::int64_t Read(THandle File, void *Data, std::size_t Length, int &Error) noexcept;
std::int64_t Write(THandle File, const void *Data, std::size_t Length, int &Error) noexcept;
std::int64_t WriteOnce(THandle File, const void *Data, std::size_t Length, int &Error) noexcept;
// Moves the file position; the new one in Position. 0 or the code.
int Seek(THandle File, std::int64_t Offset, TSeekOrigin Origin, std::int64_t &Position) noexcept;
// The size the system gives, for what is not a regular file too. 0 or the code.
int SizeOf(THandle File, std::int64_t &Size) noexcept;

// Reserves Length bytes from Offset without changing the size, so that a full disk shows now rather
// than in a write later; where the file system can't reserve, its free space alone decides. 0 or the code.
int Reserve(THandle File, std::int64_t Offset, std::int64_t Length) noexcept;
// Sets the size; the position and every other handle's view follow. 0 or the code.
int Truncate(THandle File, std::int64_t Size) noexcept;
// Makes the data and size durable. 0 or the code.
int Sync(THandle File) noexcept;

// Each transfer stays within what one system call moves.
inline constexpr std::int64_t MaxTransfer = 1 << 30;

// The codes shared code words errors with.
extern const int InvalidArgument; // a position past what a file can have
extern const int NegativeSeek;    // a position before the start
extern const int IoFailure;       // a transfer that failed without the system saying why
extern const int IsAFolder;       // a file that is a folder
extern const int OutOfMemory;     // no memory for the work
// Whether Code says that the reader at the other end of a pipe went away.
bool IsReaderGone(int Code) noexcept;
// The system's words for Code, and for a file another stream holds.
std::string ErrorText(int Code);
std::string SharingViolationText();
// The full path of FileName, as messages name files.
std::string FullName(const std::string &FileName);
// The folder for temporary files, UTF-8: $TMPDIR, else /tmp; on Windows GetTempPathW's, without a
// closing backslash.
std::string TemporaryFolder();

// Starts Body on a new thread that takes no signals, so that a signal meant for the caller's thread (a
// terminal's Ctrl-C, say) still reaches it and can't cut the thread's system calls short. An empty
// thread when none can be had: the caller then does the work itself.
std::thread StartThreadWithoutSignals(std::function<void()> Body);

} // namespace velmora::native
