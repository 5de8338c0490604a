// Makes, in the folder FOLDER, one call of every file function the recorder claims to see, and prints
// the name of each that succeeded. The crash check runs it under the recorder and expects each name in
// the log and a replay equal to the folder left behind: a program that moves to another form of the
// same call (open64, __open_2, pwritev2, renameat2 ...) stays recorded.
//
//   velmora_crash_recorder_coverage FOLDER

#undef _FORTIFY_SOURCE // the calls below are meant to reach these exact symbols

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

extern "C" int __open_2(const char *Path, int Flags);
extern "C" int __openat_2(int DirFd, const char *Path, int Flags);

namespace {

void Did(const char *Call, bool Succeeded) {
    if (Succeeded)
        std::printf("%s\n", Call);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string Folder = argv[1];
    const auto In = [&](const char *Name) { return Folder + "/" + Name; };
    char Bytes[] = "recorded bytes";
    struct iovec Parts[] = {{Bytes, 4}, {Bytes + 4, 6}};

    const int A = ::open64(In("a").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    Did("open64", A >= 0);
    Did("write", ::write(A, Bytes, 5) == 5);
    Did("pwrite64", ::pwrite64(A, Bytes, 3, 2) == 3);
    Did("writev", ::writev(A, Parts, 2) == 10);
    Did("pwritev", ::pwritev(A, Parts, 2, 40) == 10);
    Did("pwritev2", ::pwritev2(A, Parts, 1, -1, 0) == 4);
    Did("pwritev64", ::pwritev64(A, Parts, 1, 70) == 4);
    Did("ftruncate64", ::ftruncate64(A, 100) == 0);
    Did("fallocate64", ::fallocate64(A, 0, 100, 28) == 0);
    Did("posix_fallocate", ::posix_fallocate(A, 0, 200) == 0);
    Did("fdatasync", ::fdatasync(A) == 0);
    ::close(A);

    const int Dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int T = ::openat64(Dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    Did("openat64", T >= 0);
    Did("pwrite", ::pwrite(T, Bytes, sizeof Bytes, 0) == static_cast<ssize_t>(sizeof Bytes));
    Did("fsync", ::fsync(T) == 0);
    const std::string Self = "/proc/self/fd/" + std::to_string(T);
    Did("linkat", ::linkat(AT_FDCWD, Self.c_str(), Dir, "b", AT_SYMLINK_FOLLOW) == 0);
    ::close(T);
    // The direct form needs CAP_DAC_READ_SEARCH: tried, and printed only where it works.
    const int T2 = ::openat(Dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    Did("openat", T2 >= 0);
    if (::pwrite(T2, Bytes, 7, 0) == 7 && ::linkat(T2, "", Dir, "b2", AT_EMPTY_PATH) == 0)
        Did("linkat", true);
    ::close(T2);

    Did("renameat2", ::renameat2(Dir, "b", Dir, "c", RENAME_NOREPLACE) == 0);
    Did("rename", ::rename(In("c").c_str(), In("d").c_str()) == 0);
    Did("renameat", ::renameat(Dir, "d", Dir, "e") == 0);
    Did("link", ::link(In("e").c_str(), In("f").c_str()) == 0);
    Did("unlink", ::unlink(In("f").c_str()) == 0);

    const int G = ::creat64(In("g").c_str(), 0600);
    Did("creat64", G >= 0);
    Did("write", ::write(G, Bytes, 9) == 9);
    ::close(G);
    const int G2 = ::__open_2(In("g").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    Did("__open_2", G2 >= 0);
    Did("write", ::write(G2, Bytes, 3) == 3);
    ::close(G2);
    const int G3 = ::__openat_2(Dir, "g", O_RDWR | O_CLOEXEC);
    Did("__openat_2", G3 >= 0);
    Did("ftruncate", ::ftruncate(G3, 5) == 0);
    ::close(G3);
    const int H = ::open(In("h").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    Did("open", H >= 0);
    ::close(H);
    const int H2 = ::open(In("e").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    Did("open", H2 >= 0);
    ::close(H2);
    Did("truncate", ::truncate(In("g").c_str(), 2) == 0);
    Did("renameat2", ::renameat2(Dir, "a", Dir, "g", RENAME_EXCHANGE) == 0);

    std::string Template = In(".k-XXXXXX");
    const int K = ::mkostemp(Template.data(), O_CLOEXEC);
    Did("mkostemp", K >= 0);
    Did("write", ::write(K, Bytes, 6) == 6);
    ::close(K);
    Template = In(".l-XXXXXX");
    const int L = ::mkstemp(Template.data());
    Did("mkstemp", L >= 0);
    Did("fsync", ::fsync(L) == 0);
    ::close(L);

    Did("mkdir", ::mkdir(In("sub").c_str(), 0700) == 0);
    Did("mkdirat", ::mkdirat(Dir, "sub2", 0700) == 0);
    const int Sub = ::open(In("sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int I = ::openat(Sub, "i", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    Did("write", ::write(I, Bytes, 8) == 8);
    Did("sync_file_range", ::sync_file_range(I, 0, 8, SYNC_FILE_RANGE_WRITE) == 0);
    ::close(I);
    Did("fsync", ::fsync(Sub) == 0);
    ::close(Sub);
    Did("rmdir", ::rmdir(In("sub2").c_str()) == 0);
    Did("remove", ::remove(In("h").c_str()) == 0);
    Did("unlinkat", ::unlinkat(Dir, "b2", 0) == 0 || ::unlinkat(Dir, "e", 0) == 0);
    Did("fsync", ::fsync(Dir) == 0);
    Did("syncfs", ::syncfs(Dir) == 0);
    ::close(Dir);
    return 0;
}
