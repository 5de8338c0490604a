// Choosing the output, and standard output: an encryption streams straight to it; a decryption goes
// to an unnamed temporary file first and is copied out only once authenticated. Only the checks and
// the copying are the system's.

#include "SafeOutput.h"

#include "CliError.h"
#include "FdStream.h"
#include "ResultFile.h"
#include "SafeOutputSystem.h"
#include "ScratchFile.h"

namespace velmora::cli {

namespace {

// Standard output is descriptor 1 on every system.
constexpr int StandardOutputFd = 1;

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
        return FAuthenticateFirst ? CannotKeep() : "Cannot write to standard output";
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
