/*
 * Parses a JSON list of test-vector objects with a small hand-written reader and turns each into a
 * checked TFormatVector. ReadFormatVectors loads the file's bytes, and the reader walks them once
 * by recursive descent, moving one shared position forward and throwing at the first mismatch. It
 * yields one map of string fields per object. The entries are then validated field by field, so
 * the first bad one ends the whole read with an exception and no partial list is returned.
 */
#include "VectorManifest.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>

namespace velmora::testing {

namespace {

// Enough JSON for a manifest: a list of objects whose string fields are kept and whose other values
// (numbers, lists, ...) are skipped. Strings become UTF-16, as JSON's own \u escapes count.
class TJsonReader {
public:
    // Holds only a view, so the text must outlive the reader; the maps it returns own their
    // strings.
    explicit TJsonReader(std::string_view Text) noexcept : FText(Text) {}

    std::vector<std::map<std::string, std::u16string>> Objects() {
        std::vector<std::map<std::string, std::u16string>> Result;
        Expect('[');
        // The empty list is taken here because the loop demands an object on each pass, which also
        // makes a comma before the closing bracket an error.
        if (!Take(']')) {
            do
                Result.push_back(Object());
            while (Take(','));
            Expect(']');
        }
        Space();
        if (FPos != FText.size())
            Fail("text after the list");
        return Result;
    }

private:
    std::map<std::string, std::u16string> Object() {
        std::map<std::string, std::u16string> Fields;
        Expect('{');
        if (Take('}'))
            return Fields;
        // A repeated key keeps its last string value. A value of another type leaves no entry, so
        // later lookups treat that field as absent.
        do {
            Space();
            const std::string Key = Ascii(String());
            Expect(':');
            // Peek doesn't skip whitespace itself, so this must come before the test for a quote.
            Space();
            if (Peek() == '"')
                Fields[Key] = String();
            else
                SkipValue();
        } while (Take(','));
        Expect('}');
        return Fields;
    }

    // Moves past one value of any type and stores nothing, calling itself for the elements of
    // lists and objects.
    void SkipValue() {
        Space();
        const char C = Peek();
        if (C == '"') {
            String();
        } else if (C == '[' || C == '{') {
            const char Close = C == '[' ? ']' : '}';
            ++FPos;
            if (Take(Close))
                return;
            do {
                if (C == '{') {
                    Space();
                    String();
                    Expect(':');
                }
                SkipValue();
            } while (Take(','));
            Expect(Close);
        } else {
            const std::size_t Start = FPos;
            while (FPos < FText.size() &&
                   std::string_view("+-.0123456789eEtruefalsn").find(FText[FPos]) != std::string_view::npos)
                ++FPos;
            // An empty run means no value began here, as in "[1,]", where the second pass stops at
            // the bracket.
            if (FPos == Start)
                Fail("a value");
        }
    }

    // Expect skips whitespace ahead of the opening quote only; from there bytes are taken one by
    // one, so spaces inside the string are kept.
    std::u16string String() {
        Expect('"');
        std::u16string Out;
        for (;;) {
            if (FPos >= FText.size())
                Fail("the end of a string");
            const auto C = static_cast<unsigned char>(FText[FPos++]);
            if (C == '"')
                return Out;
            if (C < 0x20)
                Fail("no control character in a string");
            if (C == '\\')
                Escape(Out);
            else if (C < 0x80)
                Out.push_back(C);
            else
                Utf8(C, Out);
        }
    }

    void Escape(std::u16string &Out) {
        if (FPos >= FText.size())
            Fail("an escape");
        const char C = FText[FPos++];
        // Parallel tables: the letter's index in Plain picks its character in Meant, so 'n' at
        // index 5 gives a line feed. The two must stay in the same order.
        const std::string_view Plain = "\"\\/bfnrt", Meant = "\"\\/\b\f\n\r\t";
        if (const auto At = Plain.find(C); At != std::string_view::npos) {
            Out.push_back(static_cast<char16_t>(Meant[At]));
            return;
        }
        if (C != 'u' || FText.size() - FPos < 4)
            Fail("a known escape");
        char16_t Unit = 0;
        for (int I = 0; I < 4; ++I) {
            const char D = FText[FPos++];
            const int V = D >= '0' && D <= '9'   ? D - '0'
                          : D >= 'a' && D <= 'f' ? D - 'a' + 10
                          : D >= 'A' && D <= 'F' ? D - 'A' + 10
                                                 : -1;
            if (V < 0)
                Fail("four hex digits after \\u");
            Unit = static_cast<char16_t>(Unit << 4 | V);
        }
        Out.push_back(Unit);
    }

    // A character written as its UTF-8 bytes, Lead the first.
    void Utf8(unsigned char Lead, std::u16string &Out) {
        // The lead byte's high bits tell how many bytes follow. A stray continuation byte such as
        // 0x80 gives -1, which must be tested before the cast to an unsigned size.
        const int More = (Lead & 0xE0) == 0xC0   ? 1
                         : (Lead & 0xF0) == 0xE0 ? 2
                         : (Lead & 0xF8) == 0xF0 ? 3
                                                 : -1;
        if (More < 0 || FText.size() - FPos < static_cast<std::size_t>(More))
            Fail("UTF-8");
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three more
        // bytes. For C3 A9, C3 leaves 3, and 3 << 6 | 0x29 is 0xE9.
        char32_t Code = Lead & (0x3F >> More);
        for (int I = 0; I < More; ++I) {
            const auto Next = static_cast<unsigned char>(FText[FPos++]);
            if ((Next & 0xC0) != 0x80)
                Fail("UTF-8");
            Code = Code << 6 | (Next & 0x3F);
        }
        // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, giving 0xD83D
        // and 0xDE00.
        if (Code >= 0x10000) {
            Out.push_back(static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10)));
            Out.push_back(static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF)));
        } else {
            Out.push_back(static_cast<char16_t>(Code));
        }
    }

    std::string Ascii(const std::u16string &Text) {
        std::string Out;
        for (const char16_t Unit : Text) {
            if (Unit >= 0x80)
                Fail("an ASCII name");
            Out.push_back(static_cast<char>(Unit));
        }
        return Out;
    }

    void Space() noexcept {
        while (FPos < FText.size() && std::string_view(" \t\r\n").find(FText[FPos]) != std::string_view::npos)
            ++FPos;
    }
    // The end of the text reads as '\0', which matches none of the characters the grammar asks
    // for, so Take and Expect need no end check of their own.
    char Peek() const noexcept { return FPos < FText.size() ? FText[FPos] : '\0'; }
    bool Take(char C) noexcept {
        Space();
        if (Peek() != C)
            return false;
        ++FPos;
        return true;
    }
    void Expect(char C) {
        if (!Take(C))
            Fail(std::string("'") + C + "'");
    }
    // The byte given is the current position; inside a string that is already past the byte that
    // was refused.
    [[noreturn]] void Fail(const std::string &What) const {
        throw std::runtime_error("vectors.json: expected " + What + " at byte " + std::to_string(FPos));
    }

    std::string_view FText;
    std::size_t FPos = 0;
};

// Unlike the reader's Ascii, this never throws. The '?' is in no Allowed list and no valid vector
// name, so such values still fail those checks.
std::string AsciiOf(const std::u16string &Text) {
    std::string Out;
    for (const char16_t Unit : Text)
        Out.push_back(Unit < 0x80 ? static_cast<char>(Unit) : '?');
    return Out;
}

// A field that must be one of Allowed (an empty Allowed takes any value).
std::string Field(const std::map<std::string, std::u16string> &Fields, const std::string &Name,
                  const std::string &Vector, std::initializer_list<std::string_view> Allowed = {}) {
    const auto Found = Fields.find(Name);
    if (Found == Fields.end())
        throw std::runtime_error("vectors.json: " + Vector + " has no \"" + Name + "\"");
    const std::string Value = AsciiOf(Found->second);
    if (Allowed.size() > 0 && std::find(Allowed.begin(), Allowed.end(), Value) == Allowed.end())
        throw std::runtime_error("vectors.json: " + Vector + " has \"" + Name + "\": \"" + Value + "\"");
    return Value;
}

} // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path &Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot open " + Path.string());
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators take every byte, whitespace included.
    std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (In.bad())
        throw std::runtime_error("cannot read " + Path.string());
    return Bytes;
}

std::vector<TFormatVector> ReadFormatVectors(const std::filesystem::path &Folder) {
    const std::vector<std::uint8_t> Text = ReadWholeFile(Folder / "vectors.json");
    std::vector<TFormatVector> Vectors;
    for (const auto &Fields :
         TJsonReader({reinterpret_cast<const char *>(Text.data()), Text.size()}).Objects()) {
        TFormatVector V;
        V.Name = Field(Fields, "name", "an entry");
        // Underscore is refused so that TestNameOf can map "-" to "_" without two different names
        // becoming the same.
        if (V.Name.empty() || V.Name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                       "0123456789-") != std::string::npos)
            throw std::runtime_error("vectors.json: \"" + V.Name + "\" is no name for a test");
        V.Form = Field(Fields, "form", V.Name, {"binary", "hex"});
        V.Encoding = Field(Fields, "encoding", V.Name, {"utf-8", "utf-16le"});
        // Read directly, since Field would turn each non-ASCII unit of the password into '?'.
        const auto Password = Fields.find("password");
        if (Password == Fields.end())
            throw std::runtime_error("vectors.json: " + V.Name + " has no \"password\"");
        V.Password = Password->second;
        V.Container = Folder / Field(Fields, "container", V.Name);
        // Each count is 0 or 1, so equal counts mean both fields or neither.
        if (Fields.count("plaintext") == Fields.count("failure"))
            throw std::runtime_error("vectors.json: " + V.Name +
                                     " needs either \"plaintext\" or \"failure\"");
        // The Allowed list rejects an empty "failure", so an empty Failure can only mean a good
        // vector, which is how the tests read it.
        if (Fields.count("plaintext"))
            V.Plaintext = Folder / Field(Fields, "plaintext", V.Name);
        else
            V.Failure = Field(Fields, "failure", V.Name,
                              {"authentication", "not-a-container", "truncated", "not-hex"});
        Vectors.push_back(std::move(V));
    }
    return Vectors;
}

std::string TestNameOf(const TFormatVector &Vector) {
    std::string Name = Vector.Name;
    std::replace(Name.begin(), Name.end(), '-', '_');
    return Name;
}

void PrintTo(const TFormatVector &Vector, std::ostream *Out) {
    *Out << Vector.Name;
}

} // namespace velmora::testing
