// TFdStream over a C run-time descriptor; the transfers go to its system handle directly.

#include "FdStream.h"

#include "SystemError.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr std::int64_t MaxTransfer = 1 << 30;

HANDLE HandleOf(int Fd) noexcept {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(Fd));
}

OVERLAPPED At(std::int64_t Offset) noexcept {
    OVERLAPPED Where{};
    Where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(Offset));
    Where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(Offset) >> 32);
    return Where;
}

} // namespace

TFdStream::~TFdStream() {
    if (FFd >= 0)
        ::_close(FFd);
}

std::int64_t TFdStream::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    DWORD Got = 0;
    if (!::ReadFile(HandleOf(FFd), Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Got, nullptr)) {
        FLastError = ErrnoOf(::GetLastError());
        return 0;
    }
    return Got;
}

std::int64_t TFdStream::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    DWORD Put = 0;
    if (!::WriteFile(HandleOf(FFd), Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Put,
                     nullptr)) {
        FLastError = ErrnoOf(::GetLastError());
        return 0;
    }
    if (Put == 0)
        FLastError = ENOSPC;
    return Put;
}

std::int64_t TFdStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const DWORD Method = Origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : Origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                            : FILE_END;
    LARGE_INTEGER Distance;
    Distance.QuadPart = Offset;
    LARGE_INTEGER Result;
    if (!::SetFilePointerEx(HandleOf(FFd), Distance, &Result, Method)) {
        FLastError = ErrnoOf(::GetLastError());
        throw EStreamError(std::string_view(std::string("Stream seek error. ") + std::strerror(FLastError)));
    }
    return Result.QuadPart;
}

std::int64_t TFdStream::Size() {
    LARGE_INTEGER Result;
    if (!::GetFileSizeEx(HandleOf(FFd), &Result)) {
        FLastError = ErrnoOf(::GetLastError());
        throw EStreamError(std::string_view(std::strerror(FLastError)));
    }
    return Result.QuadPart;
}

void TFdStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EWriteError();
    // Setting the end allocates the space on NTFS, so a disk too full for the result fails here,
    // before the key derivation and any writing. The position is put back as ftruncate leaves it.
    const HANDLE File = HandleOf(FFd);
    LARGE_INTEGER Zero{}, Saved, Target;
    Target.QuadPart = Value;
    if (!::SetFilePointerEx(File, Zero, &Saved, FILE_CURRENT) ||
        !::SetFilePointerEx(File, Target, nullptr, FILE_BEGIN)) {
        FLastError = ErrnoOf(::GetLastError());
        throw EWriteError();
    }
    const BOOL Cut = ::SetEndOfFile(File);
    const DWORD Error = ::GetLastError();
    ::SetFilePointerEx(File, Saved, nullptr, FILE_BEGIN);
    if (!Cut) {
        FLastError = ErrnoOf(Error);
        throw EWriteError();
    }
}

int TFdStream::WriteAt(const void *Buffer, std::size_t Count, std::int64_t Offset) const noexcept {
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    while (Count > 0) {
        OVERLAPPED Where = At(Offset);
        DWORD Put = 0;
        const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Count, MaxTransfer));
        if (!::WriteFile(HandleOf(FFd), P, Chunk, &Put, &Where))
            return ErrnoOf(::GetLastError());
        if (Put == 0)
            return ENOSPC;
        P += Put;
        Offset += Put;
        Count -= Put;
    }
    return 0;
}

std::int64_t TFdStream::ReadAt(void *Buffer, std::int64_t Count, std::int64_t Offset) const noexcept {
    if (Count <= 0)
        return 0;
    OVERLAPPED Where = At(Offset);
    DWORD Got = 0;
    if (!::ReadFile(HandleOf(FFd), Buffer, static_cast<DWORD>(std::min(Count, MaxTransfer)), &Got, &Where))
        return 0;
    return Got;
}

void TFdStream::Close() {
    const int Fd = FFd;
    FFd = -1;
    if (::_close(Fd) != 0) {
        FLastError = errno;
        throw EWriteError();
    }
}

void TFdStream::Sync() {
    if (!::FlushFileBuffers(HandleOf(FFd))) {
        FLastError = ErrnoOf(::GetLastError());
        throw EWriteError();
    }
}

// Standard output, forward only. A reader that stopped reading makes WriteFile fail (ERROR_NO_DATA):
// that failure, with its reason, is what the caller sees.
std::int64_t TForwardOutput::Write(const void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    const auto *P = static_cast<const std::uint8_t *>(Buffer);
    std::int64_t Done = 0;
    while (Done < Count) {
        DWORD Put = 0;
        if (!::WriteFile(HandleOf(FFd), P + Done, static_cast<DWORD>(std::min(Count - Done, MaxTransfer)),
                         &Put, nullptr)) {
            FLastError = ErrnoOf(::GetLastError());
            break;
        }
        if (Put == 0) {
            FLastError = ENOSPC;
            break;
        }
        Done += Put;
    }
    FPosition += Done;
    return Done;
}

} // namespace velmora::cli
