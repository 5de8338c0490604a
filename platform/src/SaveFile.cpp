// An output written whole through a TFileStream: the order of TSaveFile's steps, the same on every
// system.

#include "platform/SaveFile.h"

#include "platform/Exceptions.h"
#include "platform/NativeFile.h"

namespace velmora {

namespace {

[[noreturn]] void RaiseCreateError(const std::string &FileName, int Code) {
    throw EFCreateError(std::string_view("Cannot create file \"" + TSaveFile::FullName(FileName) + "\". " +
                                         TSaveFile::ErrorText(Code)));
}

} // namespace

std::string TSaveFile::FullName(const std::string &FileName) {
    return native::FullName(FileName);
}

TOutputFile::TOutputFile(const UnicodeString &FileName) : FFileName(UnicodeToUtf8(FileName)) {
    auto Save = std::make_unique<TSaveFile>(FFileName);
    if (!Save->NamesAFile()) {
        // No file name to give a result (an empty box, a folder's name): create mode says why.
        FStream = std::make_unique<TFileStream>(FileName, fmCreate);
        return;
    }
    bool Present = false;
    bool Regular = false;
    int Error = Save->Hold(Present, Regular);
    if (Error != 0)
        RaiseCreateError(FFileName, Error);
    if (Present && !Regular) {
        // A device or a pipe can't be replaced; it takes the bytes as they come.
        Save.reset();
        FStream = std::make_unique<TFileStream>(FileName, fmCreate);
        return;
    }
    Error = Save->OpenFolder();
    if (Error == 0)
        Error = Save->Create(false);
    if (Error != 0)
        RaiseCreateError(FFileName, Error);
    const std::intptr_t Handle = Save->Duplicate(Error);
    if (Error != 0)
        RaiseCreateError(FFileName, Error);
    FSave = std::move(Save);
    FStream = std::make_unique<TFileStream>(TFileStream::TTakeHandle{}, Handle, FFileName);
}

TOutputFile::~TOutputFile() = default;

void TOutputFile::Commit() {
    // Every write the stream holds lands first, and its failure is told with its reason.
    FStream->Close();
    if (!FSave)
        return;
    int Error = FSave->TakeMode();
    if (Error == 0)
        Error = FSave->Sync();
    if (Error == 0)
        Error = FSave->Publish(true);
    if (Error == 0)
        Error = FSave->SyncFolder();
    if (Error != 0)
        throw EWriteError(std::string_view("Stream write error. " + TSaveFile::ErrorText(Error)));
    FSave.reset();
}

} // namespace velmora
