#pragma once
// One exception class per distinction a caller makes. Messages are the system's fixed sentences.

#include "platform/Export.h"
#include "platform/UnicodeString.h"

#include <exception>
#include <string>

namespace velmora {

class VELMORA_EXPORT Exception : public std::exception {
public:
    explicit Exception(UnicodeString Message);
    explicit Exception(std::string_view Utf8Message);

    const UnicodeString &Message() const noexcept { return FMessage; }
    // UTF-8 form of Message() for logs of the tests and for std::exception users.
    const char *what() const noexcept override { return FUtf8.c_str(); }

private:
    UnicodeString FMessage;
    std::string FUtf8;
};

// Declares a subclass that only carries its type; the message is the caller's.
#define VELMORA_EXCEPTION_CLASS(Name, Base)                                                                  \
    class VELMORA_EXPORT Name : public Base {                                                                \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    }

VELMORA_EXCEPTION_CLASS(EArgumentException, Exception);
VELMORA_EXCEPTION_CLASS(EStreamError, Exception);
VELMORA_EXCEPTION_CLASS(EFileStreamError, EStreamError);
VELMORA_EXCEPTION_CLASS(EFOpenError, EFileStreamError);   // "Cannot open file ..."
VELMORA_EXCEPTION_CLASS(EFCreateError, EFileStreamError); // "Cannot create file ..."
VELMORA_EXCEPTION_CLASS(EConvertError, Exception);
VELMORA_EXCEPTION_CLASS(EEncodingError, Exception);
VELMORA_EXCEPTION_CLASS(EInvalidOperation, Exception);

// The failures of a container, each a class of its own so that a caller can tell them apart without
// reading the message; all are stream errors, as they always were.
// "AES-256-GCM authentication failed. ...": a wrong password or altered data, which the format can't
// tell apart.
VELMORA_EXCEPTION_CLASS(EAuthenticationError, EStreamError);
// "Invalid AES-256-GCM file format.": no magic at the start. Also "Encrypted stream is too large for
// AES-256-GCM.": longer than any container can be.
VELMORA_EXCEPTION_CLASS(ENotAContainerError, EStreamError);
// "Encrypted stream is truncated.": the magic, but too few bytes for header and tag.
VELMORA_EXCEPTION_CLASS(ETruncatedContainerError, EStreamError);
// "EVP_DecryptUpdate failed.", "Unable to set GCM authentication tag.": the crypto library failed while
// decrypting, which says nothing about the password or the data.
VELMORA_EXCEPTION_CLASS(EDecryptionError, EStreamError);
// "OutputStream cannot be cut back: ...": the one-pass decryption needs an output it can cut back to
// where it started, and the message says what this one lacks (it is not seekable, or its size does not
// follow a resize: a pipe, a terminal, a device). Raised before anything is read or written. A stream
// error, as the failed seek it stands for always was.
VELMORA_EXCEPTION_CLASS(EUncuttableOutputError, EStreamError);

#undef VELMORA_EXCEPTION_CLASS

class VELMORA_EXPORT EReadError : public EStreamError {
public:
    EReadError() : EStreamError(std::string_view("Stream read error")) {}
    using EStreamError::EStreamError;
};

// "Stream read error" from the sized decryptions (DecryptAES256Stream, DecryptAES256Bytes) for input
// shorter than a container's header: too short to be a container, whatever its bytes, rather than a
// read that failed. It is the read error the stream contract gives, so every catch of EReadError takes
// it as before; it is not also an ETruncatedContainerError, since a class of both would hold two
// EStreamError bases, and then no catch of EStreamError, Exception or std::exception would take it.
// Catch it before EReadError to tell the two apart.
class VELMORA_EXPORT EShortContainerError : public EReadError {
public:
    using EReadError::EReadError;
};

// "Stream write error", or, where the stream knows the system's reason, "Stream write error. " and
// the reason, as the open errors give theirs.
class VELMORA_EXPORT EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError(std::string_view("Stream write error")) {}
    using EStreamError::EStreamError;
};

} // namespace velmora
