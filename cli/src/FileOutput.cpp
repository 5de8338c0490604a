#include "FileOutput.h"

#include "CliError.h"

namespace velmora::cli {

TFileOutputBase::TFileOutputBase(const std::string &OutputName, const std::optional<TFileIdentity> &Input,
                                 bool Force)
    : FOutputName(OutputName), FLabel("OUTPUT \"" + OutputName + "\""), FInput(Input), FForce(Force) {}

void TFileOutputBase::Exists() const {
    throw ECliError(ExitUsage, FLabel + " already exists. Use --force to replace it.");
}

} // namespace velmora::cli
