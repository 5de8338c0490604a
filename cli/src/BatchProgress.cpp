#include "BatchProgress.h"

#include "Console.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace velmora::cli {

namespace {

// What a file costs besides its bytes, as bytes: its key derivation takes about as long as one core
// needs to encrypt and write this much. The time left weighs files and bytes by it.
constexpr double FileWeightBytes = 64e6;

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
    if (!Now && Time - FLastShown < ProgressRedrawInterval)
        return;
    FLastShown = Time;
    const std::int64_t Bytes = FBytesDone;
    const std::size_t Files = FFilesDone;
    std::string Text = FVerb + ": " + std::to_string(Files) + " of " + std::to_string(FFiles) + " files, " +
                       ProgressMegabytes(Bytes) + " of " + ProgressMegabytes(FBytes);
    const double Seconds = std::chrono::duration<double>(Time - FStart).count();
    const double Work = static_cast<double>(FBytes) + FileWeightBytes * static_cast<double>(FFiles);
    const double Done = static_cast<double>(Bytes) + FileWeightBytes * static_cast<double>(Files);
    if (Seconds > 0.5 && Done > 0) {
        char Part[64];
        std::snprintf(Part, sizeof Part, ", %.1f MB/s", static_cast<double>(Bytes) / 1e6 / Seconds);
        Text += Part;
        Text += ", " + ProgressDuration(Seconds * (Work - Done) / Done) + " left";
    }
    FLine.Show(Text);
}

} // namespace velmora::cli
