/*
 * Compares owners and folder mode bits without system calls; Link must come from lstat, not stat.
 */
#include "posix/ProtectedLinks.h"

namespace velmora::cli {

bool MayFollowLink(const struct stat &Folder, const struct stat &Link, uid_t Follower) noexcept {
    if (Link.st_uid == Follower)
        return true;
    if ((Folder.st_mode & S_ISVTX) == 0 || (Folder.st_mode & S_IWOTH) == 0)
        return true;
    return Folder.st_uid == Link.st_uid;
}

} // namespace velmora::cli
