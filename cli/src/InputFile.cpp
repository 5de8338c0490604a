#include "InputFile.h"

#include "CliError.h"
#include "InputMessages.h"
#include "InputSystem.h"

#include <memory>

namespace velmora::cli {

namespace {

const std::string CannotReadStandardInput = "Cannot read standard input";

void TakeRegular(TInput &Input, std::unique_ptr<TFdStream> Stream, const TFileState &State) {
    const std::int64_t Here = CurrentOffset(Stream->Handle());
    Input.Identity = State.Identity;
    Input.Start = Here > 0 ? Here : 0;
    Input.Size = State.Size > Input.Start ? State.Size - Input.Start : 0;
    Input.ModifiedNs = State.ModifiedNs;
    Input.Regular = true;
    PrepareSequentialReading(Stream->Handle());
    Input.Stream = std::move(Stream);
}

TInput OpenStandardInput() {
    TInput Input;
    Input.Label = "standard input";
    int Error = 0;
    const int Fd = DuplicateStandardInput(Error);
    if (Fd < 0)
        throw ECliError(ExitFileError, WithSystemError(CannotReadStandardInput, Error));
    auto Stream = std::make_unique<TFdStream>(Fd);
    TFileState State;
    if (!StateOf(Fd, State, Error))
        throw ECliError(ExitFileError, WithSystemError(CannotReadStandardInput, Error));
    if (State.Kind == TInputKind::Folder)
        throw ECliError(ExitFileError, WithSystemError(CannotReadStandardInput, EISDIR));
    if (State.Kind == TInputKind::Regular) {
        TakeRegular(Input, std::move(Stream), State);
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
    if (NamesNoRegularFile(Name))
        throw ECliError(ExitFileError, NotRegularInput(Name));
    int Error = 0;
    const int Fd = OpenInputFile(Name, Error);
    if (Fd < 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot open " + Input.Label, Error));
    auto Stream = std::make_unique<TFdStream>(Fd);
    TFileState State;
    if (!StateOf(Fd, State, Error))
        throw ECliError(ExitFileError, WithSystemError("Cannot use " + Input.Label, Error));
    if (State.Kind != TInputKind::Regular)
        throw ECliError(ExitFileError, NotRegularInput(Name));
    TakeRegular(Input, std::move(Stream), State);
    return Input;
}

void CheckInputUnchanged(const TInput &Input) {
    TFileState State;
    int Error = 0;
    if (!StateOf(Input.Stream->Handle(), State, Error))
        throw ECliError(ExitFileError, WithSystemError("Cannot read " + Input.Label, Error));
    const bool Beyond = ByteAt(*Input.Stream, Input.Start + Input.Size, Error);
    if (Error != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot read " + Input.Label, Error));
    // More bytes than its size said (a file of /proc), bytes added, cut or rewritten meanwhile.
    if (Beyond || State.Size != Input.Start + Input.Size || State.ModifiedNs != Input.ModifiedNs)
        throw ECliError(ExitFileError, InputChanged(Input.Label));
}

} // namespace velmora::cli
