// OUTPUT by name through the platform's TSaveFile, and standard output: an encryption streams straight
// to it; a decryption goes to a scratch file first and is copied out only once authenticated.

#include "Output.h"

#include "Cancel.h"
#include "CliError.h"
#include "Console.h"

#include "platform/Exceptions.h"
#include "platform/SaveFile.h"

#include <algorithm>
#include <memory>

namespace velmora::cli {

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

[[noreturn]] void Fail(const std::string &What, int Error) {
    throw ECliError(ExitFileError, WithSystemError(What, Error));
}

// Sized for the result before any work, so that a full disk or a file size limit shows before the
// password is asked for. Raises ECliError: Cannot, with the system's reason.
void Reserve(TFileStream &Stream, std::int64_t ExpectedBytes, const std::string &Cannot) {
    try {
        if (ExpectedBytes >= 0)
            Stream.SetSize(ExpectedBytes);
    } catch (const EWriteError &) {
        Fail(Cannot, Stream.LastError());
    }
}

// Every byte of the result reached the file, whatever path led here. Raises ECliError.
void Finish(TFileStream &Stream, std::int64_t ExpectedBytes, const std::string &Cannot) {
    try {
        Stream.Flush();
    } catch (const EWriteError &) {
        Fail(Cannot, Stream.LastError());
    }
    if (Stream.BytesWritten() != ExpectedBytes)
        throw ECliError(ExitInternal, "The output was not written completely.");
}

class TFileOutput final : public TOutput {
public:
    TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force);

    TFileStream &Stream() override { return FSave->Stream(); }
    std::string CannotWrite() const override { return "Cannot write " + FLabel; }
    void Prepare(std::int64_t ExpectedBytes) override;
    void Commit(std::int64_t ExpectedBytes) override;

private:
    // Raises ECliError (usage): OUTPUT exists and --force was not given.
    [[noreturn]] void Exists() const {
        throw ECliError(ExitUsage, FLabel + " already exists. Use --force to replace it.");
    }

    std::string FOutputName;
    std::string FLabel; // OUTPUT "name"
    std::optional<TFileIdentity> FInput;
    bool FForce;
    std::unique_ptr<TSaveFile> FSave;
};

TFileOutput::TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force)
    : FOutputName(OutputName), FLabel("OUTPUT " + Quoted(OutputName)), FInput(Input), FForce(Force) {
    if (NamesFolder(OutputName))
        throw ECliError(ExitFileError, FLabel + " names a folder, not a file.");

    const TOutputName Name = InspectOutputName(OutputName, FLabel);
    if (Name.File) {
        if (FInput && Name.File->Identity() == *FInput)
            throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
        if (Name.File->Folder)
            throw ECliError(ExitFileError, FLabel + " is a folder, not a file.");
        if (!Name.File->Regular)
            throw ECliError(ExitFileError, FLabel + " is not a regular file.");
    }
    if (Name.Present && !Force)
        Exists();

    FSave = std::make_unique<TSaveFile>(Name.Target);
    if (Name.Present) {
        // A file another program holds open (a window of this program, or an editor on Windows)
        // could not be replaced at the end, after all the work: it is refused now, as the window does,
        // and kept from others until the commit. Any other reason is the commit's to report.
        bool Present = false;
        bool Regular = false;
        if (const int Error = FSave->Hold(Present, Regular); TSaveFile::IsHeldError(Error))
            throw ECliError(ExitFileError, CannotWrite() + ": " + TSaveFile::ErrorText(Error) + ".");
    }
    if (const int Error = FSave->OpenFolder())
        Fail("Cannot write to the folder " + Quoted(FSave->Folder()), Error);
}

void TFileOutput::Prepare(std::int64_t ExpectedBytes) {
    if (const int Error = FSave->Start(true))
        Fail("Cannot create a temporary file in " + Quoted(FSave->Folder()), Error);
    // Where the file system can't make a file without a name, the hidden name is removed on every way
    // out the program sees, SIGQUIT included.
    if (FSave->Named())
        CancelOnQuitToo();
    Reserve(Stream(), ExpectedBytes, CannotWrite());
}

void TFileOutput::Commit(std::int64_t ExpectedBytes) {
    const std::string Cannot = CannotWrite();
    Finish(Stream(), ExpectedBytes, Cannot);
    TSavePolicy Policy;
    // Without --force a file that appeared meanwhile is not replaced either: the name is taken exclusively.
    Policy.Replace = FForce;
    Policy.KeepRights = false;
    if (FForce)
        Policy.NeverReplace = FInput;
    Policy.Cancelled = CancelRequested;
    const TSaveResult Result = FSave->Commit(Policy);
    switch (Result.Step) {
    case TSaveStep::Done:
        return;
    case TSaveStep::Cancelled:
        throw ECancelled();
    case TSaveStep::SameFile:
        throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
    case TSaveStep::Exists:
        Exists();
    case TSaveStep::Publish:
        Fail("Cannot rename the temporary file to " + Quoted(FOutputName), Result.Code);
    case TSaveStep::SyncFolder:
        // Past the point of no return: the old file is gone, and that is what the message says.
        throw ECliError(ExitNotDurable, WithSystemError(FLabel + " is complete and in place, but its folder "
                                                                 "could not be synced, so a power cut may "
                                                                 "still lose the new name",
                                                        Result.Code));
    case TSaveStep::Write:
        break;
    }
    Fail(Cannot, Result.Code);
}

const char CannotWriteStandardOutput[] = "Cannot write to standard output";
constexpr std::int64_t CopyBlock = 1 << 20;

class TStandardOutput final : public TOutput {
public:
    TStandardOutput(const std::optional<TFileIdentity> &Input, bool AuthenticateFirst);

    void Prepare(std::int64_t ExpectedBytes) override;
    TFileStream &Stream() override { return FScratch ? *FScratch : *FForward; }
    void Commit(std::int64_t ExpectedBytes) override;
    // A decryption writes into its scratch file, not to standard output, until it is authentic.
    std::string CannotWrite() const override {
        return FAuthenticateFirst ? CannotKeep() : CannotWriteStandardOutput;
    }

private:
    std::string CannotKeep() const {
        return "Cannot keep the decrypted data in a temporary file in \"" + native::TemporaryFolder() + "\"";
    }
    // Copies the authentic result out, inside the system where it can, through a buffer otherwise;
    // ends on a cancel signal. Raises ECliError.
    void CopyOut(std::int64_t Bytes);

    bool FAuthenticateFirst;
    std::unique_ptr<TFileStream> FForward; // standard output, forward only
    std::unique_ptr<TFileStream> FScratch; // the decryption, until it is authentic
};

// Standard output may take the result: it is there, no terminal, and not INPUT. Raises ECliError.
TStandardOutput::TStandardOutput(const std::optional<TFileIdentity> &Input, bool AuthenticateFirst)
    : FAuthenticateFirst(AuthenticateFirst) {
    native::TFileHandle Out;
    native::TFileInfo Info;
    int Error = DuplicateStandardStream(TStandardStream::Output, Out);
    if (Error == 0)
        Error = native::Query(Out.Get(), Info);
    if (Error != 0)
        Fail(CannotWriteStandardOutput, Error);
    if (IsTerminal(Out.Get()))
        throw ECliError(ExitUsage, "Standard output is a terminal, and this is binary data. Redirect it to a "
                                   "file or a pipe (> FILE or | COMMAND).");
    if (Input && Info.Regular && Info.Identity() == *Input)
        throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
    TFileStream::TUse Use;
    Use.Held = false;
    Use.ForwardOnly = true;
    Use.Stop = CancelRequested;
    FForward = std::make_unique<TFileStream>(std::move(Out), "standard output", std::move(Use));
}

void TStandardOutput::Prepare(std::int64_t ExpectedBytes) {
    if (!FAuthenticateFirst)
        return;
    int Error = 0;
    FScratch = TSaveFile::OpenScratch(native::TemporaryFolder(), Error);
    if (!FScratch)
        Fail("Cannot create a temporary file in \"" + native::TemporaryFolder() + "\" for the decrypted data",
             Error);
    Reserve(*FScratch, ExpectedBytes, CannotKeep());
}

void TStandardOutput::Commit(std::int64_t ExpectedBytes) {
    if (!FAuthenticateFirst) {
        if (FForward->BytesWritten() != ExpectedBytes)
            throw ECliError(ExitInternal, "The output was not written completely.");
        return;
    }
    Finish(*FScratch, ExpectedBytes, CannotKeep());
    // Authentic: now, and only now, the plaintext goes out.
    CopyOut(ExpectedBytes);
}

void TStandardOutput::CopyOut(std::int64_t Bytes) {
    std::unique_ptr<std::uint8_t[]> Buffer;
    bool InSystem = true;
    std::int64_t Offset = 0;
    while (Offset < Bytes) {
        if (CancelRequested())
            throw ECancelled();
        const std::int64_t Want = std::min(Bytes - Offset, CopyBlock);
        int Error = 0;
        std::int64_t Put =
            InSystem ? CopyInSystem(FScratch->Handle(), FForward->Handle(), Offset, Want, Error) : -1;
        if (Put < 0) {
            InSystem = false;
            if (!Buffer)
                Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(CopyBlock);
            FScratch->SetPosition(Offset);
            const std::int64_t Got = FScratch->Read(Buffer.get(), Want);
            if (Got <= 0)
                Fail(CannotWriteStandardOutput,
                     FScratch->LastError() != 0 ? FScratch->LastError() : native::IoFailure);
            Put = FForward->Write(Buffer.get(), Got);
            // A write cut short without a reason was cut by a cancel signal, which the next round sees.
            if (Put < Got)
                Error = FForward->LastError() != 0 ? FForward->LastError()
                        : CancelRequested()        ? 0
                                                   : native::IoFailure;
        }
        Offset += Put;
        if (Error == 0 || MayRetry(Error))
            continue;
        ThrowWriteError(CannotWriteStandardOutput, Error);
    }
}

} // namespace

std::unique_ptr<TOutput> OpenOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                    bool Force, bool AuthenticateFirst) {
    if (Name == "-")
        return std::make_unique<TStandardOutput>(Input, AuthenticateFirst);
    return std::make_unique<TFileOutput>(Name, Input, Force);
}

} // namespace velmora::cli
