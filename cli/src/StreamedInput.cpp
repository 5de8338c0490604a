#include "StreamedInput.h"

#include "CliError.h"

#include "platform/Exceptions.h"

#include <utility>

namespace velmora::cli {

TStreamedInput::TStreamedInput(TFdStream &Inner, std::string Label, bool Arriving)
    : FInner(Inner), FLabel(std::move(Label)), FArriving(Arriving) {
    PrepareStreamedRead(FInner.Handle(), FArriving);
}

std::int64_t TStreamedInput::Read(void *Buffer, std::int64_t Count) {
    if (Count <= 0)
        return 0;
    int Error = 0;
    const std::int64_t Got = ReadStreamed(FInner.Handle(), Buffer, Count, FArriving, Error);
    if (Got < 0) {
        // Raised here: to the library a read that returns nothing is the end of the plaintext.
        FFailed = true;
        throw ECliError(ExitFileError, WithSystemError("Cannot read " + FLabel, Error));
    }
    FBytesRead += Got;
    return Got;
}

std::int64_t TStreamedInput::Seek(std::int64_t, TSeekOrigin) {
    throw EStreamError(std::string_view("The input is read once, forward."));
}

std::int64_t TStreamedInput::Size() {
    throw EStreamError(std::string_view("The input's size is not known."));
}

void TStreamedInput::SetSize(std::int64_t) {
    throw EWriteError();
}

} // namespace velmora::cli
