#include "CliTestSupport.h"
#include "Commands.h"
#include "FakeLibCrypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace velmora::cli;
using namespace velmora::cli::test;

// The password is wiped once the key is derived: every cipher call after the first chunk, and the
// final one, finds the bytes the derivation read all zero. Each command runs in this process, as the
// program runs it, over a libcrypto that looks at the password while the command still holds it.
TEST(PasswordWipeTest, PasswordIsZeroOnceTheKeyIsDerived) {
    const TScratchFolder Scratch;
    const std::string Plain = RandomBytes(2 * 102400 + 17, 7); // three chunks
    Scratch.Write("plain", Plain);
    const std::string PasswordFile = Scratch.Write("password", "tamarind\n");

    struct TCase {
        const char *Name;
        void (*Run)(const TCliOptions &);
        const char *Input;
        const char *Output;
        const char *Update;
        const char *Final;
    };
    const TCase Cases[] = {
        {"encrypt", &RunEncrypt, "plain", "sealed", "EVP_EncryptUpdate", "EVP_EncryptFinal_ex"},
        {"decrypt", &RunDecrypt, "sealed", "opened", "EVP_DecryptUpdate", "EVP_DecryptFinal_ex"},
        {"verify", &RunVerify, "sealed", nullptr, "EVP_DecryptUpdate", "EVP_DecryptFinal_ex"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        velmora::testing::TFakeLibCrypto Fake;
        int Updates = 0, Checked = 0, Zero = 0;
        Fake.OnCall = [&](const std::string &Name) {
            const bool Later = (Name == Case.Update && ++Updates > 1) || Name == Case.Final;
            if (!Fake.PasswordAddress || !Later)
                return;
            ++Checked;
            const char *P = Fake.PasswordAddress;
            if (std::all_of(P, P + Fake.PasswordLength, [](char C) { return C == 0; }))
                ++Zero;
        };
        TCliOptions Options;
        Options.Input = Scratch / Case.Input;
        Options.Output = Case.Output ? Scratch / Case.Output : std::string();
        Options.PasswordFile = PasswordFile;
        Options.Quiet = true;
        Case.Run(Options);
        EXPECT_EQ(Fake.PasswordLength, 8) << "the derivation got the password";
        EXPECT_EQ(Checked, 3);
        EXPECT_EQ(Zero, Checked) << "the password outlived the key derivation";
    }
    EXPECT_EQ(FileContent(Scratch / "opened").size(), Plain.size());
    EXPECT_TRUE(FileContent(Scratch / "opened") == Plain);
}
