#include "Commands.h"

#include "Cancel.h"
#include "CliError.h"
#include "FolderWalk.h"
#include "Input.h"
#include "Output.h"
#include "Password.h"
#include "Progress.h"

#include "AES256Container.h"
#include "OpenSSL3EncryptAES256.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace velmora::cli {

namespace {

// Verify's output: takes every write and forgets it, tracking only position and size as a file would.
class TDiscardStream final : public TStream {
public:
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *, std::int64_t Count) override {
        FPosition += std::max<std::int64_t>(Count, 0);
        FSize = std::max(FSize, FPosition);
        return std::max<std::int64_t>(Count, 0);
    }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        const std::int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                                  : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                     : FSize;
        if (Base + Offset < 0)
            throw EStreamError(std::string_view("Invalid stream position"));
        FPosition = Base + Offset;
        return FPosition;
    }
    std::int64_t Size() override { return FSize; }
    void SetSize(std::int64_t Value) override {
        if (Value < 0)
            throw EStreamError(std::string_view("Invalid stream size"));
        FSize = Value;
    }

private:
    std::int64_t FPosition = 0;
    std::int64_t FSize = 0;
};

// The library's progress callback: passes the progress on and turns a cancel signal into its Abort.
// Total: the bytes the percentage is of.
TAES256ProgressEvent ProgressHandler(TFileWorkEvents &Events, std::int64_t Total, bool &Aborted) {
    return [&Events, Total, &Aborted](double Percent, bool &Abort) {
        Events.Progress(static_cast<std::int64_t>(Percent / 100.0 * static_cast<double>(Total)), Percent);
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
        Events.Progress(Start + static_cast<std::int64_t>(Bytes), TFileWorkEvents::NoPercent);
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

// A one-file command's side: the password asked for or read now, the progress line, and the password
// wiped as soon as the key is derived (the first chunk comes after the derivation).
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
    void Progress(std::int64_t Bytes, double Percent) override {
        FPassword.WipeInPlace();
        if (Percent == NoPercent)
            FLine->UpdateBytes(Bytes);
        else
            FLine->Update(Percent);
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
template <class TOperation>
void RunLibrary(const TInput &Input, const TStreamedInput *Streamed, TOutput *Output, TOperation Operation) {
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
        if ((Streamed && Streamed->Failed()) || Input.Stream->LastError() != 0)
            throw ECliError(ExitFileError, ReadFailure(Input));
        throw ECliError(ExitFileError, Error.what());
    }
}

// Before the password is asked for: the input holds something that can be a container. Raises ECliError.
// Check's verdict on the container as the program's kind; a read that failed names INPUT and why.
template <class TCheck> void JudgeHead(const TInput &Input, TCheck Check) {
    try {
        Check();
    } catch (const ENotAContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    } catch (const ETruncatedContainerError &Error) {
        throw ECliError(ExitNotContainer, Error.what());
    } catch (const EStreamError &) {
        throw ECliError(ExitFileError, ReadFailure(Input));
    }
}

void CheckContainerHead(const TInput &Input) {
    JudgeHead(Input, [&] {
        Input.Stream->SetPosition(Input.Start);
        CheckAES256ContainerHead(Input.Stream.get());
    });
}

// The same for input read once, by its first bytes, which the library then reads as if never taken.
// Input shorter than the smallest container is all there, and is judged as a file that short would
// be; of a longer one only the magic can be judged now, and its end shows whether it is complete.
void CheckContainerHead(const TInput &Input, TStreamedInput &Source) {
    std::uint8_t Head[AES256ContainerOverhead];
    const int Count = Source.Peek(Head, sizeof Head);
    JudgeHead(Input, [&] { CheckAES256ContainerHead(Head, Count, Count); });
}

using TStreamOperation = void (*)(const TBytes &, TStream *, TStream *, const TAES256ProgressEvent &);

enum class TWork { Encrypt, Decrypt, Verify };

// Every command alike: checked input, checked output, room for the result, password, then the work into
// a temporary file that becomes OUTPUT only after success (verify writes nowhere, OutputName empty).
// Input from a pipe, and an encryption to standard output, go in one pass, so a pipe is never copied to
// disk first: a decryption's plaintext waits in the temporary file (standard output's in a scratch file)
// until the tag at the end has authenticated it.
TInputRead RunFile(const std::string &InputName, const std::string &OutputName, TWork Work, bool Force,
                   TFileWorkEvents &Events) {
    const bool Encrypting = Work == TWork::Encrypt;
    TInput Input = OpenInput(InputName);
    const std::unique_ptr<TOutput> Output =
        Work == TWork::Verify ? nullptr : OpenOutput(OutputName, Input.Identity, Force, !Encrypting);
    const bool Sized = Input.Regular;
    const bool OnePass = !Sized || (Encrypting && OutputName == "-");
    if (Encrypting)
        CheckAES256PlaintextSize(Input.Size);
    std::optional<TStreamedInput> Streamed;
    if (OnePass)
        Streamed.emplace(*Input.Stream, Input.Label, !Sized);
    if (!Encrypting && Streamed)
        CheckContainerHead(Input, *Streamed);
    else if (!Encrypting)
        CheckContainerHead(Input);
    std::int64_t Expected = !Sized       ? TOutput::UnknownSize
                            : Encrypting ? Input.Size + AES256ContainerOverhead
                                         : Input.Size - AES256ContainerOverhead;
    if (Output)
        Output->Prepare(Expected);

    const std::int64_t Total = Sized ? Input.Start + Input.Size : TProgressLine::UnknownTotal;
    const TBytes &Password = Events.Password(Total);

    // The plaintext of verify is decrypted and authenticated but written nowhere.
    TDiscardStream Sink;
    TStream &Into = Output ? static_cast<TStream &>(Output->Stream()) : Sink;
    bool Aborted = false;
    if (Streamed) {
        TStreamedInput &Source = *Streamed;
        Source.StartReadAhead();
        const TStreamOperation Operation = Encrypting ? &EncryptAES256Sequential : &DecryptAES256Sequential;
        RunLibrary(Input, &Source, Output.get(), [&] {
            // Ended before a failure is looked into, which may ask the input what went wrong.
            const struct TStop {
                TStreamedInput &Source;
                ~TStop() { Source.StopReadAhead(); }
            } Stop{Source};
            Operation(Password, &Source, &Into, BytesProgressHandler(Events, Aborted, Input.Start));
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
        // The stream keeps its position and the size INPUT had when opened, so a change shows.
        Input.Stream->SetPosition(Input.Start);
        RunLibrary(Input, nullptr, Output.get(), [&] {
            Operation(Password, Input.Stream.get(), &Into, ProgressHandler(Events, Total, Aborted));
        });
        Events.KeyUsed();
        EndIfCancelled(Aborted);
        CheckInputUnchanged(Input);
    }
    const TInputRead Read{Input.Identity, Input.Size, Input.ModifiedNs};
    if (!Output)
        return Read;
    // The input is released before the output takes its place, as the window does.
    Input.Stream.reset();
    Output->Commit(Expected);
    return Read;
}

void Run(const TCliOptions &Options, TWork Work) {
    const bool Encrypting = Work == TWork::Encrypt;
    ForbidProcessDumps();
    CheckPasswordSource(Options);
    if (Work != TWork::Verify && Options.Input != "-" && IsFolder(Options.Input))
        throw ECliError(ExitFileError, FolderInputHint(Options.Input, Encrypting));
    TOneFileEvents Events(Options, Encrypting,
                          Encrypting               ? "Encrypting"
                          : Work == TWork::Decrypt ? "Decrypting"
                                                   : "Verifying");
    RunFile(Options.Input, Options.Output, Work, Options.Force, Events);
}

} // namespace

void RunEncrypt(const TCliOptions &Options) {
    Run(Options, TWork::Encrypt);
}

void RunDecrypt(const TCliOptions &Options) {
    Run(Options, TWork::Decrypt);
}

void RunVerify(const TCliOptions &Options) {
    Run(Options, TWork::Verify);
}

TInputRead TransformFile(const std::string &InputName, const std::string &OutputName, bool Encrypting,
                         bool Force, TFileWorkEvents &Events) {
    return RunFile(InputName, OutputName, Encrypting ? TWork::Encrypt : TWork::Decrypt, Force, Events);
}

} // namespace velmora::cli
