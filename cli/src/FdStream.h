#pragma once
// Streams the program makes itself: the temporary output file, which TFileStream can't create
// exclusively with owner-only rights, and a sink for verify that keeps nothing.

#include "platform/NativeFile.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>

namespace velmora::cli {

// A stream over a descriptor it owns and closes. Keeps the system's reason for the last failure, so
// that "Stream write error" can be told apart as, say, a full disk.
class TFdStream final : public TStream {
public:
    explicit TFdStream(int Fd) noexcept : FFd(Fd) {}
    ~TFdStream() override;

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    // Growing checks the free disk space at once, so a full disk shows before any work is done.
    void SetSize(std::int64_t Value) override;

    int Handle() const noexcept { return FFd; }
    // Gives up the descriptor without closing it.
    int Release() noexcept {
        const int Fd = FFd;
        FFd = -1;
        return Fd;
    }
    // Writes all Count bytes at Offset without moving the position; the system's error, 0 on success.
    int WriteAt(const void *Buffer, std::size_t Count, std::int64_t Offset) const noexcept;
    // Up to Count bytes from Offset without moving the position; 0 at the end or on failure.
    std::int64_t ReadAt(void *Buffer, std::int64_t Count, std::int64_t Offset) const noexcept;
    int LastError() const noexcept { return FLastError; }
    // Flushes data and size to the disk; raises EWriteError.
    void Sync();
    // Closes now rather than in the destructor, so that a late write error is still reported.
    void Close();

private:
    int FFd;
    int FLastError = 0;
};

// INPUT as the library reads it, with its position and size kept here: the library asks for both
// after every chunk to report progress, which would otherwise cost two system calls a chunk. The size
// is the one found when INPUT was opened, so a file that changes meanwhile can be told.
class TTrackedInput final : public TStream {
public:
    TTrackedInput(TStream &Inner, std::int64_t Start, std::int64_t Size);

    std::int64_t Read(void *Buffer, std::int64_t Count) override;
    std::int64_t Write(const void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FSize; }
    void SetSize(std::int64_t) override;

    // A read failed or ended before the size said.
    bool Failed() const noexcept { return FFailed; }

private:
    TStream &FInner;
    std::int64_t FPosition;
    std::int64_t FSize;
    bool FFailed = false;
};

// Standard output as a stream that only goes forward: the library's sizing is taken note of, and a
// seek back is refused. Keeps the system's reason for a failed write.
class TForwardOutput final : public TStream {
public:
    explicit TForwardOutput(int Fd) noexcept : FFd(Fd) {}

    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FSize > FPosition ? FSize : FPosition; }
    void SetSize(std::int64_t Value) override { FSize = Value; }

    std::int64_t BytesWritten() const noexcept { return FPosition; }
    int LastError() const noexcept { return FLastError; }

private:
    int FFd;
    std::int64_t FPosition = 0;
    std::int64_t FSize = 0;
    int FLastError = 0;
};

// What each system does for TFdStream (src/posix/FdStream.cpp, src/windows/FdStream.cpp): the system
// handle behind descriptor Fd; closing Fd (0 or the system's code); whether the disk has room for
// Growth bytes more (0 or the system's code for a full disk); one write of up to Length bytes at the
// position (the count; 0 when a signal cut it short before anything moved; -1 with the system's code
// in Error, a full disk's when nothing could be written).
native::THandle SystemHandle(int Fd) noexcept;
int CloseDescriptor(int Fd) noexcept;
int CheckRoom(int Fd, std::int64_t Growth) noexcept;
std::int64_t WriteOnce(int Fd, const void *Data, std::size_t Length, int &Error) noexcept;

// Takes every write and forgets it, tracking only position and size as a file would.
class TDiscardStream final : public TStream {
public:
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return FSize; }
    void SetSize(std::int64_t Value) override;

private:
    std::int64_t FPosition = 0;
    std::int64_t FSize = 0;
};

} // namespace velmora::cli
