#pragma once
// Writing a file whole, so that it is either the old file or the new one, never a broken one: the
// bytes go into a temporary file in the file's own folder, which takes the name only once the work
// succeeded and its data is on the disk; on every other way out the temporary goes and whatever had
// the name keeps every byte. This is how the windows and velmora-cli write their outputs, and how
// velmora-cli keeps a decryption for standard output until it is authentic (OpenScratch).
//
// TSaveFile holds the steps, in the one order Commit runs them; each system's file holds their calls.
// Callers word their own messages from the step that failed and the system's error code (errno on
// POSIX, GetLastError's on Windows). What differs between the programs is policy (TSavePolicy):
//
//   The window (TOutputFile below) replaces what has the name, as a save in a file dialog does; a file
//   it replaces keeps its rights, a new one is its owner's only. A failed step is "Stream write error",
//   but for the folder's sync after the rename, which says that the new file is in place.
//   velmora-cli replaces only with --force, and then checks at the last moment that the name does not
//   lead to INPUT by now; every output it makes is its owner's only; a cancel signal that came while
//   the data was synced keeps the old file. It words each failed step its own way.
//
// The temporary has no name where the file system allows (O_TMPFILE); elsewhere, and on Windows, it is
// a hidden ".NAME.velmora-XXXXXX" (six of a-z and 0-9) beside the file, created exclusively.

#include "platform/Export.h"
#include "platform/NativeFile.h"
#include "platform/Streams.h"
#include "platform/UnicodeString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

struct TSavePolicy {
    // Whatever has the name is replaced in one step; otherwise a name that exists by now is left alone
    // and the commit fails at TSaveStep::Exists.
    bool Replace = true;
    // The result takes the rights of the file it replaces (one Hold found); otherwise it stays its
    // owner's only. A new file is its owner's only either way.
    bool KeepRights = false;
    // A file the result must never replace (the input): looked for under the name once more just
    // before the name is given.
    std::optional<native::TFileIdentity> NeverReplace;
    // Asked once the data is on the disk, before the name is given: true keeps the old file.
    std::function<bool()> Cancelled;
};

// The step of a commit that failed, with the system's code where there is one.
enum class TSaveStep {
    Done,
    Write,      // the data could not be written, closed or synced
    Cancelled,  // Cancelled() said so
    SameFile,   // the name leads to NeverReplace
    Exists,     // the name exists, and Replace was not given
    Publish,    // the name could not be given
    SyncFolder, // the name was given, but could not be made durable
};
struct TSaveResult {
    TSaveStep Step = TSaveStep::Done;
    int Code = 0;
    bool Failed() const noexcept { return Step != TSaveStep::Done; }
};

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
    // replaced), and keeps others off it as a held TFileStream would until the commit. Present: something
    // has the name; Regular: a regular file, which alone can be replaced. 0, or the code: a folder
    // (EISDIR), or a file held by a TFileStream (whose text is then the sharing violation's).
    int Hold(bool &Present, bool &Regular) noexcept;
    // Opens the folder, and checks that this user may make files in it. 0 or the system's code.
    int OpenFolder() noexcept;
    // Makes the temporary file in the folder and the stream that writes it: a file with no name where
    // the file system allows, else a hidden one created exclusively. It is this user's alone while it
    // is written; OwnerOnly keeps it so on Windows, where a file otherwise takes its folder's rights
    // (POSIX gives a replaced file's rights at the commit, KeepRights). 0 or the code.
    int Start(bool OwnerOnly) noexcept;
    // The temporary has a name of its own until the commit (the file system can't do without one).
    bool Named() const noexcept { return !FTemporary.empty(); }
    // Where the result is written, from Start on; unwritten blocks are dropped if it goes unfinished.
    TFileStream &Stream() noexcept { return *FStream; }
    // The stream's data reaches the disk, then the name, as Policy says.
    TSaveResult Commit(const TSavePolicy &Policy) noexcept;

    // A file in Folder for data kept only while this process runs: owner-only, with no name, or one it
    // loses as this returns (marked for deletion on Windows). Error: the code when there is none.
    static std::unique_ptr<TFileStream> OpenScratch(const std::string &Folder, int &Error) noexcept;

    // The system's words for a code these steps returned.
    static std::string ErrorText(int Code);
    // The full path of FileName, as messages name files.
    static std::string FullName(const std::string &FileName);
    static bool IsExistsError(int Code) noexcept;
    // Whether Hold's Code says that somebody else holds the file (a sharing violation, a lock).
    static bool IsHeldError(int Code) noexcept;

private:
    // The system's steps, in the order Start and Commit take them.
    int Create(bool OwnerOnly) noexcept;
    std::intptr_t Duplicate(int &Error) noexcept;
    int TakeMode() noexcept;
    int Sync() noexcept;
    int Publish(bool Replace) noexcept;
    int SyncFolder() noexcept;
    void RemoveTemporary() noexcept;
    // Tries Make with fresh hidden names ".BASE.velmora-XXXXXX" while the name it got was taken: 0, or
    // the code of the last try. Make: 0, or the system's code.
    int FindHiddenName(const std::function<int(const std::string &Name)> &Make) noexcept;

    std::string FFileName;
    std::string FFolder;
    std::string FBase;
    native::TFileHandle FFolderHandle;    // a descriptor of the folder on POSIX; unused on Windows
    native::TFileHandle FHandle;          // the temporary, until it has the name
    native::TFileHandle FHeld;            // what has the name now, from Hold until Publish
    std::string FTemporary;               // the temporary's full name, while it has one
    std::unique_ptr<TFileStream> FStream; // over a second handle on the temporary
};

// The window's output, written whole with its policy. An output that is not a regular file (a device
// such as /dev/null, a pipe) is written directly, as it can't be replaced.
class VELMORA_EXPORT TOutputFile {
public:
    // Raises EFCreateError "Cannot create file "%s". %s", with the full path and the system's reason,
    // where create mode of TFileStream would: a file held by a TFileStream (the input, say), a folder,
    // a folder that can't be written. Changes nothing on disk but the temporary.
    explicit TOutputFile(const UnicodeString &FileName);
    ~TOutputFile();
    TOutputFile(const TOutputFile &) = delete;
    TOutputFile &operator=(const TOutputFile &) = delete;

    TStream &Stream() noexcept;
    // Every byte written reaches the disk, then the name: EWriteError "Stream write error. <reason>"
    // if any step failed, and then the old file is still whole; if only the folder's sync after the
    // rename failed, EWriteError "The output file is complete and in place, but its folder could not be
    // synced, so a power cut may still lose its new name. <reason>".
    void Commit();

private:
    std::string FFileName;
    std::unique_ptr<TSaveFile> FSave;     // none when the output is written directly
    std::unique_ptr<TFileStream> FStream; // the output itself, when it is written directly
};

} // namespace velmora
