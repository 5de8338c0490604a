#include "Commands.h"

#include "Cancel.h"
#include "CliError.h"
#include "Container.h"
#include "FdStream.h"
#include "InputFile.h"
#include "Password.h"
#include "PasswordInput.h"
#include "Progress.h"
#include "SafeOutput.h"

#include "OpenSSL3EncryptAES256.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <memory>

namespace velmora::cli {

namespace {

// The library's progress callback: shows the progress, wipes the password once the key is derived
// (the first chunk comes after the derivation) and turns a cancel signal into its Abort.
TAES256ProgressEvent ProgressHandler(TProgressLine &Line, TSecretBytes &Password, bool &Aborted) {
    return [&Line, &Password, &Aborted](double Percent, bool &Abort) {
        Password.WipeInPlace();
        Line.Update(Percent);
        if (CancelRequested()) {
            Abort = true;
            Aborted = true;
        }
    };
}

void EndIfCancelled(bool Aborted) {
    // A signal after the last chunk finds no callback any more: it still cancels.
    if (Aborted || CancelRequested())
        throw ECancelled();
}

// Descriptors are checked before any file is opened, which could otherwise take the number.
void CheckPasswordSource(const TCliOptions &Options) {
    if (Options.PasswordFd)
        CheckPasswordDescriptor(*Options.PasswordFd);
}

// Runs the library and turns its failures into the program's kinds: what the input or the output
// stream reported, an authentication failure (the library took the output back), or the crypto
// library's own.
template <class TOperation>
void RunLibrary(const TInput &Input, const TTrackedInput &Source, const TOutput *Output,
                const TOutputWatch &Watch, TOperation Operation) {
    try {
        Operation();
    } catch (const ECliError &) {
        throw;
    } catch (const EWriteError &Error) {
        if (CancelRequested())
            throw ECancelled();
        const int Reason = Output ? Output->LastError() : 0;
        if (Output && Reason != 0)
            throw ECliError(ExitFileError, WithSystemError(Output->CannotWrite(), Reason));
        throw ECliError(ExitFileError, Error.what());
    } catch (const EReadError &) {
        throw ECliError(ExitFileError, ReadFailure(Input));
    } catch (const EStreamError &Error) {
        if (Source.Failed())
            throw ECliError(ExitFileError, ReadFailure(Input));
        if (Watch.TakenBack())
            throw ECliError(ExitAuthentication, Error.what());
        throw ECliError(ExitInternal, Error.what());
    }
}

using TStreamOperation = void (*)(const TBytes &, TStream *, TStream *, const TAES256ProgressEvent &);

// Encrypt and decrypt alike: checked input, checked output, room for the result, password, then the
// work into a temporary file that becomes OUTPUT only after success.
void Transform(const TCliOptions &Options, bool Encrypting) {
    ForbidProcessDumps();
    CheckPasswordSource(Options);
    TInput Input = OpenInput(Options.Input);
    const std::unique_ptr<TOutput> Output =
        OpenOutput(Options.Output, Input.Identity, Options.Force, !Encrypting);
    SpoolInput(Input);
    if (Encrypting && Input.Size > MaxPlaintextSize)
        throw EArgumentException("Input is too large for AES-256-GCM (at most 68719476704 bytes).");
    if (!Encrypting)
        CheckContainer(*Input.Stream, Input.Start);
    const std::int64_t Expected =
        Encrypting ? Input.Size + ContainerOverhead : Input.Size - ContainerOverhead;
    Output->Prepare(Expected);

    TSecretBytes Password(MaxPasswordBytes);
    ReadPassword(Options, Encrypting, Password);
    EndIfCancelled(false);

    TProgressLine Line(ProgressWanted(Options.Quiet), Encrypting ? "Encrypting" : "Decrypting",
                       Input.Start + Input.Size);
    Line.DerivingKey();
    bool Aborted = false;
    const TStreamOperation Operation = Encrypting ? &EncryptAES256Stream : &DecryptAES256Stream;
    TTrackedInput Source(*Input.Stream, Input.Start, Input.Size);
    TOutputWatch Watch(Output->Stream());
    RunLibrary(Input, Source, Output.get(), Watch, [&] {
        Operation(Password.Bytes(), &Source, &Watch, ProgressHandler(Line, Password, Aborted));
    });
    Password.Wipe();
    EndIfCancelled(Aborted);
    CheckInputUnchanged(Input);
    Line.Clear();

    // The input is released before the output takes its place, as the window does.
    Input.Stream.reset();
    Output->Commit(Expected);
}

} // namespace

void RunEncrypt(const TCliOptions &Options) {
    Transform(Options, true);
}

void RunDecrypt(const TCliOptions &Options) {
    Transform(Options, false);
}

void RunVerify(const TCliOptions &Options) {
    ForbidProcessDumps();
    CheckPasswordSource(Options);
    TInput Input = OpenInput(Options.Input);
    SpoolInput(Input);
    CheckContainer(*Input.Stream, Input.Start);
    TSecretBytes Password(MaxPasswordBytes);
    ReadPassword(Options, false, Password);
    EndIfCancelled(false);

    // The plaintext is decrypted and authenticated but written nowhere.
    TDiscardStream Sink;
    TProgressLine Line(ProgressWanted(Options.Quiet), "Verifying", Input.Start + Input.Size);
    Line.DerivingKey();
    bool Aborted = false;
    TTrackedInput Source(*Input.Stream, Input.Start, Input.Size);
    TOutputWatch Watch(Sink);
    RunLibrary(Input, Source, nullptr, Watch, [&] {
        DecryptAES256Stream(Password.Bytes(), &Source, &Watch, ProgressHandler(Line, Password, Aborted));
    });
    Password.Wipe();
    EndIfCancelled(Aborted);
    CheckInputUnchanged(Input);
}

} // namespace velmora::cli
