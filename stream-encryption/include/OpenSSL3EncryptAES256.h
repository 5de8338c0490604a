#pragma once
// Password-based encryption of seekable streams and texts with AES-256-GCM under a
// PBKDF2-HMAC-SHA256 key. The crypto library (OpenSSL 3 libcrypto) is bound at run time on first use
// and released when the program ends.
//
// Threads: the operations may be called from several threads at once, each on its own streams,
// texts and callback. The first operations may start together: one thread binds the crypto library
// while the others wait, and once it is bound no operation takes a lock. A stream, like the texts and
// the callback's state, must not be shared by two operations running at the same time. The progress
// callback runs on the calling thread.
//
// Failures are exceptions of the classes in platform/Exceptions.h, one class per thing a caller tells
// apart: EArgumentException (a nil stream, an empty password), EReadError and EWriteError (the
// streams), EAuthenticationError (wrong password or altered data), ENotAContainerError,
// ETruncatedContainerError, EShortContainerError (an EReadError: input too short to be a container),
// EUncuttableOutputError (an output DecryptAES256Sequential can't cut back), EDecryptionError (the
// crypto library failed while decrypting), and Exception for the other failures of the crypto library
// and its binding. An operation that returns normally, also after an Abort, has flushed its output
// (TStream::Flush): every byte it wrote was accepted, and a write that failed on its way raised
// EWriteError from the call. AES256Container.h gives the container's layout and a check that needs no
// password.

#include "platform/Encoding.h"
#include "platform/Export.h"
#include "platform/Streams.h"
#include "platform/UnicodeString.h"

#include <functional>

namespace velmora {

// Called after every chunk with the input's position as a percentage of its size, or, where the size
// is not known (EncryptAES256Sequential, DecryptAES256Sequential), with the number of bytes read so
// far. Setting Abort ends the operation normally, with the output as far as written. May be empty.
using TAES256ProgressEvent = std::function<void(double Progress, bool &Abort)>;

// Binds a member function to its object, the usual way to hand a window's handler to the library.
template <class T> TAES256ProgressEvent BindProgress(T *Object, void (T::*Method)(double, bool &)) {
    return [Object, Method](double Progress, bool &Abort) { (Object->*Method)(Progress, Abort); };
}

// Writes one container (magic, salt, IV, ciphertext, tag) of the input from its position to its end
// into OutputStream from its position on; the output ends where the container ends.
VELMORA_EXPORT void EncryptAES256Stream(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                                        const TAES256ProgressEvent &OnProgress = {});

// The same container as EncryptAES256Stream's, for input whose length is not known before its end (a
// pipe): reads InputStream until Read returns 0 and writes the container to OutputStream by writes
// alone, in order. Neither stream is asked for its position or size, sought or resized, so both may be
// streams that only go forward. Progress reports the bytes read so far. A failed read must raise
// (EReadError): a Read that returns 0 ends the plaintext. Input past GCM's limit
// (AES256ContainerMaxPlaintextSize) raises EArgumentException once reached, with the container
// unfinished (no tag) in the output.
VELMORA_EXPORT void EncryptAES256Sequential(const TBytes &Password, TStream *InputStream,
                                            TStream *OutputStream,
                                            const TAES256ProgressEvent &OnProgress = {});

// Authenticates and decrypts the container that fills InputStream from its position to its end into
// OutputStream from its position on. On an authentication failure (wrong password or altered data)
// the output is cut back to where it started, so no plaintext is left behind. After a read or write
// error, a failure of the crypto library or an Abort, the plaintext written so far stays in the output;
// a caller that must never keep such bytes writes to a temporary file and keeps it only on success.
// Input shorter than a container's header raises EShortContainerError, whose message is the stream
// read error's ("Stream read error"): catch it before EReadError to tell it from a read that failed.
VELMORA_EXPORT void DecryptAES256Stream(const TBytes &Password, TStream *InputStream, TStream *OutputStream,
                                        const TAES256ProgressEvent &OnProgress = {});

// The same for a container whose length is not known before its end (a pipe): reads InputStream until
// Read returns 0, never seeking it or asking its size, and holds the last 16 bytes back as the tag.
// The plaintext goes out as it is deciphered, before the tag is seen, so OutputStream must be one that
// can be cut: when the container fails to authenticate or turns out truncated or too large at its end,
// the output is cut back to where it started. An output that can't be (it can't seek, or its size does
// not follow a resize: a pipe, a terminal, a device) is refused before anything is read or written, with
// EUncuttableOutputError naming which; the check drops what the output held after its position, as the
// sized form's sizing does. Progress reports the bytes read so far. A failed read must raise (EReadError).
VELMORA_EXPORT void DecryptAES256Sequential(const TBytes &Password, TStream *InputStream,
                                            TStream *OutputStream,
                                            const TAES256ProgressEvent &OnProgress = {});

// EncryptAES256Stream and DecryptAES256Stream over two memory streams: the container of Plaintext,
// and the plaintext of Container (written over Container's own array, so a large one needs no second
// array; too short a Container raises EShortContainerError, as above). The text functions below are
// these two with the text's encoding and the hexadecimal form around them (and the rule that an empty
// text is left alone).
VELMORA_EXPORT TBytes EncryptAES256Bytes(const TBytes &Password, TBytes Plaintext,
                                         const TAES256ProgressEvent &OnProgress = {});
VELMORA_EXPORT TBytes DecryptAES256Bytes(const TBytes &Password, TBytes Container,
                                         const TAES256ProgressEvent &OnProgress = {});

// The text's bytes in Encoding, encrypted, as upper-case hexadecimal; the empty text stays empty.
VELMORA_EXPORT UnicodeString EncryptAES256String(const TBytes &Password, const UnicodeString &Text,
                                                 const TEncoding &Encoding,
                                                 const TAES256ProgressEvent &OnProgress = {});

// The reverse of EncryptAES256String; the empty text stays empty.
VELMORA_EXPORT UnicodeString DecryptAES256String(const TBytes &Password, const UnicodeString &HexText,
                                                 const TEncoding &Encoding,
                                                 const TAES256ProgressEvent &OnProgress = {});

} // namespace velmora
