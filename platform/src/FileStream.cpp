// Files held without sharing, on every system alike. The process remembers the identity of every file
// a TFileStream holds, and the system keeps other processes off it: the share mode of the opening on
// Windows, an advisory lock on POSIX.
//
// A regular file is read and written only by positional transfers, so the stream's threads and the
// caller never share a file pointer.

#include "platform/Exceptions.h"
#include "platform/FileTransfer.h"
#include "platform/NativeFile.h"
#include "platform/Streams.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>
#include <utility>

namespace velmora {

namespace {

using TFileIdentity = std::pair<std::uint64_t, std::uint64_t>;

struct THeldFiles {
    std::mutex Lock;
    std::set<TFileIdentity> Held;
};

THeldFiles &HeldFiles() {
    static THeldFiles Files;
    return Files;
}

[[noreturn]] void RaiseOpenError(bool Create, const std::string &FileName, const std::string &Reason) {
    const std::string Message = std::string(Create ? "Cannot create file \"" : "Cannot open file \"") +
                                native::FullName(FileName) + "\". " + Reason;
    if (Create)
        throw EFCreateError(std::string_view(Message));
    throw EFOpenError(std::string_view(Message));
}

void CheckMode(std::uint16_t Mode) {
    if (Mode != fmCreate && Mode != fmOpenRead)
        throw EArgumentException(std::string_view("Unsupported file mode."));
}

native::TOpenMode OpenMode(std::uint16_t Mode) {
    // Never emptied at the opening: a held file must keep every byte, so that waits for the checks.
    return Mode == fmCreate ? native::TOpenMode::ReadWrite : native::TOpenMode::Read;
}

[[noreturn]] void RaiseSeekError(int Code) {
    throw EStreamError(std::string_view("Stream seek error. " + native::ErrorText(Code)));
}

} // namespace

TFileStream::TFileStream(const std::string &FileName, std::uint16_t Mode) : FFileName(FileName) {
    CheckMode(Mode);
    native::TFileHandle File;
    const int Error = native::Open(FileName, OpenMode(Mode), File);
    Hold(std::move(File), Error, Mode == fmCreate);
}

TFileStream::TFileStream(const UnicodeString &FileName, std::uint16_t Mode)
    : FFileName(UnicodeToUtf8(FileName)) {
    CheckMode(Mode);
    native::TFileHandle File;
    const int Error = native::Open(FileName, OpenMode(Mode), File);
    Hold(std::move(File), Error, Mode == fmCreate);
}

void TFileStream::Hold(native::TFileHandle File, int Error, bool Create) {
    if (Error != 0)
        RaiseOpenError(Create, FFileName, native::ErrorText(Error));
    native::TFileInfo Info;
    if (const int Failed = native::Query(File.Get(), Info); Failed != 0)
        RaiseOpenError(Create, FFileName, native::ErrorText(Failed));

    // Only a regular file has a length to empty, and only its contents need guarding from other
    // processes; a device such as /dev/null is written as it is, by as many as like.
    const TFileIdentity Identity{Info.Device, Info.Index};
    if (Info.Identified) {
        THeldFiles &Files = HeldFiles();
        const std::lock_guard<std::mutex> Guard(Files.Lock);
        if (Files.Held.count(Identity) != 0 || (Info.Regular && !native::LockExclusive(File.Get())))
            RaiseOpenError(Create, FFileName, native::SharingViolationText());
        Files.Held.insert(Identity);
    }
    FDevice = Identity.first;
    FInode = Identity.second;
    FIdentified = Info.Identified;

    // An empty file is left alone: ext4 takes a truncation to zero for a file being replaced and writes
    // the whole new content out when it is closed, which made each command wait for the disk.
    if (Create && Info.Regular && Info.Size != 0) {
        if (const int Failed = native::Truncate(File.Get(), 0); Failed != 0) {
            Release();
            RaiseOpenError(Create, FFileName, native::ErrorText(Failed));
        }
    }

    FFile = std::make_unique<native::TFileHandle>(std::move(File));
    FRegular = Info.Regular;
    FWritable = Create;
    FSize = Create || !Info.Regular ? 0 : Info.Size;
}

TFileStream::TFileStream(native::TFileHandle Handle, const std::string &FileName, TUse Use)
    : FFileName(FileName), FUse(std::move(Use)) {
    native::TFileInfo Info;
    if (const int Error = native::Query(Handle.Get(), Info); Error != 0)
        RaiseOpenError(FUse.Writable, FileName, native::ErrorText(Error));
    if (FUse.Held && Info.Identified) {
        THeldFiles &Files = HeldFiles();
        const std::lock_guard<std::mutex> Guard(Files.Lock);
        Files.Held.insert({Info.Device, Info.Index});
        FDevice = Info.Device;
        FInode = Info.Index;
        FIdentified = true;
    }
    FFile = std::make_unique<native::TFileHandle>(std::move(Handle));
    FRegular = Info.Regular && !FUse.ForwardOnly;
    FWritable = FUse.Writable;
    FSize = FRegular ? Info.Size : 0;
}

TFileStream::~TFileStream() {
    if (!FFile || !*FFile)
        return;
    StopTransfers(FUse.DropUnwritten);
    FFile->Close();
    Release();
}

std::intptr_t TFileStream::Handle() const noexcept {
    return FFile ? FFile->Get() : native::NoHandle;
}

int TFileStream::StopTransfers(bool Drop) noexcept {
    const int Error = FWriteBehind && !Drop ? FWriteBehind->Drain() : 0;
    FWriteBehind.reset();
    FReadAhead.reset();
    return Error;
}

void TFileStream::Release() noexcept {
    if (!FIdentified)
        return;
    THeldFiles &Files = HeldFiles();
    const std::lock_guard<std::mutex> Guard(Files.Lock);
    Files.Held.erase({FDevice, FInode});
    FIdentified = false;
}

void TFileStream::RaiseWriteError() {
    if (FError == 0)
        TStream::RaiseWriteError();
    throw EWriteError(std::string_view("Stream write error. " + native::ErrorText(FError)));
}

void TFileStream::Flush() {
    if (!FWriteBehind)
        return;
    if (const int Error = FWriteBehind->Drain(); Error != 0) {
        FError = Error;
        RaiseWriteError();
    }
}

void TFileStream::Close() {
    if (!FFile || !*FFile)
        return;
    const int WriteError = StopTransfers(false);
    const int CloseError = FFile->Close();
    Release();
    if (WriteError != 0)
        FError = WriteError;
    else if (CloseError != 0)
        FError = CloseError;
    else
        return;
    RaiseWriteError();
}

void TFileStream::MakeReadAhead() {
    if (FReadAhead)
        return;
    const native::THandle File = Handle();
    std::atomic<int> &Failure = FReadAheadError;
    FReadAhead = std::make_unique<TReadAhead>(
        [File, &Failure](std::uint8_t *Data, std::size_t Size, std::int64_t Offset) {
            int Error = 0;
            const std::int64_t Got = native::ReadAt(File, Data, Size, Offset, Error);
            if (Got < 0)
                Failure = Error;
            return Got;
        });
}

void TFileStream::StartReadAhead() {
    if (!FRegular || Handle() == native::NoHandle)
        return;
    // As a Read would find the file: with what was written in it. A failed write is left for the
    // next Write or Flush to report.
    if (FWriteBehind && FWriteBehind->Drain() != 0)
        return;
    MakeReadAhead();
    FReadAhead->Start(FPosition);
}

template <class TTransfer> std::int64_t TFileStream::TakeAhead(TTransfer Transfer) {
    // What was written must be in the file before it is read back.
    if (FWriteBehind && FWriteBehind->Drain() != 0)
        return 0;
    MakeReadAhead();
    const std::int64_t Got = Transfer();
    if (Got < 0)
        FError = FReadAheadError;
    if (Got <= 0)
        return 0;
    FPosition += Got;
    return Got;
}

std::int64_t TFileStream::Read(void *Buffer, std::int64_t Count) {
    const native::THandle File = Handle();
    if (Count <= 0 || File == native::NoHandle)
        return 0;
    const auto Length = static_cast<std::size_t>(std::min(Count, native::MaxTransfer));
    if (!FRegular) {
        const std::int64_t Got = native::Read(File, Buffer, Length, FError);
        return std::max<std::int64_t>(Got, 0);
    }
    return TakeAhead([&] { return FReadAhead->Read(Buffer, Length, FPosition); });
}

std::int64_t TFileStream::Lend(const std::uint8_t *&Bytes, std::int64_t Count) {
    if (Count <= 0 || !FRegular || Handle() == native::NoHandle)
        return 0;
    const auto Length = static_cast<std::size_t>(std::min(Count, native::MaxTransfer));
    return TakeAhead([&] { return FReadAhead->Lend(Bytes, Length, FPosition); });
}

std::int64_t TFileStream::WriteForward(const std::uint8_t *Bytes, std::int64_t Count) {
    std::int64_t Done = 0;
    while (Done < Count) {
        // A signal that cut a write short must not leave the rest waiting on a reader that stopped.
        if (FUse.Stop && FUse.Stop())
            break;
        const std::int64_t Put =
            native::WriteOnce(Handle(), Bytes + Done, static_cast<std::size_t>(Count - Done), FError);
        if (Put < 0)
            break;
        Done += Put;
    }
    FPosition += Done;
    FSize = std::max(FSize, FPosition);
    return Done;
}

std::int64_t TFileStream::Write(const void *Buffer, std::int64_t Count) {
    const native::THandle File = Handle();
    if (Count <= 0 || File == native::NoHandle || !FWritable)
        return 0;
    const auto Length = static_cast<std::size_t>(std::min(Count, native::MaxTransfer));
    if (FUse.ForwardOnly) {
        const std::int64_t Put = WriteForward(static_cast<const std::uint8_t *>(Buffer), Count);
        FWritten += Put;
        return Put;
    }
    if (!FRegular) {
        const std::int64_t Put = std::max<std::int64_t>(native::Write(File, Buffer, Length, FError), 0);
        FWritten += Put;
        return Put;
    }
    if (FReadAhead)
        FReadAhead->Reset();
    if (!FWriteBehind) {
        FWriteBehind = std::make_unique<TWriteBehind>(
            [File](const std::uint8_t *Data, std::size_t Size, std::int64_t Offset) {
                const int Error = native::WriteAt(File, Data, Size, Offset);
                // Writeback starts as each block lands, so that a sync at the end waits little.
                if (Error == 0)
                    native::StartWriteback(File, Offset, Size);
                return Error;
            },
            FUse.DropUnwritten ? TWriteBehind::TUnwritten::Drop : TWriteBehind::TUnwritten::Write);
    }
    if (const int Error = FWriteBehind->Write(Buffer, Length, FPosition); Error != 0) {
        FError = Error;
        return 0;
    }
    FPosition += static_cast<std::int64_t>(Length);
    FSize = std::max(FSize, FPosition);
    FWritten += static_cast<std::int64_t>(Length);
    return static_cast<std::int64_t>(Length);
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    if (!FRegular && !FUse.ForwardOnly) {
        std::int64_t Position = 0;
        if (const int Error = native::Seek(Handle(), Offset, Origin, Position); Error != 0) {
            FError = Error;
            RaiseSeekError(Error);
        }
        return Position;
    }
    // Every transfer names its offset, so moving is bookkeeping; the system is not asked.
    const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : Size();
    if (Offset > 0 && Base > INT64_MAX - Offset)
        RaiseSeekError(native::InvalidArgument);
    if (Offset < 0 && Base + Offset < 0)
        RaiseSeekError(native::NegativeSeek);
    // What only goes forward stays where it is.
    if (FUse.ForwardOnly && Base + Offset != FPosition)
        RaiseSeekError(native::InvalidArgument);
    FPosition = Base + Offset;
    return FPosition;
}

std::int64_t TFileStream::Size() {
    if (FRegular)
        return FSize;
    if (FUse.ForwardOnly)
        return std::max(FSize, FPosition);
    // What the system can't tell apart from others (a device on Windows) has no size either.
    if (!FIdentified)
        return 0;
    std::int64_t Size = 0;
    if (const int Error = native::SizeOf(Handle(), Size); Error != 0)
        throw EStreamError(std::string_view(native::ErrorText(Error)));
    return Size;
}

void TFileStream::SetSize(std::int64_t Value) {
    if (Value < 0)
        throw EWriteError();
    // Only taken note of: the writes go on where they are.
    if (FUse.ForwardOnly) {
        FSize = Value;
        return;
    }
    // A device has no length to set: its writes go wherever the device takes them.
    if (!FRegular)
        return;
    // Pending writes land first, so none of them lengthens the file again after the truncation; a
    // failed one is reported only after the file has its new size.
    const int WriteError = FWriteBehind ? FWriteBehind->Drain() : 0;
    if (FReadAhead)
        FReadAhead->Reset();
    int Error = Value > FSize ? native::Reserve(Handle(), FSize, Value - FSize) : 0;
    if (Error == 0)
        Error = native::Truncate(Handle(), Value);
    if (Error != 0) {
        FError = Error;
        RaiseWriteError();
    }
    FSize = Value;
    if (WriteError != 0) {
        FError = WriteError;
        RaiseWriteError();
    }
}

} // namespace velmora
