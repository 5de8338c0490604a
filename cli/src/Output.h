#pragma once
// OUTPUT is never written in place: the work goes into a new temporary file in OUTPUT's folder, with no
// name where the system can make one so, which becomes OUTPUT only when the operation succeeded (the
// platform's TSaveFile, with this program's policy: --force to replace, owner-only rights). Until then
// OUTPUT, if it exists, keeps every byte, and however the program ends, no unfinished file is left
// with a name. "-" is standard output: an encryption streams to it, a decryption first completes and
// authenticates in a scratch file and only then copies it out.

#include "platform/NativeFile.h"
#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::cli {

using native::TFileIdentity;

class TOutput {
public:
    virtual ~TOutput() = default;

    // What can fail before the work, done before any password is asked for: the temporary file, and
    // room for ExpectedBytes on its disk (UnknownSize: input with no size, whose room can't be had
    // before; the disk then shows full only when a write fails).
    static constexpr std::int64_t UnknownSize = -1;
    virtual void Prepare(std::int64_t ExpectedBytes) = 0;
    // Where the library writes; valid after Prepare.
    virtual TFileStream &Stream() = 0;
    // Makes the result OUTPUT once exactly ExpectedBytes were written; when it replaces a file, it
    // reaches the disk first. Raises ECliError.
    virtual void Commit(std::int64_t ExpectedBytes) = 0;
    // The start of a message for a failed write: Cannot write OUTPUT "name", or to standard output.
    virtual std::string CannotWrite() const = 0;
    // The system's reason for the last failed write, 0 if none.
    int LastError() { return Stream().LastError(); }
};

// Checks everything that can be checked before any work: OUTPUT is not INPUT by any name, an existing
// OUTPUT is a regular file and Force was given, its folder is writable, standard output is no
// terminal. A symbolic link as OUTPUT is followed, so the file it points to is the one replaced, but
// only where the system would let this user open it: not a link of another user's in a folder that
// everybody may write to. Raises ECliError.
std::unique_ptr<TOutput> OpenOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                    bool Force, bool AuthenticateFirst);

// What follows is each system's (posix/Output.cpp, windows/Output.cpp).

// What a name leads to now. Target: the name to replace, OUTPUT or where its links lead where they
// may be followed; Present: the name exists (a dangling link too); File: what it leads to, when that
// can be looked at.
struct TOutputName {
    std::string Target;
    bool Present = false;
    std::optional<native::TFileInfo> File;
};

// Whether Name ends in a folder separator of this system.
bool NamesFolder(const std::string &Name) noexcept;
// Looks at OutputName without opening it for reading or writing. Raises ECliError (file error,
// naming Label) when the name can't be looked at, or leads through a link that must not be followed.
TOutputName InspectOutputName(const std::string &OutputName, const std::string &Label);
// Moves up to Count bytes of From at Offset to To inside the system, without a copy through this
// process: the count moved, or 0 and the reason in Error; -1 where the system can't do that for these
// two, and the caller copies them itself.
std::int64_t CopyInSystem(native::THandle From, native::THandle To, std::int64_t Offset, std::int64_t Count,
                          int &Error) noexcept;

} // namespace velmora::cli
