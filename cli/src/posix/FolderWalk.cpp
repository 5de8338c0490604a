#include "FolderWalk.h"

#include "platform/NativeFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

bool IsLink(const std::string &Name) noexcept {
    struct stat Info {};
    return ::lstat(Name.c_str(), &Info) == 0 && S_ISLNK(Info.st_mode);
}

int SyncFolder(const std::string &Folder) noexcept {
    const native::TFileHandle Handle(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!Handle)
        return errno;
    if (::fsync(static_cast<int>(Handle.Get())) == 0)
        return 0;
    // Some file systems can't sync a folder at all; their names are as durable as they get.
    return errno == EINVAL ? 0 : errno;
}

} // namespace velmora::cli
