// The file window's Encrypt and Decrypt against velmora-cli on the same files, in one run: each round
// clicks the real window's buttons (offscreen) and runs the built velmora-cli, in an order that
// alternates from round to round, and measures the floor of the design beside them: one
// 600000-iteration PBKDF2-HMAC-SHA256 derivation plus AES-256-GCM over the file at the speed that
// `openssl speed -evp aes-256-gcm -bytes 102400` gives. Prints medians and ratios.
//
//   bench_file_window [--rounds N] [--sizes 1MiB,64MiB,1GiB,5GiB] [--dir SCRATCH] [--cli PATH]
//                     [--ops encrypt,decrypt] [--results FILE] [--verbose]
//
// Inputs up to 1 GiB are random; larger ones are sparse (read back as zeros). Inputs ("plain-SIZE")
// and containers ("sealed-SIZE") already in SCRATCH at their size are used as they are; without
// --dir, the scratch folder is a new one under the temporary folder, removed at the end. Dirty pages
// are written back before each timed run, so no run pays for the one before. With --results, only
// the window runs, and each click is appended to FILE as "SIZE/window-OP SECONDS PEAK_KIB" (the peak
// resident memory of the process during the click) for bench/floors.sh, which times velmora-cli and
// the floors itself and makes the table.

#include "PeakMemory.h"
#include "Unit2.h"

#include "platform/qt/MessageDisplay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int Iterations = 600000;
constexpr char Password[] = "correct horse battery staple";

struct TOptions {
    int Rounds = 5;
    std::vector<std::string> Sizes{"1GiB", "5GiB"};
    std::string Dir;
    std::string Cli = VELMORA_CLI_PATH;
    std::vector<std::string> Ops{"encrypt", "decrypt"};
    std::string Results;  // where --results appends each click, or empty for the printed comparison
    bool Verbose = false; // every run's time on stderr
};

// Thrown, so that the scratch folder's owner removes it on the way out.
[[noreturn]] void Fail(const std::string &What) {
    throw std::runtime_error(What);
}

std::int64_t BytesOf(const std::string &Size) {
    char *End = nullptr;
    const long long N = std::strtoll(Size.c_str(), &End, 10);
    const std::string Unit(End);
    if (N <= 0 || (Unit != "GiB" && Unit != "MiB"))
        Fail("size must be like 1GiB or 100MiB: " + Size);
    return N << (Unit == "GiB" ? 30 : 20);
}

TOptions ParseOptions(int Argc, char **Argv) {
    TOptions Options;
    for (int I = 1; I < Argc; ++I) {
        const std::string Arg = Argv[I];
        if (Arg == "--verbose") {
            Options.Verbose = true;
            continue;
        }
        if (I + 1 >= Argc)
            Fail("missing value after " + Arg);
        const std::string Value = Argv[++I];
        if (Arg == "--rounds")
            Options.Rounds = std::max(1, std::atoi(Value.c_str()));
        else if (Arg == "--sizes") {
            Options.Sizes.clear();
            std::stringstream List(Value);
            for (std::string Size; std::getline(List, Size, ',');)
                Options.Sizes.push_back(Size);
        } else if (Arg == "--ops") {
            Options.Ops.clear();
            std::stringstream List(Value);
            for (std::string Op; std::getline(List, Op, ',');) {
                if (Op != "encrypt" && Op != "decrypt")
                    Fail("operations are encrypt and decrypt: " + Op);
                Options.Ops.push_back(Op);
            }
        } else if (Arg == "--dir")
            Options.Dir = Value;
        else if (Arg == "--cli")
            Options.Cli = Value;
        else if (Arg == "--results")
            Options.Results = Value;
        else
            Fail("unknown option " + Arg);
    }
    return Options;
}

// Random bytes for a size up to 1 GiB; beyond, a sparse file of that length.
void MakeInput(const std::string &Name, std::int64_t Bytes) {
    if (std::filesystem::exists(Name) &&
        std::filesystem::file_size(Name) == static_cast<std::uintmax_t>(Bytes))
        return;
    const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0)
        Fail("cannot create " + Name);
    if (Bytes <= (std::int64_t{1} << 30)) {
        std::vector<unsigned char> Block(1 << 20);
        for (std::int64_t Done = 0; Done < Bytes;) {
            const auto N = static_cast<std::size_t>(std::min<std::int64_t>(Bytes - Done, 1 << 20));
            if (RAND_bytes(Block.data(), static_cast<int>(N)) != 1 ||
                ::write(Fd, Block.data(), N) != static_cast<ssize_t>(N))
                Fail("cannot fill " + Name);
            Done += static_cast<std::int64_t>(N);
        }
    } else if (::ftruncate(Fd, Bytes) != 0) {
        Fail("cannot size " + Name);
    }
    ::close(Fd);
}

double SecondsSince(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// Runs Args, returns its exit status; output is left to the terminal.
int RunProgram(const std::vector<std::string> &Args) {
    std::vector<char *> Argv;
    for (const std::string &A : Args)
        Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    if (::posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0)
        Fail("cannot start " + Args[0]);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

// The output of Command, read through a pipe.
std::string Capture(const std::string &Command) {
    std::string Text;
    if (FILE *Pipe = ::popen(Command.c_str(), "r")) {
        char Buffer[4096];
        for (std::size_t N; (N = std::fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0;)
            Text.append(Buffer, N);
        ::pclose(Pipe);
    }
    return Text;
}

// Bytes per second of AES-256-GCM over 102400-byte blocks, as `openssl speed` measures it.
double GcmBytesPerSecond() {
    const std::string Text =
        Capture("openssl speed -evp aes-256-gcm -bytes 102400 -seconds 1 -mr 2>/dev/null");
    const auto At = Text.find("+F:");
    if (At == std::string::npos)
        Fail("openssl speed gave no result");
    const std::string Line = Text.substr(At, Text.find('\n', At) - At);
    return std::strtod(Line.substr(Line.rfind(':') + 1).c_str(), nullptr);
}

double Pbkdf2Seconds() {
    unsigned char Salt[16] = {};
    unsigned char Key[32];
    const auto Start = TClock::now();
    if (PKCS5_PBKDF2_HMAC(Password, static_cast<int>(std::strlen(Password)), Salt, sizeof(Salt), Iterations,
                          EVP_sha256(), sizeof(Key), Key) != 1)
        Fail("PBKDF2 failed");
    return SecondsSince(Start);
}

// The file window, shown offscreen, with its error boxes captured.
class TWindowDriver {
public:
    TWindowDriver() {
        Form.show();
        Idle();
    }

    struct TClick {
        double Seconds;
        std::size_t Peak; // bytes resident at most while the command ran
    };

    // One click of Encrypt (Button3) or Decrypt (Button4).
    TClick Run(bool Encrypt, const std::string &Input, const std::string &Output) {
        Edit("Edit1").setText(QString::fromStdString(Input));
        Edit("Edit2").setText(QString::fromStdString(Output));
        Edit("EditPassword").setText(QString::fromLatin1(Password));
        auto *Button = Form.findChild<QPushButton *>(Encrypt ? "Button3" : "Button4");
        Idle();
        velmora::bench::ResetPeak();
        const auto Start = TClock::now();
        Button->click();
        const TClick Click{SecondsSince(Start), velmora::bench::StatusBytes("VmHWM:")};
        Idle();
        if (!Errors.empty())
            Fail("the window reported: " + Errors.front());
        return Click;
    }

private:
    // What a window does between a user's clicks: paint what changed and handle what is pending.
    static void Idle() { QApplication::processEvents(); }

    QLineEdit &Edit(const char *Name) { return *Form.findChild<QLineEdit *>(QString::fromLatin1(Name)); }

    std::vector<std::string> Errors;
    velmora::TScopedMessagePresenter Presenter{
        [this](const velmora::TMessageRequest &R) { Errors.push_back(velmora::UnicodeToUtf8(R.Text)); }};
    TForm2 Form;
};

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const std::size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2.0;
}

void Expect(bool Condition, const std::string &What) {
    if (!Condition)
        Fail(What);
}

// The scratch folder: the one given, kept, or a new one that goes with this object.
class TScratch {
public:
    explicit TScratch(const std::string &Given) {
        if (!Given.empty()) {
            Path = Given;
            std::filesystem::create_directories(Path);
            return;
        }
        std::string Template =
            (std::filesystem::temp_directory_path() / "velmora-window-bench.XXXXXX").string();
        if (::mkdtemp(Template.data()) == nullptr)
            Fail("cannot make a scratch folder");
        Path = Template;
        Owned = true;
    }
    TScratch(const TScratch &) = delete;
    TScratch &operator=(const TScratch &) = delete;
    ~TScratch() {
        std::error_code Ignored;
        if (Owned)
            std::filesystem::remove_all(Path, Ignored);
    }

    std::filesystem::path Path;

private:
    bool Owned = false;
};

// Every run in the order it ran, by "SIZE/OP/WHO" (WHO: window or cli).
using TTimes = std::map<std::string, std::vector<double>>;

void PrintComparison(const TOptions &Options, const std::map<std::string, std::int64_t> &Bytes, TTimes &Times,
                     double Derivation, double Gcm) {
    std::printf("\n%d rounds; medians in seconds. Floor: PBKDF2 %.3f s + AES-256-GCM at %.2f GB/s "
                "(openssl speed, 102400-byte blocks).\n\n",
                Options.Rounds, Derivation, Gcm / 1e9);
    // "same round": the median of each round's window / cli, whose two runs were next to each other,
    // so that a load that comes and goes on a shared machine cancels out.
    std::printf(
        "| | window | velmora-cli | floor | window / cli | same round | window / floor | cli / floor |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string &Size : Options.Sizes)
        for (const std::string &Op : Options.Ops) {
            const std::vector<double> &Window = Times[Size + "/" + Op + "/window"];
            const std::vector<double> &Cli = Times[Size + "/" + Op + "/cli"];
            std::vector<double> Pairs;
            for (std::size_t I = 0; I < Window.size(); ++I)
                Pairs.push_back(Window[I] / Cli[I]);
            const double W = Median(Window);
            const double C = Median(Cli);
            const double F = Derivation + static_cast<double>(Bytes.at(Size)) / Gcm;
            std::printf("| %s %s | %.3f | %.3f | %.3f | %.2fx | %.2fx | %.2fx | %.2fx |\n", Op.c_str(),
                        Size.c_str(), W, C, F, W / C, Median(Pairs), W / F, C / F);
        }
}

int Main(int Argc, char **Argv) {
    const TOptions Options = ParseOptions(Argc, Argv);
    const bool CliToo = Options.Results.empty();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(Argc, Argv);

    const TScratch Scratch(Options.Dir);
    const std::filesystem::path &Work = Scratch.Path;
    const std::string PasswordFile = (Work / "password").string();
    std::ofstream(PasswordFile) << Password << '\n';
    const std::string Out = (Work / "out").string();

    TWindowDriver Window;
    auto RunCli = [&](bool Encrypt, const std::string &Input) {
        const auto Start = TClock::now();
        const int Status = RunProgram({Options.Cli, Encrypt ? "encrypt" : "decrypt", Input, Out,
                                       "--password-file", PasswordFile, "--quiet"});
        const double Seconds = SecondsSince(Start);
        Expect(Status == 0, "velmora-cli failed with status " + std::to_string(Status));
        return Seconds;
    };

    // Inputs and their containers, made once; the window's container must open in the CLI and back.
    std::map<std::string, std::int64_t> Bytes;
    for (const std::string &Size : Options.Sizes) {
        Bytes[Size] = BytesOf(Size);
        const std::string Plain = (Work / ("plain-" + Size)).string();
        const std::filesystem::path Sealed = Work / ("sealed-" + Size);
        MakeInput(Plain, Bytes[Size]);
        std::error_code NoFile;
        if (std::filesystem::file_size(Sealed, NoFile) == static_cast<std::uintmax_t>(Bytes[Size] + 52))
            continue;
        std::filesystem::remove(Sealed);
        Window.Run(true, Plain, Sealed.string());
        std::filesystem::remove(Out);
        RunCli(false, Sealed.string());
        Expect(std::filesystem::file_size(Out) == static_cast<std::uintmax_t>(Bytes[Size]),
               "round trip changed the size of " + Size);
        std::filesystem::remove(Out);
    }

    std::ofstream Results;
    if (!CliToo)
        Results.open(Options.Results, std::ios::app);
    Results << std::fixed << std::setprecision(6);
    TTimes Times;
    std::vector<double> Derivations, GcmSpeeds;
    for (int Round = 0; Round < Options.Rounds; ++Round) {
        if (CliToo) {
            Derivations.push_back(Pbkdf2Seconds());
            GcmSpeeds.push_back(GcmBytesPerSecond());
        }
        for (const std::string &Size : Options.Sizes) {
            for (const std::string &Op : Options.Ops) {
                const bool Encrypt = Op == "encrypt";
                const std::string Input = (Work / ((Encrypt ? "plain-" : "sealed-") + Size)).string();
                for (int Turn = 0; Turn < (CliToo ? 2 : 1); ++Turn) {
                    const bool WindowTurn = !CliToo || (Turn + Round) % 2 == 0;
                    std::filesystem::remove(Out);
                    ::sync();
                    double Seconds = 0;
                    if (WindowTurn) {
                        const auto Click = Window.Run(Encrypt, Input, Out);
                        Seconds = Click.Seconds;
                        if (!CliToo)
                            Results << Size << "/window-" << Op << ' ' << Seconds << ' ' << Click.Peak / 1024
                                    << '\n';
                    } else {
                        Seconds = RunCli(Encrypt, Input);
                    }
                    const std::int64_t Expected = Bytes[Size] + (Encrypt ? 52 : 0);
                    Expect(std::filesystem::file_size(Out) == static_cast<std::uintmax_t>(Expected),
                           "wrong output size after " + Op);
                    Times[Size + "/" + Op + (WindowTurn ? "/window" : "/cli")].push_back(Seconds);
                    if (Options.Verbose)
                        std::fprintf(stderr, "%s %s %s: %.3f s\n", Size.c_str(), Op.c_str(),
                                     WindowTurn ? "window" : "velmora-cli", Seconds);
                }
            }
        }
        std::filesystem::remove(Out);
        if (CliToo)
            std::fprintf(stderr, "round %d of %d done\n", Round + 1, Options.Rounds);
    }
    if (!CliToo) {
        Results.flush();
        Expect(static_cast<bool>(Results), "cannot write " + Options.Results);
        return 0;
    }
    PrintComparison(Options, Bytes, Times, Median(Derivations), Median(GcmSpeeds));
    return 0;
}

} // namespace

int main(int Argc, char **Argv) {
    try {
        return Main(Argc, Argv);
    } catch (const std::exception &E) {
        std::fprintf(stderr, "bench_file_window: %s\n", E.what());
        return 1;
    }
}
