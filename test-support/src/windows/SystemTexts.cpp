/*
 * Gives the wording Windows itself uses for each failure by looking its error code up in the
 * system's message table, so the texts follow the system's language.
 */
#include "testsupport/SystemTexts.h"

#include <windows.h>

namespace velmora::testing {

namespace {
// The message table's sentence for Code, without its closing full stop and line break, in UTF-8.
std::string MessageOf(DWORD Code) {
    wchar_t Text[512];
    DWORD Length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code,
                                    0, Text, 512, nullptr);
    // A failed lookup leaves Length at 0, which stops this loop before it could read Text[-1] and
    // makes the result empty.
    while (Length > 0 && (Text[Length - 1] == L'\n' || Text[Length - 1] == L'\r' ||
                          Text[Length - 1] == L' ' || Text[Length - 1] == L'.'))
        --Length;
    // The first call only measures. Length is passed explicitly, so the count includes no
    // terminating null.
    const int Bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Length), nullptr, 0, nullptr, nullptr);
    std::string Result(static_cast<std::size_t>(Bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Text, static_cast<int>(Length), Result.data(), Bytes, nullptr, nullptr);
    return Result;
}
} // namespace

std::string SystemText(TSystemFailure Failure) {
    switch (Failure) {
    case TSystemFailure::FileNotFound:
        return MessageOf(ERROR_FILE_NOT_FOUND);
    case TSystemFailure::PathNotFound:
        return MessageOf(ERROR_PATH_NOT_FOUND);
    case TSystemFailure::Folder:
        // Windows answers an attempt to open a folder as a file with access denied.
        return MessageOf(ERROR_ACCESS_DENIED);
    case TSystemFailure::SharingViolation:
        return MessageOf(ERROR_SHARING_VIOLATION);
    }
    return {};
}

std::string NullDeviceName() {
    return "NUL";
}

std::string FullFolderName(const std::filesystem::path &Folder) {
    return Folder.string();
}

} // namespace velmora::testing
