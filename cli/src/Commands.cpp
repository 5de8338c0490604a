#include "Commands.h"

#include "Cancel.h"
#include "CliError.h"
#include "FdStream.h"
#include "FolderWalk.h"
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

// The library's progress callback: passes the bytes done on and turns a cancel signal into its Abort.
// Total: the bytes the percentage is of.
TAES256ProgressEvent ProgressHandler(TFileWorkEvents &Events, std::int64_t Total, bool &Aborted) {
    return [&Events, Total, &Aborted](double Percent, bool &Abort) {
        Events.Progress(static_cast<std::int64_t>(Percent / 100.0 * static_cast<double>(Total)));
        if (CancelRequested()) {
            Abort = true;
            Aborted = true;
        }
    };
}

// The same for the one-pass encryption, whose library reports bytes read rather than a percentage.
// Start: where INPUT's data starts, so a file's line shows the same figures either way.
TAES256ProgressEvent BytesProgressHandler(TFileWorkEvents &Events, bool &Aborted, std::int64_t Start) {
    return [&Events, &Aborted, Start](double Bytes, bool &Abort) {
        Events.Progress(Start + static_cast<std::int64_t>(Bytes));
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

// The one-file commands' side: the password asked for or read now, the progress line, and the
// password wiped as soon as the key is derived (the first chunk comes after the derivation).
class TOneFileEvents final : public TFileWorkEvents {
public:
    TOneFileEvents(const TCliOptions &Options, bool Confirm, const char *Verb)
        : FOptions(Options), FConfirm(Confirm), FVerb(Verb) {}

    const TBytes &Password(std::int64_t Total) override {
        ReadPassword(FOptions, FConfirm, FPassword);
        EndIfCancelled(false);
        FLine.emplace(ProgressWanted(FOptions.Quiet), FVerb, Total);
        FLine->DerivingKey();
        return FPassword.Bytes();
    }
    void Progress(std::int64_t Bytes) override {
        FPassword.WipeInPlace();
        FLine->UpdateBytes(Bytes);
    }
    void KeyUsed() override {
        FPassword.Wipe();
        FLine->Clear();
    }

private:
    const TCliOptions &FOptions;
    bool FConfirm;
    const char *FVerb;
    TSecretBytes FPassword{MaxPasswordBytes};
    std::optional<TProgressLine> FLine;
};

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

void Transform(const TCliOptions &Options, bool Encrypting) {
    ForbidProcessDumps();
    CheckPasswordSource(Options);
    if (Options.Input != "-" && IsFolder(Options.Input))
        throw ECliError(ExitFileError, FolderInputHint(Options.Input, Encrypting));
    TOneFileEvents Events(Options, Encrypting, Encrypting ? "Encrypting" : "Decrypting");
    TransformFile(Options.Input, Options.Output, Encrypting, Options.Force, Events);
}

} // namespace

// Encrypt and decrypt alike: checked input, checked output, room for the result, password, then the
// work into a temporary file that becomes OUTPUT only after success. Input from a pipe, and an
// encryption to standard output, go in one pass, so a pipe is never copied to disk first: a
// decryption's plaintext waits in the temporary file (standard output's in a scratch file) until the
// tag at the end has authenticated it.
TInputRead TransformFile(const std::string &InputName, const std::string &OutputName, bool Encrypting,
                         bool Force, TFileWorkEvents &Events) {
    TInput Input = OpenInput(InputName);
    const std::unique_ptr<TOutput> Output = OpenOutput(OutputName, Input.Identity, Force, !Encrypting);
    const bool Sized = Input.Regular;
    const bool OnePass = !Sized || (Encrypting && OutputName == "-");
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

    const std::int64_t Total = Sized ? Input.Start + Input.Size : TProgressLine::UnknownTotal;
    const TBytes &Password = Events.Password(Total);
    bool Aborted = false;
    if (Streamed) {
        TStreamedInput &Source = *Streamed;
        const TStreamOperation Operation = Encrypting ? &EncryptAES256Sequential : &DecryptAES256Sequential;
        RunLibrary(Input, Source, Output.get(), [&] {
            Operation(Password, &Source, &Output->Stream(),
                      BytesProgressHandler(Events, Aborted, Input.Start));
        });
        Events.KeyUsed();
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
            Operation(Password, &Source, &Output->Stream(), ProgressHandler(Events, Total, Aborted));
        });
        Events.KeyUsed();
        EndIfCancelled(Aborted);
        CheckInputUnchanged(Input);
    }

    // The input is released before the output takes its place, as the window does.
    const TInputRead Read{Input.Identity, Input.Size, Input.ModifiedNs};
    Input.Stream.reset();
    Output->Commit(Expected);
    return Read;
}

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
    const std::int64_t Total = Streamed ? TProgressLine::UnknownTotal : Input.Start + Input.Size;
    TOneFileEvents Events(Options, false, "Verifying");
    const TBytes &Password = Events.Password(Total);

    // The plaintext is decrypted and authenticated but written nowhere.
    TDiscardStream Sink;
    bool Aborted = false;
    if (Streamed) {
        RunLibrary(Input, *Streamed, nullptr, [&] {
            DecryptAES256Sequential(Password, &*Streamed, &Sink, BytesProgressHandler(Events, Aborted, 0));
        });
        Events.KeyUsed();
        EndIfCancelled(Aborted);
        return;
    }
    TTrackedInput Source(*Input.Stream, Input.Start, Input.Size);
    RunLibrary(Input, Source, nullptr, [&] {
        DecryptAES256Stream(Password, &Source, &Sink, ProgressHandler(Events, Total, Aborted));
    });
    Events.KeyUsed();
    EndIfCancelled(Aborted);
    CheckInputUnchanged(Input);
}

} // namespace velmora::cli
