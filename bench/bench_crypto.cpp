// The library against the same work written by hand on OpenSSL's EVP interface, measured side by side:
// each iteration runs both, alternating which goes first, so frequency drift and cache state fall on
// both alike. Counters: lib_ms and bare_ms per call, ratio = bare time / library time (the library's
// throughput as a fraction of the bare loop's), and the heap each call takes beyond what it leaves
// behind (transient_KiB), which must not grow with the input.
//
// "full": as a user runs it, with the 600000-iteration derivation on both sides. "path": derivation cut
// to one iteration on both sides (the library's through the loader seam), so the per-byte path shows.

#include "AES256Container.h"
#include "CipherSession.h"
#include "ContainerFormat.h"
#include "LibCrypto.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Exceptions.h"
#include "platform/Loader.h"
#include "platform/Streams.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>

// ---- heap accounting -------------------------------------------------------------------------------

namespace {
// Bytes held by blocks from the operators below, counted by usable size. Memory that OpenSSL takes
// straight from malloc does not pass through these operators and is not in the count.
std::atomic<std::int64_t> LiveHeap{0};
// Highest value of LiveHeap since Measure last reset it; Allocate raises it and Release leaves it
// alone.
std::atomic<std::int64_t> PeakHeap{0};

// Shared body of the replaced new operators. The block's usable size, which may exceed the
// request, is added to the count, and Release subtracts the same figure, so the two balance
// without storing a size per block.
void *Allocate(std::size_t Size) {
    // A zero-byte request becomes one byte, because operator new must return a non-null pointer
    // while malloc(0) may return null.
    void *P = std::malloc(Size ? Size : 1);
    if (!P)
        throw std::bad_alloc();
    // The atomic += yields the new total, so Now already includes this block.
    const std::int64_t Now = LiveHeap += static_cast<std::int64_t>(malloc_usable_size(P));
    if (Now > PeakHeap.load(std::memory_order_relaxed))
        PeakHeap.store(Now, std::memory_order_relaxed);
    return P;
}
void Release(void *P) noexcept {
    if (!P)
        return;
    // The size has to be read before free, since the pointer may not be queried afterwards.
    LiveHeap -= static_cast<std::int64_t>(malloc_usable_size(P));
    std::free(P);
}
} // namespace

void *operator new(std::size_t Size) {
    return Allocate(Size);
}
void *operator new[](std::size_t Size) {
    return Allocate(Size);
}
// The nothrow form reports failure as null, so the bad_alloc from Allocate is caught here; letting
// it leave a noexcept function would end the program.
void *operator new(std::size_t Size, const std::nothrow_t &) noexcept {
    try {
        return Allocate(Size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t Size, const std::nothrow_t &T) noexcept {
    return operator new(Size, T);
}
void operator delete(void *P) noexcept {
    Release(P);
}
void operator delete[](void *P) noexcept {
    Release(P);
}
// The size passed by the compiler is ignored: it is the requested size, while the count was raised
// by the usable size.
void operator delete(void *P, std::size_t) noexcept {
    Release(P);
}
void operator delete[](void *P, std::size_t) noexcept {
    Release(P);
}

namespace {

using namespace velmora;
using TClock = std::chrono::steady_clock;

constexpr std::int64_t MiB = 1 << 20;
// The library's own chunk and derivation, so that both sides do the same work.
constexpr int Chunk = ChunkSize;
constexpr int FullIterations = AES256ContainerIterations;
constexpr int SaltSize = AES256ContainerSaltSize;
constexpr int KeySize = AES256ContainerKeySize;
constexpr int TagSize = AES256ContainerTagSize;
const TBytes ThePassword{'b', 'e', 'n', 'c', 'h', ' ', 'p', 'a', 's', 's'};

// ---- derivation modes ------------------------------------------------------------------------------

int CurrentIterations = FullIterations;

// Has the exact signature of PKCS5_PBKDF2_HMAC, because the library calls it through a pointer it
// looked up under that name. The unnamed parameter is the caller's iteration count, dropped in
// favour of 1; the remaining arguments pass through, so salt, digest and key length stay real.
int CheapPbkdf2(const char *Pass, int PassLength, const unsigned char *Salt, int SaltLength, int,
                const EVP_MD *Digest, int KeyLength, unsigned char *Out) {
    return PKCS5_PBKDF2_HMAC(Pass, PassLength, Salt, SaltLength, 1, Digest, KeyLength, Out);
}

// The system's libcrypto with the derivation cut to one iteration.
class TCheapDerivationLoader final : public TLibraryLoader {
public:
    TLibHandle Load(const char *FileName) override { return SystemLibraryLoader().Load(FileName); }
    void *GetProc(TLibHandle Handle, const char *Name) override {
        // This one symbol is swapped; other lookups reach the real libcrypto, so the cipher work
        // stays the same in both modes.
        if (std::strcmp(Name, "PKCS5_PBKDF2_HMAC") == 0)
            return reinterpret_cast<void *>(&CheapPbkdf2);
        return SystemLibraryLoader().GetProc(Handle, Name);
    }
    void Free(TLibHandle Handle) override { SystemLibraryLoader().Free(Handle); }
};
TCheapDerivationLoader CheapLoader;

// Switches both sides to the full or the one-iteration derivation. The library side changes
// through its loader, the bare side through CurrentIterations, which also selects the cached
// containers and file names. Call it before Inputs, FileFor or an encryption that depends on the
// mode.
void UseDerivation(bool Full) {
    // Matching the mode is not enough to return early: on the first call with Full true,
    // CurrentIterations already equals FullIterations, but nothing is loaded yet, so the handle is
    // tested too.
    if (Full == (CurrentIterations == FullIterations) && LibCryptoHandle)
        return;
    // The old handle is given up while the loader it came from is still set; the new loader then
    // supplies the symbols looked up by LoadLibCrypto.
    UnloadLibCrypto();
    SetLibraryLoader(Full ? nullptr : &CheapLoader);
    CurrentIterations = Full ? FullIterations : 1;
    LoadLibCrypto();
}

// ---- the bare loops ---------------------------------------------------------------------------------

struct TCtxFree {
    // Used as a unique_ptr deleter, so the context is freed even when Check throws in the middle
    // of a loop.
    void operator()(EVP_CIPHER_CTX *C) const { EVP_CIPHER_CTX_free(C); }
};

// Turns a failed OpenSSL call into an exception, so a broken run stops instead of being timed as a
// fast one. Callers compare with 1, since EVP functions may report errors as 0 or a negative
// value.
void Check(bool Ok) {
    if (!Ok)
        throw Exception("bare EVP loop failed");
}

// Writes header, ciphertext and tag in the library's container layout, taking the input from its
// current position to its end. An empty input skips the loop and yields just a header and a tag.
void BareEncrypt(TStream &In, TStream &Out) {
    ContainerHeader Header;
    std::uint8_t Key[KeySize], Tag[TagSize];
    std::memcpy(Header.Magic, AES256ContainerMagic, sizeof Header.Magic);
    Check(RAND_bytes(Header.Salt, SaltSize) == 1 && RAND_bytes(Header.IV, AES256ContainerIVSize) == 1);
    Check(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(ThePassword.data()),
                            static_cast<int>(ThePassword.size()), Header.Salt, SaltSize, CurrentIterations,
                            EVP_sha256(), KeySize, Key) == 1);
    const std::int64_t Length = In.Size() - In.Position(), Start = Out.Position();
    // The final size is known in advance because GCM ciphertext is as long as its plaintext.
    // Setting it once spares the stream from growing chunk by chunk; the Seek then puts the first
    // write at Start.
    Out.SetSize(Start + Length + AES256ContainerOverhead);
    Out.Seek(Start, TSeekOrigin::soBeginning);
    Out.WriteBuffer(&Header, sizeof Header);
    std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> C(EVP_CIPHER_CTX_new());
    // The order matters: the cipher is chosen first, then the IV length is set, and the key and IV
    // are supplied last, because the IV is read with the length in force at that moment.
    Check(EVP_EncryptInit_ex(C.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
          EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_IVLEN, AES256ContainerIVSize, nullptr) == 1 &&
          EVP_EncryptInit_ex(C.get(), nullptr, nullptr, Key, Header.IV) == 1);
    auto InBuf = std::make_unique_for_overwrite<std::uint8_t[]>(Chunk);
    auto OutBuf = std::make_unique_for_overwrite<std::uint8_t[]>(CipherOutputSize);
    int N = 0;
    for (std::int64_t Left = Length; Left > 0;) {
        // The minimum is taken in 64 bits before the cast, so a remainder too large for an int is
        // cut to Chunk first. The last round takes whatever is left.
        const int Count = static_cast<int>(std::min<std::int64_t>(Left, Chunk));
        In.ReadBuffer(InBuf.get(), Count);
        Check(EVP_EncryptUpdate(C.get(), OutBuf.get(), &N, InBuf.get(), Count) == 1);
        if (N > 0)
            Out.WriteBuffer(OutBuf.get(), N);
        Left -= Count;
    }
    // GCM emits no bytes here, but the tag can be fetched only after this call has finished the
    // authentication.
    Check(EVP_EncryptFinal_ex(C.get(), OutBuf.get(), &N) == 1);
    if (N > 0)
        Out.WriteBuffer(OutBuf.get(), N);
    Check(EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_GET_TAG, TagSize, Tag) == 1);
    Out.WriteBuffer(Tag, TagSize);
    // OPENSSL_cleanse is used because the compiler may drop a plain memset on a buffer that is
    // about to go out of scope.
    OPENSSL_cleanse(Key, KeySize);
}

// Expects In to hold exactly one container, starting at offset 0, with the position at 0 on entry:
// the tag and the ciphertext are found by absolute offsets. CurrentIterations must be the count
// the container was made with, or the derived key differs and the final tag check fails.
void BareDecrypt(TStream &In, TStream &Out) {
    ContainerHeader Header;
    std::uint8_t Key[KeySize], Tag[TagSize];
    const std::int64_t Size = In.Size(), Start = Out.Position(), Length = Size - AES256ContainerOverhead;
    Out.SetSize(Start + Length);
    Out.Seek(Start, TSeekOrigin::soBeginning);
    In.ReadBuffer(&Header, sizeof Header);
    Check(std::memcmp(Header.Magic, AES256ContainerMagic, sizeof Header.Magic) == 0);
    // The tag sits at the very end, so it is read first; the position then returns to the first
    // ciphertext byte, and the loop stops short of the tag because Length excludes the overhead.
    In.SetPosition(Size - TagSize);
    In.ReadBuffer(Tag, TagSize);
    In.SetPosition(sizeof Header);
    Check(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(ThePassword.data()),
                            static_cast<int>(ThePassword.size()), Header.Salt, SaltSize, CurrentIterations,
                            EVP_sha256(), KeySize, Key) == 1);
    std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> C(EVP_CIPHER_CTX_new());
    Check(EVP_DecryptInit_ex(C.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
          EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_IVLEN, AES256ContainerIVSize, nullptr) == 1 &&
          EVP_DecryptInit_ex(C.get(), nullptr, nullptr, Key, Header.IV) == 1);
    auto InBuf = std::make_unique_for_overwrite<std::uint8_t[]>(Chunk);
    auto OutBuf = std::make_unique_for_overwrite<std::uint8_t[]>(CipherOutputSize);
    int N = 0;
    for (std::int64_t Left = Length; Left > 0;) {
        const int Count = static_cast<int>(std::min<std::int64_t>(Left, Chunk));
        In.ReadBuffer(InBuf.get(), Count);
        Check(EVP_DecryptUpdate(C.get(), OutBuf.get(), &N, InBuf.get(), Count) == 1);
        if (N > 0)
            Out.WriteBuffer(OutBuf.get(), N);
        Left -= Count;
    }
    // The expected tag must be handed over before EVP_DecryptFinal_ex, which does the comparison
    // and fails on a mismatch.
    Check(EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_TAG, TagSize, Tag) == 1);
    Check(EVP_DecryptFinal_ex(C.get(), OutBuf.get(), &N) == 1);
    if (N > 0)
        Out.WriteBuffer(OutBuf.get(), N);
    OPENSSL_cleanse(Key, KeySize);
}

// The per-byte floor of a memory-to-memory run: EVP straight from the source bytes into the destination
// bytes in the same chunks, with no stream in between (header, derivation and tag as above).
void RawEncrypt(const std::uint8_t *In, std::int64_t Length, std::uint8_t *Out) {
    ContainerHeader Header;
    std::uint8_t Key[KeySize];
    std::memcpy(Header.Magic, AES256ContainerMagic, sizeof Header.Magic);
    Check(RAND_bytes(Header.Salt, SaltSize) == 1 && RAND_bytes(Header.IV, AES256ContainerIVSize) == 1);
    Check(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(ThePassword.data()),
                            static_cast<int>(ThePassword.size()), Header.Salt, SaltSize, CurrentIterations,
                            EVP_sha256(), KeySize, Key) == 1);
    // Out must have room for Length plus AES256ContainerOverhead bytes; nothing here checks it.
    std::memcpy(Out, &Header, sizeof Header);
    std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> C(EVP_CIPHER_CTX_new());
    Check(EVP_EncryptInit_ex(C.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
          EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_IVLEN, AES256ContainerIVSize, nullptr) == 1 &&
          EVP_EncryptInit_ex(C.get(), nullptr, nullptr, Key, Header.IV) == 1);
    std::uint8_t *P = Out + sizeof Header;
    int N = 0;
    for (std::int64_t Done = 0; Done < Length;) {
        const int Count = static_cast<int>(std::min<std::int64_t>(Length - Done, Chunk));
        Check(EVP_EncryptUpdate(C.get(), P, &N, In + Done, Count) == 1);
        // The output pointer advances by the bytes produced and Done by the bytes consumed. They
        // are equal for GCM, but counting them separately keeps the tag position tied to the real
        // output.
        P += N;
        Done += Count;
    }
    Check(EVP_EncryptFinal_ex(C.get(), P, &N) == 1);
    // N now comes from the Final call, so P + N is the end of the ciphertext and the tag lands
    // directly behind it.
    Check(EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_GET_TAG, TagSize, P + N) == 1);
    OPENSSL_cleanse(Key, KeySize);
}

// ---- inputs -----------------------------------------------------------------------------------------

std::filesystem::path WorkDir() {
    // The initialiser runs once, on the first call, so the directory is created once and later
    // calls return the same path. The process id in the default name keeps simultaneous runs
    // apart.
    static const std::filesystem::path Dir = [] {
        const char *Env = std::getenv("BENCH_DIR");
        std::filesystem::path P =
            Env ? Env
                : std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(P);
        return P;
    }();
    return Dir;
}

// Removes the work directory on leaving main, unless BENCH_DIR chose it; a directory named by the
// user keeps its files for later runs.
struct TCleanup {
    ~TCleanup() {
        if (!std::getenv("BENCH_DIR")) {
            // The error_code overload reports failure without throwing, as an exception escaping a
            // destructor would end the program.
            std::error_code E;
            std::filesystem::remove_all(WorkDir(), E);
        }
    }
};

// Fills the stream with a xorshift sequence from a fixed seed, so a given size has the same
// contents in every run, and leaves the position at the start for reading. The seed must not be
// zero, because xorshift maps zero to zero.
void FillPattern(TMemoryStream &S, std::int64_t Size) {
    S.SetSize(Size);
    std::uint64_t X = 0x9E3779B97F4A7C15ull;
    auto *P = S.Memory();
    // Whole 8-byte words are written: a size of 20 would fill bytes 0 to 15 and leave the last
    // four as SetSize left them. The sizes used here are multiples of 1 MiB, so no tail remains.
    for (std::int64_t I = 0; I + 8 <= Size; I += 8) {
        X ^= X << 13, X ^= X >> 7, X ^= X << 17;
        std::memcpy(P + I, &X, 8);
    }
    S.SetPosition(0);
}

// The plaintext of each size, and its container under the current derivation mode.
struct TInputs {
    TMemoryStream Plain, Container;
    // Derivation count Container was encrypted with. Zero means not made yet and matches neither
    // mode, so the first use builds it.
    int ContainerIterations = 0;
};

// Returns the cached inputs for a size, building them on demand. The plaintext is made once; the
// container is made again when the derivation mode has changed. Entries are never erased, so the
// returned reference stays valid for the rest of the run.
TInputs &Inputs(std::int64_t Size) {
    static std::map<std::int64_t, std::unique_ptr<TInputs>> All;
    auto &Slot = All[Size];
    if (!Slot) {
        Slot = std::make_unique<TInputs>();
        FillPattern(Slot->Plain, Size);
    }
    // A container made with one iteration cannot be opened with the full count, because the two
    // give different keys. Comparing counts catches a switch made by UseDerivation since the last
    // use.
    if (Slot->ContainerIterations != CurrentIterations) {
        Slot->Plain.SetPosition(0);
        Slot->Container.SetSize(0);
        Slot->Container.SetPosition(0);
        EncryptAES256Stream(ThePassword, &Slot->Plain, &Slot->Container);
        Slot->ContainerIterations = CurrentIterations;
    }
    return *Slot;
}

// With 256 MiB in one-iteration mode the container is named container-268435456-1. The count in
// the name keeps the containers of the two modes from being mistaken for each other.
std::string FileFor(std::int64_t Size, bool Container) {
    return (WorkDir() / ((Container ? "container-" : "plain-") + std::to_string(Size) + "-" +
                         std::to_string(CurrentIterations)))
        .string();
}

void WriteFile(const std::string &Name, TMemoryStream &From) {
    // A file of the right size is taken as having the right contents. That holds while the pattern
    // and the password are constants; after changing either, empty a directory kept through
    // BENCH_DIR.
    if (std::filesystem::exists(Name) &&
        static_cast<std::int64_t>(std::filesystem::file_size(Name)) == From.Size())
        return;
    TFileStream F(Name, fmCreate);
    F.WriteBuffer(From.Memory(), From.Size());
}

// ---- one side of a comparison ----------------------------------------------------------------------

struct TSide {
    // Total over the calls measured so far; Report divides it by the iteration count.
    double Seconds = 0;
    // Largest value seen in a single call, not a sum.
    std::int64_t Transient = 0;
};

// Runs Call once and adds its time and heap use to Side. Whatever Call constructs and destroys is
// included, so setup that should not count belongs outside it. The peak is reset to the live total
// first, which hides peaks from earlier calls.
template <class F> void Measure(TSide &Side, F &&Call) {
    const std::int64_t Before = LiveHeap.load();
    PeakHeap.store(Before);
    const auto T0 = TClock::now();
    Call();
    Side.Seconds += std::chrono::duration<double>(TClock::now() - T0).count();
    // Memory the call leaves behind is not transient. With 100 KiB live before, a peak of 180 and
    // 130 after, the result is 180 - 130 = 50. If the call ends with less than it began with, say
    // 60 after a peak of 120, the larger starting value is subtracted, giving 20.
    Side.Transient = std::max(Side.Transient, PeakHeap.load() - std::max(Before, LiveHeap.load()));
}

void Report(benchmark::State &State, const TSide &Lib, const TSide &Bare, std::int64_t Bytes) {
    const double N = static_cast<double>(State.iterations());
    State.counters["lib_ms"] = Lib.Seconds / N * 1e3;
    State.counters["bare_ms"] = Bare.Seconds / N * 1e3;
    // The iteration count cancels out, so the totals are enough: 2.0 s bare against 2.5 s library
    // gives 0.8, and a value above 1 means the library was faster.
    State.counters["ratio"] = Bare.Seconds / Lib.Seconds;
    State.counters["lib_MiBps"] = static_cast<double>(Bytes) / MiB / (Lib.Seconds / N);
    State.counters["lib_transient_KiB"] = static_cast<double>(Lib.Transient) / 1024.0;
    State.counters["bare_transient_KiB"] = static_cast<double>(Bare.Transient) / 1024.0;
}

// ---- the benchmarks ---------------------------------------------------------------------------------

void DeriveKeyVsDirect(benchmark::State &State) {
    UseDerivation(true);
    // The unnamed rest of the salt is zero. A fixed salt serves here because PBKDF2's work does
    // not depend on the salt's value.
    std::uint8_t Salt[SaltSize] = {1, 2, 3}, Key[KeySize];
    TSide Lib, Bare;
    bool LibFirst = true;
    for (auto _ : State) {
        auto RunLib = [&] { Measure(Lib, [&] { DeriveKey(ThePassword, Salt, Key); }); };
        auto RunBare = [&] {
            Measure(Bare, [&] {
                PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(ThePassword.data()),
                                  static_cast<int>(ThePassword.size()), Salt, SaltSize, FullIterations,
                                  EVP_sha256(), KeySize, Key);
            });
        };
        if (LibFirst)
            RunLib(), RunBare();
        else
            RunBare(), RunLib();
        // With the even iteration count set in main, each side goes first equally often.
        LibFirst = !LibFirst;
        benchmark::DoNotOptimize(Key);
    }
    Report(State, Lib, Bare, 0);
    // No bytes are processed here, so Report was given 0 and the throughput counter would be a
    // meaningless zero.
    State.counters.erase("lib_MiBps");
}

enum TOperation { Encrypt, Decrypt };
enum TMedium { Memory, File };

// Measures one operation on one medium in one derivation mode, the size in MiB coming from the
// benchmark argument. The mode is set first because the container from Inputs and the name from
// FileFor both depend on it.
void Stream(benchmark::State &State, TOperation Operation, TMedium Medium, bool FullDerivation) {
    UseDerivation(FullDerivation);
    const std::int64_t Size = State.range(0) * MiB;
    TInputs &In = Inputs(Size);
    TMemoryStream &Source = Operation == Encrypt ? In.Plain : In.Container;
    const std::string InName = FileFor(Size, Operation == Decrypt), OutName = InName + ".out";
    if (Medium == File)
        WriteFile(InName, Source);

    // Memory outputs are kept across calls, so page faults of the first one do not dominate.
    TMemoryStream LibOut, BareOut;
    TSide Lib, Bare;
    bool LibFirst = true;
    // Performs one measured call of one side. Preparation stays outside Measure, and both sides go
    // through the same stream setup, so the difference between them comes from the encryption
    // code.
    auto Once = [&](bool Library) {
        auto Run = [&](TStream &I, TStream &O) {
            if (Library) {
                Operation == Encrypt ? EncryptAES256Stream(ThePassword, &I, &O)
                                     : DecryptAES256Stream(ThePassword, &I, &O);
            } else {
                Operation == Encrypt ? BareEncrypt(I, O) : BareDecrypt(I, O);
            }
        };
        // Each side writes a fresh file of its own; removing the old one is not part of the call.
        const std::string Written = OutName + (Library ? ".lib" : ".bare");
        // Flushing the other side's dirty pages first keeps background writeback out of the measurement.
        if (Medium == File)
            std::filesystem::remove(Written), ::sync();
        Measure(Library ? Lib : Bare, [&] {
            if (Medium == Memory) {
                TMemoryStream &O = Library ? LibOut : BareOut;
                // Both loops work from the current position, so the shared source has to be
                // rewound before each call; rewinding the output makes the call overwrite the
                // previous result instead of appending to it.
                Source.SetPosition(0);
                O.SetPosition(0);
                Run(Source, O);
            } else {
                // Opening and closing the files is part of the timed call, since both streams are
                // destroyed before Measure reads the clock again.
                TFileStream I(InName, fmOpenRead);
                TFileStream O(Written, fmCreate);
                Run(I, O);
            }
        });
    };
    for (auto _ : State) {
        if (LibFirst)
            Once(true), Once(false);
        else
            Once(false), Once(true);
        LibFirst = !LibFirst;
    }
    // The input file is left in place, so later repetitions find it and WriteFile has nothing to
    // do.
    if (Medium == File)
        std::filesystem::remove(OutName + ".lib"), std::filesystem::remove(OutName + ".bare");
    Report(State, Lib, Bare, Size);

    if (Medium == Memory && Operation == Encrypt) {
        // Not a target: what the stream interface's two copies per chunk cost against raw memory.
        TSide Raw;
        TBytes Out(static_cast<std::size_t>(Size + AES256ContainerOverhead));
        // Uses the same number of calls as the timed loop, so the two totals can be divided
        // directly for raw_ratio.
        for (std::int64_t I = 0; I < State.iterations(); ++I)
            Measure(Raw, [&] { RawEncrypt(Source.Memory(), Size, Out.data()); });
        State.counters["raw_ratio"] = Raw.Seconds / Lib.Seconds;
    }
}

// The text helpers against the stream operations on the same bytes: the helpers' own work is the
// text-to-bytes conversion, two memory streams and the hex text. ratio = helper time / stream time.
void Text(benchmark::State &State, TOperation Operation, bool FullDerivation) {
    UseDerivation(FullDerivation);
    constexpr std::size_t CodeUnits = 4 * MiB; // 8 MiB of UTF-16
    const UnicodeString Line = u"\u00c1rv\u00edzt\u0171r\u0151t\u00fck\u00f6rf\u00far\u00f3g\u00e9p.\r\n";
    UnicodeString Plain;
    // Line is 24 code units long, so 174762 copies give 4194288 units. The resize then adds 16 of
    // 'x' to reach exactly 4194304, the length the decryption check expects.
    while (Plain.size() + Line.size() <= CodeUnits)
        Plain += Line;
    Plain.resize(CodeUnits, u'x');
    const TEncoding &Encoding = TEncoding::Unicode();
    // The hex text and the container below are encrypted from the same bytes before timing starts,
    // under the mode just set, so both decryption paths open equal payloads.
    const UnicodeString Hex = EncryptAES256String(ThePassword, Plain, Encoding);
    const TBytes PlainBytes = Encoding.GetBytes(Plain);
    TMemoryStream Container;
    {
        TMemoryStream In;
        In.WriteBuffer(PlainBytes.data(), static_cast<std::int64_t>(PlainBytes.size()));
        In.SetPosition(0);
        EncryptAES256Stream(ThePassword, &In, &Container);
    }
    TMemoryStream &StreamInput = [&]() -> TMemoryStream & {
        // The static stream outlives the lambda, so returning a reference is valid. As it is
        // shared by later runs too, it is emptied before being filled with this run's input.
        static TMemoryStream Input;
        Input.SetSize(0);
        Input.SetPosition(0);
        if (Operation == Encrypt)
            Input.WriteBuffer(PlainBytes.data(), static_cast<std::int64_t>(PlainBytes.size()));
        else
            Input.WriteBuffer(Container.Memory(), Container.Size());
        return Input;
    }();

    TSide Helper, Streams;
    bool HelperFirst = true;
    auto RunHelper = [&] {
        Measure(Helper, [&] {
            if (Operation == Encrypt)
                benchmark::DoNotOptimize(EncryptAES256String(ThePassword, Plain, Encoding));
            else if (DecryptAES256String(ThePassword, Hex, Encoding).size() != CodeUnits)
                throw Exception("text benchmark: wrong decryption");
        });
    };
    auto RunStreams = [&] {
        Measure(Streams, [&] {
            // The output is new for each call, unlike the buffers kept in Stream: the helper also
            // has to build its result afresh, so the stream side bears that cost as well.
            TMemoryStream Out;
            StreamInput.SetPosition(0);
            Operation == Encrypt ? EncryptAES256Stream(ThePassword, &StreamInput, &Out)
                                 : DecryptAES256Stream(ThePassword, &StreamInput, &Out);
            benchmark::DoNotOptimize(Out.Memory());
        });
    };
    for (auto _ : State) {
        if (HelperFirst)
            RunHelper(), RunStreams();
        else
            RunStreams(), RunHelper();
        HelperFirst = !HelperFirst;
    }
    const double N = static_cast<double>(State.iterations());
    State.counters["text_ms"] = Helper.Seconds / N * 1e3;
    State.counters["stream_ms"] = Streams.Seconds / N * 1e3;
    // The other way up from Report's ratio: 30 ms for the helper against 20 ms for the streams
    // gives 1.5, so higher is slower here.
    State.counters["ratio"] = Helper.Seconds / Streams.Seconds;
}

} // namespace

int main(int argc, char **argv) {
    // Declared first so that it is destroyed last, after the benchmarks have finished with their
    // files.
    TCleanup Cleanup;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("DeriveKey_vs_PKCS5_PBKDF2_HMAC", DeriveKeyVsDirect)
        ->Iterations(6)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
    // Mode is the outermost loop, so benchmarks of one mode are registered together; run in that
    // order, they need few library reloads and container rebuilds.
    for (const bool Full : {true, false})
        for (const TOperation Op : {Encrypt, Decrypt})
            for (const TMedium Medium : {Memory, File}) {
                const std::string Name = std::string(Op == Encrypt ? "Encrypt" : "Decrypt") + "/" +
                                         (Medium == Memory ? "memory" : "file") + "/" +
                                         (Full ? "full" : "path");
                // 256 MiB for the ratio, as the median of five; 16 MiB once, to show that the working heap
                // does not grow with the input.
                for (const int Size : {16, 256}) {
                    // The lambda copies its captures because it runs from RunSpecifiedBenchmarks,
                    // when the loop variables no longer exist.
                    auto *B = benchmark::RegisterBenchmark(
                        Name.c_str(), [=](benchmark::State &S) { Stream(S, Op, Medium, Full); });
                    // The counts are fixed rather than left to the framework, and even, so that
                    // the alternation in Stream balances out. The full derivation gets fewer
                    // because its calls take longer.
                    B->Arg(Size)->Unit(benchmark::kMillisecond)->Iterations(Full ? 4 : 8);
                    if (Size == 256)
                        B->Repetitions(5)->ReportAggregatesOnly(true);
                }
            }
    for (const bool Full : {true, false})
        for (const TOperation Op : {Encrypt, Decrypt}) {
            const std::string Name = std::string("Text8MiB/") + (Op == Encrypt ? "encrypt" : "decrypt") +
                                     "/" + (Full ? "full" : "path");
            benchmark::RegisterBenchmark(Name.c_str(), [=](benchmark::State &S) { Text(S, Op, Full); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(Full ? 4 : 10)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Same order as in UseDerivation: the library is unloaded while its loader is still set, and
    // then the default loader is restored.
    UnloadLibCrypto();
    SetLibraryLoader(nullptr);
    return 0;
}
