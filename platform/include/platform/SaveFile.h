#pragma once
// Writing a file whole, so that it is either the old file or the new one, never a broken one: the
// bytes go into a temporary file in the file's own folder, which takes the name only once the work
// succeeded and its data is on the disk; on every other way out the temporary goes and whatever had
// the name keeps every byte. This is how the windows and velmora-cli write their outputs.
//
// TSaveFile holds the steps and their system calls; each caller words its own messages from the
// system error codes (errno on POSIX, GetLastError's code on Windows) that the steps return.
// TOutputFile puts them together for a program that writes through a TFileStream.

#include "platform/Export.h"
#include "platform/NativeFile.h"
#include "platform/Streams.h"
#include "platform/UnicodeString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

class VELMORA_EXPORT TSaveFile {
public:
    // FileName is the name the result will have, UTF-8; nothing is opened yet.
    explicit TSaveFile(std::string FileName);
    // A temporary that never got the name goes, with its handle.
    ~TSaveFile();
    TSaveFile(const TSaveFile &) = delete;
    TSaveFile &operator=(const TSaveFile &) = delete;

    // The folder the file is in, UTF-8: "." for a bare name.
    const std::string &Folder() const noexcept { return FFolder; }
    // The name ends in a file's name, not in a folder's ("", "dir/", "..").
    bool NamesAFile() const noexcept { return !FBase.empty() && FBase != "." && FBase != ".."; }

    // Looks at what has the name now, following symbolic links (the file a link leads to is the one
    // replaced), and keeps others off it as a held TFileStream would until Publish. Present: something
    // has the name; Regular: a regular file, which alone can be replaced. 0, or the code: a folder
    // (EISDIR), or a file held by a TFileStream (whose text is then the sharing violation's).
    int Hold(bool &Present, bool &Regular) noexcept;
    // Opens the folder, and checks that this user may make files in it. 0 or the system's code.
    int OpenFolder() noexcept;
    // Makes the temporary file in the folder: one with no name where the file system allows, else a
    // hidden ".NAME.velmora-XXXXXX" created exclusively. It is this user's alone while it is written;
    // OwnerOnly keeps it so once named, otherwise TakeMode gives it the rights an output should have
    // (on Windows those its folder gives a new file). 0 or the code.
    int Create(bool OwnerOnly) noexcept;
    // The temporary has a name of its own until the commit (the file system can't do without one).
    bool Named() const noexcept { return !FTemporary.empty(); }
    // A second handle on the temporary, for a stream to own; it must be closed before Publish.
    // -1 with Error set when the system has none to give.
    std::intptr_t Duplicate(int &Error) noexcept;

    // Gives the temporary the permissions the file has now, or, when there is none, those of a file
    // created new (0666 less the umask). For callers that replace a file rather than make a private
    // one. 0 or the code.
    int TakeMode() noexcept;
    // Makes the temporary's data durable. A failure here is a failed write. 0 or the code.
    int Sync() noexcept;
    // Gives the temporary the name. Replace: whatever has the name is replaced in one step; otherwise
    // a name that exists by now is left alone and the result is the system's "exists" code (EEXIST;
    // ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS on Windows). 0 or the code.
    int Publish(bool Replace) noexcept;
    // Makes the new name durable, after Publish. 0 or the code.
    int SyncFolder() noexcept;

    // The system's words for a code these steps returned.
    static std::string ErrorText(int Code);
    // The full path of FileName, as messages name files.
    static std::string FullName(const std::string &FileName);
    static bool IsExistsError(int Code) noexcept;

private:
    void RemoveTemporary() noexcept;

    std::string FFileName;
    std::string FFolder;
    std::string FBase;
    native::TFileHandle FFolderHandle; // a descriptor of the folder on POSIX; unused on Windows
    native::TFileHandle FHandle;       // the temporary, until it has the name
    native::TFileHandle FHeld;         // what has the name now, from Hold until Publish
    std::string FTemporary;            // the temporary's full name, while it has one
};

// An output written whole through a TFileStream. An output that is not a regular file (a device such
// as /dev/null, a pipe) is written directly, as it can't be replaced.
class VELMORA_EXPORT TOutputFile {
public:
    // Raises EFCreateError "Cannot create file "%s". %s", with the full path and the system's reason,
    // where create mode of TFileStream would: a file held by a TFileStream (the input, say), a folder,
    // a folder that can't be written. Changes nothing on disk but the temporary.
    explicit TOutputFile(const UnicodeString &FileName);
    ~TOutputFile();
    TOutputFile(const TOutputFile &) = delete;
    TOutputFile &operator=(const TOutputFile &) = delete;

    TStream &Stream() noexcept { return *FStream; }
    // Every byte written reaches the disk, then the name: EWriteError "Stream write error. <reason>"
    // if any step failed, and then the old file is still whole.
    void Commit();

private:
    std::string FFileName;
    std::unique_ptr<TSaveFile> FSave;     // none when the output is written directly
    std::unique_ptr<TFileStream> FStream; // over the temporary, or the output itself; closed first
};

} // namespace velmora
