// The container format's test vectors (docs/vectors) through velmora-cli decrypt, by name and from a
// pipe: a good one gives its plaintext, a damaged one its exit status and sentence, and nothing is left
// behind. The command line takes UTF-8 passwords and binary containers, so those are the vectors it runs.

#include "CliTestSupport.h"
#include "VectorManifest.h"

#include "platform/Encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace velmora::cli::test;
using velmora::testing::TFormatVector;

namespace {

// Runs while the tests are being registered, where an exception would end the program before a
// test could report it. A failed read therefore gives an empty list, and the suite gets no
// instances.
std::vector<TFormatVector> CommandLineVectors() {
    std::vector<TFormatVector> Vectors;
    try {
        Vectors = velmora::testing::ReadFormatVectors(VELMORA_VECTORS_DIR);
    } catch (const std::exception &) {
        return {}; // TakesItsShare says why
    }
    std::erase_if(Vectors,
                  [](const TFormatVector &V) { return V.Form != "binary" || V.Encoding != "utf-8"; });
    return Vectors;
}

struct TExpected {
    int ExitCode;
    std::string Sentence;
};

// Keyed by the failure names the manifest uses. A wrong password or changed data exits with 2, and
// input that can't be a whole container with 3.
const std::map<std::string, TExpected> ByFailure{
    {"authentication",
     {2, "AES-256-GCM authentication failed. The password is incorrect or the encrypted data has been "
         "modified."}},
    {"not-a-container", {3, "Invalid AES-256-GCM file format."}},
    {"truncated", {3, "Encrypted stream is truncated."}},
};

// Copies by range, so zero bytes in a container don't cut the string short.
std::string AsString(const std::vector<std::uint8_t> &Bytes) {
    return std::string(Bytes.begin(), Bytes.end());
}

class FormatVector : public ::testing::TestWithParam<TFormatVector> {};

} // namespace

// Most of the vectors are the command line's to run: every failure class among them.
TEST(FormatVectors, TakesItsShare) {
    // Reads the vectors again without catching, so a missing or broken manifest fails here with
    // its reason.
    ASSERT_NO_THROW(velmora::testing::ReadFormatVectors(VELMORA_VECTORS_DIR));
    const std::vector<TFormatVector> Vectors = CommandLineVectors();
    // Without these checks, a filter that dropped a whole class of vectors would go unnoticed, as
    // the remaining ones would still pass.
    for (const auto &[Failure, Expected] : ByFailure)
        EXPECT_TRUE(std::any_of(Vectors.begin(), Vectors.end(), [&Failure](const TFormatVector &V) {
            return V.Failure == Failure;
        })) << Failure;
    EXPECT_TRUE(std::any_of(Vectors.begin(), Vectors.end(),
                            [](const TFormatVector &V) { return V.Failure.empty(); }));
}

// Each vector is decrypted twice with the same password file, and both ways must give the same
// outcome.
TEST_P(FormatVector, DecryptGivesItsOutcome) {
    const TFormatVector &Vector = GetParam();
    TScratchFolder Dir;
    const std::vector<std::uint8_t> Password = velmora::TEncoding::UTF8().GetBytes(Vector.Password);
    // The newline ends the line and isn't part of the password.
    const std::string PasswordFile = Dir.Write("password", AsString(Password) + "\n");
    const std::string Container = AsString(velmora::testing::ReadWholeFile(Vector.Container));
    const std::string Output = Dir / "output";
    const std::vector<std::string> Options{"--password-file", PasswordFile, "--quiet"};

    for (const bool FromPipe : {false, true}) {
        SCOPED_TRACE(FromPipe ? "from a pipe" : "by name");
        std::vector<std::string> Arguments{"decrypt", FromPipe ? "-" : Vector.Container.string(), Output};
        Arguments.insert(Arguments.end(), Options.begin(), Options.end());
        TRunOptions Run;
        if (FromPipe)
            Run.Stdin = Container;
        const TRun Result = RunCli(Arguments, Run);
        if (Vector.Failure.empty()) {
            EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
            // Comparing digests keeps whole plaintexts out of a failure message.
            EXPECT_EQ(Digest(FileContent(Output)),
                      Digest(AsString(velmora::testing::ReadWholeFile(Vector.Plaintext))));
        } else {
            // A failure name missing from the table makes at() throw, which fails the test.
            const TExpected &Expected = ByFailure.at(Vector.Failure);
            EXPECT_EQ(Result.ExitCode, Expected.ExitCode) << Result.Err;
            EXPECT_TRUE(Result.Err.find(Expected.Sentence) != std::string::npos)
                << "said " << Result.Err << "instead of: " << Expected.Sentence;
            EXPECT_EQ(Dir.List(), std::vector<std::string>{"password"}) << "nothing else is left behind";
        }
        // The second pass runs without --force and would be refused if OUTPUT still existed. After
        // a failed decryption there is nothing to remove, which isn't an error.
        std::filesystem::remove(Output);
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, FormatVector, ::testing::ValuesIn(CommandLineVectors()),
                         [](const ::testing::TestParamInfo<TFormatVector> &Info) {
                             return velmora::testing::TestNameOf(Info.param);
                         });
// An empty list of vectors would otherwise be reported as a failure of its own, beside the one
// from TakesItsShare that gives the reason.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FormatVector);
