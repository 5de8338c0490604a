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

#undef VELMORA_EXCEPTION_CLASS

class VELMORA_EXPORT EReadError : public EStreamError {
public:
    EReadError() : EStreamError(std::string_view("Stream read error")) {}
    using EStreamError::EStreamError;
};

class VELMORA_EXPORT EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError(std::string_view("Stream write error")) {}
    using EStreamError::EStreamError;
};

} // namespace velmora
