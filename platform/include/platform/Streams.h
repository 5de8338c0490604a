#pragma once
// Seekable byte streams with 64-bit positions: the only I/O the encryption library knows.

#include "platform/Export.h"
#include "platform/UnicodeString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace velmora {

class TWriteBehind;
class TReadAhead;
namespace native {
class TFileHandle;
} // namespace native

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class VELMORA_EXPORT TStream {
public:
    TStream() = default;
    TStream(const TStream &) = delete;
    TStream &operator=(const TStream &) = delete;
    virtual ~TStream() = default;

    // Partial transfers: return how many bytes moved (0 at the end or on failure).
    virtual std::int64_t Read(void *Buffer, std::int64_t Count) = 0;
    virtual std::int64_t Write(const void *Buffer, std::int64_t Count) = 0;
    // Returns the new position. Positions past the end are allowed, as with files.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t Value) { Seek(Value, TSeekOrigin::soBeginning); }
    // Reading the size leaves the position where it was.
    virtual std::int64_t Size();
    // Truncates or extends to exactly Value bytes; added bytes are unspecified.
    virtual void SetSize(std::int64_t Value) = 0;

    // Exactly Count bytes, repeating partial transfers, or EReadError / EWriteError.
    void ReadBuffer(void *Buffer, std::int64_t Count);
    void WriteBuffer(const void *Buffer, std::int64_t Count);

    // Makes every write so far final: waits for writes still on their way and raises EWriteError if one
    // failed. The four operations call it before they return normally, so that a call that returns has
    // had every byte it wrote accepted. Nothing to do where writes are final at once (memory).
    virtual void Flush() {}

protected:
    // What WriteBuffer raises when Write moves nothing: EWriteError, "Stream write error". A stream that
    // knows the system's reason raises one that names it.
    [[noreturn]] virtual void RaiseWriteError();
};

class VELMORA_EXPORT TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    // A stream over Data, at position 0, without copying it.
    explicit TMemoryStream(TBytes Data) noexcept : FData(std::move(Data)) {}

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
    void SetSize(std::int64_t Value) override;

    std::uint8_t *Memory() noexcept { return FData.data(); }
    const std::uint8_t *Memory() const noexcept { return FData.data(); }
    void Clear() noexcept;
    // Hands the contents over without copying; the stream is empty afterwards.
    TBytes TakeBytes() noexcept;

private:
    TBytes FData;
    std::int64_t FPosition = 0;
};

// Open modes, with the values callers store.
inline constexpr std::uint16_t fmOpenRead = 0x0000; // existing file, read access, no sharing
inline constexpr std::uint16_t fmCreate = 0xFF00;   // create or truncate, read and write, no sharing

// A file held without sharing: while one is open, every other TFileStream opening of the same file
// (by any name, hard link or symbolic link) fails, and create mode never truncates a held file. Other
// processes are kept out by the share mode on Windows, and by an advisory lock, for those that use
// this class, on POSIX.
//
// Because nobody else may change a held file, a regular file's position and size are kept here rather
// than asked of the system, and writes reach the file from a thread of the stream's own, in order,
// while the caller goes on, at most a few blocks (768 KiB) behind. A failed write fails the next Write
// once the thread got to it, or Flush, SetSize or Close, always with EWriteError "Stream write error. "
// and the system's reason; every other operation sees the file as if each write had reached it at once.
// Files that are not regular (a device such as /dev/null) are read and written directly, and have no
// size to set.
//
// The destructor can't raise: it writes what is pending and closes, and a failure then goes unheard. So
// whoever writes to the stream learns of every failure from Flush or Close before letting it go; the
// library's operations flush their output themselves before they return.
class VELMORA_EXPORT TFileStream : public TStream {
public:
    // FileName is UTF-8, as the system's file names are.
    TFileStream(const std::string &FileName, std::uint16_t Mode);
    TFileStream(const UnicodeString &FileName, std::uint16_t Mode);

    // How a stream uses a handle it is given; how the handle was opened decides the rest.
    struct TUse {
        bool Writable = true;
        // Kept from every other TFileStream opening, as a file opened by name is: a temporary file this
        // stream alone writes. Otherwise others may open it too (an input that others may read).
        bool Held = true;
        // Writes still pending when the stream goes without Close are dropped rather than made: for a
        // file that is removed on every way out but a Close that succeeded.
        bool DropUnwritten = false;
        // Every write at the handle's own position, in the caller's thread, and no way back; the size
        // is only taken note of: for a pipe, a terminal or a standard stream that others write too.
        // A write that a signal cuts short goes on unless Stop() says to stop.
        bool ForwardOnly = false;
        std::function<bool()> Stop;
    };
    // Takes over Handle, an open file, named FileName in messages. Raises EFCreateError (writable) or
    // EFOpenError when the system can't tell what it is.
    TFileStream(native::TFileHandle Handle, const std::string &FileName, TUse Use);
    ~TFileStream() override;

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t Value) override;

    // Starts reading ahead from the position before the first Read asks, for a caller about to wait for
    // something else (a key derivation): the first reads then find their bytes there. Nothing for a
    // file that is not regular.
    void StartReadAhead();
    // As Read, for a regular file, but without the copy: Bytes is pointed at up to Count bytes where
    // they lie in the block read ahead, valid until the next call on the stream. 0 at the end, on a
    // failure and for a file that is not regular; Read then says which (and reads the last).
    std::int64_t Lend(const std::uint8_t *&Bytes, std::int64_t Count);

    // Waits until every write so far has reached the file; EWriteError, with the reason, if one failed.
    void Flush() override;
    // Closes the file now and reports what only the close can tell (a failed delayed write on a
    // network file system, for one) as EWriteError; the destructor writes what is pending and closes
    // silently. Idempotent.
    void Close();

    const std::string &FileName() const noexcept { return FFileName; }
    // The system's handle: a descriptor on POSIX, a HANDLE on Windows; -1 once closed.
    std::intptr_t Handle() const noexcept;
    // The system's code for the last transfer that failed (errno, GetLastError's), 0 if none; cleared
    // by ClearError, so that a read that gives 0 tells the end from a failure.
    int LastError() const noexcept { return FError; }
    void ClearError() noexcept { FError = 0; }
    // Bytes Write took so far; after a Flush that returned, every one of them is in the file.
    std::int64_t BytesWritten() const noexcept { return FWritten; }

protected:
    [[noreturn]] void RaiseWriteError() override;

private:
    // Takes File, just opened by name with the system's code Error, into the stream's hold.
    void Hold(native::TFileHandle File, int Error, bool Create);
    void Release() noexcept;
    // Ends the writing thread after the pending writes (or without them, DropUnwritten); the first write
    // failure's code, 0 if none.
    int StopTransfers(bool Drop) noexcept;
    std::int64_t WriteForward(const std::uint8_t *Bytes, std::int64_t Count);
    void MakeReadAhead();
    // A regular file's read from the read-ahead, by Transfer (a copy or a loan) at the position: what
    // was written goes to the file first, a failure keeps its code, the position moves on. The count,
    // or 0 at the end and on a failure.
    template <class TTransfer> std::int64_t TakeAhead(TTransfer Transfer);

    std::string FFileName;
    std::unique_ptr<native::TFileHandle> FFile;
    // The file's identity: device and inode, or volume serial number and file index.
    std::uint64_t FDevice = 0;
    std::uint64_t FInode = 0;
    bool FIdentified = false; // the identity is known, and held in the process's list
    bool FRegular = false;
    bool FWritable = false;
    TUse FUse;
    std::int64_t FPosition = 0; // regular files and forward-only use
    std::int64_t FSize = 0;     // regular files and forward-only use
    std::int64_t FWritten = 0;
    int FError = 0;                             // the system's code for the last failed transfer, 0 if none
    std::atomic<int> FReadAheadError{0};        // the reading thread's, once it failed
    std::unique_ptr<TWriteBehind> FWriteBehind; // from the first write on
    std::unique_ptr<TReadAhead> FReadAhead;     // from the first read on
};

// Size in bytes of the file at Path, -1 when its attributes can't be read. Works while it is held open.
VELMORA_EXPORT std::int64_t GetFileSize(const std::string &FileName);
VELMORA_EXPORT std::int64_t GetFileSize(const UnicodeString &FileName);

} // namespace velmora
