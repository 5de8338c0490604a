/*
 * Words system errors uniformly and sorts failed writes, keeping a reader that went away apart
 * from a real file error.
 */
#include "CliError.h"

#include "platform/NativeFile.h"

namespace velmora::cli {

std::string WithSystemError(const std::string &What, int Error) {
    return What + ": " + native::ErrorText(Error) + ".";
}

void ThrowWriteError(const std::string &Cannot, int Error) {
    if (native::IsReaderGone(Error))
        throw EReaderGone();
    throw ECliError(ExitFileError, WithSystemError(Cannot, Error));
}

} // namespace velmora::cli
