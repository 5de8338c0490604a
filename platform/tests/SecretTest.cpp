#include "platform/Secret.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

int WipeCalls = 0;
void CountingWipe(void *Data, std::size_t Count) noexcept {
    ++WipeCalls;
    SecureZero(Data, Count);
}

} // namespace

TEST(SecretTest, WipeLeavesNothingAndTheBufferNeverMoves) {
    TSecretBytes Secret(8);
    for (char C : std::string("abc"))
        ASSERT_TRUE(Secret.Append(static_cast<std::uint8_t>(C)));
    const std::uint8_t *Storage = Secret.Bytes().data();
    Secret.WipeInPlace();
    EXPECT_EQ(Secret.Size(), 3u) << "a call still holding the bytes sees the same length";
    EXPECT_EQ(Storage[0] | Storage[1] | Storage[2], 0);
    ASSERT_TRUE(Secret.Append('d'));
    Secret.Wipe();
    EXPECT_TRUE(Secret.Empty());
    EXPECT_EQ(Secret.Bytes().data(), Storage) << "the buffer never moves";
    EXPECT_EQ(Storage[3], 0);
}

TEST(SecretTest, FullBufferRefusesMoreAndOwnWipeRunsOnTheWayOut) {
    WipeCalls = 0;
    {
        TSecretBytes Secret(2, &CountingWipe);
        EXPECT_TRUE(Secret.Append(1));
        EXPECT_TRUE(Secret.AppendZeros(1));
        EXPECT_FALSE(Secret.Append(2));
        EXPECT_FALSE(Secret.AppendZeros(1));
        EXPECT_EQ(Secret.Size(), 2u);
    }
    EXPECT_EQ(WipeCalls, 1);
}

// The password encodings the windows use, written into a secret, give the bytes the programs have
// always given: UTF-8 as UnicodeToUtf8 (unpaired surrogates as U+FFFD), UTF-16LE low byte first.
TEST(SecretTest, PasswordEncodingsMatchTheTextEncodings) {
    const std::vector<std::u16string> Cases = {
        u"", u"tamarind", u"caf\u00E9", u"\u20AC", u"\xD83D\xDE00",         // a pair
        u"a\xD83D" u"b", u"\xD83D\xD83D\xDE00", u"\xDE00x", u"end\xD83D", // unpaired
    };
    for (const std::u16string &Text : Cases) {
        const std::string Utf8 = UnicodeToUtf8(Text);
        TSecretBytes Secret(Text.size() * MaxUtf8BytesPerUnit);
        ASSERT_TRUE(AppendUtf8(Secret, Text));
        EXPECT_EQ(std::string(Secret.Bytes().begin(), Secret.Bytes().end()), Utf8) << Text.size() << " units";

        TSecretBytes Wide(Text.size() * 2);
        ASSERT_TRUE(AppendUtf16LE(Wide, Text));
        ASSERT_EQ(Wide.Size(), Text.size() * 2);
        for (std::size_t I = 0; I < Text.size(); ++I)
            EXPECT_EQ(Wide.Bytes()[2 * I] | (Wide.Bytes()[2 * I + 1] << 8), Text[I]);
    }
    EXPECT_EQ(UnicodeToUtf8(u"a\xD83D" u"b"), "a\xEF\xBF\xBD" "b");
    TSecretBytes Small(2);
    EXPECT_FALSE(AppendUtf8(Small, u"\u20AC"));
}
