#pragma once
// Password-based encryption of seekable streams and texts with AES-256-GCM under a
// PBKDF2-HMAC-SHA256 key. The crypto library is bound at run time on first use.

#include "platform/Encoding.h"
#include "platform/Streams.h"
#include "platform/UnicodeString.h"

#include <functional>

namespace velmora {

// Called after every chunk with the input's position as a percentage of its size. Setting Abort
// ends the operation normally, with the output as far as written. May be empty.
using TAES256ProgressEvent = std::function<void(double Progress, bool &Abort)>;

// Binds a member function to its object, the usual way to hand a window's handler to the library.
template <class T> TAES256ProgressEvent BindProgress(T *Object, void (T::*Method)(double, bool &)) {
    return [Object, Method](double Progress, bool &Abort) { (Object->*Method)(Progress, Abort); };
}

// Writes one container (magic, salt, IV, ciphertext, tag) of the input from its position to its end
// into OutputStream from its position on; the output ends where the container ends.
void EncryptAES256Stream(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                         const TAES256ProgressEvent &OnProgress = {});

// Authenticates and decrypts the container that fills InputStream from its position to its end into
// OutputStream from its position on. On an authentication failure no plaintext is left behind.
void DecryptAES256Stream(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                         const TAES256ProgressEvent &OnProgress = {});

// The text's bytes in Encoding, encrypted, as upper-case hexadecimal; the empty text stays empty.
UnicodeString EncryptAES256String(const TBytes &Password, const UnicodeString &Text, const TEncoding &Encoding,
                                  const TAES256ProgressEvent &OnProgress = {});

// The reverse of EncryptAES256String; the empty text stays empty.
UnicodeString DecryptAES256String(const TBytes &Password, const UnicodeString &HexText,
                                  const TEncoding &Encoding, const TAES256ProgressEvent &OnProgress = {});

} // namespace velmora
