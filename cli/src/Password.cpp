/*
 * Fills the caller's TSecretBytes with a password and refuses one that could not be used.
 * ReadPassword picks the source: a named file first, then a descriptor, else the terminal. Files
 * and descriptors that are no terminal share ReadPasswordLine, which waits, reads one byte, looks
 * for a cancel and passes the byte to a TPasswordLine, which appends to the buffer. Terminal input
 * comes through AskOnTerminal instead. From each source the password is tested for a byte-order
 * mark first, then for being empty or badly encoded.
 */
#include "Password.h"

#include "Cancel.h"
#include "CliError.h"
#include "Console.h"
#include "Input.h"

#include <cstdio>

namespace velmora::cli {

namespace {

// The empty case needs its own test: IsValidUtf8 accepts zero bytes, as its loop never runs.
void RequireUsable(const TSecretBytes &Password) {
    if (Password.Empty())
        throw ECliError(ExitUsage, "Password must not be empty.");
    if (!IsValidUtf8(Password.Bytes().data(), Password.Bytes().size()))
        throw ECliError(ExitUsage, "The password is not valid UTF-8.");
}

} // namespace

// Decodes one character per round: the lead byte gives the length, the smallest code point that
// length may carry, and the top bits; each further byte adds six bits. E2 82 AC starts with Code
// 2, becomes 0x82, then 0x20AC, which is at least 0x800 and so accepted.
bool IsValidUtf8(const std::uint8_t *Bytes, std::size_t Count) noexcept {
    std::size_t I = 0;
    while (I < Count) {
        const std::uint8_t Lead = Bytes[I];
        std::size_t Length = 0;
        std::uint32_t Min = 0;
        std::uint32_t Code = 0;
        if (Lead < 0x80) {
            ++I;
            continue;
        } else if ((Lead & 0xE0) == 0xC0) {
            Length = 2, Min = 0x80, Code = Lead & 0x1F;
        } else if ((Lead & 0xF0) == 0xE0) {
            Length = 3, Min = 0x800, Code = Lead & 0x0F;
        } else if ((Lead & 0xF8) == 0xF0) {
            Length = 4, Min = 0x10000, Code = Lead & 0x07;
        } else {
            // Reached by a continuation byte (80 to BF) where a character should start, and by F8
            // to FF.
            return false;
        }
        if (Count - I < Length)
            return false;
        for (std::size_t K = 1; K < Length; ++K) {
            if ((Bytes[I + K] & 0xC0) != 0x80)
                return false;
            Code = (Code << 6) | (Bytes[I + K] & 0x3F);
        }
        // These pass the bit patterns and show only in the decoded value: C0 AF gives 0x2F, below
        // its Min of 0x80; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
            return false;
        I += Length;
    }
    return true;
}

namespace {

// Notepad and other editors begin a UTF-8 text with EF BB BF, and a pasted text may carry it too; taken
// as part of the password, it would make a key that the same password typed anywhere else never gives.
// Source names where the password came from, as the message begins.
void RefuseByteOrderMark(const std::string &Source, const TSecretBytes &Password) {
    const TBytes &Bytes = Password.Bytes();
    // The mark is itself well-formed UTF-8, so RequireUsable would let it through. The size test
    // comes first so that a shorter password is not read past its end.
    if (Bytes.size() >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF)
        throw ECliError(ExitUsage, Source + " starts with a byte-order mark; save it without one.");
}

// Said once a run at the most, however many password buffers could not be locked.
void TellUnlocked(const TCliOptions &Options, const TSecretBytes &Secret) {
    static bool Told = false;
    if (!Options.Verbose || Told || Secret.LockFailure() == 0)
        return;
    // Set only when the note is really printed, so a first buffer that was locked does not silence
    // the note for a second one that was not.
    Told = true;
    const std::string Note = WithSystemError(
        "The password's memory could not be locked, so it may be written to swap", Secret.LockFailure());
    std::fprintf(stderr, "velmora-cli: %s\n", Note.c_str());
}

} // namespace

void ReadPassword(const TCliOptions &Options, bool Confirm, TSecretBytes &Password) {
    TellUnlocked(Options, Password);
    if (Options.PasswordFile) {
        ReadPasswordFile(*Options.PasswordFile, Password);
        RefuseByteOrderMark("\"" + *Options.PasswordFile + "\": the password file", Password);
    } else if (Options.PasswordFd) {
        ReadPasswordDescriptor(*Options.PasswordFd, Password);
        RefuseByteOrderMark("The password from " + DescriptorSource(*Options.PasswordFd), Password);
    } else {
        TTerminalPrompt Terminal;
        Terminal.Ask("Password: ", Password);
        RefuseByteOrderMark("The password typed", Password);
        // Checked before the repeat is asked for, so nobody types a second time what would be
        // refused anyway. The check at the end is the one that covers the file and the descriptor.
        RequireUsable(Password);
        if (Confirm) {
            // As large as the longest password allowed, so that a repeat of any accepted password
            // fits.
            TSecretBytes Again(MaxPasswordBytes);
            TellUnlocked(Options, Again);
            Terminal.Ask("Repeat the password: ", Again);
            if (!Again.SameAs(Password))
                throw ECliError(ExitUsage, "The passwords do not match.");
        }
    }
    RequireUsable(Password);
}

void AppendPasswordByte(TSecretBytes &Password, std::uint8_t Byte) {
    // The figure in the message is written out and has to follow MaxPasswordBytes, 64 * 1024.
    if (!Password.Append(Byte))
        throw ECliError(ExitUsage, "The password is longer than 65536 bytes.");
}

// For "ab\r\n" the "\r" is held, and the "\n" ends the caller's loop without coming here, so "ab"
// remains. For "a\r\r\n" the second "\r" releases the first, which leaves "a\r".
void TPasswordLine::Add(std::uint8_t Byte) {
    if (FPendingCr)
        AppendPasswordByte(FPassword, '\r');
    FPendingCr = Byte == '\r';
    if (!FPendingCr)
        AppendPasswordByte(FPassword, Byte);
}

void ReadPasswordLine(native::THandle File, const std::string &Source, TSecretBytes &Password) {
    TPasswordLine Line(Password);
    for (;;) {
        // Also where the signal came before the wait began, so a Ctrl-C is never lost.
        WaitUntilReadable(File);
        std::uint8_t Byte = 0;
        int Error = 0;
        const TByteRead Got = ReadPasswordByte(File, Byte, Error);
        // Looked at before the outcome of the read, so a read that a signal broke off ends as a
        // cancel and not as a file error.
        if (CancelRequested())
            throw ECancelled();
        if (Got == TByteRead::Again)
            continue;
        if (Got == TByteRead::Failed)
            throw ECliError(ExitFileError, WithSystemError("Cannot read the password from " + Source, Error));
        // The end of the input closes the line as "\n" does, so a file without a final line break
        // works. Empty input leaves Password empty, which ReadPassword then refuses.
        if (Got == TByteRead::End || Byte == '\n')
            break;
        Line.Add(Byte);
        SecureZero(&Byte, sizeof Byte);
    }
}

void ReadPasswordFile(const std::string &Name, TSecretBytes &Password) {
    native::TFileHandle File;
    if (const int Error = OpenForReading(Name, true, File); Error != 0)
        throw ECliError(ExitFileError,
                        WithSystemError("Cannot open the password file \"" + Name + "\"", Error));
    ReadPasswordLine(File.Get(), "the password file", Password);
}

void ReadPasswordDescriptor(int Fd, TSecretBytes &Password) {
    // Comes first, so that a descriptor unfit for reading is reported as such, before its handle
    // is taken or a prompt appears.
    CheckPasswordDescriptor(Fd);
    const native::THandle File = DescriptorHandle(Fd);
    if (IsTerminal(File)) {
        AskOnTerminal(File, "Password: ", Password);
    } else {
        ReadBytesUnchanged(Fd); // the line break ends the password, "\r\n" or "\n"
        ReadPasswordLine(File, DescriptorSource(Fd), Password);
    }
}

std::string DescriptorSource(int Fd) {
    return "descriptor " + std::to_string(Fd);
}

void TTerminalPrompt::Ask(const char *Prompt, TSecretBytes &Password) {
    AskOnTerminal(FTerminal.Get(), Prompt, Password);
}

} // namespace velmora::cli
