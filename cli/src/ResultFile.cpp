/*
 * Takes a file through Start, the writing and Finish, and turns a failed write into an ECliError
 * in the caller's words.
 */
#include "ResultFile.h"

#include "CliError.h"

#include "platform/Exceptions.h"

namespace velmora::cli {

void TResultFile::Start(std::unique_ptr<TFdStream> File, std::int64_t ExpectedBytes,
                        const std::string &Cannot) {
    FFile = std::move(File);
    try {
        if (ExpectedBytes >= 0)
            FFile->SetSize(ExpectedBytes);
    } catch (const EWriteError &) {
        throw ECliError(ExitFileError, WithSystemError(Cannot, FFile->LastError()));
    }
    // The writer works on *FFile, so it has to be released before the file, the order that Reset
    // keeps.
    FWriter = std::make_unique<TWriteBehindStream>(*FFile);
}

void TResultFile::Finish(std::int64_t ExpectedBytes, const std::string &Cannot) {
    try {
        // Flushed before the count is compared, so that a failed write is reported with the
        // system's reason and not as an incomplete output.
        FWriter->Flush();
    } catch (const EWriteError &) {
        throw ECliError(ExitFileError, WithSystemError(Cannot, LastError()));
    }
    // Every byte of the result must have reached the file, whatever path led here.
    if (FWriter->BytesWritten() != ExpectedBytes)
        throw ECliError(ExitInternal, "The output was not written completely.");
    FWriter.reset();
}

int TResultFile::LastError() const {
    const int Writer = FWriter ? FWriter->LastError() : 0;
    return Writer != 0 ? Writer : FFile ? FFile->LastError() : 0;
}

} // namespace velmora::cli
