// Encrypt and Decrypt driven through the real buttons, on real files in a temporary folder.

#include "FileWindowTestSupport.h"

#include "testsupport/qt/ModalBoxCloser.h"

#include "platform/Encoding.h"
#include "platform/Streams.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>

#include <chrono>
#include <filesystem>

using namespace velmora;

namespace {

// Compared as a whole, so the wording here has to match the thrown message to the letter. One text
// serves both causes, since a failed tag check can't tell a wrong password from changed data.
const char AuthenticationFailed[] =
    "AES-256-GCM authentication failed. The password is incorrect or the encrypted data has been modified.";

// The time differs from run to run, so the line is checked by shape: digits alone, which also
// rules out a minus sign or a fraction.
bool IsTimeLine(const std::string &Line) {
    return QRegularExpression(QStringLiteral("^Processing time: \\d+ ms$"))
        .match(QString::fromStdString(Line))
        .hasMatch();
}

// Searching backwards from position 0 leaves 0 as the one place a match can begin, so the rest of
// Text is not scanned.
bool StartsWith(const std::string &Text, const std::string &Prefix) {
    return Text.rfind(Prefix, 0) == 0;
}

// The name in quotes right after Prefix is a full path, in this system's own form of one.
bool NamesAFullPath(const std::string &Message, const std::string &Prefix) {
    // Prefix brings its own trailing space; the opening quote is added here.
    if (!StartsWith(Message, Prefix + "\""))
        return false;
    // First character inside the quotes: "Cannot create file " has 19 characters, so the quote is
    // at 19 and the path starts at 20.
    const std::size_t Start = Prefix.size() + 1;
    const std::size_t End = Message.find('"', Start);
    // The check for a closing quote comes first, because without one End - Start would be a
    // meaningless length.
    return End != std::string::npos &&
           QDir::isAbsolutePath(QString::fromStdString(Message.substr(Start, End - Start)));
}

// Three chunks and a part, so the progress bar moves more than once.
constexpr int SampleSize = 250000;

// Nothing is typed before the first click: the names and the password are the ones the constructor
// put in the boxes. The password box is left alone throughout, so the round trip works whatever
// initial password is configured.
TEST_F(TFileWindowTest, EncryptsTheSampleUnderItsInitialNamesAndDecryptsItBack) {
    const QByteArray Original = SampleBytes(SampleSize);
    WriteFile(QStringLiteral("../Samples/Sample.jpg"), Original);

    Click("Button3");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    std::vector<std::string> Lines = LogLines();
    // RunCommand logs two lines before the operation, two after the commit, and the time last.
    ASSERT_EQ(Lines.size(), 5u);
    EXPECT_EQ(Lines[0], "Encrypting: " + InitialInputName().toStdString());
    EXPECT_EQ(Lines[1], "Source file size: 250000");
    EXPECT_EQ(Lines[2], "Encrypted: Sample.dat");
    // A container is 52 bytes longer than its content: 250000 + 52 = 250052. The decryption below
    // takes the same 52 off again.
    EXPECT_EQ(Lines[3], "Destination file size: 250052");
    EXPECT_TRUE(IsTimeLine(Lines[4])) << Lines[4];
    EXPECT_EQ(QFileInfo(QStringLiteral("Sample.dat")).size(), SampleSize + 52);
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1").value(), 100);
    const QByteArray FirstContainer = ReadFile(QStringLiteral("Sample.dat"));

    // Again with the same names: the output is overwritten and five more lines follow.
    Click("Button3");
    // A command appends to the log without clearing it, so the second run's lines are at indexes 5
    // to 9.
    Lines = LogLines();
    ASSERT_EQ(Lines.size(), 10u);
    // The fifth line is left out of the comparison because its time may differ between the runs.
    for (std::size_t I = 0; I < 4; ++I)
        EXPECT_EQ(Lines[5 + I], Lines[I]);
    EXPECT_TRUE(IsTimeLine(Lines[9])) << Lines[9];
    const QByteArray SecondContainer = ReadFile(QStringLiteral("Sample.dat"));
    EXPECT_EQ(SecondContainer.size(), SampleSize + 52);
    EXPECT_NE(SecondContainer, FirstContainer); // fresh salt and nonce

    SetText("Edit1", QStringLiteral("Sample.dat"));
    SetText("Edit2", QStringLiteral("Sample.out"));
    Click("Button4");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    Lines = LogLines();
    ASSERT_EQ(Lines.size(), 15u);
    EXPECT_EQ(Lines[10], "Decrypting: Sample.dat");
    EXPECT_EQ(Lines[11], "Source file size: 250052");
    EXPECT_EQ(Lines[12], "Decrypted: Sample.out");
    EXPECT_EQ(Lines[13], "Destination file size: 250000");
    EXPECT_TRUE(IsTimeLine(Lines[14])) << Lines[14];
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two arrays of 250000 bytes.
    EXPECT_TRUE(ReadFile(QStringLiteral("Sample.out")) == Original);
    // The last report of a decryption comes before the tag, so the bar stops short of full.
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1").value(), 99);
}

// RunCommand opens the input, then creates the output, and logs after both. A refusal at the
// second step therefore leaves the log empty. Each output below reaches the input's data by
// another route, and comparing the names as typed would catch just the first.
TEST_F(TFileWindowTest, SameFileInBothBoxesFailsOnTheOutputAndKeepsEveryByte) {
    const QByteArray Original = SampleBytes(1000);
    WriteFile(QStringLiteral("same.bin"), Original);
    // A second directory entry for the same file: neither its name nor its full path gives away
    // that it is the input.
    std::filesystem::create_hard_link("same.bin", "hard.bin");
    std::vector<QString> Outputs = {QStringLiteral("same.bin"), QStringLiteral("./same.bin"),
                                    QFileInfo(QStringLiteral("same.bin")).absoluteFilePath(),
                                    QStringLiteral("hard.bin")};
    // Windows makes symbolic links only with a privilege, and Wine makes none.
    std::error_code NoSymbolicLinks;
    // With an error code passed, a refused link sets the code instead of throwing, and the test
    // goes on without that case.
    std::filesystem::create_symlink("same.bin", "link.bin", NoSymbolicLinks);
    if (!NoSymbolicLinks)
        Outputs.push_back(QStringLiteral("link.bin"));
    for (const QString &Output : Outputs) {
        // Forgets the messages of the round before, so that the count of one error below is this
        // round's own.
        Shown.clear();
        SetText("Edit1", QStringLiteral("same.bin"));
        SetText("Edit2", Output);
        Click("Button3");
        const std::vector<std::string> Errors = ErrorTexts();
        ASSERT_EQ(Errors.size(), 1u) << Output.toStdString();
        EXPECT_TRUE(NamesAFullPath(Errors[0], "Cannot create file ")) << Errors[0];
        EXPECT_TRUE(LogLines().empty()) << Output.toStdString();
        EXPECT_TRUE(ReadFile(QStringLiteral("same.bin")) == Original) << Output.toStdString();
    }
}

// The input is opened before the output is created, so a failure there comes before anything could
// touch the output. An empty name takes the same path and gets the same kind of message.
TEST_F(TFileWindowTest, MissingOrEmptyInputLogsNothingAndLeavesTheOutputAlone) {
    const QByteArray Kept("keep these bytes");
    for (const QString &Input : {QStringLiteral("missing.jpg"), QString()}) {
        for (const bool OutputExists : {true, false}) {
            Shown.clear();
            // The round without an output follows the one that wrote out.dat, so the leftover has
            // to go first.
            QFile::remove(QStringLiteral("out.dat"));
            if (OutputExists)
                WriteFile(QStringLiteral("out.dat"), Kept);
            SetText("Edit1", Input);
            SetText("Edit2", QStringLiteral("out.dat"));
            Click("Button3");
            const std::vector<std::string> Errors = ErrorTexts();
            ASSERT_EQ(Errors.size(), 1u);
            // Just the start is compared: the rest holds the path and a reason, which depend on
            // the system.
            EXPECT_TRUE(StartsWith(Errors[0], "Cannot open file \"")) << Errors[0];
            EXPECT_TRUE(LogLines().empty());
            if (OutputExists)
                EXPECT_TRUE(ReadFile(QStringLiteral("out.dat")) == Kept);
            else
                EXPECT_FALSE(QFileInfo::exists(QStringLiteral("out.dat")));
        }
    }
}

// Both lines are logged before RunCommand reads the password box, so an empty password shows up
// after them, with a valid input already open.
TEST_F(TFileWindowTest, EmptyPasswordFailsAfterTheFirstTwoLines) {
    WriteFile(QStringLiteral("in.bin"), SampleBytes(1000));
    SetText("Edit1", QStringLiteral("in.bin"));
    SetText("Edit2", QStringLiteral("out.dat"));
    SetText("EditPassword", QString());
    Click("Button3");
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Password must not be empty."});
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Encrypting: in.bin", "Source file size: 1000"}));
}

// A command that fails leaves the output as it was before the click, whatever failed: the old bytes,
// or no file at all, and nothing else in the folder either.
TEST_F(TFileWindowTest, AFailedCommandLeavesTheOutputAsItWas) {
    const QByteArray Plain = SampleBytes(SampleSize);
    WriteFile(QStringLiteral("plain.bin"), Plain);
    SetText("Edit1", QStringLiteral("plain.bin"));
    SetText("Edit2", QStringLiteral("sealed.bin"));
    Click("Button3");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    // Drops the five lines of the preparation, which sealed plain.bin under the password the box
    // started with.
    Control<QPlainTextEdit>("Memo1").clear();

    // One failing command: what goes into the boxes, the button to click, the one error expected,
    // and the source size as the log spells it.
    struct TCase {
        const char *What;
        const char *Input;
        const char *Password;
        const char *Button;
        std::string Error;
        const char *SourceSize;
    };
    // The wrong password differs from the default one in the case of its last letter alone. The
    // second case has the default password but no container, so the format is what fails. The
    // first input is the sealed file, hence 250000 + 52 = 250052.
    const TCase Cases[] = {
        {"wrong password", "sealed.bin", "tamarinD", "Button4", AuthenticationFailed, "250052"},
        {"not a container", "plain.bin", "tamarind", "Button4", "Invalid AES-256-GCM file format.", "250000"},
        {"empty password", "plain.bin", "", "Button3", "Password must not be empty.", "250000"},
    };
    const QByteArray Old("older content");
    for (const TCase &Case : Cases) {
        for (const bool OutputExists : {true, false}) {
            SCOPED_TRACE(std::string(Case.What) + (OutputExists ? ", onto a file" : ", onto no file"));
            Shown.clear();
            Control<QPlainTextEdit>("Memo1").clear();
            QFile::remove(QStringLiteral("out.bin"));
            if (OutputExists)
                WriteFile(QStringLiteral("out.bin"), Old);
            // Taken once out.bin is in its starting state and just before the click. Hidden and
            // system entries are listed too, so a temporary file left behind under a hidden name
            // would show.
            const QStringList Before = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
            SetText("Edit1", QString::fromLatin1(Case.Input));
            SetText("Edit2", QStringLiteral("out.bin"));
            SetText("EditPassword", QString::fromLatin1(Case.Password));
            Click(Case.Button);
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{Case.Error});
            const std::string Verb = std::string(Case.Button) == "Button3" ? "Encrypting: " : "Decrypting: ";
            // The whole log is compared, so a line claiming success after the failure would fail
            // the test.
            EXPECT_EQ(LogLines(),
                      (std::vector<std::string>{Verb + Case.Input,
                                                std::string("Source file size: ") + Case.SourceSize}));
            if (OutputExists) {
                EXPECT_TRUE(ReadFile(QStringLiteral("out.bin")) == Old);
            }
            // In the rounds without an output this is also the check that no out.bin appeared.
            EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System), Before);
        }
    }
}

// The password mixes characters of one, two, three and four UTF-8 bytes, the last a surrogate pair
// in UTF-16: 2+1+1+2+1+3+4 = 14 bytes, the 14 listed below.
TEST_F(TFileWindowTest, PasswordReachesTheLibraryAsUtf8) {
    const QByteArray Original = SampleBytes(1000);
    WriteFile(QStringLiteral("in.bin"), Original);
    SetText("Edit1", QStringLiteral("in.bin"));
    SetText("Edit2", QStringLiteral("in.dat"));
    SetText("EditPassword", QString::fromUtf8("\xC3\x81rv\xC3\xADz\xE2\x82\xAC\xF0\x9F\x94\x91")); // Árvíz€🔑
    Click("Button3");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();

    // Decrypted here with the UTF-8 bytes written out, not with any conversion the window uses.
    const TBytes Utf8 = {0xC3, 0x81, 'r', 'v', 0xC3, 0xAD, 'z', 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x94, 0x91};
    TMemoryStream Plain;
    {
        TFileStream Container(std::string("in.dat"), fmOpenRead);
        // Goes to the library directly, past the window. If the window had encrypted under any
        // other bytes, authentication would fail here.
        DecryptAES256Stream(Utf8, &Container, &Plain);
    }
    // Has to stop the test on a mismatch: the next line reads Original.size() bytes from the
    // stream's memory.
    ASSERT_EQ(Plain.Size(), Original.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(Plain.Memory()), Original.size()), Original);
}

TEST_F(TFileWindowTest, RealErrorBoxShowsTheMessageAndTheWindowStaysUsable) {
    const TScopedMessagePresenter RealBox{TMessagePresenter{}};
    // Must exist before the click, because a modal box holds up the click until something closes
    // it.
    const velmora::testing::TModalBoxCloser Closer;
    SetText("Edit1", QStringLiteral("missing.jpg"));
    Click("Button3");
    ASSERT_EQ(Closer.Boxes().size(), 1u);
    const velmora::testing::TShownBox &Box = Closer.Boxes()[0];
    EXPECT_EQ(Box.Icon, QMessageBox::Critical);
    EXPECT_EQ(Box.Title.toStdString(), "Velmora");
    EXPECT_EQ(Box.Buttons, 1);
    // The box was given a relative name, but the message shows the full path with the system's
    // separators. The reason after it varies, so just the beginning and the final period are
    // checked.
    const std::string Expected =
        "Cannot open file \"" +
        QDir::toNativeSeparators(QFileInfo(QStringLiteral("missing.jpg")).absoluteFilePath()).toStdString() +
        "\". ";
    EXPECT_TRUE(StartsWith(Box.Text.toStdString(), Expected)) << Box.Text.toStdString();
    EXPECT_TRUE(Box.Text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(LogLines().empty());

    // The same window then runs a command to its end. An empty input gets no progress report, and
    // the bar is not reset when a command begins.
    bool Abort = false;
    // Sets a value no command would leave by chance, so 42 at the end shows that the empty file's
    // command did not move the bar.
    Form->EncryptAES256Progress(42.0, Abort);
    WriteFile(QStringLiteral("empty.bin"), QByteArray());
    SetText("Edit1", QStringLiteral("empty.bin"));
    Click("Button3");
    // The failed command logged nothing, so all five lines are from this one.
    EXPECT_EQ(LogLines().size(), 5u);
    // No content leaves the container's own 52 bytes. The output box still holds its initial name.
    EXPECT_EQ(QFileInfo(QStringLiteral("Sample.dat")).size(), 52);
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1").value(), 42);
    EXPECT_EQ(Closer.Boxes().size(), 1u);
}

} // namespace

namespace {

// Checking a password without keeping the plaintext: decrypting to the null device (/dev/null, NUL),
// which has no size to set.
TEST_F(TFileWindowTest, DecryptsToDevNullAsToAnyFile) {
    const QString Null = QProcess::nullDevice();
    WriteFile(QStringLiteral("plain.bin"), SampleBytes(SampleSize));
    SetText("Edit1", QStringLiteral("plain.bin"));
    SetText("Edit2", QStringLiteral("sealed.bin"));
    Click("Button3");
    SetText("Edit1", QStringLiteral("sealed.bin"));
    SetText("Edit2", Null);
    Click("Button4");
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    const std::vector<std::string> Lines = LogLines();
    // Five lines from the encryption, then five from the decryption, whose third and fourth are at
    // indexes 7 and 8.
    ASSERT_EQ(Lines.size(), 10u);
    EXPECT_EQ(Lines[7], "Decrypted: " + Null.toStdString());
    EXPECT_EQ(Lines[8], "Destination file size: 0");

    // A wrong password is still told.
    SetText("EditPassword", QStringLiteral("not it"));
    Click("Button4");
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{AuthenticationFailed});
}

} // namespace

namespace {

// During a long command the bar and the log are painted at most about thirty times a second: each
// paint costs the style about a millisecond, so painting every report would slow the work down.
TEST_F(TFileWindowTest, ALongCommandPaintsAtMostAboutThirtyTimesASecond) {
    struct TPaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject *, QEvent *E) override {
            if (E->type() == QEvent::Paint)
                ++Paints;
            // The event goes on to the widget, so counting does not stop the painting.
            return false;
        }
    } Bar, Log;
    Control<QProgressBar>("ProgressBar1").installEventFilter(&Bar);
    // A text edit draws its content on its viewport, so that is where the log's paint events
    // arrive.
    Control<QPlainTextEdit>("Memo1").viewport()->installEventFilter(&Log);
    // 8388608 bytes at one report per 102400 make 82 reports, each moving the bar by more than one
    // percent. Painted one by one they would give about 82 paints, while a command of half a
    // second may have 30 * 0.5 + 2 = 17.
    WriteFile(QStringLiteral("plain.bin"), SampleBytes(8 << 20));
    SetText("Edit1", QStringLiteral("plain.bin"));
    SetText("Edit2", QStringLiteral("sealed.bin"));
    const auto Start = std::chrono::steady_clock::now();
    Click("Button3");
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts().front();
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1").value(), 100);
    // Beyond the rate: the bar's first and last paint, and the log's five lines.
    RecordProperty("BarPaints", Bar.Paints);
    EXPECT_LE(Bar.Paints, 30 * Seconds + 2) << Seconds << " s";
    EXPECT_LE(Log.Paints, 30 * Seconds + 5) << Seconds << " s";
}

// Paints of the bar are coalesced during a command, but what the bar shows at the end is painted.
TEST_F(TFileWindowTest, TheBarsLastValueIsPaintedWhenACommandEnds) {
    QProgressBar &Bar = Control<QProgressBar>("ProgressBar1");
    struct TPaintWatcher : QObject {
        std::vector<int> Painted;
        bool eventFilter(QObject *Watched, QEvent *E) override {
            if (E->type() == QEvent::Paint)
                Painted.push_back(static_cast<QProgressBar *>(Watched)->value());
            return false;
        }
    } Watcher;
    Bar.installEventFilter(&Watcher);
    // The single byte after 40 full chunks makes the last two reports follow closely: 4096000 of
    // 4096001 is cut to 99, then comes 100. A paint for 100 that falls within 33 ms of the
    // previous one is held back, and is left to the end of RunCommand.
    WriteFile(QStringLiteral("plain.bin"), SampleBytes(40 * 102400 + 1));
    SetText("Edit1", QStringLiteral("plain.bin"));
    SetText("Edit2", QStringLiteral("sealed.bin"));
    Click("Button3");
    ASSERT_FALSE(Watcher.Painted.empty());
    EXPECT_EQ(Watcher.Painted.back(), 100);

    // Otherwise the encryption's paints could satisfy the checks meant for the decryption.
    Watcher.Painted.clear();
    SetText("Edit1", QStringLiteral("sealed.bin"));
    SetText("Edit2", QStringLiteral("plain.out"));
    Click("Button4");
    ASSERT_FALSE(Watcher.Painted.empty());
    EXPECT_EQ(Watcher.Painted.back(), 99);
    EXPECT_TRUE(ErrorTexts().empty());
}

} // namespace
