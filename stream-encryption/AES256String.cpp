// Texts to the hexadecimal form of a container and back, over two memory streams per call.

#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace velmora {

namespace {

// Large texts are written once: through a small block on the stack straight into reserved memory,
// rather than zero-filled first and overwritten after.
constexpr std::size_t BlockBytes = 2048;

UnicodeString ToHex(const std::uint8_t *Bytes, std::size_t Count) {
    UnicodeString Hex;
    Hex.reserve(Count * 2);
    AdviseLargePages(Hex.data(), Hex.capacity() * sizeof(char16_t));
    char16_t Block[BlockBytes * 2];
    for (std::size_t Done = 0; Done < Count;) {
        const std::size_t N = std::min(BlockBytes, Count - Done);
        BytesToHex(Bytes + Done, N, Block);
        Hex.append(Block, N * 2);
        Done += N;
    }
    return Hex;
}

} // namespace

TBytes EncryptAES256Bytes(const TBytes &Password, TBytes Plaintext, const TAES256ProgressEvent &OnProgress) {
    // Declared output first so that the input is released first; the input stream takes the bytes
    // over rather than copying them.
    TMemoryStream OutputStream;
    TMemoryStream InputStream(std::move(Plaintext));
    EncryptAES256Stream(Password, &InputStream, &OutputStream, OnProgress);
    return OutputStream.TakeBytes();
}

TBytes DecryptAES256Bytes(const TBytes &Password, TBytes Container, const TAES256ProgressEvent &OnProgress) {
    TMemoryStream OutputStream;
    TMemoryStream InputStream(std::move(Container));
    DecryptAES256Stream(Password, &InputStream, &OutputStream, OnProgress);
    return OutputStream.TakeBytes();
}

UnicodeString EncryptAES256String(const TBytes &Password, const UnicodeString &Text,
                                  const TEncoding &Encoding, const TAES256ProgressEvent &OnProgress) {
    if (Text.empty())
        return {};
    const TBytes Container = EncryptAES256Bytes(Password, Encoding.GetBytes(Text), OnProgress);
    return ToHex(Container.data(), Container.size());
}

UnicodeString DecryptAES256String(const TBytes &Password, const UnicodeString &HexText,
                                  const TEncoding &Encoding, const TAES256ProgressEvent &OnProgress) {
    if (HexText.empty())
        return {};
    // Every pair is parsed before anything is decrypted.
    THexDecoder Decoder(HexText.size());
    Decoder.Put(HexText);
    const TBytes Bytes = DecryptAES256Bytes(Password, Decoder.TakeBytes(), OnProgress);
    return Encoding.GetString(Bytes, 0, Bytes.size());
}

} // namespace velmora
