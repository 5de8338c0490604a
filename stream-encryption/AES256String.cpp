// Texts to the hexadecimal form of a container and back, over two memory streams per call (for
// decryption, the plaintext written over the container it comes from).

#include "AES256Container.h"
#include "OpenSSL3EncryptAES256.h"

#include "platform/Conversions.h"
#include "platform/Exceptions.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The output of a decryption written over its input, a memory stream holding the container, so that a
// large container and its plaintext do not take twice the memory. A plaintext byte lands a header's
// length before its ciphertext byte, and the tag, read first, lies beyond the plaintext's end: every
// chunk has been read before the bytes it becomes are written. A write that would reach bytes not yet
// read fails rather than destroy them.
class TOverInput final : public TStream {
public:
    explicit TOverInput(TMemoryStream &Input) noexcept : FInput(Input) {}

    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *Buffer, std::int64_t Count) override {
        if (Count <= 0 || FPosition < 0 || FPosition + Count > FSize || FPosition + Count > FInput.Position())
            return 0;
        std::memcpy(FInput.Memory() + FPosition, Buffer, static_cast<std::size_t>(Count));
        FPosition += Count;
        FWritten = std::max(FWritten, FPosition);
        return Count;
    }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        const std::int64_t Base = Origin == TSeekOrigin::soCurrent ? FPosition
                                  : Origin == TSeekOrigin::soEnd   ? FSize
                                                                   : 0;
        if (Base + Offset < 0)
            throw EStreamError(std::string_view("Invalid stream position"));
        return FPosition = Base + Offset;
    }
    std::int64_t Size() override { return FSize; }
    void SetSize(std::int64_t Value) override {
        if (Value < 0)
            throw EStreamError(std::string_view("Invalid stream size"));
        if (Value > FInput.Size())
            throw EWriteError();
        // Plaintext cut off is wiped, as it never reaches the caller.
        if (Value < FWritten) {
            SecureZero(FInput.Memory() + Value, static_cast<std::size_t>(FWritten - Value));
            FWritten = Value;
        }
        FSize = Value;
        FPosition = std::min(FPosition, Value);
    }

    // The plaintext, in the input's own array; bytes never written are zeros, as a memory stream's are.
    TBytes TakeBytes() {
        TBytes Bytes = FInput.TakeBytes();
        std::fill(Bytes.begin() + FWritten, Bytes.begin() + FSize, std::uint8_t{0});
        Bytes.resize(static_cast<std::size_t>(FSize));
        return Bytes;
    }

private:
    TMemoryStream &FInput;
    std::int64_t FPosition = 0;
    std::int64_t FSize = 0;
    std::int64_t FWritten = 0; // the end of what was written, the rest up to FSize is still ciphertext
};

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
    TMemoryStream InputStream(std::move(Container));
    TOverInput OutputStream(InputStream);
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
