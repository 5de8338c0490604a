#include "testsupport/SystemTexts.h"

namespace velmora::testing {

std::string SystemText(TSystemFailure Failure) {
    switch (Failure) {
    case TSystemFailure::FileNotFound:
    case TSystemFailure::PathNotFound:
        return "No such file or directory";
    case TSystemFailure::Folder:
        return "Is a directory";
    case TSystemFailure::SharingViolation:
        // POSIX has no such error; the class borrows Windows' sentence for it.
        return "The process cannot access the file because it is being used by another process";
    }
    return {};
}

std::string NullDeviceName() {
    return "/dev/null";
}

std::string FullFolderName(const std::filesystem::path &Folder) {
    return Folder.string() + "/";
}

} // namespace velmora::testing
