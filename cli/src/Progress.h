#pragma once
// One line on stderr that shows what is going on: the key derivation, then bytes, percent, speed and
// time left. Only on a terminal, never with --quiet, and gone again when the work ends.

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora::cli {

// How often a progress line is drawn at most, and its figures' words: "12.3 MB", "1:05" or "1:02:05".
inline constexpr auto ProgressRedrawInterval = std::chrono::milliseconds(100);
std::string ProgressMegabytes(std::int64_t Bytes);
std::string ProgressDuration(double Seconds);

class TProgressLine {
public:
    // Verb: "Encrypting", "Decrypting", "Verifying". Total: the bytes the progress percentage is of;
    // UnknownTotal for input that has no size (a pipe).
    static constexpr std::int64_t UnknownTotal = -1;
    TProgressLine(bool Enabled, std::string Verb, std::int64_t Total);
    ~TProgressLine();
    TProgressLine(const TProgressLine &) = delete;
    TProgressLine &operator=(const TProgressLine &) = delete;

    void DerivingKey();
    // Percent as the library reports it: the input's position over its size, times 100.
    void Update(double Percent);
    // Bytes done so far, of Total when it is known.
    void UpdateBytes(std::int64_t Bytes);
    // Removes the line, so that what follows starts on a clean line.
    void Clear();
    // Shows Text as the line, for a caller that words its own (a run of many files).
    void Show(const std::string &Text);

private:
    using TClock = std::chrono::steady_clock;
    void Redraw(std::int64_t Bytes, double Percent);

    bool FEnabled;
    bool FEscapes;
    bool FShown = false;
    std::size_t FWidth = 0;
    std::string FVerb;
    std::int64_t FTotal;
    bool FStarted = false;
    TClock::time_point FStart;
    TClock::time_point FLastShown;
    std::int64_t FStartBytes = 0;
};

// Whether TERM names a terminal that knows escape sequences: not unset, empty or "dumb".
bool TerminalTakesEscapes();

// Whether a progress line should be shown: stderr is a terminal and --quiet was not given.
bool ProgressWanted(bool Quiet);

} // namespace velmora::cli
