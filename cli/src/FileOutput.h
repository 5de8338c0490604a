#pragma once
// OUTPUT as a named file, the side of it that is the same on every system: its label and messages,
// and the result file the work goes into. Where that file is made and how it becomes OUTPUT is each
// system's own, in a class derived from this one.

#include "FileIdentity.h"
#include "ResultFile.h"
#include "SafeOutput.h"

#include <optional>
#include <string>

namespace velmora::cli {

class TFileOutputBase : public TOutput {
public:
    TStream &Stream() override { return FResult.Writer(); }
    int LastError() const override { return FResult.LastError(); }
    std::string CannotWrite() const override { return "Cannot write " + FLabel; }

protected:
    TFileOutputBase(const std::string &OutputName, const std::optional<TFileIdentity> &Input, bool Force);

    // Raises ECliError (usage): OUTPUT exists and --force was not given.
    [[noreturn]] void Exists() const;
    // What OUTPUT names already may be replaced: it is not INPUT, and a regular file. Raises ECliError.
    void CheckExisting(const TFileIdentity &Identity, bool Folder, bool Regular) const;

    std::string FOutputName;
    std::string FLabel; // OUTPUT "name"
    std::optional<TFileIdentity> FInput;
    bool FForce;
    TResultFile FResult;
};

} // namespace velmora::cli
