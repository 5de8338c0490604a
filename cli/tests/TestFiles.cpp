// The files a test works with: its own scratch folder and made-up content. The same on every system.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

namespace velmora::cli::test {

// Gives a test its own folder under the system's temporary directory, repeatable bytes for a given
// seed, and short digests. The folder is named after the running test, so a TScratch must be made
// inside one, and it goes with the object. Digest and FileDigest share TDigest, so their texts
// compare directly.
TScratch::TScratch() {
    const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string("velmora-cli-") + std::to_string(OwnProcessId()) + "-" +
                       Info->test_suite_name() + "-" + Info->name();
    // Parameterized tests have slashes in their names, which would make nested folders here.
    std::replace(Name.begin(), Name.end(), '/', '_');
    FDir = std::filesystem::temp_directory_path() / Name;
    // Clears what a killed run left under this name; a second TScratch in the same test would
    // empty the first one's folder.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
}

TScratch::~TScratch() {
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
}

std::string RandomBytes(std::size_t Count, unsigned Seed) {
    std::mt19937 Generator(Seed);
    std::string Bytes(Count, '\0');
    for (char &C : Bytes)
        C = static_cast<char>(Generator() & 0xFF);
    return Bytes;
}

namespace {

// FNV-1a, 64 bits: enough to tell contents apart in a test.
struct TDigest {
    std::uint64_t Hash = 14695981039346656037ull;
    std::uint64_t Size = 0;
    void Add(const char *Bytes, std::size_t Count) {
        for (std::size_t I = 0; I < Count; ++I)
            Hash = (Hash ^ static_cast<unsigned char>(Bytes[I])) * 1099511628211ull;
        Size += Count;
    }
    std::string Text() const {
        char Hex[17];
        std::snprintf(Hex, sizeof Hex, "%016llx", static_cast<unsigned long long>(Hash));
        return std::to_string(Size) + " bytes, FNV-1a " + Hex;
    }
};

} // namespace

std::string Digest(const std::string &Content) {
    TDigest D;
    D.Add(Content.data(), Content.size());
    return D.Text();
}

std::string FileDigest(const std::string &Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return "no file";
    TDigest D;
    std::vector<char> Buffer(1 << 20);
    // A short last read fails but still delivers bytes, which gcount saves: 1048581 bytes come as
    // 1048576, then 5, then 0 ends the loop.
    while (In.read(Buffer.data(), static_cast<std::streamsize>(Buffer.size())) || In.gcount() > 0)
        D.Add(Buffer.data(), static_cast<std::size_t>(In.gcount()));
    return D.Text();
}

} // namespace velmora::cli::test
