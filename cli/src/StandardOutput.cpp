// Choosing the output, and standard output: an encryption streams straight to it; a decryption goes
// to an unnamed temporary file first and is copied out only once authenticated. Only the look at
// standard output and a copy inside the system are the system's.

#include "SafeOutput.h"

#include "Cancel.h"
#include "CliError.h"
#include "FdStream.h"
#include "ResultFile.h"
#include "SafeOutputSystem.h"
#include "ScratchFile.h"

#include "platform/NativeFile.h"

#include <algorithm>
#include <memory>

namespace velmora::cli {

namespace {

// Standard output is descriptor 1 on every system.
constexpr int StandardOutputFd = 1;
constexpr std::int64_t CopyBlock = 1 << 20;

const char CannotWriteStandardOutput[] = "Cannot write to standard output";

// Standard output may take the result: it is there, no terminal, and not INPUT. Raises ECliError.
void CheckStandardOutput(const std::optional<TFileIdentity> &Input) {
    TStandardOutputState State;
    if (const int Error = InspectStandardOutput(State); Error != 0)
        throw ECliError(ExitFileError, WithSystemError(CannotWriteStandardOutput, Error));
    if (State.Terminal)
        throw ECliError(ExitUsage, "Standard output is a terminal, and this is binary data. Redirect it to a "
                                   "file or a pipe (> FILE or | COMMAND).");
    if (Input && State.Identity && *State.Identity == *Input)
        throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
}

// Copies the first Bytes of the authenticated result in From to standard output, inside the system
// where it can, through a buffer otherwise; ends on a cancel signal. Raises ECliError, with CopyError
// set to the system's reason where the writing failed.
void CopyToStandardOutput(const TFdStream &From, std::int64_t Bytes, int &CopyError) {
    TForwardOutput Out(StandardOutputFd);
    std::unique_ptr<std::uint8_t[]> Buffer;
    bool InSystem = true;
    std::int64_t Offset = 0;
    while (Offset < Bytes) {
        if (CancelRequested())
            throw ECancelled();
        const std::int64_t Want = std::min(Bytes - Offset, CopyBlock);
        int Error = 0;
        std::int64_t Put = InSystem ? CopyInSystem(From, Offset, Want, Error) : -1;
        if (Put < 0) {
            InSystem = false;
            if (!Buffer)
                Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(CopyBlock);
            const std::int64_t Got = From.ReadAt(Buffer.get(), Want, Offset);
            if (Got <= 0)
                throw ECliError(ExitFileError, WithSystemError(CannotWriteStandardOutput,
                                                               From.LastError() != 0 ? From.LastError()
                                                                                     : native::IoFailure));
            Put = Out.Write(Buffer.get(), Got);
            // A write cut short without a reason was cut by a cancel signal, which the next round sees.
            if (Put < Got)
                Error = Out.LastError() != 0 ? Out.LastError() : CancelRequested() ? 0 : native::IoFailure;
        }
        Offset += Put;
        if (Error == 0 || MayRetryWrite(Error))
            continue;
        CopyError = Error;
        ThrowWriteError(CannotWriteStandardOutput, CopyError);
    }
}

class TStandardOutput final : public TOutput {
public:
    TStandardOutput(const std::optional<TFileIdentity> &Input, bool AuthenticateFirst);

    void Prepare(std::int64_t ExpectedBytes) override;
    TStream &Stream() override {
        if (FResult.Writing())
            return FResult.Writer();
        return FForward;
    }
    void Commit(std::int64_t ExpectedBytes) override;
    int LastError() const override;
    // A decryption writes into its temporary file, not to standard output, until it is authentic.
    std::string CannotWrite() const override {
        return FAuthenticateFirst ? CannotKeep() : CannotWriteStandardOutput;
    }

private:
    std::string CannotKeep() const {
        return "Cannot keep the decrypted data in a temporary file in \"" + TemporaryFolder() + "\"";
    }

    bool FAuthenticateFirst;
    TForwardOutput FForward{StandardOutputFd};
    int FCopyError = 0;
    TResultFile FResult;
};

TStandardOutput::TStandardOutput(const std::optional<TFileIdentity> &Input, bool AuthenticateFirst)
    : FAuthenticateFirst(AuthenticateFirst) {
    CheckStandardOutput(Input);
}

void TStandardOutput::Prepare(std::int64_t ExpectedBytes) {
    if (!FAuthenticateFirst)
        return;
    FResult.Start(std::make_unique<TFdStream>(OpenScratchFile("the decrypted data")), ExpectedBytes,
                  CannotKeep());
}

int TStandardOutput::LastError() const {
    if (FCopyError != 0)
        return FCopyError;
    if (const int Error = FResult.LastError(); Error != 0)
        return Error;
    return FForward.LastError();
}

void TStandardOutput::Commit(std::int64_t ExpectedBytes) {
    if (!FAuthenticateFirst) {
        if (FForward.BytesWritten() != ExpectedBytes)
            throw ECliError(ExitInternal, "The output was not written completely.");
        return;
    }
    FResult.Finish(ExpectedBytes, CannotKeep());
    // Authentic: now, and only now, the plaintext goes out.
    CopyToStandardOutput(FResult.File(), ExpectedBytes, FCopyError);
}

} // namespace

std::unique_ptr<TOutput> OpenOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                    bool Force, bool AuthenticateFirst) {
    if (Name == "-")
        return std::make_unique<TStandardOutput>(Input, AuthenticateFirst);
    return OpenFileOutput(Name, Input, Force);
}

} // namespace velmora::cli
