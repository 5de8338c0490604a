#pragma once
// OUTPUT is never written in place: the work goes into a new temporary file with no name, in OUTPUT's
// folder, which becomes OUTPUT only when the operation succeeded. Until then OUTPUT, if it exists,
// keeps every byte, and however the program ends, no unfinished file is left with a name. "-" is
// standard output: an encryption streams to it, a decryption first completes and authenticates in an
// unnamed temporary file and only then copies it out.

#include "FileIdentity.h"

#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::cli {

class TOutput {
public:
    virtual ~TOutput() = default;

    // What can fail before the work, done before any password is asked for: the temporary file, and
    // room for ExpectedBytes on its disk (UnknownSize: input with no size, whose room can't be had
    // before; the disk then shows full only when a write fails).
    static constexpr std::int64_t UnknownSize = -1;
    virtual void Prepare(std::int64_t ExpectedBytes) = 0;
    // Where the library writes; valid after Prepare.
    virtual TStream &Stream() = 0;
    // Makes the result OUTPUT once exactly ExpectedBytes were written; when it replaces a file, it
    // reaches the disk first. Raises ECliError.
    virtual void Commit(std::int64_t ExpectedBytes) = 0;
    // The system's reason for the last failed write, 0 if none.
    virtual int LastError() const = 0;
    // The start of a message for a failed write: Cannot write OUTPUT "name", or to standard output.
    virtual std::string CannotWrite() const = 0;
};

// Checks everything that can be checked before any work: OUTPUT is not INPUT by any name, an existing
// OUTPUT is a regular file and Force was given, its folder is writable, standard output is no
// terminal. A symbolic link as OUTPUT is followed, so the file it points to is the one replaced, but
// only where the system would let this user open it: not a link of another user's in a folder that
// everybody may write to. Raises ECliError.
std::unique_ptr<TOutput> OpenOutput(const std::string &Name, const std::optional<TFileIdentity> &Input,
                                    bool Force, bool AuthenticateFirst);

} // namespace velmora::cli
