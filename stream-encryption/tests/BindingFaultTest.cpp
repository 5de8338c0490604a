// The binding and the primitives through the loader seam, with a fake libcrypto.

#include "EvpReference.h"
#include "FakeLibCrypto.h"
#include "LibCrypto.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Counts the pointers that are not null by expanding the entry-point table, so a new entry is
// counted without a change here, but the totals of 14 in the tests must follow it.
int BoundEntryPoints() {
    int Count = 0;
#define VELMORA_COUNT_BOUND(Name) Count += LibCrypto::Name != nullptr;
    VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_COUNT_BOUND)
#undef VELMORA_COUNT_BOUND
    return Count;
}

// The file name each system's build loads comes from the build (VELMORA_EXPECTED_LIBCRYPTO).
const char LoadMessage[] =
    "OpenSSL 3 libcrypto could not be loaded. Expected " VELMORA_EXPECTED_LIBCRYPTO ".";

} // namespace

TEST(Binding, LoadsOnceByBareFileNameResolvingInTableOrder) {
    TFakeLibCrypto Fake;
    LoadLibCrypto();
    EXPECT_EQ(Fake.Loads, std::vector<std::string>{VELMORA_EXPECTED_LIBCRYPTO});
    EXPECT_EQ(Fake.Lookups, EntryPointOrder);
    EXPECT_EQ(BoundEntryPoints(), 14);
    // The fake gives its own address as the library handle, so this shows that the handle kept is
    // the one the loader returned.
    EXPECT_EQ(LibCryptoHandle, &Fake);

    LoadLibCrypto();
    EXPECT_EQ(Fake.Loads.size(), 1u) << "a second load loads nothing";
    EXPECT_EQ(Fake.Lookups.size(), EntryPointOrder.size()) << "and resolves nothing";
}

// On Windows libcrypto is told, before the binding is kept, to read no configuration file
// (VELMORA_EXPECTED_INIT_OPTIONS comes from the build); a failure of that leaves nothing bound.
TEST(Binding, PreparesLibCryptoAsTheSystemNeeds) {
    // Where the system asks nothing of libcrypto the macro expands to nothing and the vector is
    // empty; the first block then checks that no initialisation was requested, and the failure
    // half is skipped.
    const std::vector<std::uint64_t> Expected{VELMORA_EXPECTED_INIT_OPTIONS};
    {
        TFakeLibCrypto Fake;
        LoadLibCrypto();
        LoadLibCrypto();
        EXPECT_EQ(Fake.InitOptions, Expected) << "once, before any operation";
        EXPECT_TRUE(Fake.Calls.empty());
    }
    if (Expected.empty())
        GTEST_SKIP() << "this system asks nothing of libcrypto";
    TFakeLibCrypto Fake;
    Fake.InitFails = true;
    EXPECT_TRUE(RaisesExactly<Exception>([] { LoadLibCrypto(); }, "OpenSSL OPENSSL_init_crypto failed."));
    EXPECT_EQ(LibCryptoHandle, nullptr);
    EXPECT_EQ(BoundEntryPoints(), 0);
    EXPECT_EQ(Fake.Frees, 1) << "released at once";
}

TEST(Binding, AbsentLibraryStaysUnboundUntilItCanBeLoaded) {
    TFakeLibCrypto Fake;
    Fake.LoadFails = true;
    TMemoryStream In, Out;
    Fill(In, TByteVector(10, 1));
    Fill(Out, TByteVector(3, 9));
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        EXPECT_TRUE(
            RaisesExactly<Exception>([&] { EncryptAES256Stream(Password("pw"), &In, &Out); }, LoadMessage));
        EXPECT_EQ(LibCryptoHandle, nullptr);
        EXPECT_EQ(BoundEntryPoints(), 0);
        EXPECT_TRUE(Contents(Out) == TByteVector(3, 9)) << "output untouched";
    }
    EXPECT_EQ(Fake.Loads.size(), 2u) << "each operation tries again";
    EXPECT_TRUE(Fake.Calls.empty());

    Fake.LoadFails = false;
    EncryptAES256Stream(Password("pw"), &In, &Out);
    // Ten input bytes, a 36-byte header and a 16-byte tag make 62. The three old bytes are
    // overwritten, not kept in front, and all ten input bytes being there shows that the two
    // failed attempts consumed none.
    EXPECT_EQ(Out.Size(), 10 + 52) << "bound without a restart";
    EXPECT_EQ(BoundEntryPoints(), 14);
}

TEST(Binding, MissingEntryPointIsNamedAndNothingStaysBound) {
    // Each round hides a different entry point, from the first to the last, so partial bindings of
    // every length are undone. A new fake per round starts the counts at zero.
    for (std::size_t Index = 0; Index < EntryPointOrder.size(); ++Index) {
        const std::string &Name = EntryPointOrder[Index];
        SCOPED_TRACE(Name);
        TFakeLibCrypto Fake;
        Fake.Missing = {Name};
        const std::string Message = "OpenSSL function \"" + Name + "\" was not found.";
        for (int Attempt = 1; Attempt <= 2; ++Attempt) {
            EXPECT_TRUE(RaisesExactly<Exception>([] { LoadLibCrypto(); }, Message));
            EXPECT_EQ(LibCryptoHandle, nullptr);
            EXPECT_EQ(BoundEntryPoints(), 0) << "the half-made binding is not kept";
            EXPECT_EQ(Fake.Frees, Attempt) << "released at once";
            // Index starts at zero and the lookups add up over the attempts: with the fourth name
            // missing there are four after the first attempt and eight after the second.
            EXPECT_EQ(Fake.Lookups.size(), Attempt * (Index + 1)) << "lookups stop at the missing one";
        }
        EXPECT_EQ(Fake.Loads.size(), 2u) << "the next attempt binds from the start";
        EXPECT_TRUE(Fake.Calls.empty()) << "no entry point of a half-made binding is called";
    }
}

TEST(Binding, ReleaseFreesOnceAndNullsEntryPoints) {
    TFakeLibCrypto Fake;
    UnloadLibCrypto();
    EXPECT_EQ(Fake.Frees, 0) << "nothing loaded, nothing freed";
    LoadLibCrypto();
    UnloadLibCrypto();
    EXPECT_EQ(Fake.Frees, 1);
    EXPECT_EQ(LibCryptoHandle, nullptr);
    EXPECT_EQ(BoundEntryPoints(), 0);
    // The handle has already been given back, so a second release must find nothing to free.
    UnloadLibCrypto();
    EXPECT_EQ(Fake.Frees, 1);
}

TEST(Primitives, WipeBufferUsesCleanseWhenBoundAndNothingForZeroCount) {
    TFakeLibCrypto Fake;
    // The wipe reaches the library's cleanse only once the library is bound, so the load comes
    // first. Loading leaves Calls empty, so the check after the zero-count wipe sees that wipe
    // alone.
    LoadLibCrypto();
    std::array<std::uint8_t, 32> Secret;
    Secret.fill(0xA5);
    WipeBuffer(Secret.data(), 0);
    EXPECT_TRUE(Fake.Calls.empty());
    EXPECT_EQ(Secret[0], 0xA5);
    WipeBuffer(Secret.data(), 32);
    ASSERT_EQ(Fake.Wipes.size(), 1u);
    EXPECT_EQ(Fake.Wipes[0].Address, Secret.data());
    EXPECT_EQ(Fake.Wipes[0].Count, 32u);
    EXPECT_EQ(Secret, (std::array<std::uint8_t, 32>{}));
}

TEST(Primitives, RandomBytesFailureIsReportedForAnyResultButOne) {
    TFakeLibCrypto Fake;
    LoadLibCrypto();
    // RAND_bytes reports success with 1 alone. A result of 2 would get past a test for non-zero or
    // positive values, and -1 past a test for zero.
    for (const int Result : {0, -1, 2}) {
        Fake.ClearRecords();
        // FailAt counts calls from the last ClearRecords, so the records are cleared first and 1
        // means the very next call.
        Fake.FailAt = 1;
        Fake.FailureResult = Result;
        std::uint8_t Buffer[16];
        EXPECT_TRUE(
            RaisesExactly<Exception>([&] { GetRandomBytes(Buffer, 16); }, "OpenSSL RAND_bytes failed."))
            << "result " << Result;
    }
}

TEST(Primitives, DeriveKeyChecksArgumentsInOrderBeforeAnyCall) {
    struct TCase {
        TBytes Password;
        std::size_t SaltSize, KeySize;
        const char *Message;
    };
    // The cases fix the order password, salt, key: an empty password with sizes 15 and 31 is wrong
    // in all three and must report the password, while 'p' with the same sizes must report the
    // salt. Sizes 17 and 33 show that one byte too many is refused like one too few.
    const TCase Cases[] = {
        {{}, 15, 31, "Password must not be empty."}, {{}, 16, 32, "Password must not be empty."},
        {{'p'}, 15, 31, "Invalid salt size."},       {{'p'}, 17, 32, "Invalid salt size."},
        {{'p'}, 16, 31, "Invalid key size."},        {{'p'}, 16, 33, "Invalid key size."},
    };
    TFakeLibCrypto Fake;
    LoadLibCrypto();
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Message);
        std::vector<std::uint8_t> Salt(Case.SaltSize, 1), Key(Case.KeySize, 0xEE);
        EXPECT_TRUE(
            RaisesExactly<EArgumentException>([&] { DeriveKey(Case.Password, Salt, Key); }, Case.Message));
        EXPECT_TRUE(Fake.Calls.empty()) << "no call into the library";
        EXPECT_TRUE(Key == std::vector<std::uint8_t>(Case.KeySize, 0xEE)) << "key untouched";
    }
}

TEST(Primitives, DeriveKeyPassesTheFixedParametersAndReportsFailure) {
    TFakeLibCrypto Fake;
    LoadLibCrypto();
    std::array<std::uint8_t, 16> Salt{};
    std::array<std::uint8_t, 32> Key{};
    DeriveKey({'p', 0, 'w'}, Salt, Key);
    EXPECT_EQ(Fake.Calls, (std::vector<std::string>{"EVP_sha256", "PKCS5_PBKDF2_HMAC"}));
    EXPECT_EQ(Fake.DerivationIterations, 600000);
    EXPECT_EQ(Fake.DerivationSaltLength, 16);
    EXPECT_EQ(Fake.DerivationKeyLength, 32);
    // The library writes the key straight into the caller's array, so no intermediate buffer holds
    // a second copy that would need wiping.
    EXPECT_EQ(Fake.DerivedKeyAddress, Key.data());

    for (const int FailAt : {1, 2}) { // no digest, then the derivation itself
        Fake.ClearRecords();
        Fake.FailAt = FailAt;
        EXPECT_TRUE(RaisesExactly<Exception>([&] { DeriveKey({'p'}, Salt, Key); },
                                             "OpenSSL PBKDF2-HMAC-SHA256 failed."));
    }
}
