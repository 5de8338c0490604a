/*
 * Converts names between UTF-8 and paths, and reads, fingerprints, resizes and generates test
 * content. Digest and FileDigest both feed TDigest, so a file and the same bytes in memory give
 * equal text however the reads are split. Files are read in binary mode, so no line break is
 * translated on the way in.
 */
#include "testsupport/Files.h"

#include "platform/NativeFile.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmora::testing {

namespace {

// FNV-1a, 64 bits: enough to tell contents apart in a test, and no library to link.
struct TDigest {
    std::uint64_t Hash = 14695981039346656037ull;
    std::uint64_t Size = 0;
    void Add(const void *Bytes, std::size_t Count) {
        const auto *Byte = static_cast<const unsigned char *>(Bytes);
        for (std::size_t I = 0; I < Count; ++I)
            Hash = (Hash ^ Byte[I]) * 1099511628211ull;
        Size += Count;
    }
    std::string Text() const {
        char Hex[17];
        std::snprintf(Hex, sizeof Hex, "%016llx", static_cast<unsigned long long>(Hash));
        return std::to_string(Size) + " bytes, FNV-1a " + Hex;
    }
};

} // namespace

std::filesystem::path PathOfUtf8(const std::string &Utf8) {
    // The char8_t string makes the path take the bytes as UTF-8; a plain std::string would be read
    // in the system's narrow encoding, which on Windows may be another code page.
    return std::filesystem::path(std::u8string(Utf8.begin(), Utf8.end()));
}

std::string Utf8Of(const std::filesystem::path &Path) {
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}

std::string FileContent(const TFileName &Name) {
    std::ifstream In(Name.Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

std::string Digest(const void *Bytes, std::size_t Count) {
    TDigest D;
    D.Add(Bytes, Count);
    return D.Text();
}

std::string FileDigest(const TFileName &Name) {
    std::ifstream In(Name.Path(), std::ios::binary);
    if (!In)
        return "no file";
    TDigest D;
    std::vector<char> Buffer(1 << 20);
    // The last, short read fails but still leaves its length in gcount(), so its bytes are hashed
    // before the loop ends: 2.5 MiB comes as 1 MiB, 1 MiB and 512 KiB.
    while (In.read(Buffer.data(), static_cast<std::streamsize>(Buffer.size())) || In.gcount() > 0)
        D.Add(Buffer.data(), static_cast<std::size_t>(In.gcount()));
    return D.Text();
}

void ResizeFile(const TFileName &Name, std::uint64_t Size) {
    native::TFileHandle File;
    int Error = native::Open(Utf8Of(Name.Path()), native::TOpenMode::ReadWrite, File);
    if (Error == 0)
        Error = native::Truncate(File.Get(), static_cast<std::int64_t>(Size));
    if (Error != 0)
        throw std::runtime_error("cannot resize " + Utf8Of(Name.Path()) + ": " + native::ErrorText(Error));
}

std::string RandomBytes(std::size_t Count, unsigned Seed) {
    std::mt19937 Generator(Seed);
    std::string Bytes(Count, '\0');
    // One generator step per byte; the standard fixes mt19937's sequence, so a seed gives the same
    // bytes on every platform.
    for (char &C : Bytes)
        C = static_cast<char>(Generator() & 0xFF);
    return Bytes;
}

} // namespace velmora::testing
