// OUTPUT as a named file: the work goes into a temporary file in OUTPUT's folder, without a name where
// the system can make one so, and becomes OUTPUT only when it is complete and on the disk.

#include "FileOutput.h"

#include "Cancel.h"
#include "CliError.h"
#include "FdStream.h"
#include "ResultFile.h"
#include "SafeOutputSystem.h"

#include "platform/Exceptions.h"
#include "platform/SaveFile.h"

#include <memory>

namespace velmora::cli {

namespace {

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

class TFileOutput final : public TOutput {
public:
    TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force);
    ~TFileOutput() override;

    TStream &Stream() override { return FResult.Writer(); }
    int LastError() const override { return FResult.LastError(); }
    std::string CannotWrite() const override { return "Cannot write " + FLabel; }
    void Prepare(std::int64_t ExpectedBytes) override;
    void Commit(std::int64_t ExpectedBytes) override;

private:
    // Raises ECliError (usage): OUTPUT exists and --force was not given.
    [[noreturn]] void Exists() const;
    [[noreturn]] static void Fail(const std::string &What, int Error) {
        throw ECliError(ExitFileError, WithSystemError(What, Error));
    }

    std::string FOutputName;
    std::string FLabel; // OUTPUT "name"
    std::optional<TFileIdentity> FInput;
    bool FForce;
    std::string FTarget;
    std::unique_ptr<TSaveFile> FSave;
    TResultFile FResult;
};

TFileOutput::TFileOutput(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force)
    : FOutputName(OutputName), FLabel("OUTPUT " + Quoted(OutputName)), FInput(Input), FForce(Force) {
    if (NamesFolder(OutputName))
        throw ECliError(ExitFileError, FLabel + " names a folder, not a file.");

    const TOutputName Name = InspectOutputName(OutputName, FLabel);
    FTarget = Name.Target;
    if (Name.File) {
        if (FInput && Name.File->Identity == *FInput)
            throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
        if (Name.File->Folder)
            throw ECliError(ExitFileError, FLabel + " is a folder, not a file.");
        if (!Name.File->Regular)
            throw ECliError(ExitFileError, FLabel + " is not a regular file.");
    }
    if (Name.Present && !Force)
        Exists();

    FSave = std::make_unique<TSaveFile>(FTarget);
    if (const int Error = FSave->OpenFolder())
        Fail("Cannot write to the folder " + Quoted(FSave->Folder()), Error);
}

TFileOutput::~TFileOutput() {
    // The stream's descriptor first; the temporary then goes with the last one, or by its name.
    FResult.Reset();
    FSave.reset();
}

void TFileOutput::Exists() const {
    throw ECliError(ExitUsage, FLabel + " already exists. Use --force to replace it.");
}

void TFileOutput::Prepare(std::int64_t ExpectedBytes) {
    const std::string Cannot = "Cannot create a temporary file in " + Quoted(FSave->Folder());
    int Error = FSave->Create(true);
    if (Error != 0)
        Fail(Cannot, Error);
    // Where the file system can't make a file without a name, the hidden name is removed on every way
    // out the program sees, SIGQUIT included.
    if (FSave->Named())
        CancelOnQuitToo();
    native::TFileHandle Handle(FSave->Duplicate(Error));
    if (Error != 0)
        Fail(Cannot, Error);
    const int Fd = DescriptorOf(Handle, Error);
    if (Fd < 0)
        Fail(Cannot, Error);
    // A disk too full or a file size limit too low shows now, before the password and any work.
    FResult.Start(std::make_unique<TFdStream>(Fd), ExpectedBytes, CannotWrite());
}

void TFileOutput::Commit(std::int64_t ExpectedBytes) {
    const std::string Cannot = CannotWrite();
    FResult.Finish(ExpectedBytes, Cannot);
    try {
        FResult.File().Close(); // some file systems report a failed write only here
    } catch (const EWriteError &) {
        Fail(Cannot, FResult.LastError());
    }
    // The data reaches the disk before the name does, so no name ever leads to a file not yet there.
    if (const int Error = FSave->Sync())
        Fail(Cannot, Error);
    // Flushing a large file can take a while; Ctrl-C during it still keeps the old OUTPUT.
    if (CancelRequested())
        throw ECancelled();

    // The file may have changed since the checks; replacing INPUT is still refused.
    if (FForce && FInput && IdentityOf(FTarget) == *FInput)
        throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
    // Without --force a file that appeared meanwhile is not replaced either: the name is taken exclusively.
    const int Error = FSave->Publish(FForce);
    if (!FForce && TSaveFile::IsExistsError(Error))
        Exists();
    if (Error != 0)
        Fail("Cannot rename the temporary file to " + Quoted(FOutputName), Error);
    FResult.Reset();
    if (const int FolderError = FSave->SyncFolder())
        Fail(Cannot, FolderError);
}

} // namespace

std::unique_ptr<TOutput> OpenFileOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                        bool Force) {
    return std::make_unique<TFileOutput>(Name, Input, Force);
}

} // namespace velmora::cli
