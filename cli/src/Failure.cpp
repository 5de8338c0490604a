#include "Failure.h"

#include "CliError.h"

#include "platform/Exceptions.h"
#include "platform/Loader.h"
#include "platform/NativeFile.h"

#include <exception>
#include <new>

namespace velmora::cli {

namespace {

// A crypto library that could not be loaded for want of descriptors or memory says so, in the system's
// words: "could not be loaded" alone would send the user looking for a library that is there.
std::string LoadFailureOr(const std::string &Message) {
    const int Reason = LastLoadFailure();
    return Reason == 0 ? Message : WithSystemError("OpenSSL 3 libcrypto could not be loaded", Reason);
}

} // namespace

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
        return {ExitInternal, LoadFailureOr(Error.what())};
    } catch (const std::bad_alloc &) {
        return {ExitInternal, LoadFailureOr(WithSystemError("Out of memory", native::OutOfMemory))};
    } catch (const std::exception &Error) {
        // The program's default display: whatever it is, the unwinding has removed the temporary file.
        return {ExitInternal, Error.what()};
    }
}

} // namespace velmora::cli
