/*
 * Opens the program's input, by name or from standard input, and describes it in a TInput: a
 * stream, the offset where its data starts, its size and its modification time. A regular file is
 * described as soon as it is opened. Other standard input has no size yet, so SpoolInput copies it
 * into a scratch file and fills in the same fields, which has to happen before Start and Size are
 * used. CheckInputUnchanged compares the file with those recorded values, so it belongs after the
 * reading.
 */
#include "InputFile.h"

#include "Cancel.h"
#include "CliError.h"
#include "InputMessages.h"
#include "ScratchFile.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::cli {

namespace {

// The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
// 2000000005.
std::int64_t ModifiedNs(const struct stat &Info) {
    return static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
}

void TakeRegular(TInput &Input, int Fd, const struct stat &Info) {
    Input.Stream = std::make_unique<TFdStream>(Fd);
    Input.Identity =
        TFileIdentity{static_cast<std::uint64_t>(Info.st_dev), static_cast<std::uint64_t>(Info.st_ino)};
    // Standard input may arrive partly read, so the data starts at the current offset: 100 bytes
    // at offset 30 give Start 30 and Size 70, and offset 120 gives Size 0. A failed lseek counts
    // as offset 0.
    const off_t Here = ::lseek(Fd, 0, SEEK_CUR);
    Input.Start = Here > 0 ? Here : 0;
    Input.Size = Info.st_size > Input.Start ? Info.st_size - Input.Start : 0;
    Input.ModifiedNs = ModifiedNs(Info);
    Input.Regular = true;
    // Read once from start to end: a larger read-ahead window helps on disks.
    ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

} // namespace

TInput OpenInput(const std::string &Name) {
    TInput Input;
    struct stat Info {};
    if (Name == "-") {
        Input.Label = "standard input";
        if (::fstat(STDIN_FILENO, &Info) != 0)
            throw ECliError(ExitFileError, WithSystemError("Cannot read standard input", errno));
        if (S_ISDIR(Info.st_mode))
            throw ECliError(ExitFileError, WithSystemError("Cannot read standard input", EISDIR));
        // The copy gets number 3 or higher, clear of the standard streams, and can be closed
        // without closing descriptor 0. It still shares its file offset with the original.
        const int Fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
        if (Fd < 0)
            throw ECliError(ExitFileError, WithSystemError("Cannot read standard input", errno));
        if (S_ISREG(Info.st_mode)) {
            TakeRegular(Input, Fd, Info);
        } else {
            Input.Stream = std::make_unique<TFdStream>(Fd);
            Input.Regular = false;
        }
        return Input;
    }
    Input.Label = "INPUT \"" + Name + "\"";
    // By name first: opening a FIFO or a device can block or act.
    if (::stat(Name.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode))
        throw ECliError(ExitFileError, NotRegularInput(Name));
    // The name may have come to mean a FIFO since the stat above; O_NONBLOCK keeps such an open
    // from hanging. The fstat below judges what was really opened, and the flag is then cleared.
    const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Fd < 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot open " + Input.Label, errno));
    // Holds the descriptor while the checks below can throw; Release hands it on once they have
    // passed.
    TFdStream Guard(Fd);
    if (::fstat(Fd, &Info) != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot use " + Input.Label, errno));
    if (!S_ISREG(Info.st_mode))
        throw ECliError(ExitFileError, NotRegularInput(Name));
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
    TakeRegular(Input, Guard.Release(), Info);
    return Input;
}

void SpoolInput(TInput &Input) {
    if (Input.Regular)
        return;
    // Borrowed from Input.Stream, which must therefore stay in place until the loop has ended.
    const int From = Input.Stream->Handle();
    auto Spool = std::make_unique<TFdStream>(OpenScratchFile("standard input"));
    // A larger pipe moves more per call; where it can't be had the default serves.
    ::fcntl(From, F_SETPIPE_SZ, 1 << 20);
    const auto Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(1 << 20);
    std::int64_t Total = 0;
    bool Splicing = true;
    for (;;) {
        WaitUntilReady(From, TWaitFor::Reading);
        ssize_t Got = -1;
        if (Splicing) {
            // Pipe to file inside the kernel, without a copy through this process.
            loff_t Offset = Total;
            // The explicit offset leaves the scratch file's own position alone; only Total says
            // where the next bytes go.
            Got =
                ::splice(From, nullptr, Spool->Handle(), &Offset, 1 << 20, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            // These codes mean that splice can't serve this pair of descriptors. The failed call
            // moved nothing, so read and WriteAt carry on from the same Total.
            if (Got < 0 && (errno == EINVAL || errno == ENOSYS)) {
                Splicing = false;
                continue;
            }
            if (Got < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || errno == EIO))
                throw ECliError(ExitFileError, WithSystemError(CannotKeepStandardInput(), errno));
        } else {
            Got = ::read(From, Buffer.get(), 1 << 20);
            if (Got > 0) {
                const int Error = Spool->WriteAt(Buffer.get(), static_cast<std::size_t>(Got), Total);
                if (Error != 0)
                    throw ECliError(ExitFileError, WithSystemError(CannotKeepStandardInput(), Error));
            }
        }
        if (Got == 0)
            break;
        if (Got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw ECliError(ExitFileError, WithSystemError("Cannot read standard input", errno));
        }
        Total += Got;
    }
    Input.Stream = std::move(Spool);
    Input.Start = 0;
    Input.Size = Total;
    Input.Regular = true;
    struct stat Info {};
    // Taken after the last write, so that the copying itself doesn't count as a change later.
    if (::fstat(Input.Stream->Handle(), &Info) == 0)
        Input.ModifiedNs = ModifiedNs(Info);
}

void CheckInputUnchanged(const TInput &Input) {
    struct stat Info {};
    if (::fstat(Input.Stream->Handle(), &Info) != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot read " + Input.Label, errno));
    std::uint8_t Probe = 0;
    // Probes for one byte just past the recorded end, where 0 is the expected answer: Start 30 and
    // Size 70 read at offset 100. pread leaves the file position as it was.
    const ssize_t Beyond =
        ::pread(Input.Stream->Handle(), &Probe, 1, static_cast<off_t>(Input.Start + Input.Size));
    if (Beyond < 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot read " + Input.Label, errno));
    // More bytes than its size said (a file of /proc), bytes added, cut or rewritten meanwhile.
    if (Beyond > 0 || Info.st_size != Input.Start + Input.Size || ModifiedNs(Info) != Input.ModifiedNs)
        throw ECliError(ExitFileError, InputChanged(Input.Label));
}

} // namespace velmora::cli
