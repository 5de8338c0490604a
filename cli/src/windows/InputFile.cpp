/*
 * Opens the input, a named file or standard input, and later tells whether it changed. OpenInput
 * fills a TInput: a disk file goes through TakeRegular, which records start, size, write time and
 * identity, while a pipe or console on standard input stays a stream with no size. SpoolInput
 * copies such a stream to a scratch file, so that it too has a size and can be read by offset.
 * CheckInputUnchanged compares with what those steps recorded, so it has a meaning only once the
 * input is regular or spooled.
 */
#include "InputFile.h"

#include "Cancel.h"
#include "CliError.h"
#include "InputMessages.h"
#include "windows/SystemError.h"
#include "ScratchFile.h"

#include "platform/UnicodeString.h"

#include <memory>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velmora::cli {

namespace {

// The stream's descriptor still owns this handle: use it, but don't close it.
HANDLE HandleOf(const TFdStream &Stream) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(Stream.Handle()));
}

// Size and last write time, in nanoseconds as elsewhere.
bool SizeAndTime(HANDLE File, std::int64_t &Size, std::int64_t &ModifiedNs,
                 TFileIdentity *Identity = nullptr) {
    BY_HANDLE_FILE_INFORMATION Info{};
    if (!::GetFileInformationByHandle(File, &Info))
        return false;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    Size = static_cast<std::int64_t>((std::uint64_t{Info.nFileSizeHigh} << 32) | Info.nFileSizeLow);
    ModifiedNs = static_cast<std::int64_t>((std::uint64_t{Info.ftLastWriteTime.dwHighDateTime} << 32) |
                                           Info.ftLastWriteTime.dwLowDateTime) *
                 100;
    // Volume and file index name a file whatever name or hard link it was opened by.
    if (Identity)
        *Identity = {Info.dwVolumeSerialNumber,
                     (std::uint64_t{Info.nFileIndexHigh} << 32) | Info.nFileIndexLow};
    return true;
}

// Takes the handle over on both ways out: the descriptor owns it, or it is closed before the
// throw. A caller must not close it afterwards.
int AsDescriptor(HANDLE File, const std::string &What) {
    const int Fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(File), _O_RDONLY | _O_BINARY);
    if (Fd < 0) {
        ::CloseHandle(File);
        throw ECliError(ExitFileError, WithSystemError(What, EMFILE));
    }
    return Fd;
}

void TakeRegular(TInput &Input, int Fd) {
    Input.Stream = std::make_unique<TFdStream>(Fd);
    const HANDLE File = HandleOf(*Input.Stream);
    std::int64_t Size = 0;
    TFileIdentity Identity;
    if (!SizeAndTime(File, Size, Input.ModifiedNs, &Identity))
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot use " + Input.Label, ErrnoOf(::GetLastError())));
    Input.Identity = Identity;
    // A move by zero from the current position changes nothing and reports where the handle
    // stands.
    LARGE_INTEGER Zero{}, Here{};
    // Redirected standard input may arrive partly read: at offset 100 of a 250-byte file, Start is
    // 100 and Size 150. A failed query counts as offset 0.
    Input.Start =
        ::SetFilePointerEx(File, Zero, &Here, FILE_CURRENT) && Here.QuadPart > 0 ? Here.QuadPart : 0;
    Input.Size = Size > Input.Start ? Size - Input.Start : 0;
    Input.Regular = true;
}

} // namespace

TInput OpenInput(const std::string &Name) {
    TInput Input;
    if (Name == "-") {
        Input.Label = "standard input";
        const HANDLE In = ::GetStdHandle(STD_INPUT_HANDLE);
        // A duplicate, so that closing the descriptor made from it leaves the process's own
        // standard input open.
        HANDLE Own = INVALID_HANDLE_VALUE;
        if (In == nullptr || In == INVALID_HANDLE_VALUE ||
            !::DuplicateHandle(::GetCurrentProcess(), In, ::GetCurrentProcess(), &Own, 0, FALSE,
                               DUPLICATE_SAME_ACCESS))
            throw ECliError(ExitFileError, WithSystemError("Cannot read standard input", EBADF));
        const DWORD Type = ::GetFileType(Own);
        const int Fd = AsDescriptor(Own, "Cannot read standard input");
        if (Type == FILE_TYPE_DISK) {
            TakeRegular(Input, Fd);
        } else {
            Input.Stream = std::make_unique<TFdStream>(Fd);
            Input.Regular = false;
        }
        return Input;
    }
    Input.Label = "INPUT \"" + Name + "\"";
    // Path points into Wide, which must therefore live until the file is open.
    const UnicodeString Wide = Utf8ToUnicode(Name);
    const wchar_t *Path = reinterpret_cast<const wchar_t *>(Wide.c_str());
    // By name first: a folder does not open as a file, and a device is no file to read to its end.
    const DWORD Attributes = ::GetFileAttributesW(Path);
    // A name whose attributes can't be read goes on to CreateFileW, whose error then gives the
    // reason.
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ECliError(ExitFileError, NotRegularInput(Name));
    // Others may read it meanwhile, nobody may write: it can't change under the work.
    const HANDLE File = ::CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot open " + Input.Label, ErrnoOf(::GetLastError())));
    // A device name such as NUL can open without error, so the type is checked on the handle as
    // well.
    if (::GetFileType(File) != FILE_TYPE_DISK) {
        ::CloseHandle(File);
        throw ECliError(ExitFileError, NotRegularInput(Name));
    }
    TakeRegular(Input, AsDescriptor(File, "Cannot open " + Input.Label));
    return Input;
}

void SpoolInput(TInput &Input) {
    if (Input.Regular)
        return;
    const int From = Input.Stream->Handle();
    auto Spool = std::make_unique<TFdStream>(OpenScratchFile("standard input"));
    const auto Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(1 << 20);
    std::int64_t Total = 0;
    for (;;) {
        WaitUntilReady(From, TWaitFor::Reading);
        DWORD Got = 0;
        if (!::ReadFile(HandleOf(*Input.Stream), Buffer.get(), 1 << 20, &Got, nullptr)) {
            // Fetched at once, before another system call can replace it.
            const DWORD Error = ::GetLastError();
            if (Error == ERROR_BROKEN_PIPE || Error == ERROR_HANDLE_EOF)
                break; // the writer is done
            if (CancelRequested())
                throw ECancelled(); // Ctrl-C ends a console read
            throw ECliError(ExitFileError, WithSystemError("Cannot read standard input", ErrnoOf(Error)));
        }
        if (Got == 0) {
            // A console signals its end with Ctrl-Z; a pipe can deliver an empty message.
            if (::GetFileType(HandleOf(*Input.Stream)) == FILE_TYPE_PIPE)
                continue;
            break;
        }
        // Total is both the count so far and the offset of the next write, so the blocks lie end
        // to end.
        const int Error = Spool->WriteAt(Buffer.get(), Got, Total);
        if (Error != 0)
            throw ECliError(ExitFileError, WithSystemError(CannotKeepStandardInput(), Error));
        Total += Got;
    }
    // The stream is swapped only after the whole copy succeeded; a throw above leaves Input's
    // fields as they were.
    Input.Stream = std::move(Spool);
    Input.Start = 0;
    Input.Size = Total;
    Input.Regular = true;
    std::int64_t Size = 0;
    // Taken after the last write, as the time CheckInputUnchanged compares with; the size is known
    // from Total already.
    SizeAndTime(HandleOf(*Input.Stream), Size, Input.ModifiedNs);
}

// A redirected standard input was opened by another program under its own share mode, so a writer
// may still reach it.
void CheckInputUnchanged(const TInput &Input) {
    std::int64_t Size = 0, ModifiedNs = 0;
    if (!SizeAndTime(HandleOf(*Input.Stream), Size, ModifiedNs))
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot read " + Input.Label, ErrnoOf(::GetLastError())));
    std::uint8_t Probe = 0;
    // One byte past the expected end: with Start 100 and Size 150 it probes offset 250, and
    // getting a byte means the file grew. A failed probe alone does not count as a change.
    const std::int64_t Beyond = Input.Stream->ReadAt(&Probe, 1, Input.Start + Input.Size);
    if (Beyond > 0 || Size != Input.Start + Input.Size || ModifiedNs != Input.ModifiedNs)
        throw ECliError(ExitFileError, InputChanged(Input.Label));
}

} // namespace velmora::cli
