// The container format's test vectors (docs/vectors), made by a second implementation: every good one
// decrypts to its plaintext and every damaged one is refused with its failure's class, whether the
// container is read by size (after the check that needs no password, as the programs run it) or as it
// comes, from a stream that only goes forward; the text form through DecryptAES256String.

#include "AES256Container.h"
#include "OpenSSL3EncryptAES256.h"
#include "TestStreams.h"
#include "VectorManifest.h"

#include "platform/Encoding.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

using namespace velmora;
using namespace velmora::testing;

namespace {

const std::filesystem::path Folder = VELMORA_VECTORS_DIR;

std::vector<TFormatVector> Vectors() {
    try {
        return ReadFormatVectors(Folder);
    } catch (const std::exception &) {
        return {}; // ManifestIsComplete says why
    }
}

std::type_index ClassOf(const std::string &Failure) {
    if (Failure == "authentication")
        return typeid(EAuthenticationError);
    if (Failure == "not-a-container")
        return typeid(ENotAContainerError);
    if (Failure == "truncated")
        return typeid(ETruncatedContainerError);
    return typeid(EConvertError); // "not-hex"
}

TBytes PasswordOf(const TFormatVector &Vector) {
    return Vector.Encoding == "utf-16le" ? TEncoding::Unicode().GetBytes(Vector.Password)
                                         : TEncoding::UTF8().GetBytes(Vector.Password);
}

// What Action raised, as "none" or its class and message; the library's messages hold no password.
struct TOutcome {
    std::type_index Class = typeid(void);
    std::string Text = "none";
};

TOutcome Outcome(const std::function<void()> &Action) {
    try {
        Action();
    } catch (const Exception &Error) {
        return {typeid(Error), std::string(typeid(Error).name()) + " \"" + Error.what() + "\""};
    }
    return {};
}

// The vector's failure's class was raised, or nothing for a good vector.
::testing::AssertionResult AsExpected(const TOutcome &Result, const TFormatVector &Vector) {
    const std::type_index Wanted = Vector.Failure.empty() ? typeid(void) : ClassOf(Vector.Failure);
    if (Result.Class == Wanted)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "raised " << Result.Text << ", expected " << (Vector.Failure.empty() ? "none" : Wanted.name());
}

// Equal, or where the first difference lies: never the bytes themselves.
::testing::AssertionResult SameBytes(const TBytes &Got, const TBytes &Expected) {
    if (Got == Expected)
        return ::testing::AssertionSuccess();
    const auto Differ = std::mismatch(Got.begin(), Got.end(), Expected.begin(), Expected.end());
    return ::testing::AssertionFailure()
           << Got.size() << " bytes where " << Expected.size()
           << " were expected, the first difference at byte " << (Differ.first - Got.begin());
}

class FormatVector : public ::testing::TestWithParam<TFormatVector> {};

} // namespace

// The manifest reads, and holds each kind of case the format document promises.
TEST(FormatVectors, ManifestIsComplete) {
    std::vector<TFormatVector> All;
    ASSERT_NO_THROW(All = ReadFormatVectors(Folder));
    const auto Count = [&All](const std::function<bool(const TFormatVector &)> &Which) {
        return std::count_if(All.begin(), All.end(), Which);
    };
    EXPECT_GT(Count([](const auto &V) { return V.Failure.empty() && V.Encoding == "utf-8"; }), 0);
    EXPECT_GT(Count([](const auto &V) { return V.Failure.empty() && V.Encoding == "utf-16le"; }), 0);
    EXPECT_GT(Count([](const auto &V) { return V.Failure.empty() && V.Form == "hex"; }), 0);
    for (const char *Failure : {"authentication", "not-a-container", "truncated", "not-hex"})
        EXPECT_GT(Count([Failure](const auto &V) { return V.Failure == Failure; }), 0) << Failure;
}

TEST_P(FormatVector, GivesItsOutcome) {
    const TFormatVector &Vector = GetParam();
    const TBytes Password = PasswordOf(Vector);
    const TBytes Stored = ReadWholeFile(Vector.Container);
    const TBytes Plaintext = Vector.Failure.empty() ? ReadWholeFile(Vector.Plaintext) : TBytes();

    if (Vector.Form == "hex") {
        const UnicodeString Hex(Stored.begin(), Stored.end());
        UnicodeString Text;
        const TOutcome Result =
            Outcome([&] { Text = DecryptAES256String(Password, Hex, TEncoding::Unicode()); });
        EXPECT_TRUE(AsExpected(Result, Vector));
        if (Vector.Failure.empty()) {
            EXPECT_TRUE(Text == TEncoding::Unicode().GetString(Plaintext)) << "another text";
        }
        return;
    }

    // By size, checked first as the programs check it, into an output that must stay empty on failure.
    TMemoryStream In, Out;
    Fill(In, Stored);
    const TOutcome BySize = Outcome([&] {
        CheckAES256ContainerHead(&In);
        DecryptAES256Stream(Password, &In, &Out);
    });
    EXPECT_TRUE(AsExpected(BySize, Vector)) << "by size";
    EXPECT_TRUE(SameBytes(Contents(Out), Plaintext)) << "by size";

    // As it comes, with no check first: the sequential reader judges the head itself.
    TPipeStream Pipe(Stored);
    TMemoryStream Forward;
    const TOutcome AsItComes = Outcome([&] { DecryptAES256Sequential(Password, &Pipe, &Forward); });
    EXPECT_TRUE(AsExpected(AsItComes, Vector)) << "as it comes";
    EXPECT_TRUE(SameBytes(Contents(Forward), Plaintext)) << "as it comes";
}

INSTANTIATE_TEST_SUITE_P(Vectors, FormatVector, ::testing::ValuesIn(Vectors()),
                         [](const ::testing::TestParamInfo<TFormatVector> &Info) {
                             return TestNameOf(Info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FormatVector);
