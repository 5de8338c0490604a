/*
 * Turns the arguments into one command, runs it and maps the way it ends to an exit status.
 * Failures arrive as exceptions and are printed here, while commands that return normally share
 * one last check of standard output.
 */
#include "Cli.h"

#include "Batch.h"
#include "Cancel.h"
#include "CliError.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "Failure.h"

#include "platform/NativeFile.h"

#include <cstdio>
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

} // namespace

int RunCli(int argc, char **argv) {
    InstallCancelHandlers();
    try {
        // Skips the program's name; with argc 0 the range is empty rather than starting past its
        // end.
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
        case TCommand::Decrypt:
            // A many-file run returns its own status, since it can end with some files failed and
            // no exception raised.
            if (Options.ManyFiles())
                return RunBatch(Options);
            if (Options.Command == TCommand::Encrypt)
                RunEncrypt(Options);
            else
                RunDecrypt(Options);
            break;
        case TCommand::Verify:
            RunVerify(Options);
            break;
        }
        // Buffered output may fail only when flushed, so success is not reported before this.
        if (const int Error = FlushStdout(); Error != 0) {
            if (native::IsReaderGone(Error))
                return ExitReaderGone;
            PrintError("Cannot write to standard output.");
            return ExitFileError;
        }
        return ExitSuccess;
    } catch (const EReaderGone &Error) {
        // Ends without a message; this handler must stand before the catch-all, which would print
        // one.
        return Error.Code();
    } catch (const EUsageError &Error) {
        PrintError(Error.what());
        std::fputs(UsageText(), stderr);
        return Error.Code();
    } catch (...) {
        const TFailure Failure = CurrentFailure();
        PrintError(Failure.Message);
        return Failure.Code;
    }
}

} // namespace velmora::cli
