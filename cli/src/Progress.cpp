/*
 * Draws one status line on stderr and takes it away again. Update and UpdateBytes each derive the
 * figure they were not given, bytes or percent, and call Redraw, which drops calls that come too
 * early, words the line and passes it to Show. Show remembers the widest text, which tells it and
 * Clear how much to blank where escapes can't be used. The destructor clears the line, so it also
 * goes when an exception ends the work.
 */
#include "Progress.h"

#include "Console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace velmora::cli {

std::string ProgressMegabytes(std::int64_t Bytes) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f MB", static_cast<double>(Bytes) / 1e6);
    return Text;
}

std::string ProgressDuration(double Seconds) {
    // Rounded up before it is split, so 0:00 appears only when no time is left, and 59.2 seconds
    // become 1:00 rather than 0:60.
    const auto Whole = static_cast<long long>(std::ceil(Seconds));
    char Text[32];
    if (Whole >= 3600)
        std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Whole / 3600, Whole / 60 % 60, Whole % 60);
    else
        std::snprintf(Text, sizeof Text, "%lld:%02lld", Whole / 60, Whole % 60);
    return Text;
}

bool ProgressWanted(bool Quiet) {
    return !Quiet && StderrIsTerminal();
}

TProgressLine::TProgressLine(bool Enabled, std::string Verb, std::int64_t Total)
    : FEnabled(Enabled), FEscapes(TerminalTakesEscapes()), FVerb(std::move(Verb)), FTotal(Total) {}

TProgressLine::~TProgressLine() {
    Clear();
}

void TProgressLine::DerivingKey() {
    Show(FVerb + ": deriving the key...");
}

void TProgressLine::Update(double Percent) {
    Redraw(static_cast<std::int64_t>(Percent / 100.0 * static_cast<double>(FTotal)), Percent);
}

void TProgressLine::UpdateBytes(std::int64_t Bytes) {
    // A total of zero would divide by zero, so it counts as done. For an unknown total the 100 is
    // never printed.
    Redraw(Bytes, FTotal > 0 ? static_cast<double>(Bytes) / static_cast<double>(FTotal) * 100.0 : 100.0);
}

void TProgressLine::Redraw(std::int64_t Bytes, double Percent) {
    if (!FEnabled)
        return;
    const auto Now = TClock::now();
    if (!FStarted) {
        // The speed counts from the first chunk, not from the start of the key derivation.
        FStarted = true;
        FStart = Now;
        FStartBytes = Bytes;
    } else if (Now - FLastShown < ProgressRedrawInterval) {
        return;
    }
    FLastShown = Now;

    const double Seconds = std::chrono::duration<double>(Now - FStart).count();
    const bool Known = FTotal != UnknownTotal;
    std::string Text = FVerb + ": " + ProgressMegabytes(Bytes);
    char Part[96];
    if (Known) {
        std::snprintf(Part, sizeof Part, " (%d%%)", static_cast<int>(Percent));
        Text += " of " + ProgressMegabytes(FTotal) + Part;
    }
    // Both conditions keep Rate finite and above zero for the division below. From 10 MB at the
    // start to 50 MB two seconds later is 20 MB/s; with a total of 250 MB, 200 MB remain: 0:10
    // left.
    if (Seconds > 0.2 && Bytes > FStartBytes) {
        const double Rate = static_cast<double>(Bytes - FStartBytes) / Seconds;
        std::snprintf(Part, sizeof Part, ", %.0f MB/s", Rate / 1e6);
        Text += Part;
        if (Known)
            Text += ", " + ProgressDuration(static_cast<double>(FTotal - Bytes) / Rate) + " left";
    }
    Show(Text);
}

void TProgressLine::Show(const std::string &Text) {
    if (!FEnabled)
        return;
    // Carriage return and erase-to-end: the line is redrawn in place. A terminal that may not know
    // the escape sequence gets spaces over what is left of the longer line before.
    if (FEscapes) {
        WriteStderr("\r" + Text + "\033[K");
    } else {
        std::string Line = "\r" + Text;
        if (Text.size() < FWidth)
            Line.append(FWidth - Text.size(), ' ');
        WriteStderr(Line);
    }
    // Grows only, until Clear resets it, so the padding covers the longest text shown and not just
    // the last one.
    FWidth = std::max(FWidth, Text.size());
    FShown = true;
}

void TProgressLine::Clear() {
    if (!FShown)
        return;
    // FWidth spaces between two carriage returns: the first goes to the line's start, the last
    // brings the cursor back there after blanking.
    std::string Blank(FWidth + 2, ' ');
    Blank.front() = Blank.back() = '\r';
    WriteStderr(FEscapes ? std::string("\r\033[K") : Blank);
    FShown = false;
    FWidth = 0;
}

bool TerminalTakesEscapes() {
    const char *Term = std::getenv("TERM");
    // The null test has to come first, as a string_view can't be made from a null pointer.
    return Term && *Term && std::string_view(Term) != "dumb";
}

} // namespace velmora::cli
