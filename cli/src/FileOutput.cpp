#include "FileOutput.h"

#include "CliError.h"

namespace velmora::cli {

TFileOutputBase::TFileOutputBase(const std::string &OutputName, const std::optional<TFileIdentity> &Input,
                                 bool Force)
    : FOutputName(OutputName), FLabel("OUTPUT \"" + OutputName + "\""), FInput(Input), FForce(Force) {}

void TFileOutputBase::Exists() const {
    throw ECliError(ExitUsage, FLabel + " already exists. Use --force to replace it.");
}

void TFileOutputBase::CheckExisting(const TFileIdentity &Identity, bool Folder, bool Regular) const {
    if (FInput && Identity == *FInput)
        throw ECliError(ExitUsage, "INPUT and OUTPUT are the same file.");
    if (Folder)
        throw ECliError(ExitFileError, FLabel + " is a folder, not a file.");
    if (!Regular)
        throw ECliError(ExitFileError, FLabel + " is not a regular file.");
}

} // namespace velmora::cli
