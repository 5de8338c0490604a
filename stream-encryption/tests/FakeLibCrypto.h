#pragma once
// A libcrypto behind the loader seam for fault tests. Every entry point records its call and forwards to
// the real OpenSSL linked into the test, so every product line runs against real AES-GCM; only key
// derivation is cheapened (CheapIterations instead of 600000) so that a run costs microseconds. Setting
// FailAt = N makes the N-th call that can fail report failure, in the manner of OpenSSL's own malloc-fail
// testing: fail each call in turn until nothing fails, and check that every run failed cleanly.

#include "platform/Loader.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

class TFakeLibCrypto final : public TLibraryLoader {
public:
    static constexpr int CheapIterations = 1;

    // Releases any binding made through the previous loader, then installs this one; the destructor
    // releases what was bound through it and puts the previous loader back.
    TFakeLibCrypto();
    ~TFakeLibCrypto() override;
    TFakeLibCrypto(const TFakeLibCrypto &) = delete;
    TFakeLibCrypto &operator=(const TFakeLibCrypto &) = delete;

    // What to do.
    bool LoadFails = false;
    std::set<std::string> Missing; // entry points the library lacks
    int FailAt = 0;                // 0: nothing fails; N: the N-th failable call fails
    int FailureResult = 0;         // what a failing int entry point returns (anything but 1 is failure)
    bool InitFails = false;        // OPENSSL_init_crypto, where the binding calls it, fails
    bool FixedRandom = false;      // RAND_bytes gives the same bytes every time, so containers compare

    // What happened.
    std::vector<std::string> Loads;   // file names asked for
    std::vector<std::string> Lookups; // names asked for, in order
    int Frees = 0;
    std::vector<std::string> Calls; // entry points called, in order
    int FailableCalls = 0;
    std::string FailedCall; // the entry point that was made to fail
    int FailedIndex = -1;   // its place in Calls
    int ContextsCreated = 0;
    int ContextsFreed = 0;
    int BadFrees = 0; // frees of a context that is not live (double or foreign)
    std::set<const void *> LiveContexts;
    struct TWipe {
        const void *Address;
        std::size_t Count;
    };
    std::vector<TWipe> Wipes;
    std::vector<std::uint64_t> InitOptions; // of each OPENSSL_init_crypto call
    const void *DerivedKeyAddress = nullptr;
    const char *PasswordAddress = nullptr; // the caller's password bytes, as the derivation got them
    int PasswordLength = 0;
    int DerivationIterations = 0;
    int DerivationSaltLength = 0;
    int DerivationKeyLength = 0;

    // After an operation's exit: every context created was freed exactly once, nothing was called after
    // a failure but the releases, and, when the operation got as far as holding a key, the 32-byte key
    // was wiped once, after the context was freed, at the place the derivation wrote it.
    ::testing::AssertionResult ReleasedCleanly(bool KeyExpected) const;

    // Forgets what happened (not what to do).
    void ClearRecords();
    // Index of the first call of Name at or after From, or -1.
    int IndexOf(const std::string &Name, std::size_t From = 0) const;
    int CountOf(const std::string &Name) const;

    TLibHandle Load(const char *FileName) override;
    void *GetProc(TLibHandle Handle, const char *Name) override;
    void Free(TLibHandle Handle) override;

    // Called by the fake entry points.
    static TFakeLibCrypto &Active();
    void Record(const char *Name) {
        Calls.emplace_back(Name);
        if (OnCall)
            OnCall(Name);
    }
    // Runs as each entry point is entered, to look at the caller's state at that moment.
    std::function<void(const std::string &Name)> OnCall;
    bool ShouldFail(const char *Name);

private:
    TLibraryLoader *FPrevious = nullptr;
};

// The fourteen names in the order the binding must resolve them.
extern const std::vector<std::string> EntryPointOrder; // with what the binding prepares libcrypto with

} // namespace velmora::testing
