// The floors of bench/floors.sh, each the least that the work of a command costs on this machine, and
// nothing else: the key derivation alone, the cipher alone in memory, the write of the bytes alone
// (through a pipe as large as velmora-cli makes its own), and the copy of a finished file to standard
// output by each way the system offers. Also the warm-up write that puts every timed command in the
// same state of the machine's page cache.
//
//   velmora-bench-floor kdf PASSWORD-FILE        one PBKDF2-HMAC-SHA256 derivation (600000 iterations,
//                                                 16-byte salt, 32-byte key); prints its seconds
//   velmora-bench-floor aes BYTES                AES-256-GCM over BYTES in memory, in 102400-byte chunks
//                                                 as the container's, one tag; prints its seconds
//   velmora-bench-floor aes-decrypt BYTES        the same, decrypting
//   velmora-bench-floor write IN|- OUT [--sync|--stream-sync]
//                                                 copies IN, or standard input (its pipe enlarged to
//                                                 1 MiB as velmora-cli enlarges its own), to OUT in
//                                                 1 MiB blocks; with --sync fsyncs OUT before it ends,
//                                                 with --stream-sync also starts the write-back of each
//                                                 block as soon as it is written (and reserves IN's
//                                                 size first), so that the disk works while the bytes
//                                                 still come; which of the two is cheaper depends on
//                                                 the disk
//   velmora-bench-floor copy-out WAY FILE [--sync]
//                                                 copies FILE to standard output by WAY: read-write
//                                                 (1 MiB blocks), sendfile (1 MiB calls, as velmora-cli),
//                                                 sendfile-whole (calls as large as the system takes),
//                                                 copy-file-range, or reflink (FICLONE); with --sync
//                                                 fsyncs standard output when it is a file. Exits 3 when
//                                                 WAY is not possible here (the file system or the
//                                                 output does not have it)
//   velmora-bench-floor warm BYTES FOLDER        writes BYTES into an unnamed file in FOLDER, which
//                                                 goes when it ends
//
// The timed floors (kdf, aes) time themselves, so that a process's start is not in them; the others
// are timed from outside, as the commands they bound are.

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Iterations = 600000;
constexpr std::size_t Chunk = 102400;
constexpr std::size_t Block = 1 << 20;
constexpr int PipeSize = 1 << 20;
constexpr int NotPossibleHere = 3;

struct ENotPossible : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::runtime_error SystemError(const std::string &What) {
    return std::runtime_error(What + ": " + std::strerror(errno));
}

class TFd {
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    TFd(TFd &&Other) noexcept : FFd(Other.FFd) { Other.FFd = -1; }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    TFd &operator=(TFd &&) = delete;
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const noexcept { return FFd; }

private:
    int FFd;
};

TFd Open(const std::string &Name, int Flags) {
    TFd Fd(::open(Name.c_str(), Flags | O_CLOEXEC, 0600));
    if (Fd.Get() < 0)
        throw SystemError("cannot open " + Name);
    return Fd;
}

double SecondsSince(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

struct TCipherContext {
    void operator()(EVP_CIPHER_CTX *Context) const noexcept { EVP_CIPHER_CTX_free(Context); }
};

void Check(int Ok, const char *What) {
    if (Ok != 1)
        throw std::runtime_error(What);
}

double DeriveKey(const std::string &PasswordFile) {
    std::ifstream In(PasswordFile, std::ios::binary);
    std::string Password;
    std::getline(In, Password);
    if (!In)
        throw std::runtime_error("cannot read the password file");
    unsigned char Salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char Key[32];
    const auto Start = TClock::now();
    Check(PKCS5_PBKDF2_HMAC(Password.data(), static_cast<int>(Password.size()), Salt, sizeof Salt, Iterations,
                            EVP_sha256(), sizeof Key, Key),
          "PBKDF2 failed");
    const double Seconds = SecondsSince(Start);
    OPENSSL_cleanse(Key, sizeof Key);
    OPENSSL_cleanse(Password.data(), Password.size());
    return Seconds;
}

// Decrypting costs a little more than encrypting (measured: 3-4% with AES-NI), so each direction's
// rows have their own cipher floor. The decryption's tag is made up, so its verdict is not looked at.
double Cipher(std::uint64_t Bytes, bool Decrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, TCipherContext> Context(EVP_CIPHER_CTX_new());
    if (!Context)
        throw std::runtime_error("no cipher context");
    std::vector<unsigned char> In(Chunk, 0x5a), Out(Chunk + 16);
    const unsigned char Key[32] = {7}, Nonce[12] = {9};
    unsigned char Tag[16];
    const auto Start = TClock::now();
    Check(EVP_CipherInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, Key, Nonce, Decrypt ? 0 : 1),
          "cipher init failed");
    int Length = 0;
    for (std::uint64_t Done = 0; Done < Bytes;) {
        const int N = static_cast<int>(std::min<std::uint64_t>(Chunk, Bytes - Done));
        Check(EVP_CipherUpdate(Context.get(), Out.data(), &Length, In.data(), N), "cipher failed");
        Done += static_cast<std::uint64_t>(N);
    }
    if (Decrypt) {
        std::memset(Tag, 0, sizeof Tag);
        Check(EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_SET_TAG, sizeof Tag, Tag), "no tag");
        EVP_CipherFinal_ex(Context.get(), Out.data(), &Length);
    } else {
        Check(EVP_CipherFinal_ex(Context.get(), Out.data(), &Length), "cipher final failed");
        Check(EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_GET_TAG, sizeof Tag, Tag), "no tag");
    }
    return SecondsSince(Start);
}

void WriteAll(int Fd, const unsigned char *P, std::size_t N) {
    while (N > 0) {
        const ssize_t Put = ::write(Fd, P, N);
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            throw SystemError("write failed");
        P += Put;
        N -= static_cast<std::size_t>(Put);
    }
}

void SyncIfFile(int Fd) {
    struct stat Info {};
    if (::fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && ::fsync(Fd) != 0)
        throw SystemError("fsync failed");
}

void Write(const std::string &InName, const std::string &OutName, bool Sync, bool Stream) {
    const bool Piped = InName == "-";
    const TFd In = Piped ? TFd(::dup(STDIN_FILENO)) : Open(InName, O_RDONLY);
    if (Piped)
        ::fcntl(In.Get(), F_SETPIPE_SZ, PipeSize); // as velmora-cli; where it can't be had, the default
    const TFd Out = Open(OutName, O_WRONLY | O_CREAT | O_TRUNC);
    struct stat Info {};
    if (Stream && !Piped && ::fstat(In.Get(), &Info) == 0 && Info.st_size > 0)
        ::fallocate(Out.Get(), FALLOC_FL_KEEP_SIZE, 0, Info.st_size); // as velmora-cli; none where it can't
    const auto Buffer = std::make_unique_for_overwrite<unsigned char[]>(Block);
    off_t Offset = 0;
    for (;;) {
        const ssize_t Got = ::read(In.Get(), Buffer.get(), Block);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw SystemError("read failed");
        if (Got == 0)
            break;
        WriteAll(Out.Get(), Buffer.get(), static_cast<std::size_t>(Got));
        if (Stream)
            ::sync_file_range(Out.Get(), Offset, Got, SYNC_FILE_RANGE_WRITE);
        Offset += Got;
    }
    if ((Sync || Stream) && ::fsync(Out.Get()) != 0)
        throw SystemError("fsync failed");
}

// One call of WAY: bytes moved, 0 at the end of the file. Raises ENotPossible when the way is not
// possible for this file and output.
std::int64_t CopyOnce(const std::string &Way, int From, std::int64_t &Offset, std::int64_t Left,
                      unsigned char *Buffer) {
    if (Way == "read-write") {
        const ssize_t Got = ::pread(From, Buffer, std::min<std::int64_t>(Left, Block), Offset);
        if (Got < 0)
            throw SystemError("read failed");
        WriteAll(STDOUT_FILENO, Buffer, static_cast<std::size_t>(Got));
        Offset += Got;
        return Got;
    }
    ssize_t Put = 0;
    if (Way == "sendfile" || Way == "sendfile-whole") {
        off_t At = Offset;
        const std::int64_t Most = Way == "sendfile" ? static_cast<std::int64_t>(Block) : 0x7ffff000;
        Put = ::sendfile(STDOUT_FILENO, From, &At, static_cast<std::size_t>(std::min(Left, Most)));
    } else if (Way == "copy-file-range") {
        loff_t At = Offset;
        Put = ::copy_file_range(From, &At, STDOUT_FILENO, nullptr,
                                static_cast<std::size_t>(std::min<std::int64_t>(Left, 0x7ffff000)), 0);
    } else {
        throw std::invalid_argument("unknown way " + Way);
    }
    if (Put < 0 &&
        (errno == EINVAL || errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EBADF))
        throw ENotPossible(Way + ": " + std::strerror(errno));
    if (Put < 0)
        throw SystemError(Way + " failed");
    Offset += Put;
    return Put;
}

void CopyOut(const std::string &Way, const std::string &Name, bool Sync) {
    const TFd From = Open(Name, O_RDONLY);
    struct stat Info {};
    if (::fstat(From.Get(), &Info) != 0)
        throw SystemError("cannot look at " + Name);
    if (Way == "reflink") {
        // The whole file shared, not copied: the output must be a file on the same file system.
        if (::ioctl(STDOUT_FILENO, FICLONE, From.Get()) != 0) {
            if (errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL || errno == ENOTTY || errno == EBADF)
                throw ENotPossible(std::string("reflink: ") + std::strerror(errno));
            throw SystemError("reflink failed");
        }
    } else {
        const auto Buffer = std::make_unique_for_overwrite<unsigned char[]>(Block);
        std::int64_t Offset = 0;
        while (Offset < Info.st_size)
            if (CopyOnce(Way, From.Get(), Offset, Info.st_size - Offset, Buffer.get()) == 0)
                throw std::runtime_error(Name + " ended early");
    }
    if (Sync)
        SyncIfFile(STDOUT_FILENO);
}

// A file of Bytes written in Folder and removed again: the next command's writes find the page cache
// as a write just before them left it, whatever ran before and however long ago. (Fresh anonymous
// memory taken and given back does not do this: on this kind of virtual machine a 1 GiB write a few
// seconds after the last one took 2.4 s after either, 0.4 s after a write.)
void Warm(std::uint64_t Bytes, const std::string &Folder) {
    if (Bytes == 0)
        return;
    // Unnamed, so that it goes with its descriptor however this ends.
    const TFd File = Open(Folder, O_TMPFILE | O_WRONLY);
    const std::vector<unsigned char> Zeros(Block, 0);
    for (std::uint64_t Done = 0; Done < Bytes;) {
        const std::size_t N = static_cast<std::size_t>(std::min<std::uint64_t>(Block, Bytes - Done));
        WriteAll(File.Get(), Zeros.data(), N);
        Done += N;
    }
}

std::uint64_t Count(const char *Text) {
    char *End = nullptr;
    errno = 0;
    const unsigned long long Value = std::strtoull(Text, &End, 10);
    if (errno != 0 || End == Text || *End != '\0')
        throw std::invalid_argument(std::string("not a count of bytes: ") + Text);
    return Value;
}

} // namespace

int main(int Argc, char **Argv) {
    try {
        const std::vector<std::string> Args(Argv + 1, Argv + Argc);
        const bool Sync = std::find(Args.begin(), Args.end(), "--sync") != Args.end();
        const bool Stream = std::find(Args.begin(), Args.end(), "--stream-sync") != Args.end();
        const std::size_t Given = Args.size() - (Sync ? 1 : 0) - (Stream ? 1 : 0);
        if (Given == 2 && Args[0] == "kdf")
            std::printf("%.6f\n", DeriveKey(Args[1]));
        else if (Given == 2 && (Args[0] == "aes" || Args[0] == "aes-decrypt"))
            std::printf("%.6f\n", Cipher(Count(Argv[2]), Args[0] == "aes-decrypt"));
        else if (Given == 3 && Args[0] == "write")
            Write(Args[1], Args[2], Sync, Stream);
        else if (Given == 3 && Args[0] == "copy-out")
            CopyOut(Args[1], Args[2], Sync);
        else if (Given == 3 && Args[0] == "warm")
            Warm(Count(Argv[2]), Args[2]);
        else
            throw std::invalid_argument(
                "usage: velmora-bench-floor kdf PASSWORD-FILE | aes|aes-decrypt BYTES | write IN|- OUT "
                "[--sync|--stream-sync] | copy-out WAY FILE [--sync] | warm BYTES FOLDER");
        return 0;
    } catch (const ENotPossible &E) {
        std::fprintf(stderr, "velmora-bench-floor: not possible here: %s\n", E.what());
        return NotPossibleHere;
    } catch (const std::exception &E) {
        std::fprintf(stderr, "velmora-bench-floor: %s\n", E.what());
        return 1;
    }
}
