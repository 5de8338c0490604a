// Preloaded into velmora-cli by FolderSyncTest: the sync of a folder fails with EIO, as a failing disk
// would make it; every other sync is the system's.

#include <cerrno>

#include <dlfcn.h>
#include <sys/stat.h>

extern "C" int fsync(int Fd) {
    struct stat Info {};
    if (::fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) {
        errno = EIO;
        return -1;
    }
    using TSync = int (*)(int);
    static const auto Next = reinterpret_cast<TSync>(::dlsym(RTLD_NEXT, "fsync"));
    return Next(Fd);
}
