#include "BatchProgress.h"

#include "Console.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace velmora::cli {

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// What a file costs besides its bytes, as bytes: its key derivation takes about as long as one core
// needs to encrypt and write this much. The time left weighs files and bytes by it.
constexpr double FileWeightBytes = 64e6;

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

} // namespace

TBatchProgress::TBatchProgress(bool Enabled, std::string Verb, std::size_t Files, std::int64_t Bytes)
    : FLine(Enabled, Verb, Bytes), FEnabled(Enabled), FVerb(std::move(Verb)), FFiles(Files), FBytes(Bytes),
      FStart(TClock::now()) {
    const std::lock_guard Hold(FLock);
    Redraw(true);
}

void TBatchProgress::AddBytes(std::int64_t Delta) {
    FBytesDone += Delta;
    // A worker never waits for the line: another one is drawing it.
    if (std::unique_lock Hold(FLock, std::try_to_lock); Hold)
        Redraw(false);
}

void TBatchProgress::FileEnded() {
    ++FFilesDone;
    const std::lock_guard Hold(FLock);
    Redraw(false);
}

void TBatchProgress::Say(const std::string &Message) {
    const std::lock_guard Hold(FLock);
    FLine.Clear();
    WriteStderr("velmora-cli: " + Message + "\n");
    Redraw(true);
}

void TBatchProgress::Clear() {
    const std::lock_guard Hold(FLock);
    FLine.Clear();
}

void TBatchProgress::Redraw(bool Now) {
    if (!FEnabled)
        return;
    const auto Time = TClock::now();
    if (!Now && Time - FLastShown < RedrawInterval)
        return;
    FLastShown = Time;
    const std::int64_t Bytes = FBytesDone;
    const std::size_t Files = FFilesDone;
    std::string Text = FVerb + ": " + std::to_string(Files) + " of " + std::to_string(FFiles) + " files, " +
                       Megabytes(Bytes) + " of " + Megabytes(FBytes);
    const double Seconds = std::chrono::duration<double>(Time - FStart).count();
    const double Work = static_cast<double>(FBytes) + FileWeightBytes * static_cast<double>(FFiles);
    const double Done = static_cast<double>(Bytes) + FileWeightBytes * static_cast<double>(Files);
    if (Seconds > 0.5 && Done > 0) {
        char Part[64];
        std::snprintf(Part, sizeof Part, ", %.1f MB/s", static_cast<double>(Bytes) / 1e6 / Seconds);
        Text += Part;
        Text += ", " + Duration(Seconds * (Work - Done) / Done) + " left";
    }
    FLine.Show(Text);
}

} // namespace velmora::cli
