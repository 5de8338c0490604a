#pragma once
// A result on its way into a temporary file: sized first, so that a full disk or a file size limit
// shows before any work, written through a TWriteBehindStream, and checked complete before anything
// is made of it. Where the file comes from and what becomes of it is each system's own.

#include "FdStream.h"
#include "WriteBehind.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::cli {

class TResultFile {
public:
    // Takes File and sizes it for ExpectedBytes, unless that is not known (negative). Raises ECliError (file
    // error): Cannot, with the system's reason.
    void Start(std::unique_ptr<TFdStream> File, std::int64_t ExpectedBytes, const std::string &Cannot);
    // Flushes what is still behind and lets the writer go; the file stays. Raises ECliError: a file
    // error (Cannot, with the system's reason), or an internal one when not exactly ExpectedBytes
    // were written.
    void Finish(std::int64_t ExpectedBytes, const std::string &Cannot);

    // Where the library writes; valid from Start to Finish.
    TStream &Writer() noexcept { return *FWriter; }
    bool Writing() const noexcept { return FWriter != nullptr; }
    // Valid from Start until Reset.
    TFdStream &File() noexcept { return *FFile; }
    // The writer's reason for the last failed write, else the file's; 0 if none.
    int LastError() const;
    // Writer and file go; an unnamed file goes with them.
    void Reset() noexcept {
        FWriter.reset();
        FFile.reset();
    }

private:
    std::unique_ptr<TFdStream> FFile;
    std::unique_ptr<TWriteBehindStream> FWriter;
};

} // namespace velmora::cli
