#include "Cli.h"

#include "Cancel.h"
#include "CliError.h"
#include "CommandLine.h"
#include "Commands.h"

#include "platform/Exceptions.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace velmora::cli {

namespace {

void PrintError(const std::string &Message) {
    std::fprintf(stderr, "velmora-cli: %s\n", Message.c_str());
}

// The library's stream errors say what went wrong only in their message.
TExitCode StreamErrorCode(std::string_view Message) {
    if (Message.rfind("AES-256-GCM authentication failed.", 0) == 0)
        return ExitAuthentication;
    if (Message == "Invalid AES-256-GCM file format." || Message == "Encrypted stream is truncated." ||
        Message == "Encrypted stream is too large for AES-256-GCM.")
        return ExitNotContainer;
    if (Message == "EVP_DecryptUpdate failed." || Message == "Unable to set GCM authentication tag.")
        return ExitInternal;
    return ExitFileError;
}

} // namespace

std::string WithSystemError(const std::string &What, int Error) {
    std::string Text = What + ": " + std::strerror(Error);
    return Text + ".";
}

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
        if (std::fflush(stdout) != 0) {
            PrintError("Cannot write to standard output.");
            return ExitFileError;
        }
        return ExitSuccess;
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
        // File open errors, read and write errors and the container's own errors are all kinds of it.
        PrintError(Error.what());
        return StreamErrorCode(Error.what());
    } catch (const Exception &Error) {
        // The crypto library's failures: missing library or entry point, RAND_bytes, PBKDF2, EVP calls.
        PrintError(Error.what());
        return ExitInternal;
    } catch (const std::bad_alloc &) {
        PrintError("Out of memory.");
        return ExitInternal;
    } catch (const std::exception &Error) {
        // The program's default display: whatever it is, the unwinding has removed the temporary file.
        PrintError(Error.what());
        return ExitInternal;
    }
}

} // namespace velmora::cli
