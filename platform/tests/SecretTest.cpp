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

// The password encodings the windows use, written into a secret: UTF-8 with U+FFFD for an unpaired
// surrogate, as UnicodeToUtf8 writes it too, and UTF-16LE, low byte first.
TEST(SecretTest, PasswordEncodingsGiveTheKnownBytes) {
    struct TCase {
        std::u16string Text;
        std::string Utf8;
    };
    const TCase Cases[] = {
        {u"", ""},
        {u"tamarind", "tamarind"},
        {u"caf\u00E9", "caf\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},                   // a pair
        {u"a\xD83Dz", "a\xEF\xBF\xBDz"},                         // a high one before a character
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}, // before a pair
        {u"end\xD83D", "end\xEF\xBF\xBD"},                       // at the end
        {u"\xDE00x", "\xEF\xBF\xBDx"},                           // a low one alone
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Utf8.size());
        TSecretBytes Secret(Case.Text.size() * MaxUtf8BytesPerUnit);
        ASSERT_TRUE(AppendUtf8(Secret, Case.Text));
        EXPECT_EQ(std::string(Secret.Bytes().begin(), Secret.Bytes().end()), Case.Utf8);
        EXPECT_EQ(UnicodeToUtf8(Case.Text), Case.Utf8);

        TSecretBytes Wide(Case.Text.size() * 2);
        ASSERT_TRUE(AppendUtf16LE(Wide, Case.Text));
        ASSERT_EQ(Wide.Size(), Case.Text.size() * 2);
        for (std::size_t I = 0; I < Case.Text.size(); ++I)
            EXPECT_EQ(Wide.Bytes()[2 * I] | (Wide.Bytes()[2 * I + 1] << 8), Case.Text[I]);
    }
    TSecretBytes Small(2);
    EXPECT_FALSE(AppendUtf8(Small, u"\u20AC"));
}
