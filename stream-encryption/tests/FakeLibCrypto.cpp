/*
 * Stands in for libcrypto behind the loader seam: while an instance exists, the binding receives
 * functions that log their use and can fail on request, with the real OpenSSL doing the
 * cryptography. The constructor drops the bound library and installs the object as loader, which
 * then serves the wrappers from a table of names. Being free functions, they reach the object
 * through one global pointer. Failures are chosen by counting failable calls, so a wrapper records
 * itself before it asks whether to fail. ReleasedCleanly judges the log once an operation has
 * ended.
 */
#include "FakeLibCrypto.h"

#include "LibCrypto.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <map>
#include <type_traits>

namespace velmora::testing {

namespace {

// There is one slot, and the destructor clears it instead of putting back an earlier object, so
// two fakes must not be alive at the same time.
TFakeLibCrypto *ActiveFake = nullptr;

TFakeLibCrypto &F() {
    return TFakeLibCrypto::Active();
}

} // namespace

// The fakes carry the real names inside their own namespace, so the list below can check each one's
// type against OpenSSL's prototype.
namespace fake {

EVP_CIPHER_CTX *EVP_CIPHER_CTX_new() {
    F().Record("EVP_CIPHER_CTX_new");
    // A requested failure adds no live context and no created count, so ReleasedCleanly expects no
    // free for it.
    if (F().ShouldFail("EVP_CIPHER_CTX_new"))
        return nullptr;
    EVP_CIPHER_CTX *Context = ::EVP_CIPHER_CTX_new();
    F().LiveContexts.insert(Context);
    ++F().ContextsCreated;
    return Context;
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX *Context) {
    F().Record("EVP_CIPHER_CTX_free");
    // A context that is unknown or already freed is counted and not passed on, so a double free
    // becomes a test failure instead of corrupting the heap.
    if (F().LiveContexts.erase(Context) == 0) {
        ++F().BadFrees;
        return;
    }
    ++F().ContextsFreed;
    ::EVP_CIPHER_CTX_free(Context);
}

const EVP_CIPHER *EVP_aes_256_gcm() {
    F().Record("EVP_aes_256_gcm");
    // A pointer result signals failure by null, so FailureResult plays no part here.
    return F().ShouldFail("EVP_aes_256_gcm") ? nullptr : ::EVP_aes_256_gcm();
}

const EVP_MD *EVP_sha256() {
    F().Record("EVP_sha256");
    return F().ShouldFail("EVP_sha256") ? nullptr : ::EVP_sha256();
}

// The leading :: matters: inside this namespace the bare name is the fake, which would call itself
// without end. #Name logs the spelling that the tests compare with. A requested failure returns
// before the real call, so the context stays as it was.
#define VELMORA_FAKE_INIT(Name)                                                                              \
    int Name(EVP_CIPHER_CTX *Context, const EVP_CIPHER *Cipher, ENGINE *Engine, const unsigned char *Key,    \
             const unsigned char *IV) {                                                                      \
        F().Record(#Name);                                                                                   \
        if (F().ShouldFail(#Name))                                                                           \
            return F().FailureResult;                                                                        \
        return ::Name(Context, Cipher, Engine, Key, IV);                                                     \
    }
// On a requested failure neither Out nor OutCount is written.
#define VELMORA_FAKE_UPDATE(Name)                                                                            \
    int Name(EVP_CIPHER_CTX *Context, unsigned char *Out, int *OutCount, const unsigned char *In,            \
             int InCount) {                                                                                  \
        F().Record(#Name);                                                                                   \
        if (F().ShouldFail(#Name))                                                                           \
            return F().FailureResult;                                                                        \
        return ::Name(Context, Out, OutCount, In, InCount);                                                  \
    }
#define VELMORA_FAKE_FINAL(Name)                                                                             \
    int Name(EVP_CIPHER_CTX *Context, unsigned char *Out, int *OutCount) {                                   \
        F().Record(#Name);                                                                                   \
        if (F().ShouldFail(#Name))                                                                           \
            return F().FailureResult;                                                                        \
        return ::Name(Context, Out, OutCount);                                                               \
    }
VELMORA_FAKE_INIT(EVP_EncryptInit_ex)
VELMORA_FAKE_UPDATE(EVP_EncryptUpdate)
VELMORA_FAKE_FINAL(EVP_EncryptFinal_ex)
VELMORA_FAKE_INIT(EVP_DecryptInit_ex)
VELMORA_FAKE_UPDATE(EVP_DecryptUpdate)
VELMORA_FAKE_FINAL(EVP_DecryptFinal_ex)
#undef VELMORA_FAKE_INIT
#undef VELMORA_FAKE_UPDATE
#undef VELMORA_FAKE_FINAL

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX *Context, int Type, int Arg, void *Ptr) {
    // Control calls of different types share this one name, so tests tell the setting of the IV
    // length and the fetching of the tag apart by occurrence.
    F().Record("EVP_CIPHER_CTX_ctrl");
    if (F().ShouldFail("EVP_CIPHER_CTX_ctrl"))
        return F().FailureResult;
    return ::EVP_CIPHER_CTX_ctrl(Context, Type, Arg, Ptr);
}

int PKCS5_PBKDF2_HMAC(const char *Pass, int PassLength, const unsigned char *Salt, int SaltLength,
                      int Iterations, const EVP_MD *Digest, int KeyLength, unsigned char *Out) {
    TFakeLibCrypto &Fake = F();
    Fake.Record("PKCS5_PBKDF2_HMAC");
    // The arguments are noted before the failure is decided, so even a failed derivation tells
    // ReleasedCleanly which buffer has to be wiped.
    Fake.DerivedKeyAddress = Out;
    Fake.PasswordAddress = Pass;
    Fake.PasswordLength = PassLength;
    Fake.DerivationIterations = Iterations;
    Fake.DerivationSaltLength = SaltLength;
    Fake.DerivationKeyLength = KeyLength;
    if (Fake.ShouldFail("PKCS5_PBKDF2_HMAC"))
        return Fake.FailureResult;
    // As OpenSSL does, no digest is a failure.
    if (Digest != ::EVP_sha256())
        return 0;
    // The requested count is recorded but not used, so data encrypted under the fake opens only
    // when the reference also derives with CheapIterations.
    return ::PKCS5_PBKDF2_HMAC(Pass, PassLength, Salt, SaltLength, TFakeLibCrypto::CheapIterations, Digest,
                               KeyLength, Out);
}

int RAND_bytes(unsigned char *Buffer, int Count) {
    F().Record("RAND_bytes");
    if (F().ShouldFail("RAND_bytes"))
        return F().FailureResult;
    // Each draw starts over with the bytes A5, A4, A7, A6, so a salt and an IV drawn this way
    // share their leading bytes.
    if (F().FixedRandom) {
        for (int I = 0; I < Count; ++I)
            Buffer[I] = static_cast<unsigned char>(0xA5 ^ I);
        return 1;
    }
    return ::RAND_bytes(Buffer, Count);
}

void OPENSSL_cleanse(void *Address, std::size_t Count) {
    // Has no result to fail with, so it does not ask ShouldFail and takes no place in the count
    // that FailAt refers to.
    F().Record("OPENSSL_cleanse");
    F().Wipes.push_back({Address, Count});
    ::OPENSSL_cleanse(Address, Count);
}

// Called by the binding itself on systems that prepare libcrypto; recorded apart from the operations'
// calls.
int OPENSSL_init_crypto(std::uint64_t Options, const OPENSSL_INIT_SETTINGS *) {
    // Kept out of Calls and of the failable count, so expected call lists hold with or without
    // this step. InitFails alone decides the result, and the real function is not called.
    F().InitOptions.push_back(Options);
    return F().InitFails ? F().FailureResult : 1;
}

} // namespace fake

namespace {

// The table below casts each function to void *, which loses its type. This check turns a wrong
// signature into a compile error instead of a bad call at run time.
#define VELMORA_CHECK_FAKE_TYPE(Name)                                                                        \
    static_assert(std::is_same_v<decltype(&fake::Name), decltype(&::Name)>,                                  \
                  "fake " #Name " has the wrong type");
VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_CHECK_FAKE_TYPE)
VELMORA_CHECK_FAKE_TYPE(OPENSSL_init_crypto)
#undef VELMORA_CHECK_FAKE_TYPE

const std::map<std::string, void *> &FakeEntryPoints() {
#define VELMORA_FAKE_ENTRY(Name) {#Name, reinterpret_cast<void *>(&fake::Name)},
    // Built at first use, so it is ready whatever order the source files are initialized in. An
    // entry point added to the list without a fake does not compile.
    static const std::map<std::string, void *> Table{VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_FAKE_ENTRY)
                                                         VELMORA_FAKE_ENTRY(OPENSSL_init_crypto)};
#undef VELMORA_FAKE_ENTRY
    return Table;
}

} // namespace

namespace {
std::vector<std::string> ResolvedInOrder() {
#define VELMORA_ENTRY_NAME(Name) #Name,
    // The names come from the same list macro as the table and keep its order; the setup entry
    // points follow behind.
    std::vector<std::string> Names{VELMORA_LIBCRYPTO_ENTRY_POINTS(VELMORA_ENTRY_NAME)};
#undef VELMORA_ENTRY_NAME
    for (const char *Name : LibCryptoSetupEntryPoints())
        Names.emplace_back(Name);
    return Names;
}
} // namespace

// Filled during static initialization, so running tests can read it, but initializers in another
// source file must not rely on it.
const std::vector<std::string> EntryPointOrder = ResolvedInOrder();

TFakeLibCrypto::TFakeLibCrypto() {
    // Unloading comes first, while the earlier loader is still installed, so a library it loaded
    // is not given to this object to free. The next operation then has to bind anew, through the
    // fake.
    UnloadLibCrypto();
    FPrevious = SetLibraryLoader(this);
    ActiveFake = this;
}

TFakeLibCrypto::~TFakeLibCrypto() {
    // The handle given out by Load has to come back to this object's Free, so the library is
    // unloaded before the earlier loader returns.
    UnloadLibCrypto();
    SetLibraryLoader(FPrevious);
    ActiveFake = nullptr;
}

TFakeLibCrypto &TFakeLibCrypto::Active() {
    if (!ActiveFake) {
        // There is no object to return a reference to, so the failure is logged and the process
        // ends.
        ADD_FAILURE() << "a fake entry point was called with no fake library installed";
        std::abort();
    }
    return *ActiveFake;
}

void TFakeLibCrypto::ClearRecords() {
    // Resets the records but keeps settings such as FailAt, FixedRandom and Missing, and the set
    // of live contexts. As FailableCalls returns to 0, FailAt counts from here. Call it between
    // operations, not inside one: a context created before and freed after would show 1 free
    // against 0 created.
    Loads.clear();
    Lookups.clear();
    Frees = 0;
    Calls.clear();
    FailableCalls = 0;
    FailedCall.clear();
    FailedIndex = -1;
    ContextsCreated = ContextsFreed = BadFrees = 0;
    Wipes.clear();
    InitOptions.clear();
    DerivedKeyAddress = nullptr;
    PasswordAddress = nullptr;
    PasswordLength = 0;
    DerivationIterations = DerivationSaltLength = DerivationKeyLength = 0;
}

int TFakeLibCrypto::IndexOf(const std::string &Name, std::size_t From) const {
    // Gives the first match at From or later, and -1 when there is none or From lies past the end.
    for (std::size_t I = From; I < Calls.size(); ++I)
        if (Calls[I] == Name)
            return static_cast<int>(I);
    return -1;
}

int TFakeLibCrypto::CountOf(const std::string &Name) const {
    int N = 0;
    for (const std::string &Call : Calls)
        N += Call == Name;
    return N;
}

bool TFakeLibCrypto::ShouldFail(const char *Name) {
    // Counting from 1 and testing for equality makes at most one call fail, and those after it go
    // through again. A FailAt of 0 matches no call.
    if (++FailableCalls != FailAt)
        return false;
    FailedCall = Name;
    // Relies on the caller having recorded itself just before, which makes the last entry the
    // failing call.
    FailedIndex = static_cast<int>(Calls.size()) - 1;
    return true;
}

::testing::AssertionResult TFakeLibCrypto::ReleasedCleanly(bool KeyExpected) const {
    if (BadFrees != 0)
        return ::testing::AssertionFailure() << BadFrees << " frees of a context that was not live";
    if (!LiveContexts.empty())
        return ::testing::AssertionFailure() << "a context was not freed";
    // One context per operation is the limit, so an operation using two would be rejected here
    // even if it freed both.
    if (ContextsCreated > 1)
        return ::testing::AssertionFailure() << ContextsCreated << " contexts created";
    if (CountOf("EVP_CIPHER_CTX_free") != ContextsCreated)
        return ::testing::AssertionFailure() << "context freed " << CountOf("EVP_CIPHER_CTX_free")
                                             << " times, created " << ContextsCreated << " times";
    // With EVP_aes_256_gcm failing at index 5, entries from 6 on may be just the context free and
    // the wipe. For EVP_sha256 at index 2 the derivation is also allowed, but at index 3 alone.
    // FailedIndex is -1 when nothing failed, which skips the scan.
    if (FailedIndex >= 0)
        for (std::size_t I = static_cast<std::size_t>(FailedIndex) + 1; I < Calls.size(); ++I)
            // The digest is handed on untested by design; the derivation then refuses it.
            if (Calls[I] != "EVP_CIPHER_CTX_free" && Calls[I] != "OPENSSL_cleanse" &&
                !(FailedCall == "EVP_sha256" && Calls[I] == "PKCS5_PBKDF2_HMAC" &&
                  I == static_cast<std::size_t>(FailedIndex) + 1))
                return ::testing::AssertionFailure()
                       << Calls[I] << " was called after " << FailedCall << " failed";
    // KeyExpected is false for an operation that ended before it had a key buffer; a wipe would
    // then be out of place.
    if (!KeyExpected) {
        if (!Wipes.empty())
            return ::testing::AssertionFailure() << "a wipe with no key";
        return ::testing::AssertionSuccess();
    }
    // An AES-256 key has 32 bytes. The size is tested first, so Wipes[0] is not read from an empty
    // list.
    if (Wipes.size() != 1 || Wipes[0].Count != 32)
        return ::testing::AssertionFailure()
               << "expected one wipe of 32 bytes, got " << Wipes.size() << " wipes";
    if (Calls.empty() || Calls.back() != "OPENSSL_cleanse")
        return ::testing::AssertionFailure() << "the key wipe is not the last call";
    // IndexOf gives -1 when no context was freed, and the order check is then skipped.
    const int Freed = IndexOf("EVP_CIPHER_CTX_free");
    if (Freed >= 0 && Freed > IndexOf("OPENSSL_cleanse"))
        return ::testing::AssertionFailure() << "the key was wiped before the context was freed";
    // The address stays null when the run ended before the derivation, as with an empty password;
    // the count and length of the wipe are then all that can be checked.
    if (DerivedKeyAddress && DerivedKeyAddress != Wipes[0].Address)
        return ::testing::AssertionFailure() << "the wipe missed the buffer the key was derived into";
    return ::testing::AssertionSuccess();
}

TLibHandle TFakeLibCrypto::Load(const char *FileName) {
    // The attempt is recorded even when it is refused, so tests can see which file names were
    // tried. The object's own address serves as the handle, by which GetProc and Free recognize
    // it.
    Loads.emplace_back(FileName);
    return LoadFails ? nullptr : this;
}

void *TFakeLibCrypto::GetProc(TLibHandle Handle, const char *Name) {
    EXPECT_EQ(Handle, this) << "lookup in a library the fake did not load";
    Lookups.emplace_back(Name);
    // A name in Missing acts like an entry point that the library lacks, and a name without a fake
    // gives null in the same way. Lookups holds the name in either case.
    if (Missing.count(Name) != 0)
        return nullptr;
    const auto Found = FakeEntryPoints().find(Name);
    return Found == FakeEntryPoints().end() ? nullptr : Found->second;
}

void TFakeLibCrypto::Free(TLibHandle Handle) {
    EXPECT_EQ(Handle, this) << "free of a library the fake did not load";
    // No real library was loaded for this handle, so the release is just counted.
    ++Frees;
}

} // namespace velmora::testing
