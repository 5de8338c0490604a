#include "Cli.h"

#include "Cancel.h"
#include "CliError.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"

#include "platform/Exceptions.h"
#include "platform/Loader.h"
#include "platform/NativeFile.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::cli {

namespace {

void PrintError(const std::string &Message) {
    std::fprintf(stderr, "velmora-cli: %s\n", Message.c_str());
}

// A crypto library that could not be loaded for want of descriptors or memory says so, in the system's
// words: "could not be loaded" alone would send the user looking for a library that is there.
std::string LoadFailureOr(const std::string &Message) {
    const int Reason = LastLoadFailure();
    return Reason == 0 ? Message : WithSystemError("OpenSSL 3 libcrypto could not be loaded", Reason);
}

} // namespace

int RunCli(int argc, char **argv) {
    InstallCancelHandlers();
    try {
        const TCliOptions Options =
            ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        switch (Options.Command) {
        case TCommand::Help:
            std::fputs(HelpText(), stdout);
            break;
        case TCommand::Version:
            std::printf("velmora-cli %s\n", VELMORA_VERSION);
            break;
        case TCommand::Encrypt:
            RunEncrypt(Options);
            break;
        case TCommand::Decrypt:
            RunDecrypt(Options);
            break;
        case TCommand::Verify:
            RunVerify(Options);
            break;
        }
        if (const int Error = FlushStdout(); Error != 0) {
            if (native::IsReaderGone(Error))
                return ExitReaderGone;
            PrintError("Cannot write to standard output.");
            return ExitFileError;
        }
        return ExitSuccess;
    } catch (const EReaderGone &Error) {
        return Error.Code();
    } catch (const EUsageError &Error) {
        PrintError(Error.what());
        std::fputs(UsageText(), stderr);
        return Error.Code();
    } catch (const ECliError &Error) {
        PrintError(Error.what());
        return Error.Code();
    } catch (const EArgumentException &Error) {
        PrintError(Error.what());
        return ExitUsage;
    } catch (const EStreamError &Error) {
        // What the commands did not already give a kind of their own: the streams' read, write and
        // seek errors.
        PrintError(Error.what());
        return ExitFileError;
    } catch (const Exception &Error) {
        // The crypto library's failures: missing library or entry point, RAND_bytes, PBKDF2, EVP calls.
        PrintError(LoadFailureOr(Error.what()));
        return ExitInternal;
    } catch (const std::bad_alloc &) {
        PrintError(LoadFailureOr(WithSystemError("Out of memory", native::OutOfMemory)));
        return ExitInternal;
    } catch (const std::exception &Error) {
        // The program's default display: whatever it is, the unwinding has removed the temporary file.
        PrintError(Error.what());
        return ExitInternal;
    }
}

} // namespace velmora::cli
