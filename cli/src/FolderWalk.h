#pragma once
// The files a many-file run works on: the names given, and with -r what the folders among them hold,
// down their whole tree. Symbolic links found inside a folder (on Windows junctions too) are never
// followed, so a walk stays in the tree it was given and can't loop; they are reported as skipped, as is
// whatever is no regular file or folder (a FIFO, a device, a socket). A name given by the user is taken as
// the one-file form takes INPUT: a link to a file is followed.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::cli {

struct TFound {
    enum class TKind {
        File,    // a regular file to work on
        Skipped, // found in a folder and left alone: Reason says why
        Failed   // given or found, and not usable: Reason says why
    };
    TKind Kind = TKind::File;
    std::string Path;     // UTF-8: as given, or the given folder's name joined with the way down
    std::string Relative; // where it goes under --to: the given folder's own name and the way down
    bool Given = true;    // named on the command line rather than found in a folder
    bool Link = false;    // a given name that is a symbolic link
    std::int64_t Size = 0;
    std::string Reason;
};

// Names in order, each folder's entries in name order. Without Recursive a folder is Failed, with a
// hint. What can't be looked at is Failed with the system's reason; raises ECancelled only, on a
// cancel signal.
std::vector<TFound> FindFiles(const std::vector<std::string> &Names, bool Recursive);

// Whether Name (UTF-8) is a folder, or a link to one.
bool IsFolder(const std::string &Name);

// Name joined with Child below it, UTF-8.
std::string JoinPath(const std::string &Folder, const std::string &Child);
// The folder part of Name ("" for a bare name), UTF-8.
std::string FolderOf(const std::string &Name);
// The folder that holds Name, UTF-8: "." for a bare name.
std::string FolderHolding(const std::string &Name);
// The last part of Name, UTF-8.
std::string LeafOf(const std::string &Name);
// Name without "." parts, ".." after a folder name or doubled separators: one spelling per name.
std::string NormalName(const std::string &Name);

// Makes Folder and the folders above it that are missing, each new one made durable in its parent.
// Raises ECliError (file error) with the system's reason.
void MakeFolders(const std::string &Folder);

// The one-file form's message for a folder as INPUT: both ways to encrypt (or decrypt) what it holds.
std::string FolderInputHint(const std::string &Name, bool Encrypting);

// What follows is each system's (posix/FolderWalk.cpp, windows/FolderWalk.cpp).

// Whether Name (UTF-8) is itself a link, which a walk must not follow: a symbolic link, or on Windows
// any reparse point (a symbolic link or a junction), which the C++ library's look there follows.
bool IsLink(const std::string &Name) noexcept;
// Makes the entries of Folder (UTF-8), its files' names, durable: 0, or the system's reason.
int SyncFolder(const std::string &Folder) noexcept;

} // namespace velmora::cli
