#include "FolderWalk.h"

#include "Cancel.h"
#include "CliError.h"

#include "platform/NativeFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace velmora::cli {

namespace fs = std::filesystem;

namespace {

// Names are UTF-8 everywhere in the program; a path made from a plain string would take the ANSI code
// page on Windows.
fs::path PathOf(const std::string &Utf8) {
    return fs::path(std::u8string(Utf8.begin(), Utf8.end()));
}

std::string Utf8Of(const fs::path &Path) {
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

// The system's words for the reason, as every message here words it.
std::string SystemReason(const std::error_code &Error) {
    if (Error.category() == std::system_category())
        return native::ErrorText(Error.value()) + ".";
    return Error.message() + ".";
}

// The part of a given folder's name that --to makes again inside DIR: its last part ("photos" for
// "photos/" or "../photos"), nothing for ".", "photos/.", ".." or a root, whose tree goes into DIR
// itself.
fs::path TreeName(const std::string &Folder) {
    // "photos/." is what photos holds, as cp -r takes it.
    const fs::path Given = PathOf(Folder);
    if (Given.filename() == "." || Given.filename() == "..")
        return {};
    fs::path Normal = Given.lexically_normal();
    if (!Normal.has_filename())
        Normal = Normal.parent_path();
    const fs::path Leaf = Normal.filename();
    if (Leaf.empty() || Leaf == "." || Leaf == "..")
        return {};
    return Leaf;
}

TFound Failed(std::string Path, std::string Reason, bool Given) {
    TFound Found;
    Found.Kind = TFound::TKind::Failed;
    Found.Path = std::move(Path);
    Found.Given = Given;
    Found.Reason = std::move(Reason);
    return Found;
}

// Walks one given folder, depth first, each folder's entries in name order, without following links.
void Walk(const fs::path &Top, const fs::path &TopTree, std::vector<TFound> &Out) {
    std::vector<std::pair<fs::path, fs::path>> Folders{{Top, TopTree}}; // the folder, its place under --to
    while (!Folders.empty()) {
        // A large tree takes a while to list; Ctrl-C ends that too.
        if (CancelRequested())
            throw ECancelled();
        const auto [Folder, Tree] = std::move(Folders.back());
        Folders.pop_back();
        std::error_code Error;
        std::vector<fs::directory_entry> Entries;
        for (fs::directory_iterator It(Folder, fs::directory_options::none, Error), End; !Error && It != End;
             It.increment(Error))
            Entries.push_back(*It);
        if (Error) {
            Out.push_back(Failed(Utf8Of(Folder), "Cannot read the folder: " + SystemReason(Error), false));
            continue;
        }
        std::sort(
            Entries.begin(), Entries.end(),
            [](const fs::directory_entry &A, const fs::directory_entry &B) { return A.path() < B.path(); });
        std::vector<std::pair<fs::path, fs::path>> Below;
        for (const fs::directory_entry &Entry : Entries) {
            const fs::path Name = Entry.path().filename();
            TFound Found;
            Found.Given = false;
            Found.Path = Utf8Of(Entry.path());
            Found.Relative = Utf8Of(Tree / Name);
            const fs::file_status Status = Entry.symlink_status(Error);
            if (Error) {
                Out.push_back(Failed(Found.Path, "Cannot look at it: " + SystemReason(Error), false));
                continue;
            }
            if (fs::is_directory(Status) && !IsLink(Found.Path)) {
                Below.emplace_back(Entry.path(), Tree / Name);
                continue;
            }
            if (fs::is_symlink(Status) || IsLink(Found.Path)) {
                Found.Kind = TFound::TKind::Skipped;
                Found.Reason = "skipped: a symbolic link (links inside a folder are not followed).";
            } else if (!fs::is_regular_file(Status)) {
                Found.Kind = TFound::TKind::Skipped;
                Found.Reason = "skipped: not a regular file.";
            } else {
                const std::uintmax_t Size = Entry.file_size(Error);
                Found.Size = Error ? 0 : static_cast<std::int64_t>(Size);
            }
            Out.push_back(std::move(Found));
        }
        // Depth first in name order: the stack takes the subfolders last to first.
        Folders.insert(Folders.end(), std::make_move_iterator(Below.rbegin()),
                       std::make_move_iterator(Below.rend()));
    }
}

} // namespace

std::vector<TFound> FindFiles(const std::vector<std::string> &Names, bool Recursive) {
    std::vector<TFound> Out;
    for (const std::string &Name : Names) {
        const fs::path Path = PathOf(Name);
        std::error_code Error;
        const fs::file_status Own = fs::symlink_status(Path, Error);
        const fs::file_status Followed = fs::is_symlink(Own) ? fs::status(Path, Error) : Own;
        if (fs::is_directory(Followed)) {
            if (!Recursive)
                Out.push_back(Failed(Name, "a folder; give -r to take the files in it and below it.", true));
            else
                Walk(Path, TreeName(Name), Out);
            continue;
        }
        // Whatever else it is, the file's own work says what is wrong with it, in the one-file words.
        TFound Found;
        Found.Path = Name;
        Found.Relative = Utf8Of(PathOf(Name).filename());
        Found.Link = fs::is_symlink(Own) || IsLink(Name);
        if (fs::is_regular_file(Followed)) {
            const std::uintmax_t Size = fs::file_size(Path, Error);
            Found.Size = Error ? 0 : static_cast<std::int64_t>(Size);
        }
        Out.push_back(std::move(Found));
    }
    return Out;
}

bool IsFolder(const std::string &Name) {
    std::error_code Error;
    return fs::is_directory(PathOf(Name), Error);
}

std::string JoinPath(const std::string &Folder, const std::string &Child) {
    return Utf8Of(PathOf(Folder) / PathOf(Child));
}

std::string FolderOf(const std::string &Name) {
    return Utf8Of(PathOf(Name).parent_path());
}

std::string FolderHolding(const std::string &Name) {
    const std::string Folder = FolderOf(Name);
    return Folder.empty() ? "." : Folder;
}

std::string LeafOf(const std::string &Name) {
    return Utf8Of(PathOf(Name).filename());
}

void MakeFolders(const std::string &Folder) {
    std::vector<fs::path> Missing;
    std::error_code Error;
    for (fs::path Path = PathOf(Folder); !Path.empty() && !fs::exists(Path, Error);
         Path = Path.parent_path()) {
        Missing.push_back(Path);
        if (Path == Path.parent_path())
            break;
    }
    for (auto It = Missing.rbegin(); It != Missing.rend(); ++It) {
        const std::string Name = Utf8Of(*It);
        const bool Made = fs::create_directory(*It, Error);
        // Another worker may have made it meanwhile, and then syncs it itself.
        if (Error)
            throw ECliError(ExitFileError,
                            WithSystemError("Cannot make the folder " + Quoted(Name), Error.value()));
        if (!Made)
            continue;
        // The new folder's name reaches the disk before any file in it is reported done.
        if (const int Failure = SyncFolder(FolderHolding(Name)); Failure != 0)
            throw ECliError(ExitFileError,
                            WithSystemError("Cannot make the folder " + Quoted(Name), Failure));
    }
}

std::string NormalName(const std::string &Name) {
    return Utf8Of(PathOf(Name).lexically_normal());
}

std::string FolderInputHint(const std::string &Name, bool Encrypting) {
    const std::string Leaf = Utf8Of(TreeName(Name));
    if (!Encrypting)
        return "INPUT " + Quoted(Name) +
               " is a folder. To decrypt the containers in it, give -r: velmora-cli decrypt -r --to DIR " +
               Quoted(Name) + " (or --in-place).";
    return "INPUT " + Quoted(Name) +
           " is a folder. To encrypt each file in it, give -r: velmora-cli encrypt -r --to DIR " +
           Quoted(Name) + " (or --in-place); to make one container of it: tar c " + Quoted(Name) +
           " | velmora-cli encrypt - " + Quoted((Leaf.empty() ? "folder" : Leaf) + ".tar.velmora") + ".";
}

} // namespace velmora::cli
