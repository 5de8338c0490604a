#pragma once
// The container format's test vectors as docs/vectors/vectors.json lists them, for the library's and the
// command line's tests. Needs nothing but the standard library, so any test program can compile it in.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::testing {

struct TFormatVector {
    std::string Name;     // letters, digits and "-"
    std::string Form;     // "binary": a container; "hex": its text form
    std::string Encoding; // of the password: "utf-8" or "utf-16le"
    std::string Failure;  // "authentication", "not-a-container", "truncated", "not-hex"; empty: good
    std::u16string Password;
    std::filesystem::path Container;
    std::filesystem::path Plaintext; // a good vector's
};

// The vectors in Folder's vectors.json, their files named by full path. Raises std::runtime_error
// with the reason when the manifest can't be read, is not JSON, or an entry lacks what it needs.
std::vector<TFormatVector> ReadFormatVectors(const std::filesystem::path &Folder);

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path &Path);

// GoogleTest's names for a vector: its own with "_" for "-".
std::string TestNameOf(const TFormatVector &Vector);

// What a failing test prints of a vector: its name, never its password.
void PrintTo(const TFormatVector &Vector, std::ostream *Out);

} // namespace velmora::testing
