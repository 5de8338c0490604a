#include "Batch.h"

#include "BatchProgress.h"
#include "Cancel.h"
#include "CliError.h"
#include "Commands.h"
#include "Console.h"
#include "Failure.h"
#include "FolderWalk.h"
#include "Input.h"
#include "Password.h"
#include "Progress.h"

#include "platform/Secret.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::cli {

namespace {

constexpr std::string_view Extension = ".velmora";

std::string Quoted(const std::string &Name) {
    return "\"" + Name + "\"";
}

bool HasExtension(const std::string &Leaf) {
    return Leaf.size() > Extension.size() &&
           Leaf.compare(Leaf.size() - Extension.size(), Extension.size(), Extension) == 0;
}

struct TJob {
    std::string Input;
    std::string Output;
    std::string Folder; // under --to: the folder Output goes into, made when missing; else empty
    std::int64_t Size = 0;
};

// What became of the files, counted as they end; the worst failure decides the exit status.
struct TTally {
    std::size_t Done = 0;
    std::size_t Failed = 0;
    std::size_t Skipped = 0;
    std::size_t Cancelled = 0;
    TExitCode Worst = ExitSuccess;

    void Fail(TExitCode Code) {
        ++Failed;
        Worst = WorseOf(Worst, Code);
    }
};

// Before any work: which file goes where, and what is left alone, each with its message.
class TPlan {
public:
    TPlan(const TCliOptions &Options, bool Encrypting) : FOptions(Options), FEncrypting(Encrypting) {}

    void Take(const TFound &Found) {
        if (Found.Kind == TFound::TKind::Skipped) {
            ++Tally.Skipped;
            Say(Found.Path, Found.Reason);
            return;
        }
        if (Found.Kind == TFound::TKind::Failed)
            return Fail(Found.Path, Found.Given ? ExitUsage : ExitFileError, Found.Reason);
        // Removing a link would leave the file it leads to, which the user meant to have replaced.
        if (FOptions.InPlace && Found.Link)
            return Fail(
                Found.Path, ExitUsage,
                "a symbolic link; --in-place replaces files themselves, so give the name it leads to.");
        const std::string Leaf = LeafOf(Found.Path);
        if (FEncrypting && !Found.Given && HasExtension(Leaf)) {
            ++Tally.Skipped;
            return Say(Found.Path, "skipped: the name already ends in .velmora.");
        }
        if (!FEncrypting && !HasExtension(Leaf)) {
            if (!Found.Given) {
                ++Tally.Skipped;
                return Say(Found.Path, "skipped: the name does not end in .velmora.");
            }
            return Fail(Found.Path, ExitUsage,
                        "the name does not end in .velmora, so there is no name to decrypt it to. "
                        "Decrypt it alone: velmora-cli decrypt INPUT OUTPUT.");
        }
        TJob Job;
        Job.Input = Found.Path;
        Job.Size = Found.Size;
        std::string Output = FOptions.ToFolder ? JoinPath(*FOptions.ToFolder, Found.Relative) : Found.Path;
        if (FEncrypting)
            Output += Extension;
        else
            Output.resize(Output.size() - Extension.size());
        if (FOptions.ToFolder && !FolderOf(Found.Relative).empty())
            Job.Folder = FolderOf(Output);
        // Two files of one run never race for one name (a/x and b/x --to DIR, or one file named twice,
        // as a and ./a).
        if (!FOutputs.insert(NormalName(Output)).second)
            return Fail(Found.Path, ExitUsage,
                        "another FILE of this run is written to " + Quoted(Output) +
                            " too, so this one was left alone.");
        Job.Output = std::move(Output);
        Jobs.push_back(std::move(Job));
    }

    std::vector<TJob> Jobs;
    TTally Tally;

private:
    void Fail(const std::string &Path, TExitCode Code, const std::string &Reason) {
        Tally.Fail(Code);
        Say(Path, Reason);
    }
    static void Say(const std::string &Path, const std::string &Reason) {
        WriteStderr("velmora-cli: " + Quoted(Path) + ": " + Reason + "\n");
    }

    const TCliOptions &FOptions;
    bool FEncrypting;
    std::set<std::string> FOutputs;
};

// A worker's side of one file: the run's password, which stays whole until the run ends, and the
// progress of the run.
class TBatchEvents final : public TFileWorkEvents {
public:
    TBatchEvents(const TSecretBytes &Password, TBatchProgress &Progress)
        : FPassword(Password), FProgress(Progress) {}

    const TBytes &Password(std::int64_t) override { return FPassword.Bytes(); }
    void Progress(std::int64_t Bytes, double) override {
        FProgress.AddBytes(Bytes - FReported);
        FReported = Bytes;
    }
    void KeyUsed() override {}
    // The rest of a file's bytes, however it ended, so the bytes done reach the total.
    void End(std::int64_t Size) { FProgress.AddBytes(std::max<std::int64_t>(Size - FReported, 0)); }

private:
    const TSecretBytes &FPassword;
    TBatchProgress &FProgress;
    std::int64_t FReported = 0;
};

// With --in-place, after the result is named and on the disk: the file goes, if it is still the one
// that was read, and its folder is synced so that the removal does not reach the disk before the
// result. Raises ECliError, the result then staying beside the file.
void RemoveSource(const TJob &Job, const TInputRead &Read) {
    const std::string Kept = ", so it was kept beside " + Quoted(Job.Output) + ".";
    {
        const TInput Now = OpenInput(Job.Input);
        if (Now.Identity != Read.Identity || Now.Size != Read.Size || Now.ModifiedNs != Read.ModifiedNs)
            throw ECliError(ExitFileError, "It changed after it was read" + Kept);
    }
    if (const int Error = RemoveFile(Job.Input); Error != 0)
        throw ECliError(ExitFileError, WithSystemError("Cannot remove it", Error) + " Its result " +
                                           Quoted(Job.Output) + " is complete.");
    if (const int SyncError = SyncFolder(FolderHolding(Job.Input)))
        throw ECliError(ExitFileError, WithSystemError("Cannot make its removal durable", SyncError));
}

enum class TEnd { Done, Failed, Cancelled };

struct TOutcome {
    TEnd End = TEnd::Cancelled; // what a file never started counts as
    TExitCode Code = ExitSuccess;
};

TOutcome RunJob(const TCliOptions &Options, bool Encrypting, const TJob &Job, const TSecretBytes &Password,
                TBatchProgress &Progress) {
    TBatchEvents Events(Password, Progress);
    TOutcome Outcome;
    try {
        if (!Job.Folder.empty())
            MakeFolders(Job.Folder);
        const TInputRead Read = TransformFile(Job.Input, Job.Output, Encrypting, Options.Force, Events);
        if (Options.InPlace)
            RemoveSource(Job, Read);
        Outcome.End = TEnd::Done;
    } catch (const ECancelled &) {
        Outcome.End = TEnd::Cancelled;
    } catch (...) {
        const TFailure Failure = CurrentFailure();
        Outcome = {TEnd::Failed, Failure.Code};
        Progress.Say(Quoted(Job.Input) + ": " + Failure.Message);
    }
    Events.End(Job.Size);
    Progress.FileEnded();
    return Outcome;
}

std::string Count(std::size_t N) {
    return std::to_string(N) + (N == 1 ? " file" : " files");
}

// The run's last line, when it had failures or was cancelled.
std::string Summary(const TTally &Tally) {
    const std::size_t All = Tally.Done + Tally.Failed + Tally.Cancelled;
    std::string Line;
    if (Tally.Cancelled > 0)
        Line = "Cancelled. " + std::to_string(Tally.Done) + " of " + Count(All) + " done" +
               (Tally.Failed > 0 ? ", " + std::to_string(Tally.Failed) + " failed" : "") +
               "; the others were left as they were";
    else
        Line = std::to_string(Tally.Failed) + " of " + Count(All) + " failed" +
               (Tally.Done > 0 ? "; the others are done" : "");
    if (Tally.Skipped > 0)
        Line += " (" + std::to_string(Tally.Skipped) + " skipped)";
    return Line + ".";
}

} // namespace

TExitCode WorseOf(TExitCode A, TExitCode B) noexcept {
    auto Rank = [](TExitCode Code) {
        switch (Code) {
        case ExitCancelled:
            return 7;
        case ExitInternal:
            return 6;
        case ExitAuthentication:
            return 5;
        case ExitNotContainer:
            return 4;
        case ExitFileError:
            return 3;
        case ExitNotDurable:
            return 2;
        case ExitSuccess:
            return 0;
        default:
            return 1;
        }
    };
    return Rank(A) >= Rank(B) ? A : B;
}

TExitCode RunBatch(const TCliOptions &Options) {
    const bool Encrypting = Options.Command == TCommand::Encrypt;
    ForbidProcessDumps();
    if (Options.PasswordFd)
        CheckPasswordDescriptor(*Options.PasswordFd);
    if (Options.ToFolder && !IsFolder(*Options.ToFolder))
        throw ECliError(ExitFileError,
                        "--to " + Quoted(*Options.ToFolder) + " is not a folder; make it first.");

    // The whole list is made before any work, so a run never meets its own results.
    TPlan Plan(Options, Encrypting);
    for (const TFound &Found : FindFiles(Options.Files, Options.Recursive))
        Plan.Take(Found);
    TTally Tally = Plan.Tally;
    const std::vector<TJob> &Jobs = Plan.Jobs;

    // One password for every file, each of which still gets its own salt and nonce; it stays whole
    // until the last worker is done and is wiped when it goes.
    TSecretBytes Password(MaxPasswordBytes);
    std::vector<TOutcome> Outcomes(Jobs.size());
    if (!Jobs.empty()) {
        ReadPassword(Options, Encrypting, Password);
        if (CancelRequested())
            throw ECancelled();
        std::int64_t Bytes = 0;
        for (const TJob &Job : Jobs)
            Bytes += Job.Size;
        TBatchProgress Progress(ProgressWanted(Options.Quiet), Encrypting ? "Encrypting" : "Decrypting",
                                Jobs.size(), Bytes);
        const unsigned Workers = static_cast<unsigned>(
            std::min<std::size_t>(Options.Jobs.value_or(std::min(UsableCores(), MaxJobs)), Jobs.size()));
        std::atomic<std::size_t> Next{0};
        {
            std::vector<std::jthread> Pool;
            for (unsigned W = 0; W < Workers; ++W)
                Pool.emplace_back([&] {
                    // A cancel starts no further file; those under way end at their next chunk.
                    for (std::size_t I; !CancelRequested() && (I = Next++) < Jobs.size();)
                        Outcomes[I] = RunJob(Options, Encrypting, Jobs[I], Password, Progress);
                });
        }
        Progress.Clear();
    }

    for (const TOutcome &Outcome : Outcomes) {
        if (Outcome.End == TEnd::Done)
            ++Tally.Done;
        else if (Outcome.End == TEnd::Failed)
            Tally.Fail(Outcome.Code);
        else
            ++Tally.Cancelled;
    }
    if (Tally.Cancelled > 0)
        Tally.Worst = ExitCancelled;
    if (Tally.Failed > 0 || Tally.Cancelled > 0)
        WriteStderr("velmora-cli: " + Summary(Tally) + "\n");
    return Tally.Worst;
}

} // namespace velmora::cli
