// libFuzzer target: arbitrary bytes as a container, decrypted under a fixed password into an output
// that holds a prefix. Any crash, leak, sanitizer report or broken invariant is a finding.
//
// The 600000-iteration derivation would limit every input that passes the magic and length checks to
// five runs a second, so the fake libcrypto of the fault tests stands behind the loader seam: it
// forwards every entry point to the real OpenSSL (real AES-GCM, real tag checks) but derives with one
// iteration, and it checks that each run freed its context once and wiped its key. The product code is
// unchanged. Seeds are valid containers under that cheap derivation, so the fuzzer starts from inputs
// that reach decryption and authentication.
//
// Invariants after every input:
// - the bytes before the output's start survive;
// - a failure leaves no plaintext: the output ends at its start, or holds only what its sizing gave it
//   (zeros), and an authentication failure always cuts it back to the start;
// - a success gives exactly what an independent EVP decryption of the same bytes gives;
// - the one-pass decryption of the same bytes, read through a pipe in small pieces, ends as the sized
//   one did: with the same message (for input shorter than the header, which the sized one fails to
//   read, with CheckAES256ContainerHead's), or with the same plaintext, and after a failure with
//   nothing beyond its output's start.

#include "AES256Container.h"
#include "EvpReference.h"
#include "FakeLibCrypto.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr std::int64_t Start = 3;
constexpr std::uint8_t PrefixByte = 0xA5;
const TBytes FuzzPassword{'f', 'u', 'z', 'z', ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
const char AuthenticationFailed[] =
    "AES-256-GCM authentication failed. The password is incorrect or the encrypted data has been modified.";

[[noreturn]] void Broken(const char *What) {
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    TFakeLibCrypto Fake;
    TMemoryStream In, Out;
    if (Size > 0)
        In.WriteBuffer(Data, static_cast<std::int64_t>(Size));
    In.SetPosition(0);
    const TBytes Prefix(Start, PrefixByte);
    Out.WriteBuffer(Prefix.data(), Start);

    bool Failed = false;
    std::string Message;
    try {
        DecryptAES256Stream(FuzzPassword, &In, &Out);
    } catch (const Exception &Error) {
        Failed = true;
        Message = Error.what();
    }

    if (!Fake.ReleasedCleanly(true))
        Broken("context or key not released cleanly");
    if (Out.Size() < Start || !std::equal(Prefix.begin(), Prefix.end(), Out.Memory()))
        Broken("prefix lost");
    const TByteVector Input(Data, Data + Size);
    if (Failed) {
        if (Message == AuthenticationFailed && Out.Size() != Start)
            Broken("authentication failure left plaintext");
        if (!std::all_of(Out.Memory() + Start, Out.Memory() + Out.Size(),
                         [](std::uint8_t B) { return B == 0; }))
            Broken("a failure left written bytes");
        if (Message == AuthenticationFailed &&
            ReferenceOpen(FuzzPassword, Input, TFakeLibCrypto::CheapIterations))
            Broken("an authentic container was refused");
    } else {
        const auto Expected = ReferenceOpen(FuzzPassword, Input, TFakeLibCrypto::CheapIterations);
        if (!Expected)
            Broken("an input that does not authenticate was accepted");
        if (Out.Size() != Start + static_cast<std::int64_t>(Expected->size()) ||
            !std::equal(Expected->begin(), Expected->end(), Out.Memory() + Start))
            Broken("the plaintext differs from an independent decryption");
    }

    if (Size < AES256ContainerHeaderSize) {
        try {
            In.SetPosition(0);
            CheckAES256ContainerHead(&In);
            Broken("a header cut short passed the head check");
        } catch (const Exception &Error) {
            Message = Error.what();
        }
    }
    Fake.ClearRecords();
    TPipeStream Pipe(Input);
    Pipe.Piece = 7;
    TMemoryStream Streamed;
    Streamed.WriteBuffer(Prefix.data(), Start);
    bool StreamedFailed = false;
    try {
        DecryptAES256Sequential(FuzzPassword, &Pipe, &Streamed);
    } catch (const Exception &Error) {
        StreamedFailed = true;
        if (Error.what() != Message)
            Broken("the one-pass decryption failed differently");
    }
    if (!Fake.ReleasedCleanly(true))
        Broken("context or key not released cleanly by the one-pass decryption");
    if (StreamedFailed != Failed)
        Broken("the one-pass decryption ended otherwise");
    if (Failed ? Streamed.Size() != Start
               : Streamed.Size() != Out.Size() ||
                     !std::equal(Out.Memory(), Out.Memory() + Out.Size(), Streamed.Memory()))
        Broken("the one-pass decryption left other bytes");
    return 0;
}
