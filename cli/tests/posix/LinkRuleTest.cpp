// When a symbolic link as OUTPUT is followed: the kernel's rule for sticky folders that everybody may
// write to, with the owners as data.

#include "posix/ProtectedLinks.h"

#include <gtest/gtest.h>

using namespace velmora::cli;

TEST(LinkRuleTest, OthersLinksInStickyWorldWritableFoldersAreNotFollowed) {
    constexpr uid_t Me = 1000, Other = 1001, Root = 0;
    struct TCase {
        mode_t FolderMode;
        uid_t FolderOwner, LinkOwner;
        bool Followed;
    } Cases[] = {
        {01777, Root, Other, false}, // /tmp, another user's link: the attack
        {01777, Root, Me, true},     // my own link
        {01777, Other, Other, true}, // the folder's owner made it
        {01777, Me, Other, false},   // my folder, but another user's link
        {00777, Root, Other, true},  // not sticky
        {01775, Root, Other, true},  // sticky but not writable by everybody
        {00755, Other, Other, true}, // an ordinary folder
    };
    for (const TCase &Case : Cases) {
        struct stat Folder {};
        struct stat Link {};
        Folder.st_mode = S_IFDIR | Case.FolderMode;
        Folder.st_uid = Case.FolderOwner;
        Link.st_mode = S_IFLNK | 0777;
        Link.st_uid = Case.LinkOwner;
        EXPECT_EQ(MayFollowLink(Folder, Link, Me), Case.Followed)
            << std::oct << Case.FolderMode << std::dec << " folder of " << Case.FolderOwner << ", link of "
            << Case.LinkOwner;
    }
}
