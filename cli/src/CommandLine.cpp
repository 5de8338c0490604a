/*
 * Turns the argument vector into one TCliOptions, or raises EUsageError. ParseCommandLine walks
 * the arguments once: options go through TakeLongOption or TakeShortOptions, which both end in
 * ApplyOption, and everything else is collected as a positional name. Only after that walk does
 * TakeCommand read the command and its files, because whether the one-file or the many-file form
 * applies depends on options that may stand anywhere on the line. CheckCombination comes last, as
 * its rules need the command, the input name and the options together. The loop index is passed by
 * reference down to the option code, so that an option can consume the argument after it.
 */
#include "CommandLine.h"

#include "CliError.h"

#include <charconv>
#include <climits>
#include <functional>
#include <string_view>

namespace velmora::cli {

namespace {

// Appended to the "no option" message for long and short names alike, so that someone who tries to
// pass a password learns where it can come from.
const char *const NoPasswordOption =
    "Passwords are never taken from the command line. Use --password-file FILE "
    "or --password-fd N, or leave both out to be asked on the terminal.";

// Expects Name with its dashes. The rfind from position 0 is a prefix test, so --pass, --password
// and --passphrase all match; so do the real options --password-file and --password-fd, which
// callers must recognise first.
bool LooksLikePasswordOption(const std::string &Name) {
    return Name == "-p" || Name == "-P" || Name == "-k" || Name == "-K" || Name.rfind("--pass", 0) == 0 ||
           Name == "--key" || Name == "--secret";
}

// One row for each long option. A new row also needs its own branch in ApplyOption, because a name
// not handled there ends up being treated as password-fd.
struct TLongOption {
    // Without the dashes, the form in which ApplyOption compares it.
    const char *Name;
    // Decides only whether "--name=value" is accepted. A separate value is fetched when
    // ApplyOption calls Value, so this flag must agree with what that branch does.
    bool TakesValue;
};

constexpr TLongOption LongOptions[] = {
    {"help", false},         {"version", false},    {"force", false},   {"quiet", false},
    {"password-file", true}, {"password-fd", true}, {"verbose", false}, {"to", true},
    {"in-place", false},     {"recursive", false},  {"jobs", true},
};

// The long option Name stands for, exactly or as an unambiguous beginning, as getopt_long takes them.
const TLongOption &FindLongOption(const std::string &Name) {
    // Name begins with "--". It may be nothing more, as in "--=x", which leaves Bare empty.
    const std::string Bare = Name.substr(2);
    // Exact names are tried before the password check below, which would otherwise refuse
    // --password-file and --password-fd.
    for (const TLongOption &Option : LongOptions)
        if (Bare == Option.Name)
            return Option;
    // Comes before the search for abbreviations, so --password is refused with advice rather than
    // called ambiguous. This also means the two password options can't be shortened to anything
    // that starts with --pass. For "--password=abc" the caller has cut Name at the equals sign, so
    // abc does not get into the message.
    if (LooksLikePasswordOption(Name))
        throw EUsageError("There is no option " + Name + ". " + NoPasswordOption);
    const TLongOption *Found = nullptr;
    for (const TLongOption &Option : LongOptions) {
        // An empty Bare would be a beginning of every name, so it matches none instead. When Bare
        // is longer than the option's name, substr stops at the end of the name and the comparison
        // fails.
        if (Bare.empty() || std::string_view(Option.Name).substr(0, Bare.size()) != Bare)
            continue;
        // A second match: --ver fits both version and verbose, while --vers fits version alone.
        if (Found)
            throw EUsageError("Option " + Name + " is ambiguous.");
        Found = &Option;
    }
    if (!Found)
        throw EUsageError("There is no option " + Name + ".");
    return *Found;
}

int ParseDescriptor(const std::string &Text) {
    // from_chars leaves Value untouched when it finds no number or one too large for an int.
    int Value = -1;
    const char *First = Text.data();
    const char *Last = First + Text.size();
    const auto [End, Error] = std::from_chars(First, Last, Value);
    // The whole text must be the number: "3x" stops before Last, and " 3" and "+3" are no numbers
    // to from_chars. It does accept a minus sign for an int, hence the test for negative values.
    if (Text.empty() || Error != std::errc() || End != Last || Value < 0)
        throw EUsageError("--password-fd needs a descriptor number (0 or more).");
    return Value;
}

unsigned ParseJobs(const std::string &Text) {
    unsigned Value = 0;
    const char *First = Text.data();
    const char *Last = First + Text.size();
    const auto [End, Error] = std::from_chars(First, Last, Value);
    // For an unsigned type from_chars takes no minus sign, so "-1" fails as no number. "0" and
    // "33" parse but fall outside 1 to MaxJobs.
    if (Text.empty() || Error != std::errc() || End != Last || Value < 1 || Value > MaxJobs)
        throw EUsageError("--jobs needs a number of files to work on at once, from 1 to " +
                          std::to_string(MaxJobs) + ".");
    return Value;
}

// Sets what option Name (long or short, without its dashes) says; Value gives its value when it takes
// one. True when the option ends the parsing (help, version).
bool ApplyOption(TCliOptions &Options, const std::string &Name, const std::function<std::string()> &Value) {
    // Both the long and the one-letter name arrive here. An abbreviated long option has already
    // been expanded to its full name.
    if (Name == "help" || Name == "h" || Name == "version" || Name == "V") {
        Options.Command = Name == "help" || Name == "h" ? TCommand::Help : TCommand::Version;
        return true;
    }
    if (Name == "force" || Name == "f") {
        Options.Force = true;
    } else if (Name == "quiet" || Name == "q") {
        Options.Quiet = true;
    } else if (Name == "verbose" || Name == "v") {
        Options.Verbose = true;
    } else if (Name == "to" || Name == "t") {
        Options.ToFolder = Value();
        // Reached by "--to=" or by an empty argument after --to. An empty folder would still count
        // as given, since ToFolder would hold a value.
        if (Options.ToFolder->empty())
            throw EUsageError("--to needs a folder name.");
    } else if (Name == "in-place") {
        Options.InPlace = true;
    } else if (Name == "recursive" || Name == "r") {
        Options.Recursive = true;
    } else if (Name == "jobs" || Name == "j") {
        // The branches for every other option must stand before the next one, which takes whatever
        // is left to be a password source.
        Options.Jobs = ParseJobs(Value());
    } else if (Options.PasswordFile || Options.PasswordFd) {
        throw EUsageError("Give only one password source.");
    } else if (Name == "password-file") {
        Options.PasswordFile = Value();
        if (Options.PasswordFile->empty())
            throw EUsageError("--password-file needs a file name.");
    } else {
        // Whatever matched nothing above is taken as password-fd. That holds only because both
        // callers let known names alone through.
        Options.PasswordFd = ParseDescriptor(Value());
    }
    return false;
}

// "--name", "--name=value" or "--name value" at Arguments[I]; I moves past a separate value.
bool TakeLongOption(const std::vector<std::string> &Arguments, std::size_t &I, TCliOptions &Options) {
    const std::string &Argument = Arguments[I];
    // The first equals sign splits, so "--to=a=b" gives the value "a=b". Without one, Equals is
    // npos and the substr below yields the whole argument.
    const std::size_t Equals = Argument.find('=');
    const TLongOption &Option = FindLongOption(Argument.substr(0, Equals));
    const bool Inline = Equals != std::string::npos;
    if (Inline && !Option.TakesValue)
        throw EUsageError(std::string("--") + Option.Name + " takes no value.");
    // Passes the table's full name rather than what was typed, so "--rec" reaches ApplyOption as
    // "recursive".
    return ApplyOption(Options, Option.Name, [&]() -> std::string {
        if (Inline)
            return Argument.substr(Equals + 1);
        if (I + 1 >= Arguments.size())
            throw EUsageError(std::string("--") + Option.Name + " needs a value.");
        // Advances the caller's loop index, so the value is not parsed again as an argument. It is
        // taken whatever it looks like: "--to --force" names a folder "--force".
        return Arguments[++I];
    });
}

// Short options, alone or run together ("-fq") at Arguments[I]; -t and -j take the rest of the argument
// as their value, or the next argument ("-j4", "-rt DIR"), as getopt does. I moves past a separate value.
bool TakeShortOptions(const std::vector<std::string> &Arguments, std::size_t &I, TCliOptions &Options) {
    const std::string &Argument = Arguments[I];
    for (std::size_t K = 1; K < Argument.size(); ++K) {
        const std::string Name(1, Argument[K]);
        // These two letters must be the ones whose branches in ApplyOption call Value; otherwise
        // the rest of the argument would be read as further options.
        const bool TakesValue = Name == "t" || Name == "j";
        // Unknown letters have to be stopped here, since ApplyOption would take them for
        // password-fd.
        if (!TakesValue && Name != "f" && Name != "q" && Name != "v" && Name != "r" && Name != "h" &&
            Name != "V") {
            if (LooksLikePasswordOption("-" + Name))
                throw EUsageError("There is no option -" + Name + ". " + NoPasswordOption);
            throw EUsageError("There is no option -" + Name + ".");
        }
        const auto Value = [&]() -> std::string {
            // In "-j4" K is 1 and the value is "4". In "-rt DIR" t is the last letter, so the next
            // argument is taken. An equals sign is not special here: "-j=4" gives "=4", which
            // ParseJobs refuses.
            if (K + 1 < Argument.size())
                return Argument.substr(K + 1);
            if (I + 1 >= Arguments.size())
                throw EUsageError("-" + Name + " needs a value.");
            return Arguments[++I];
        };
        if (ApplyOption(Options, Name, Value))
            return true;
        // The value used up the rest of this argument. Going on would read the "f" of "-tfoo" as
        // --force.
        if (TakesValue)
            break;
    }
    return false;
}

// The many-file form: every name is an INPUT, none of them standard input.
void TakeManyFiles(const std::vector<std::string> &Positional, TCliOptions &Options) {
    // TakeCommand has already checked that Positional is not empty and has set Options.Command.
    const std::string &Command = Positional[0];
    if (Options.ToFolder && Options.InPlace)
        throw EUsageError("Give --to DIR or --in-place, not both.");
    if (Options.Command == TCommand::Verify)
        throw EUsageError("verify takes one INPUT; --to and --in-place are for encrypt and decrypt.");
    Options.Files.assign(Positional.begin() + 1, Positional.end());
    if (Options.Files.empty())
        throw EUsageError(Command + (Options.InPlace ? " --in-place" : " --to DIR") +
                          " needs at least one FILE.");
    // Checks the names before any file is worked on, so one bad name refuses the whole call.
    for (const std::string &File : Options.Files) {
        if (File.empty())
            throw EUsageError("File names must not be empty.");
        if (File == "-")
            throw EUsageError("Standard input (-) can't be one of many files; give it alone: velmora-cli " +
                              Command + " - OUTPUT.");
    }
}

// The command and its files, from the arguments that are no options.
void TakeCommand(const std::vector<std::string> &Positional, TCliOptions &Options) {
    if (Positional.empty())
        throw EUsageError("No command given.");
    const std::string &Command = Positional[0];
    // How many names the one-file form takes after the command: INPUT and OUTPUT, or INPUT alone
    // for verify.
    std::size_t Files = 2;
    if (Command == "encrypt") {
        Options.Command = TCommand::Encrypt;
    } else if (Command == "decrypt") {
        Options.Command = TCommand::Decrypt;
    } else if (Command == "verify") {
        Options.Command = TCommand::Verify;
        Files = 1;
    } else {
        // The unknown word is not repeated, as it could be a password typed in the wrong place.
        // The messages further down may use Command, which by then is one of the three known
        // words.
        throw EUsageError("Unknown command. Commands: encrypt, decrypt, verify.");
    }
    // Must come before the count checks, which would refuse a list of three or more files.
    if (Options.ManyFiles())
        return TakeManyFiles(Positional, Options);
    if (Options.Recursive || Options.Jobs)
        throw EUsageError("-r and -j go with --to DIR or --in-place.");
    // Positional holds at least the command, so the subtraction can't wrap around. Passing this
    // check is what makes the indexing below valid.
    if (Positional.size() - 1 < Files)
        throw EUsageError(Files == 1 ? "verify needs an INPUT file."
                                     : Command + " needs an INPUT and an OUTPUT file.");
    if (Positional.size() - 1 > Files)
        throw EUsageError("Too many arguments for " + Command + ".");
    Options.Input = Positional[1];
    if (Files == 2)
        Options.Output = Positional[2];
    if (Options.Input.empty() || (Files == 2 && Options.Output.empty()))
        throw EUsageError("File names must not be empty.");
}

// What each option allows alone but not together with the command and files.
void CheckCombination(const TCliOptions &Options) {
    if (Options.Command == TCommand::Verify && Options.Force)
        throw EUsageError("verify writes nothing; --force does not apply.");
    // One stream can't carry both the data and the password.
    if (Options.Input == "-" && Options.PasswordFd == 0)
        throw EUsageError(
            "INPUT - reads standard input, so the password can't come from descriptor 0 as well.");
}

} // namespace

// Arguments must not include the program's own name, since the first positional one is taken as
// the command. Options and names may be mixed in any order until "--", after which even "-f" is a
// name. Help or version returns at once, without requiring a command or looking at later
// arguments, but a mistake that stands before it is still raised.
TCliOptions ParseCommandLine(const std::vector<std::string> &Arguments) {
    TCliOptions Options;
    std::vector<std::string> Positional;
    bool OptionsEnded = false;
    for (std::size_t I = 0; I < Arguments.size(); ++I) {
        const std::string &Argument = Arguments[I];
        // "-" alone is standard input or output, a name like any other.
        if (OptionsEnded || Argument.size() < 2 || Argument[0] != '-')
            Positional.push_back(Argument);
        else if (Argument == "--")
            OptionsEnded = true;
        else if (Argument[1] == '-' ? TakeLongOption(Arguments, I, Options)
                                    : TakeShortOptions(Arguments, I, Options))
            return Options;
    }
    TakeCommand(Positional, Options);
    CheckCombination(Options);
    return Options;
}

// The short text; its synopsis lines are repeated at the top of HelpText and have to be changed in
// both.
const char *UsageText() {
    return "Usage: velmora-cli encrypt INPUT OUTPUT [options]\n"
           "       velmora-cli decrypt INPUT OUTPUT [options]\n"
           "       velmora-cli encrypt|decrypt (--to DIR | --in-place) [-r] [-j N] FILE... [options]\n"
           "       velmora-cli verify INPUT [options]\n"
           "Try 'velmora-cli --help' for more information.\n";
}

// One literal joined from its pieces, so the pointer stays valid for the whole run. Figures are
// written out by hand: the range "1 to 32" for --jobs must follow MaxJobs when that changes.
const char *HelpText() {
    return "Usage: velmora-cli encrypt INPUT OUTPUT [options]\n"
           "       velmora-cli decrypt INPUT OUTPUT [options]\n"
           "       velmora-cli encrypt|decrypt (--to DIR | --in-place) [-r] [-j N] FILE... [options]\n"
           "       velmora-cli verify INPUT [options]\n"
           "\n"
           "Encrypts a file into a Velmora container (AES-256-GCM, PBKDF2-HMAC-SHA256 with 600000\n"
           "iterations), decrypts one back, or checks that one is authentic without writing anything.\n"
           "Files made here open in the Velmora window and the other way round.\n"
           "\n"
           "The password is read from the terminal without echo (twice when encrypting), unless:\n"
           "  --password-file FILE  use the first line of FILE, without its line break\n"
           "  --password-fd N       read one line from the open file descriptor N\n"
           "                        (on Windows 0, standard input, or one the C run-time passed on)\n"
           "It is never taken from the command line.\n"
           "\n"
           "Options:\n"
           "  -f, --force      replace an existing OUTPUT\n"
           "  -q, --quiet      no progress line\n"
           "  -v, --verbose    say on stderr when the password's memory could not be locked\n"
           "  -h, --help       show this help and exit\n"
           "  -V, --version    show the version and exit\n"
           "\n"
           "Many files at once, under one password (asked once, twice when encrypting):\n"
           "  -t, --to DIR     write each result into the folder DIR: NAME.velmora when encrypting,\n"
           "                   NAME without .velmora when decrypting\n"
           "      --in-place   write each result beside its FILE and remove FILE once the result is\n"
           "                   complete and on the disk (never when anything about FILE failed)\n"
           "  -r, --recursive  take the files in each folder FILE and below it; under --to, the folder\n"
           "                   tree is made again inside DIR. Symbolic links inside are not followed,\n"
           "                   and they and special files are skipped with a message, as are names\n"
           "                   that already end in .velmora (encrypt) or do not (decrypt)\n"
           "  -j, --jobs N     work on N files at once (1 to 32; default: the cores this program may use)\n"
           "A file that fails is named with its reason on stderr and the others go on; a summary line\n"
           "ends a run that had failures. Each file is made as safely as OUTPUT below.\n"
           "\n"
           "OUTPUT is written to a new file with no name beside it, readable by its owner only, which\n"
           "gets its name only once the operation has succeeded (for decrypt: once the data proved\n"
           "authentic). However the program ends, nothing is left behind and an existing OUTPUT is\n"
           "kept as it was, unless the exit status is 6. INPUT and OUTPUT must not be the same file.\n"
           "\n"
           "- as INPUT reads standard input, - as OUTPUT writes standard output (./- is a file named -).\n"
           "A decryption to standard output is sent only once the whole container proved authentic.\n"
           "\n"
           "Exit status:\n"
           "  0    success\n"
           "  1    usage error (options, arguments, password input, same file, existing OUTPUT)\n"
           "  2    authentication failed: wrong password or modified data\n"
           "  3    INPUT is not a container, or is truncated\n"
           "  4    a file could not be opened, read, written or renamed\n"
           "  5    the crypto library failed or could not be loaded\n"
           "  6    OUTPUT is complete and in place, but its folder could not be synced: a power cut\n"
           "       may still lose its new name (an old OUTPUT is gone)\n"
           "  130  cancelled (Ctrl-C, SIGTERM, SIGHUP)\n"
           "  141  the reader of standard output went away (a closed pipe)\n"
           "With many files, the status is that of the worst failure, worst first: 130, 5, 2, 3, 4, 6, 1;\n"
           "0 when every file was done (skipped entries of a folder do not count as failures).\n";
}

} // namespace velmora::cli
