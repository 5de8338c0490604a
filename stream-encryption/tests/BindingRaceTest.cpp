// Threads that start their first operation at the same moment, over the real libcrypto. The loader
// below is slow on purpose: every lookup yields, so a thread that trusted a half-made binding would
// call a null entry point. Run under ThreadSanitizer in CI as well.

#include "LibCrypto.h"
#include "TestSupport.h"

#include "platform/Loader.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

// The real derivation, cut to one iteration so that a round costs microseconds; everything else is
// the real library, found through the system's loader.
int CheapPbkdf2(const char *Password, int PasswordLength, const unsigned char *Salt, int SaltLength,
                int /*Iterations*/, const EVP_MD *Digest, int KeyLength, unsigned char *Key) {
    return ::PKCS5_PBKDF2_HMAC(Password, PasswordLength, Salt, SaltLength, 1, Digest, KeyLength, Key);
}

class TSlowLoader final : public TLibraryLoader {
public:
    std::atomic<int> Loads{0};
    std::atomic<int> Frees{0};

    TLibHandle Load(const char *FileName) override {
        ++Loads;
        return SystemLibraryLoader().Load(FileName);
    }
    void *GetProc(TLibHandle Handle, const char *Name) override {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (std::strcmp(Name, "PKCS5_PBKDF2_HMAC") == 0)
            return reinterpret_cast<void *>(&CheapPbkdf2);
        return SystemLibraryLoader().GetProc(Handle, Name);
    }
    void Free(TLibHandle Handle) override {
        ++Frees;
        SystemLibraryLoader().Free(Handle);
    }
};

} // namespace

TEST(BindingRace, ThreadsStartingTogetherBindOnceAndAllSucceed) {
    constexpr int Rounds = 20;
    constexpr int Threads = 8;
    UnloadLibCrypto();
    TSlowLoader Loader;
    TScopedLibraryLoader Scope(Loader);

    for (int Round = 0; Round < Rounds; ++Round) {
        std::latch Start(Threads);
        std::vector<std::string> Failures(Threads);
        {
            std::vector<std::jthread> Workers;
            for (int Index = 0; Index < Threads; ++Index)
                Workers.emplace_back([&, Index] {
                    const UnicodeString Text = u"thread " + Utf8ToUnicode(std::to_string(Index));
                    Start.arrive_and_wait();
                    try {
                        const UnicodeString Hex =
                            EncryptAES256String(Password("pw"), Text, TEncoding::UTF8());
                        if (DecryptAES256String(Password("pw"), Hex, TEncoding::UTF8()) != Text)
                            Failures[Index] = "round trip changed the text";
                    } catch (const Exception &Error) {
                        Failures[Index] = Error.what();
                    }
                });
        }
        for (int Index = 0; Index < Threads; ++Index)
            EXPECT_EQ(Failures[Index], "") << "round " << Round << ", thread " << Index;
        EXPECT_EQ(Loader.Loads.load(), Round + 1) << "one binding per round, however many threads raced";
        // Released between rounds, so that every round races the first binding again.
        UnloadLibCrypto();
        EXPECT_EQ(Loader.Frees.load(), Round + 1);
    }
}
