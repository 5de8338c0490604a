#include "Input.h"

#include "Cancel.h"
#include "CliError.h"
#include "Console.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace velmora::cli {

namespace {

const std::string CannotReadStandardInput = "Cannot read standard input";

std::string NotRegularInput(const std::string &Name) {
    return "INPUT \"" + Name +
           "\" is not a regular file. To read a pipe or device, give - and send it to standard input.";
}

// Read only, and shared: others may read INPUT meanwhile.
std::unique_ptr<TFileStream> ReadingStream(native::TFileHandle File, const std::string &Label) {
    TFileStream::TUse Use;
    Use.Writable = false;
    Use.Held = false;
    return std::make_unique<TFileStream>(std::move(File), Label, std::move(Use));
}

void TakeRegular(TInput &Input, std::unique_ptr<TFileStream> Stream, const native::TFileInfo &Info) {
    // Standard input may have been read partly by whoever passed it on; the data starts where it stands.
    std::int64_t Here = 0;
    if (native::Seek(Stream->Handle(), 0, TSeekOrigin::soCurrent, Here) != 0)
        Here = 0;
    Input.Identity = Info.Identity();
    Input.Start = Here;
    Input.Size = Info.Size > Input.Start ? Info.Size - Input.Start : 0;
    Input.ModifiedNs = Info.ModifiedNs;
    Input.Regular = true;
    PrepareSequentialReading(Stream->Handle());
    Stream->SetPosition(Input.Start);
    Input.Stream = std::move(Stream);
}

TInput OpenStandardInput() {
    TInput Input;
    Input.Label = "standard input";
    native::TFileHandle File;
    if (const int Error = DuplicateStandardStream(TStandardStream::Input, File); Error != 0)
        throw ECliError(ExitFileError, WithSystemError(CannotReadStandardInput, Error));
    native::TFileInfo Info;
    if (const int Error = native::Query(File.Get(), Info); Error != 0)
        throw ECliError(ExitFileError, WithSystemError(CannotReadStandardInput, Error));
    if (Info.Folder)
        throw ECliError(ExitFileError, WithSystemError(CannotReadStandardInput, native::IsAFolder));
    auto Stream = ReadingStream(std::move(File), Input.Label);
    if (Info.Regular) {
        TakeRegular(Input, std::move(Stream), Info);
    } else {
        Input.Stream = std::move(Stream);
        Input.Regular = false;
    }
    return Input;
}

} // namespace

TInput OpenInput(const std::string &Name) {
    if (Name == "-")
        return OpenStandardInput();
    TInput Input;
    Input.Label = "INPUT \"" + Name + "\"";
    // Opening a FIFO or a device can block or act, so what the name leads to is looked at first.
    native::TFileInfo Info;
    if (native::QueryName(Name, Info) == 0 && !Info.Regular)
        throw ECliError(ExitFileError, NotRegularInput(Name));
    native::TFileHandle File;
    if (const int Error = OpenForReading(Name, false, File); Error != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot open " + Input.Label, Error));
    if (const int Error = native::Query(File.Get(), Info); Error != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot use " + Input.Label, Error));
    if (!Info.Regular)
        throw ECliError(ExitFileError, NotRegularInput(Name));
    TakeRegular(Input, ReadingStream(std::move(File), Input.Label), Info);
    return Input;
}

void CheckInputUnchanged(const TInput &Input) {
    native::TFileInfo Info;
    if (const int Error = native::Query(Input.Stream->Handle(), Info); Error != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot read " + Input.Label, Error));
    // One byte more than the size said is read from where the data should end.
    std::uint8_t Probe = 0;
    Input.Stream->ClearError();
    Input.Stream->SetPosition(Input.Start + Input.Size);
    const std::int64_t Beyond = Input.Stream->Read(&Probe, 1);
    if (Input.Stream->LastError() != 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot read " + Input.Label, Input.Stream->LastError()));
    // More bytes than its size said (a file of /proc), bytes added, cut or rewritten meanwhile.
    if (Beyond > 0 || Info.Size != Input.Start + Input.Size || Info.ModifiedNs != Input.ModifiedNs)
        throw ECliError(ExitFileError, InputChanged(Input.Label));
}

std::string InputChanged(const std::string &Label) {
    return Label + " changed while it was read, so nothing was written. Try again once it is complete.";
}

std::string ReadFailure(const TInput &Input) {
    const int Error = Input.Stream ? Input.Stream->LastError() : 0;
    if (Error != 0)
        return WithSystemError("Cannot read " + Input.Label, Error);
    return InputChanged(Input.Label);
}

TStreamedInput::TStreamedInput(TFileStream &Inner, std::string Label, bool Arriving)
    : FInner(Inner), FLabel(std::move(Label)), FArriving(Arriving) {
    PrepareStreamedRead(FInner.Handle(), FArriving);
}

int TStreamedInput::Peek(std::uint8_t *Head, int Count) {
    Count = std::min(Count, PeekLimit);
    while (FPeekedCount < Count && !FEnded) {
        const std::int64_t Got = ReadFromSystem(FPeeked + FPeekedCount, Count - FPeekedCount);
        if (Got == 0)
            FEnded = true;
        FPeekedCount += static_cast<int>(Got);
    }
    std::memcpy(Head, FPeeked, static_cast<std::size_t>(FPeekedCount));
    return FPeekedCount;
}

TStreamedInput::~TStreamedInput() {
    StopReadAhead();
}

void TStreamedInput::StopReadAhead() noexcept {
    if (!FAhead)
        return;
    FWait.Stop();
    FAhead.reset();
}

void TStreamedInput::StartReadAhead() {
    if (FAhead || FEnded || !FArriving || !IsPipe(FInner.Handle()) || !FWait.Prepare())
        return;
    FAhead = std::make_unique<TReadAhead>(
        [this](std::uint8_t *Data, std::size_t Length, std::int64_t) { return ReadArrived(Data, Length); });
    FAhead->Start(0);
}

std::int64_t TStreamedInput::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    if (FPeekedTaken < FPeekedCount) {
        const int Given = static_cast<int>(std::min<std::int64_t>(Count, FPeekedCount - FPeekedTaken));
        std::memcpy(Buffer, FPeeked + FPeekedTaken, static_cast<std::size_t>(Given));
        FPeekedTaken += Given;
        return Given;
    }
    if (FEnded)
        return 0;
    return FAhead ? ReadAhead(Buffer, Count) : ReadFromSystem(Buffer, Count);
}

std::int64_t TStreamedInput::ReadAhead(void *Buffer, std::int64_t Count) {
    // The thread reads forward whatever the offset says; the offset only keeps the hand-over in order.
    const auto Length = static_cast<std::size_t>(std::min<std::int64_t>(Count, native::MaxTransfer));
    const std::int64_t Got = FAhead->Read(Buffer, Length, FAheadOffset);
    if (Got > 0) {
        FAheadOffset += Got;
        FBytesRead += Got;
        return Got;
    }
    // Nothing more is read after the end or a failure: the thread stopped there, and ends now, so
    // that the input's state is the caller's alone again.
    FEnded = true;
    StopReadAhead();
    if (Got == 0)
        return 0;
    RaiseReadFailure(FAheadError);
}

template <class TWait>
std::int64_t TStreamedInput::ReadWaiting(void *Buffer, std::int64_t Count, std::int64_t &Waiting, TWait Wait,
                                         int &Error) {
    for (;;) {
        // Bytes already there are read at once. Otherwise the wait, which a cancel signal ends, comes
        // first: a read that blocked would outlast one that arrived just before it. The system is asked
        // only once the bytes it said were there are read: asking takes the pipe's lock, which the
        // writer at the other end holds as often as not.
        if (FArriving && Waiting <= 0) {
            Waiting = BytesWaiting(FInner.Handle());
            if (Waiting <= 0 && !Wait()) {
                Error = 0; // cancelled or stopped: the caller looks which
                return -1;
            }
        }
        FInner.ClearError();
        const std::int64_t Got = FInner.Read(Buffer, Count);
        Waiting = Got > 0 ? std::max<std::int64_t>(Waiting - Got, 0) : 0;
        Error = FInner.LastError();
        if (Got > 0 || Error == 0)
            return Got;
        // Ctrl-C ends a console read on Windows.
        if (CancelRequested() || !MayRetry(Error))
            return -1;
    }
}

// On the reading thread, with its own wait and count of waiting bytes; its failure's code is kept for
// the caller's thread.
std::int64_t TStreamedInput::ReadArrived(std::uint8_t *Buffer, std::size_t Count) {
    const native::THandle File = FInner.Handle();
    int Error = 0;
    const std::int64_t Got = ReadWaiting(
        Buffer, static_cast<std::int64_t>(Count), FAheadWaiting, [&] { return FWait.Wait(File); }, Error);
    if (Got < 0)
        FAheadError = Error;
    return Got;
}

void TStreamedInput::RaiseReadFailure(int Error) {
    if (CancelRequested())
        throw ECancelled();
    // Raised here: to the library a read that returns nothing is the end of the plaintext.
    FFailed = true;
    throw ECliError(ExitFileError, WithSystemError("Cannot read " + FLabel, Error));
}

std::int64_t TStreamedInput::ReadFromSystem(void *Buffer, std::int64_t Count) {
    int Error = 0;
    const std::int64_t Got = ReadWaiting(
        Buffer, Count, FWaiting,
        [&] {
            WaitUntilReadable(FInner.Handle());
            return true;
        },
        Error);
    if (Got < 0)
        RaiseReadFailure(Error);
    FBytesRead += Got;
    return Got;
}

std::int64_t TStreamedInput::Seek(std::int64_t, TSeekOrigin) {
    throw EStreamError(std::string_view("The input is read once, forward."));
}

std::int64_t TStreamedInput::Size() {
    throw EStreamError(std::string_view("The input's size is not known."));
}

void TStreamedInput::SetSize(std::int64_t) {
    throw EWriteError();
}

} // namespace velmora::cli
