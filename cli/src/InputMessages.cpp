#include "InputMessages.h"

#include "CliError.h"
#include "InputFile.h"

namespace velmora::cli {

std::string NotRegularInput(const std::string &Name) {
    return "INPUT \"" + Name +
           "\" is not a regular file. To read a pipe or device, give - and send it to standard input.";
}

std::string InputChanged(const std::string &Label) {
    return Label + " changed while it was read, so nothing was written. Try again once it is complete.";
}

std::string ReadFailure(const TInput &Input) {
    const int Error = Input.Stream ? Input.Stream->LastError() : 0;
    if (Error != 0)
        return WithSystemError("Cannot read " + Input.Label, Error);
    return InputChanged(Input.Label);
}

} // namespace velmora::cli
