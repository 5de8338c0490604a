#pragma once
// Shared pieces of the fault tests: a plaintext of several chunks and the capture of an operation's
// outcome.

#include "EvpReference.h"
#include "OpenSSL3EncryptAES256.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>

namespace velmora::testing {

inline constexpr std::int64_t Chunk = 102400;
// Three chunks, the last one short: enough for a failure at every kind of update.
inline constexpr std::int64_t FaultPlainSize = 2 * Chunk + 100;
inline constexpr std::int64_t FaultStart = 5; // output start position; the bytes before it must survive

inline TByteVector Pattern(std::size_t Count, std::uint8_t Seed = 1) {
    TByteVector Out(Count);
    std::uint32_t X = Seed * 2654435761u + 1;
    for (auto &B : Out) {
        X = X * 1103515245u + 12345u;
        B = static_cast<std::uint8_t>(X >> 24);
    }
    return Out;
}

struct TOutcome {
    const std::type_info *Type = nullptr; // null: returned normally
    std::string Message;
};

inline TOutcome Outcome(const std::function<void()> &Operation) {
    TOutcome Result;
    try {
        Operation();
    } catch (const Exception &Error) {
        Result.Type = &typeid(Error);
        Result.Message = Error.what();
    }
    return Result;
}

} // namespace velmora::testing
