#pragma once
// What each system tells the named OUTPUT's flow (FileOutput.cpp), which is the same everywhere: the
// checks of what the name leads to, the temporary beside it, and its commit.

#include "FileIdentity.h"
#include "platform/NativeFile.h"

#include <optional>
#include <string>

namespace velmora::cli {

// What a name leads to now. Present: the name exists (a dangling link too); File: what it leads to,
// when that can be looked at.
struct TOutputFile {
    bool Folder = false;
    bool Regular = false;
    TFileIdentity Identity;
};
struct TOutputName {
    std::string Target; // the name to replace: OUTPUT, or where its links lead where they may be followed
    bool Present = false;
    std::optional<TOutputFile> File;
};

// Whether Name ends in a folder separator of this system.
bool NamesFolder(const std::string &Name) noexcept;
// Looks at OutputName without opening it for reading or writing. Raises ECliError (file error,
// naming Label) when the name can't be looked at, or leads through a link that must not be followed.
TOutputName InspectOutputName(const std::string &OutputName, const std::string &Label);
// The identity of the file Target names now; none if it names none.
std::optional<TFileIdentity> IdentityOf(const std::string &Target);
// A descriptor that owns Handle from now on, or -1 and the system's reason in Error (Handle then
// still owns it).
int DescriptorOf(native::TFileHandle &Handle, int &Error) noexcept;

} // namespace velmora::cli
