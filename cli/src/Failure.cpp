#include "Failure.h"

#include "CliError.h"

#include "platform/Exceptions.h"

#include <exception>
#include <new>

namespace velmora::cli {

TFailure CurrentFailure() {
    try {
        throw;
    } catch (const ECliError &Error) {
        return {Error.Code(), Error.what()};
    } catch (const EArgumentException &Error) {
        return {ExitUsage, Error.what()};
    } catch (const EStreamError &Error) {
        // What the commands did not already give a kind of their own: the streams' read, write and
        // seek errors.
        return {ExitFileError, Error.what()};
    } catch (const Exception &Error) {
        // The crypto library's failures: missing library or entry point, RAND_bytes, PBKDF2, EVP calls.
        return {ExitInternal, Error.what()};
    } catch (const std::bad_alloc &) {
        return {ExitInternal, "Out of memory."};
    } catch (const std::exception &Error) {
        // The program's default display: whatever it is, the unwinding has removed the temporary file.
        return {ExitInternal, Error.what()};
    }
}

} // namespace velmora::cli
