#include "Progress.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include <unistd.h>

namespace velmora::cli {

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

std::string Megabytes(std::int64_t Bytes) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f MB", static_cast<double>(Bytes) / 1e6);
    return Text;
}

std::string Duration(double Seconds) {
    const auto Whole = static_cast<long long>(std::ceil(Seconds));
    char Text[32];
    if (Whole >= 3600)
        std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Whole / 3600, Whole / 60 % 60, Whole % 60);
    else
        std::snprintf(Text, sizeof Text, "%lld:%02lld", Whole / 60, Whole % 60);
    return Text;
}

void WriteErr(const std::string &Text) {
    const char *P = Text.data();
    std::size_t Left = Text.size();
    while (Left > 0) {
        const ssize_t Put = ::write(STDERR_FILENO, P, Left);
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            return;
        P += Put;
        Left -= static_cast<std::size_t>(Put);
    }
}

} // namespace

bool ProgressWanted(bool Quiet) {
    return !Quiet && ::isatty(STDERR_FILENO) == 1;
}

TProgressLine::TProgressLine(bool Enabled, std::string Verb, std::int64_t Total)
    : FEnabled(Enabled), FVerb(std::move(Verb)), FTotal(Total) {}

TProgressLine::~TProgressLine() {
    Clear();
}

void TProgressLine::DerivingKey() {
    Show(FVerb + ": deriving the key...");
}

void TProgressLine::Update(double Percent) {
    if (!FEnabled)
        return;
    const auto Now = TClock::now();
    const auto Bytes = static_cast<std::int64_t>(Percent / 100.0 * static_cast<double>(FTotal));
    if (!FStarted) {
        // The speed counts from the first chunk, not from the start of the key derivation.
        FStarted = true;
        FStart = Now;
        FStartBytes = Bytes;
    } else if (Now - FLastShown < RedrawInterval) {
        return;
    }
    FLastShown = Now;

    const double Seconds = std::chrono::duration<double>(Now - FStart).count();
    std::string Text = FVerb + ": " + Megabytes(Bytes) + " of " + Megabytes(FTotal);
    char Part[96];
    std::snprintf(Part, sizeof Part, " (%d%%)", static_cast<int>(Percent));
    Text += Part;
    if (Seconds > 0.2 && Bytes > FStartBytes) {
        const double Rate = static_cast<double>(Bytes - FStartBytes) / Seconds;
        std::snprintf(Part, sizeof Part, ", %.0f MB/s, %s left", Rate / 1e6,
                      Duration(static_cast<double>(FTotal - Bytes) / Rate).c_str());
        Text += Part;
    }
    Show(Text);
}

void TProgressLine::Show(const std::string &Text) {
    if (!FEnabled)
        return;
    // Carriage return and erase-to-end: the line is redrawn in place.
    WriteErr("\r" + Text + "\033[K");
    FShown = true;
}

void TProgressLine::Clear() {
    if (!FShown)
        return;
    WriteErr("\r\033[K");
    FShown = false;
}

} // namespace velmora::cli
