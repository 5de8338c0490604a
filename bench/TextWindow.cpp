// The text window's Encrypt and Decrypt on large texts, beside the floor of the design: each round
// starts a fresh process that pastes the text into the real window's first box (offscreen) as a user
// does (the text on the clipboard, Ctrl+A and Ctrl+V in the box), clicks Encrypt, then Decrypt, and
// waits after each click until the window has painted, as a user would wait. The same
// process reports the peak resident memory of each command (the high-water mark is reset before each
// click). The floor is the library's stream operations on the same bytes in memory streams, which
// pays for the same key derivation and cipher and for nothing the window adds.
//
//   bench_text_window [--rounds N] [--sizes 2M,10M,20M] [--text lines|line] [--fill paste|set]
//                     [--keep-clipboard] [--results FILE] [--verbose]
//
// A text copied in another program lives in that program, so the clipboard lets go of it once it is
// pasted; --keep-clipboard keeps it in this process too, as when the text was copied in the window
// itself. --fill set puts the text in with the box's SetText instead, as the program does.
// "lines" (the default) is prose in lines of about 70 characters ended by CR LF, "line" one line
// without a break. Sizes are counts of UTF-16 code units. With --results, each round's commands are
// appended to FILE as "text/KIND/CHARS/OP SECONDS PEAK_KIB" lines (for bench/floors.sh, which makes the
// table) instead of printed, and the floor is left out.

#include "Unit2.h"

#include "OpenSSL3EncryptAES256.h"
#include "PeakMemory.h"

#include "platform/Encoding.h"
#include "platform/Streams.h"
#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using TClock = std::chrono::steady_clock;
using namespace velmora;
using bench::ResetPeak;
using bench::StatusBytes;

struct TOptions {
    int Rounds = 3;
    std::vector<std::size_t> Sizes{2'000'000, 10'000'000, 20'000'000};
    std::string Text = "lines";
    std::string Fill = "paste"; // how the text gets into the first box: pasted, or set by the program
    bool KeepClipboard = false;
    std::string Results; // where --results appends each run, or empty for the printed table
    bool Verbose = false;
};

std::size_t ParseSize(const std::string &Text) {
    std::size_t Used = 0;
    const double Value = std::stod(Text, &Used);
    const std::string Unit = Text.substr(Used);
    double Scale = 1;
    if (Unit == "k" || Unit == "K")
        Scale = 1e3;
    else if (Unit == "M")
        Scale = 1e6;
    else if (!Unit.empty())
        throw std::invalid_argument("size unit must be k or M: " + Text);
    return static_cast<std::size_t>(Value * Scale);
}

std::vector<std::string> Split(const std::string &Text) {
    std::vector<std::string> Parts;
    std::stringstream In(Text);
    for (std::string Part; std::getline(In, Part, ',');)
        if (!Part.empty())
            Parts.push_back(Part);
    return Parts;
}

// Words of mixed scripts in lines of about 70 code units, each ended by CR LF, or one unbroken line.
UnicodeString MakeText(std::size_t Length, const std::string &Kind) {
    static const char16_t *const Words[] = {u"Árvíztűrő", u"tükörfúrógép", u"lorem",  u"ipsum", u"dolor",
                                            u"naïve",     u"Straße",       u"κόσμος", u"мир",   u"sit",
                                            u"amet",      u"13,5",         u"€",      u"déjà",  u"vu"};
    UnicodeString Text;
    Text.reserve(Length + 16);
    std::uint32_t State = 12345;
    std::size_t LineStart = 0;
    while (Text.size() < Length) {
        State = State * 1664525u + 1013904223u;
        Text += Words[(State >> 16) % std::size(Words)];
        if (Kind == "lines" && Text.size() - LineStart > 66) {
            Text += u"\r\n";
            LineStart = Text.size();
        } else {
            Text += u' ';
        }
    }
    Text.resize(Length);
    return Text;
}

// One process: the window, one Encrypt and one Decrypt. Prints
// "encrypt-seconds encrypt-peak decrypt-seconds decrypt-peak resident-before".
int RunChild(std::size_t Length, const std::string &Kind, const std::string &Fill, int Argc, char **Argv) {
    const bool KeepClipboard = Fill == "paste-kept";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(Argc, Argv);
    std::vector<TMessageRequest> Shown;
    TScopedMessagePresenter Presenter([&Shown](const TMessageRequest &R) { Shown.push_back(R); });

    TForm2 Form;
    Form.show();
    auto &Memo1 = *Form.findChild<TMemo *>("Memo1");
    auto &Memo2 = *Form.findChild<TMemo *>("Memo2");
    auto &Memo3 = *Form.findChild<TMemo *>("Memo3");
    const std::size_t Started = StatusBytes("VmRSS:");
    {
        const UnicodeString Text = MakeText(Length, Kind);
        if (Fill != "set") {
            // As a user pastes: the text on the clipboard, the box focused, all of it selected and
            // replaced with Ctrl+V, through the box's own paste.
            QApplication::clipboard()->setText(ToQString(Text));
            Memo1.setFocus();
            QTest::keyClick(&Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&Memo1, Qt::Key_V, Qt::ControlModifier);
            if (Memo1.TextLength() != Text.size())
                throw std::runtime_error("the paste did not fill the first box");
            // A text copied in another program is that program's memory, not the window's: once
            // pasted, it is let go of here too (unless --keep-clipboard).
            if (!KeepClipboard)
                QApplication::clipboard()->clear();
        } else {
            Memo1.SetText(Text);
        }
    }
    Form.repaint();
    QApplication::processEvents();
    std::fprintf(stderr, "  resident: %.1f MiB before the text, %.1f MiB with it in the first box\n",
                 Started / 1048576.0, StatusBytes("VmRSS:") / 1048576.0);

    // A click, then everything the window does before a user sees the result.
    const auto Command = [&Form](const char *Button) {
        ResetPeak();
        const auto Start = TClock::now();
        Form.findChild<QPushButton *>(Button)->click();
        const auto Clicked = TClock::now();
        QApplication::processEvents();
        const auto Handled = TClock::now();
        Form.repaint();
        const auto Painted = TClock::now();
        const auto Since = [](TClock::time_point From, TClock::time_point To) {
            return std::chrono::duration<double>(To - From).count();
        };
        const double Seconds = Since(Start, Painted);
        // Where the time went, for --verbose: the click handler, the events it queued, the paint.
        const std::size_t Peak = StatusBytes("VmHWM:");
        std::fprintf(stderr,
                     "  %s: handler %.3f s, events %.3f s, paint %.3f s; peak %.1f MiB, after %.1f MiB\n",
                     Button, Since(Start, Clicked), Since(Clicked, Handled), Since(Handled, Painted),
                     Peak / 1048576.0, StatusBytes("VmRSS:") / 1048576.0);
        return std::make_pair(Seconds, Peak);
    };

    const std::size_t Before = StatusBytes("VmRSS:");
    const auto [EncryptSeconds, EncryptPeak] = Command("Button1");
    if (!Shown.empty() || Memo2.Text().size() != 2 * (2 * Length + 52))
        throw std::runtime_error("Encrypt did not fill the second box");
    const auto [DecryptSeconds, DecryptPeak] = Command("Button2");
    if (Shown.size() != 1 || Shown[0].Text != u"Success, input and output match: True")
        throw std::runtime_error("Decrypt did not report a match");
    if (Memo3.TextLength() != Memo1.TextLength())
        throw std::runtime_error("the third box differs from the first");
    std::printf("%.6f %zu %.6f %zu %zu\n", EncryptSeconds, EncryptPeak, DecryptSeconds, DecryptPeak, Before);
    return 0;
}

// Runs Args and gives its standard output; its standard error is kept only when Verbose.
std::string RunAndCapture(std::vector<std::string> Args, bool Verbose) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    if (!Verbose)
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> Argv;
    for (auto &A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    const int Spawned = ::posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[1]);
    if (Spawned != 0) {
        ::close(Pipe[0]);
        throw std::runtime_error("cannot start " + Args[0]);
    }
    std::string Out;
    char Buffer[256];
    for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Out.append(Buffer, static_cast<std::size_t>(N));
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error("a measuring run failed");
    return Out;
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The library's stream operations on the text's UTF-16 bytes, in memory: the floor of both commands.
std::pair<double, double> Floor(std::size_t Length, const std::string &Kind) {
    const TBytes Password = TEncoding::Unicode().GetBytes(u"tamarind");
    TMemoryStream Plain(TEncoding::Unicode().GetBytes(MakeText(Length, Kind)));
    TMemoryStream Sealed;
    TMemoryStream Opened;
    auto Start = TClock::now();
    EncryptAES256Stream(Password, &Plain, &Sealed);
    const double Encrypt = std::chrono::duration<double>(TClock::now() - Start).count();
    Sealed.SetPosition(0);
    Start = TClock::now();
    DecryptAES256Stream(Password, &Sealed, &Opened);
    const double Decrypt = std::chrono::duration<double>(TClock::now() - Start).count();
    if (Opened.Size() != Plain.Size())
        throw std::runtime_error("the floor's round trip lost bytes");
    return {Encrypt, Decrypt};
}

std::string Label(std::size_t Length) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%gM", static_cast<double>(Length) / 1e6);
    return Text;
}

// One round, in a fresh process: both commands' seconds and peaks, and the resident size before them.
struct TRound {
    double Encrypt = 0, Decrypt = 0;
    std::size_t EncryptPeak = 0, DecryptPeak = 0, Before = 0;
};

TRound MeasureRound(std::size_t Length, const TOptions &Options) {
    std::istringstream Line(
        RunAndCapture({"/proc/self/exe", "--child", std::to_string(Length), Options.Text,
                       Options.KeepClipboard && Options.Fill == "paste" ? "paste-kept" : Options.Fill},
                      Options.Verbose));
    TRound R;
    Line >> R.Encrypt >> R.EncryptPeak >> R.Decrypt >> R.DecryptPeak >> R.Before;
    if (!Line)
        throw std::runtime_error("a measuring run printed no figures");
    return R;
}

// --results: each round's two commands as lines of the benchmark scripts' results files.
int AppendResults(const TOptions &Options) {
    std::ofstream Results(Options.Results, std::ios::app);
    for (int Round = 0; Round < Options.Rounds; ++Round)
        for (const std::size_t Length : Options.Sizes) {
            const TRound R = MeasureRound(Length, Options);
            const std::string Label = "text/" + Options.Text + "/" + std::to_string(Length) + "/";
            char Line[160];
            std::snprintf(Line, sizeof Line, "%sencrypt %.6f %zu\n%sdecrypt %.6f %zu\n", Label.c_str(),
                          R.Encrypt, R.EncryptPeak / 1024, Label.c_str(), R.Decrypt, R.DecryptPeak / 1024);
            Results << Line;
        }
    Results.flush();
    if (!Results)
        throw std::runtime_error("cannot write " + Options.Results);
    return 0;
}

} // namespace

int main(int Argc, char **Argv) {
    try {
        if (Argc >= 5 && std::strcmp(Argv[1], "--child") == 0)
            return RunChild(std::stoull(Argv[2]), Argv[3], Argv[4], Argc, Argv);

        TOptions Options;
        for (int I = 1; I < Argc; ++I) {
            const std::string Arg = Argv[I];
            const auto Next = [&]() -> std::string {
                if (I + 1 >= Argc)
                    throw std::invalid_argument(Arg + " needs a value");
                return Argv[++I];
            };
            if (Arg == "--rounds")
                Options.Rounds = std::max(1, std::stoi(Next()));
            else if (Arg == "--sizes") {
                Options.Sizes.clear();
                for (const auto &S : Split(Next()))
                    Options.Sizes.push_back(ParseSize(S));
            } else if (Arg == "--text")
                Options.Text = Next();
            else if (Arg == "--fill")
                Options.Fill = Next();
            else if (Arg == "--keep-clipboard")
                Options.KeepClipboard = true;
            else if (Arg == "--results")
                Options.Results = Next();
            else if (Arg == "--verbose")
                Options.Verbose = true;
            else
                throw std::invalid_argument("unknown option " + Arg);
        }
        if (Options.Text != "lines" && Options.Text != "line")
            throw std::invalid_argument("--text is lines or line");
        if (Options.Fill != "paste" && Options.Fill != "set")
            throw std::invalid_argument("--fill is paste or set");

        if (!Options.Results.empty())
            return AppendResults(Options);
        std::printf("text window, %s text, medians of %d rounds (peak: largest of the rounds)\n",
                    Options.Text.c_str(), Options.Rounds);
        std::printf("%6s %9s %9s %7s %9s %9s %7s %11s %11s %9s\n", "chars", "encrypt", "floor", "ratio",
                    "decrypt", "floor", "ratio", "enc peak", "dec peak", "peak/text");
        for (const std::size_t Length : Options.Sizes) {
            std::vector<double> Enc, Dec, FloorEnc, FloorDec;
            std::size_t EncPeak = 0, DecPeak = 0;
            for (int Round = 0; Round < Options.Rounds; ++Round) {
                const TRound R = MeasureRound(Length, Options);
                Enc.push_back(R.Encrypt), Dec.push_back(R.Decrypt);
                EncPeak = std::max(EncPeak, R.EncryptPeak), DecPeak = std::max(DecPeak, R.DecryptPeak);
                const auto [FE, FD] = Floor(Length, Options.Text);
                FloorEnc.push_back(FE), FloorDec.push_back(FD);
                if (Options.Verbose)
                    std::fprintf(stderr,
                                 "%s: encrypt %.3f s (floor %.3f), decrypt %.3f s (floor %.3f), "
                                 "resident before %.1f MiB\n",
                                 Label(Length).c_str(), R.Encrypt, FE, R.Decrypt, FD, R.Before / 1048576.0);
            }
            const double E = Median(Enc), D = Median(Dec), FE = Median(FloorEnc), FD = Median(FloorDec);
            std::printf("%6s %8.3fs %8.3fs %6.2fx %8.3fs %8.3fs %6.2fx %7.1f MiB %7.1f MiB %8.2fx\n",
                        Label(Length).c_str(), E, FE, E / FE, D, FD, D / FD, EncPeak / 1048576.0,
                        DecPeak / 1048576.0,
                        static_cast<double>(std::max(EncPeak, DecPeak)) / (2.0 * Length));
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception &E) {
        std::fprintf(stderr, "bench_text_window: %s\n", E.what());
        return 1;
    }
}
