#include "Commands.h"

#include "Cancel.h"
#include "CliError.h"
#include "FdStream.h"
#include "InputFile.h"
#include "InputMessages.h"
#include "Password.h"
#include "PasswordInput.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StreamedInput.h"

#include "AES256Container.h"
#include "OpenSSL3EncryptAES256.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <memory>
#include <optional>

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

// The same for the one-pass encryption, whose library reports bytes read rather than a percentage.
// Start: where INPUT's data starts, so a file's line shows the same figures either way.
TAES256ProgressEvent BytesProgressHandler(TProgressLine &Line, TSecretBytes &Password, bool &Aborted,
                                          std::int64_t Start) {
    return [&Line, &Password, &Aborted, Start](double Bytes, bool &Abort) {
        Password.WipeInPlace();
        Line.UpdateBytes(Start + static_cast<std::int64_t>(Bytes));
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

// Runs the library and turns its failures into the program's kinds by their classes: what the input or
// the output stream reported, the container's own failures, or the crypto library's.
template <class TSource, class TOperation>
void RunLibrary(const TInput &Input, const TSource &Source, const TOutput *Output, TOperation Operation) {
    try {
        Operation();
    } catch (const ECliError &) {
        throw;
    } catch (const EWriteError &Error) {
        if (CancelRequested())
            throw ECancelled();
        const int Reason = Output ? Output->LastError() : 0;
        if (Output && Reason != 0)
            ThrowWriteError(Output->CannotWrite(), Reason);
        throw ECliError(ExitFileError, Error.what());
    } catch (const EReadError &) {
        throw ECliError(ExitFileError, ReadFailure(Input));
    } catch (const EAuthenticationError &Error) {
        throw ECliError(ExitAuthentication, Error.what());
    } catch (const ENotAContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    } catch (const ETruncatedContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    } catch (const EDecryptionError &Error) {
        throw ECliError(ExitInternal, Error.what());
    } catch (const EStreamError &Error) {
        // A seek that failed: on the input, a read failure by another name.
        if (Source.Failed())
            throw ECliError(ExitFileError, ReadFailure(Input));
        throw ECliError(ExitFileError, Error.what());
    }
}

// Before the password is asked for: the input holds something that can be a container. Raises ECliError.
void CheckContainerHead(const TInput &Input) {
    try {
        Input.Stream->SetPosition(Input.Start);
        CheckAES256ContainerHead(Input.Stream.get());
    } catch (const ENotAContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    } catch (const ETruncatedContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    } catch (const EStreamError &) {
        throw ECliError(ExitFileError, ReadFailure(Input));
    }
}

// The same for input read once, by its first bytes, which the library then reads as if never taken.
// Input shorter than the smallest container is all there, and is judged as a file that short would
// be; of a longer one only the magic can be judged now, and its end shows whether it is complete.
void CheckContainerHead(TStreamedInput &Source) {
    std::uint8_t Head[AES256ContainerOverhead];
    TMemoryStream Bytes;
    Bytes.WriteBuffer(Head, Source.Peek(Head, sizeof Head));
    Bytes.SetPosition(0);
    try {
        CheckAES256ContainerHead(&Bytes);
    } catch (const ENotAContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    } catch (const ETruncatedContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    }
}

using TStreamOperation = void (*)(const TBytes &, TStream *, TStream *, const TAES256ProgressEvent &);

// Encrypt and decrypt alike: checked input, checked output, room for the result, password, then the
// work into a temporary file that becomes OUTPUT only after success. Input from a pipe, and an
// encryption to standard output, go in one pass, so a pipe is never copied to disk first: a
// decryption's plaintext waits in the temporary file (standard output's in a scratch file) until the
// tag at the end has authenticated it.
void Transform(const TCliOptions &Options, bool Encrypting) {
    ForbidProcessDumps();
    CheckPasswordSource(Options);
    TInput Input = OpenInput(Options.Input);
    const std::unique_ptr<TOutput> Output =
        OpenOutput(Options.Output, Input.Identity, Options.Force, !Encrypting);
    const bool Sized = Input.Regular;
    const bool OnePass = !Sized || (Encrypting && Options.Output == "-");
    if (Encrypting && Input.Size > AES256ContainerMaxPlaintextSize)
        throw EArgumentException("Input is too large for AES-256-GCM (at most 68719476704 bytes).");
    std::optional<TStreamedInput> Streamed;
    if (OnePass)
        Streamed.emplace(*Input.Stream, Input.Label, !Sized);
    if (!Encrypting && Streamed)
        CheckContainerHead(*Streamed);
    else if (!Encrypting)
        CheckContainerHead(Input);
    std::int64_t Expected = !Sized       ? TOutput::UnknownSize
                            : Encrypting ? Input.Size + AES256ContainerOverhead
                                         : Input.Size - AES256ContainerOverhead;
    Output->Prepare(Expected);

    TSecretBytes Password(MaxPasswordBytes);
    ReadPassword(Options, Encrypting, Password);
    EndIfCancelled(false);

    TProgressLine Line(ProgressWanted(Options.Quiet), Encrypting ? "Encrypting" : "Decrypting",
                       Sized ? Input.Start + Input.Size : TProgressLine::UnknownTotal);
    Line.DerivingKey();
    bool Aborted = false;
    if (Streamed) {
        TStreamedInput &Source = *Streamed;
        const TStreamOperation Operation = Encrypting ? &EncryptAES256Sequential : &DecryptAES256Sequential;
        RunLibrary(Input, Source, Output.get(), [&] {
            Operation(Password.Bytes(), &Source, &Output->Stream(),
                      BytesProgressHandler(Line, Password, Aborted, Input.Start));
        });
        Password.Wipe();
        EndIfCancelled(Aborted);
        if (Sized)
            CheckInputUnchanged(Input);
        // A file read to its end must have had the size it had when opened.
        if (Sized && Source.BytesRead() != Input.Size)
            throw ECliError(ExitFileError, InputChanged(Input.Label));
        Expected = Encrypting ? Source.BytesRead() + AES256ContainerOverhead
                              : Source.BytesRead() - AES256ContainerOverhead;
    } else {
        const TStreamOperation Operation = Encrypting ? &EncryptAES256Stream : &DecryptAES256Stream;
        TTrackedInput Source(*Input.Stream, Input.Start, Input.Size);
        RunLibrary(Input, Source, Output.get(), [&] {
            Operation(Password.Bytes(), &Source, &Output->Stream(), ProgressHandler(Line, Password, Aborted));
        });
        Password.Wipe();
        EndIfCancelled(Aborted);
        CheckInputUnchanged(Input);
    }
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
    std::optional<TStreamedInput> Streamed;
    if (!Input.Regular) {
        Streamed.emplace(*Input.Stream, Input.Label, true);
        CheckContainerHead(*Streamed);
    } else {
        CheckContainerHead(Input);
    }
    TSecretBytes Password(MaxPasswordBytes);
    ReadPassword(Options, false, Password);
    EndIfCancelled(false);

    // The plaintext is decrypted and authenticated but written nowhere.
    TDiscardStream Sink;
    TProgressLine Line(ProgressWanted(Options.Quiet), "Verifying",
                       Streamed ? TProgressLine::UnknownTotal : Input.Start + Input.Size);
    Line.DerivingKey();
    bool Aborted = false;
    if (Streamed) {
        RunLibrary(Input, *Streamed, nullptr, [&] {
            DecryptAES256Sequential(Password.Bytes(), &*Streamed, &Sink,
                                    BytesProgressHandler(Line, Password, Aborted, 0));
        });
        Password.Wipe();
        EndIfCancelled(Aborted);
        return;
    }
    TTrackedInput Source(*Input.Stream, Input.Start, Input.Size);
    RunLibrary(Input, Source, nullptr, [&] {
        DecryptAES256Stream(Password.Bytes(), &Source, &Sink, ProgressHandler(Line, Password, Aborted));
    });
    Password.Wipe();
    EndIfCancelled(Aborted);
    CheckInputUnchanged(Input);
}

} // namespace velmora::cli
