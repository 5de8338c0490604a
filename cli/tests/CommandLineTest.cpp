/*
 * Checks how a list of argument strings becomes a TCliOptions, or an EUsageError when the call is
 * wrong. ParseCommandLine is called directly, so no program is started and no INPUT or OUTPUT has
 * to exist. Accepted calls go through Parse and are checked field by field, while refused ones
 * stand in tables whose loops name the failing row. The tests share no state, so a new spelling or
 * rule needs only a row or a few lines in the test it belongs to.
 */
#include "CommandLine.h"
#include "CliError.h"

#include <gtest/gtest.h>

using namespace velmora::cli;

namespace {

// Taking a vector lets a test write its arguments as a braced list. The program's own name isn't
// among them: the first element is already the command or an option.
TCliOptions Parse(std::vector<std::string> Arguments) {
    return ParseCommandLine(Arguments);
}

} // namespace

TEST(CommandLineTest, CommandsFilesAndOptionsInAnyOrder) {
    // "pw" belongs to the option before it and isn't counted as a name, so "in" and "out" stay
    // first and second although options stand between them.
    const TCliOptions A = Parse({"encrypt", "--force", "in", "--password-file", "pw", "out", "-q"});
    EXPECT_EQ(A.Command, TCommand::Encrypt);
    EXPECT_EQ(A.Input, "in");
    EXPECT_EQ(A.Output, "out");
    EXPECT_EQ(A.PasswordFile, "pw");
    EXPECT_TRUE(A.Force);
    EXPECT_TRUE(A.Quiet);

    // The value may also be joined with =, and options may come before the command.
    const TCliOptions B = Parse({"--password-fd=7", "decrypt", "--", "-in", "-out"});
    EXPECT_EQ(B.Command, TCommand::Decrypt);
    EXPECT_EQ(B.PasswordFd, 7);
    EXPECT_EQ(B.Input, "-in") << "after -- names may start with a dash";
    EXPECT_EQ(B.Output, "-out");

    const TCliOptions C = Parse({"verify", "container"});
    EXPECT_EQ(C.Command, TCommand::Verify);
    EXPECT_EQ(C.Input, "container");
    EXPECT_FALSE(C.PasswordFile || C.PasswordFd) << "the terminal is the default";

    // Help wins over the count of names: "encrypt" without INPUT and OUTPUT would otherwise be a
    // usage error.
    EXPECT_EQ(Parse({"encrypt", "--help"}).Command, TCommand::Help);
    EXPECT_EQ(Parse({"-V"}).Command, TCommand::Version);
}

TEST(CommandLineTest, WrongCallsAreUsageErrors) {
    // Encrypt needs exactly two names and verify exactly one; verify also refuses --force, as it
    // has no OUTPUT to replace. The rest are values missing, malformed or given to a flag, two
    // password sources at once, an unknown option and an empty name.
    const std::vector<std::vector<std::string>> Cases = {
        {},
        {"shred", "a", "b"},
        {"encrypt", "a"},
        {"encrypt", "a", "b", "c"},
        {"verify"},
        {"verify", "a", "b"},
        {"verify", "a", "--force"},
        {"encrypt", "a", "b", "--password-file"},
        {"encrypt", "a", "b", "--password-file", "p", "--password-fd", "3"},
        {"encrypt", "a", "b", "--password-fd", "three"},
        {"encrypt", "a", "b", "--password-fd", "-1"},
        {"encrypt", "a", "b", "--force=yes"},
        {"encrypt", "a", "b", "--frobnicate"},
        {"encrypt", "", "b"},
    };
    for (const auto &Arguments : Cases) {
        // The brackets keep an empty argument visible: the last case reads [encrypt] [] [b].
        std::string Shown;
        for (const auto &A : Arguments)
            Shown += "[" + A + "] ";
        EXPECT_THROW(ParseCommandLine(Arguments), EUsageError) << Shown;
    }
}

// However a password is typed onto the command line, it is refused and never repeated.
TEST(CommandLineTest, NoWayToPassAPasswordAndItIsNeverRepeated) {
    const std::string Secret = "hunter2-Kx9";
    // The secret stands wherever a user might put it: after or joined to an option, as a name too
    // many, as the command and as a descriptor number. An error that quotes the argument it
    // refuses would fail here.
    const std::vector<std::vector<std::string>> Cases = {
        {"encrypt", "a", "b", "--password", Secret},
        {"encrypt", "a", "b", "--password=" + Secret},
        {"encrypt", "a", "b", "--passphrase=" + Secret},
        {"encrypt", "a", "b", "--pass", Secret},
        {"encrypt", "a", "b", "-p" + Secret},
        {"encrypt", "a", "b", "-p", Secret},
        {"encrypt", "a", "b", "-k", Secret},
        {"encrypt", "a", "b", Secret},
        {Secret, "a", "b"},
        {"encrypt", "a", "b", "--password-fd=" + Secret},
    };
    for (std::size_t I = 0; I < Cases.size(); ++I) {
        // The message has to be read as well as the type, so the exception is caught by hand. One
        // of another type isn't caught here and fails the test.
        try {
            ParseCommandLine(Cases[I]);
            ADD_FAILURE() << "case " << I << " was accepted";
        } catch (const EUsageError &Error) {
            EXPECT_TRUE(std::string(Error.what()).find(Secret) == std::string::npos)
                << "case " << I << " repeats it";
        }
    }
}

// The conventions getopt_long gives: short options run together, unambiguous beginnings of long
// options, -- to end the options, and "-" as a name like any other.
TEST(CommandLineTest, ConventionsOfOtherTools) {
    // One dash carries several letters, read one by one: f, q and v each set their own flag,
    // before or after the command.
    const TCliOptions Combined = Parse({"encrypt", "-fqv", "in", "out"});
    EXPECT_TRUE(Combined.Force && Combined.Quiet && Combined.Verbose);
    const TCliOptions Reversed = Parse({"-qf", "decrypt", "in", "out"});
    EXPECT_TRUE(Reversed.Force && Reversed.Quiet);
    EXPECT_EQ(Parse({"encrypt", "-fh"}).Command, TCommand::Help);

    // A beginning is enough when a single option fits it, as --for does for --force.
    const TCliOptions Prefixes =
        Parse({"encrypt", "--for", "--qu", "--verb", "--password-file=pw", "in", "out"});
    EXPECT_TRUE(Prefixes.Force && Prefixes.Quiet && Prefixes.Verbose);
    EXPECT_EQ(Prefixes.PasswordFile, "pw");

    const TCliOptions Dashes = Parse({"encrypt", "-", "-"});
    EXPECT_EQ(Dashes.Input, "-");
    EXPECT_EQ(Dashes.Output, "-");
    // After -- even the exact spelling of an option is a name, so Force stays unset.
    const TCliOptions Ended = Parse({"encrypt", "--", "-f", "--force"});
    EXPECT_EQ(Ended.Input, "-f");
    EXPECT_EQ(Ended.Output, "--force");
    EXPECT_FALSE(Ended.Force);

    // A shortened option keeps the rules of the full one: --fo=yes fails as --force=yes does. In
    // the last row --q is accepted as --quiet, but --qx begins no option.
    const std::vector<std::vector<std::string>> Refused = {
        {"encrypt", "-fx", "in", "out"},               // no such letter
        {"encrypt", "--password-f=pw", "in", "out"},   // -file or -fd
        {"encrypt", "-", "out", "--password-fd", "0"}, // one stream can't carry both
        {"encrypt", "--fo=yes", "in", "out"},
        {"encrypt", "--q", "--qx", "in", "out"},
    };
    for (const auto &Arguments : Refused)
        EXPECT_THROW(ParseCommandLine(Arguments), EUsageError) << Arguments[1];
}

// The many-file forms: --to DIR or --in-place, each name an INPUT, -r and -j with them only.
TEST(CommandLineTest, ManyFileForms) {
    // "out" is the value of --to and -r takes none, so the "b" after it is a file: Files holds "a"
    // and "b" in the order given.
    const TCliOptions To = Parse({"encrypt", "--to", "out", "a", "-r", "b", "--jobs=3"});
    EXPECT_EQ(To.Command, TCommand::Encrypt);
    EXPECT_EQ(To.ToFolder, "out");
    EXPECT_EQ(To.Files, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(To.Recursive && To.ManyFiles());
    EXPECT_EQ(To.Jobs, 3u);
    // Joined, the two are empty only if both are: the many-file forms use Files instead.
    EXPECT_EQ(To.Input + To.Output, "");

    // A letter that takes a value ends the group, and what follows it is the value: -rfj4 is r, f
    // and j with 4, and -tout is t with "out". With nothing left, as in -rt, the next argument is
    // taken.
    const TCliOptions Short = Parse({"decrypt", "-rfj4", "-tout", "a"});
    EXPECT_EQ(Short.ToFolder, "out");
    EXPECT_EQ(Short.Jobs, 4u);
    EXPECT_TRUE(Short.Recursive && Short.Force);
    EXPECT_EQ(Parse({"decrypt", "-rt", "out", "a"}).ToFolder, "out");

    // Without -j, Jobs stays unset, which the caller can tell from a count.
    const TCliOptions InPlace = Parse({"encrypt", "--in-place", "a", "b", "c", "--re"});
    EXPECT_TRUE(InPlace.InPlace && InPlace.Recursive && !InPlace.Jobs);
    EXPECT_EQ(InPlace.Files.size(), 3u);
    EXPECT_FALSE(Parse({"encrypt", "a", "b"}).ManyFiles()) << "the one-file form stays as it is";

    // For -j, 0 and 33 are refused as out of range and "four" as no number.
    const std::vector<std::vector<std::string>> Refused = {
        {"encrypt", "--to", "out", "--in-place", "a"}, // one or the other
        {"encrypt", "--to", "out"},                    // no FILE
        {"encrypt", "--in-place", "a", "-"},           // standard input is one stream, not one of many
        {"encrypt", "--to", "out", ""},
        {"encrypt", "--to=", "a"},
        {"encrypt", "a", "-t"},
        {"verify", "--to", "out", "a"},
        {"encrypt", "-r", "a", "b"}, // -r and -j need a many-file form
        {"encrypt", "-j", "2", "a", "b"},
        {"encrypt", "--in-place", "-j", "0", "a"},
        {"encrypt", "--in-place", "-j", "33", "a"},
        {"encrypt", "--in-place", "--jobs", "four", "a"},
    };
    for (const auto &Arguments : Refused) {
        std::string Shown;
        for (const auto &A : Arguments)
            Shown += "[" + A + "] ";
        EXPECT_THROW(ParseCommandLine(Arguments), EUsageError) << Shown;
    }
}
