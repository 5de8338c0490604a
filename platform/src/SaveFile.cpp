// A file written whole: the order of TSaveFile's steps and the search for a hidden name, the same on
// every system, and the window's use of them.

#include "platform/SaveFile.h"

#include "platform/Exceptions.h"
#include "platform/NativeFile.h"

#include <new>
#include <random>

namespace velmora {

namespace {

[[noreturn]] void RaiseCreateError(const std::string &FileName, int Code) {
    throw EFCreateError(std::string_view("Cannot create file \"" + TSaveFile::FullName(FileName) + "\". " +
                                         TSaveFile::ErrorText(Code)));
}

// Letters every file system keeps apart, Windows's that ignore case among them.
constexpr char HiddenLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int HiddenLength = 6;
constexpr int HiddenAttempts = 100;
// Room for the rest of the name within what file systems allow.
constexpr std::size_t HiddenBaseBytes = 100;

// Base cut to at most HiddenBaseBytes of UTF-8, never inside a character.
std::string ShortBase(const std::string &Base) {
    if (Base.size() <= HiddenBaseBytes)
        return Base;
    std::size_t End = HiddenBaseBytes;
    while (End > 0 && (static_cast<unsigned char>(Base[End]) & 0xC0) == 0x80)
        --End;
    return Base.substr(0, End);
}

} // namespace

std::string TSaveFile::FullName(const std::string &FileName) {
    return native::FullName(FileName);
}

int TSaveFile::FindHiddenName(const std::function<int(const std::string &Name)> &Make) noexcept {
    try {
        std::random_device Source;
        std::string Prefix(1, '.');
        Prefix += ShortBase(FBase);
        Prefix += ".velmora-";
        int Error = 0;
        for (int Attempt = 0; Attempt < HiddenAttempts; ++Attempt) {
            std::string Name = Prefix;
            for (int I = 0; I < HiddenLength; ++I)
                Name.push_back(HiddenLetters[Source() % (sizeof HiddenLetters - 1)]);
            Error = Make(Name);
            if (!IsExistsError(Error))
                return Error;
        }
        return Error;
    } catch (const std::bad_alloc &) {
        return native::OutOfMemory;
    } catch (...) {
        return native::IoFailure;
    }
}

int TSaveFile::Start(bool OwnerOnly) noexcept {
    int Error = Create(OwnerOnly);
    if (Error != 0)
        return Error;
    native::TFileHandle Handle(Duplicate(Error));
    if (Error != 0)
        return Error;
    try {
        TFileStream::TUse Use;
        Use.DropUnwritten = true;
        FStream = std::make_unique<TFileStream>(std::move(Handle), FFileName, std::move(Use));
    } catch (const std::bad_alloc &) {
        return native::OutOfMemory; // said as itself, not as a failed transfer
    } catch (...) {
        return native::IoFailure;
    }
    return 0;
}

TSaveResult TSaveFile::Commit(const TSavePolicy &Policy) noexcept {
    // Every write the stream holds lands first; some file systems report a failed write only at the close.
    try {
        FStream->Close();
    } catch (...) {
        return {TSaveStep::Write, FStream->LastError() != 0 ? FStream->LastError() : native::IoFailure};
    }
    int Error = Policy.KeepRights ? TakeMode() : 0;
    // The data reaches the disk before the name does, so no name ever leads to a file not yet there.
    if (Error == 0)
        Error = Sync();
    if (Error != 0)
        return {TSaveStep::Write, Error};
    // Syncing a large file can take a while; a cancel during it still keeps the old file.
    if (Policy.Cancelled && Policy.Cancelled())
        return {TSaveStep::Cancelled, 0};
    // The name may lead elsewhere by now than when it was checked.
    native::TFileInfo Now;
    if (Policy.NeverReplace && native::QueryName(FFileName, Now) == 0 &&
        Now.Identity() == *Policy.NeverReplace)
        return {TSaveStep::SameFile, 0};
    Error = Publish(Policy.Replace);
    if (!Policy.Replace && IsExistsError(Error))
        return {TSaveStep::Exists, Error};
    if (Error != 0)
        return {TSaveStep::Publish, Error};
    if (Error = SyncFolder(); Error != 0)
        return {TSaveStep::SyncFolder, Error};
    return {};
}

std::unique_ptr<TFileStream> TSaveFile::OpenScratch(const std::string &Folder, int &Error) noexcept {
    // A result that is never published: it has no name, or loses it as this scope ends, and the
    // stream's handle keeps it for as long as it is needed.
    try {
        TSaveFile Scratch(Folder + "/scratch");
        Error = Scratch.OpenFolder();
        if (Error == 0)
            Error = Scratch.Start(true);
        if (Error != 0)
            return nullptr;
        return std::move(Scratch.FStream);
    } catch (const std::bad_alloc &) {
        Error = native::OutOfMemory;
        return nullptr;
    } catch (...) {
        Error = native::IoFailure;
        return nullptr;
    }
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
    // A new output is its owner's only, as velmora-cli makes one; a replaced one keeps its rights.
    if (Error == 0)
        Error = Save->Start(!Present);
    if (Error != 0)
        RaiseCreateError(FFileName, Error);
    FSave = std::move(Save);
}

TOutputFile::~TOutputFile() = default;

TStream &TOutputFile::Stream() noexcept {
    return FSave ? FSave->Stream() : *FStream;
}

void TOutputFile::Commit() {
    if (!FSave) {
        FStream->Close();
        return;
    }
    TSavePolicy Policy;
    Policy.KeepRights = true;
    const TSaveResult Result = FSave->Commit(Policy);
    // Past the rename the old file is gone: the message says what there is instead.
    if (Result.Step == TSaveStep::SyncFolder)
        throw EWriteError(
            std::string_view("The output file is complete and in place, but its folder could not "
                             "be synced, so a power cut may still lose its new name. " +
                             TSaveFile::ErrorText(Result.Code)));
    if (Result.Failed())
        throw EWriteError(std::string_view("Stream write error. " + TSaveFile::ErrorText(Result.Code)));
    FSave.reset();
}

} // namespace velmora
