#pragma once
// The kernel's rule for following symbolic links (fs.protected_symlinks): in a folder that is sticky
// and writable by everybody, a link is followed only by its owner, or when it belongs to the folder's
// owner. Elsewhere any link is followed.

#include <sys/stat.h>
#include <sys/types.h>

namespace velmora::cli {

bool MayFollowLink(const struct stat &Folder, const struct stat &Link, uid_t Follower) noexcept;

} // namespace velmora::cli
