#pragma once
// OUTPUT is never written in place: the work goes into a new temporary file beside it, which becomes
// OUTPUT only when the operation succeeded. Until then OUTPUT, if it exists, keeps every byte.

#include "FdStream.h"
#include "FileIdentity.h"
#include "WriteBehind.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::cli {

class TSafeOutput {
public:
    // Checks everything that can be checked before any work: OUTPUT is not INPUT by any name, an
    // existing OUTPUT is a regular file and --force was given, its folder is writable. A symbolic
    // link as OUTPUT is followed, so the file it points to is the one replaced.
    TSafeOutput(const std::string &OutputName, const TFileIdentity &Input, bool Force);
    // Removes the temporary file unless it was committed.
    ~TSafeOutput();
    TSafeOutput(const TSafeOutput &) = delete;
    TSafeOutput &operator=(const TSafeOutput &) = delete;

    // The temporary file, created exclusively and readable by the owner only.
    TStream &Create();
    // The temporary file becomes OUTPUT once exactly ExpectedBytes were written to it; when it replaces a
    // file, it reaches the disk first.
    void Commit(std::int64_t ExpectedBytes);

    const std::string &TemporaryName() const noexcept { return FTemporary; }
    // The system's reason for the temporary file's last failed operation, 0 if none.
    int LastError() const;

private:
    std::string FOutputName;
    std::string FTarget;
    std::string FFolder;
    std::string FTemporary;
    TFileIdentity FInput;
    bool FForce;
    // Declared in the order they are made; the writer goes first, then the file, then its name.
    std::unique_ptr<TFdStream> FStream;
    std::unique_ptr<TWriteBehindStream> FWriter;
};

} // namespace velmora::cli
