#include "Commands.h"

#include "Cancel.h"
#include "CliError.h"
#include "Container.h"
#include "FdStream.h"
#include "InputFile.h"
#include "Password.h"
#include "Progress.h"
#include "SafeOutput.h"

#include "OpenSSL3EncryptAES256.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <memory>

namespace velmora::cli {

namespace {

// The library's progress callback: shows the progress and turns a cancel signal into its Abort.
TAES256ProgressEvent ProgressHandler(TProgressLine &Line, bool &Aborted) {
    return [&Line, &Aborted](double Percent, bool &Abort) {
        Line.Update(Percent);
        if (CancelRequested()) {
            Abort = true;
            Aborted = true;
        }
    };
}

// A failed transfer of the temporary file gets the system's reason, say a full disk.
template <class TOperation> void WithWriteReason(const TSafeOutput &Output, TOperation Operation) {
    try {
        Operation();
    } catch (const EWriteError &Error) {
        if (Output.LastError() == 0)
            throw;
        throw ECliError(ExitFileError, WithSystemError(Error.what(), Output.LastError()));
    }
}

void EndIfCancelled(bool Aborted) {
    // A signal after the last chunk finds no callback any more: it still cancels.
    if (Aborted || CancelRequested())
        throw ECancelled();
}

using TStreamOperation = void (*)(const TBytes &, TStream *, TStream *, const TAES256ProgressEvent &);

// Encrypt and decrypt alike: checked input, checked output, password, then the work into a
// temporary file that becomes OUTPUT only after success.
void Transform(const TCliOptions &Options, bool Encrypting) {
    TInput Input = OpenInput(Options.Input);
    const std::int64_t InputSize = Input.Stream->Size();
    if (Encrypting && InputSize > MaxPlaintextSize)
        throw EArgumentException("Input is too large for AES-256-GCM (at most 68719476704 bytes).");
    TSafeOutput Output(Options.Output, Input.Identity, Options.Force);
    if (!Encrypting)
        CheckContainer(*Input.Stream);

    TSecretBytes Password;
    ReadPassword(Options, Encrypting, Password);
    EndIfCancelled(false);

    TStream &Temporary = Output.Create();
    TProgressLine Line(ProgressWanted(Options.Quiet), Encrypting ? "Encrypting" : "Decrypting", InputSize);
    Line.DerivingKey();
    bool Aborted = false;
    const TStreamOperation Operation = Encrypting ? &EncryptAES256Stream : &DecryptAES256Stream;
    TTrackedInput Source(*Input.Stream);
    WithWriteReason(
        Output, [&] { Operation(Password.Bytes(), &Source, &Temporary, ProgressHandler(Line, Aborted)); });
    Password.Wipe();
    EndIfCancelled(Aborted);

    // The input is released before the output takes its place, as the window does.
    Input.Stream.reset();
    Output.Commit(Encrypting ? InputSize + ContainerOverhead : InputSize - ContainerOverhead);
}

} // namespace

void RunEncrypt(const TCliOptions &Options) {
    Transform(Options, true);
}

void RunDecrypt(const TCliOptions &Options) {
    Transform(Options, false);
}

void RunVerify(const TCliOptions &Options) {
    TInput Input = OpenInput(Options.Input);
    CheckContainer(*Input.Stream);
    TSecretBytes Password;
    ReadPassword(Options, false, Password);
    EndIfCancelled(false);

    // The plaintext is decrypted and authenticated but written nowhere.
    TDiscardStream Sink;
    TProgressLine Line(ProgressWanted(Options.Quiet), "Verifying", Input.Stream->Size());
    Line.DerivingKey();
    bool Aborted = false;
    TTrackedInput Source(*Input.Stream);
    DecryptAES256Stream(Password.Bytes(), &Source, &Sink, ProgressHandler(Line, Aborted));
    EndIfCancelled(Aborted);
}

} // namespace velmora::cli
