// The shared helpers do what the suites rely on: a scratch folder of the test's own that goes with
// everything in it, and fakes that count what was asked of them.

#include "testsupport/FakeLoaders.h"
#include "testsupport/Files.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::testing;
namespace fs = std::filesystem;

TEST(ScratchFolder, IsFreshNamedForTheTestAndGoesWithItsContents) {
    fs::path Dir;
    {
        const TScratchFolder Scratch;
        Dir = Scratch.Dir();
        EXPECT_TRUE(fs::is_directory(Dir));
        EXPECT_TRUE(fs::is_empty(Dir));
        EXPECT_NE(Dir.filename().string().find("ScratchFolder.IsFreshNamedForTheTestAndGoesWithItsContents"),
                  std::string::npos)
            << Dir.string();
        EXPECT_TRUE(fs::is_directory(fs::temp_directory_path() / Dir.filename()))
            << "in the temporary folder";
        Scratch.Write("a", "first");
        fs::create_directories(Scratch.Path("sub/deeper"));
        Scratch.Write("sub/deeper/b", "second");
        EXPECT_EQ(FileContent(Scratch / "sub/deeper/b"), "second");
    }
    EXPECT_FALSE(fs::exists(Dir));
}

TEST(ScratchFolder, TwoAtOnceNeverShareAFolder) {
    const TScratchFolder First("same");
    const TScratchFolder Second("same");
    EXPECT_NE(First.Dir(), Second.Dir());
    EXPECT_TRUE(fs::is_directory(Second.Dir()));
}

TEST(ScratchFolder, NamesAreInTheFolderWithTheSystemsSeparators) {
    const TScratchFolder Scratch;
    EXPECT_EQ(Scratch.Path("x/y"), (Scratch.Dir() / "x" / "y").make_preferred());
    EXPECT_EQ(Scratch / "x/y", Scratch.Path("x/y").string());
}

// Names beyond any ANSI code page, as UTF-8 text in and out, the way the programs take them.
TEST(ScratchFolder, NarrowNamesAreUtf8) {
    const TScratchFolder Scratch;
    const std::string Name = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5 \xF0\x9F\x94\x91";
    const std::string Full = Scratch.Write(Name, "content");
    EXPECT_EQ(Full, Scratch / Name);
    EXPECT_TRUE(fs::exists(Scratch.Dir() / fs::path(u8"\u03A9\u03BC\u03AD\u03B3\u03B1 \u65E5 \U0001F511")));
    EXPECT_EQ(Utf8Of(PathOfUtf8(Full)), Full);
    EXPECT_EQ(FileContent(Full), "content");
    EXPECT_EQ(Scratch.List(), std::vector<std::string>{Name});
}

TEST(ScratchFolder, ListsEveryNameSortedHiddenOnesToo) {
    const TScratchFolder Scratch;
    Scratch.Write("b", "");
    Scratch.Write(".hidden", "");
    Scratch.Write("a", "");
    EXPECT_EQ(Scratch.List(), (std::vector<std::string>{".hidden", "a", "b"}));
}

TEST(ScratchFolder, WriteReplacesAndReportsWhatItCannotWrite) {
    const TScratchFolder Scratch;
    Scratch.Write("f", "longer content");
    EXPECT_EQ(FileContent(Scratch.Write("f", "short")), "short");
    EXPECT_THROW(Scratch.Write("no-such-folder/f", "x"), std::runtime_error);
}

// As the window tests' main makes the folder of its screen's description: in the current folder, named
// relative to it, so that the name holds no drive's colon.
TEST(ScratchFolder, LiesWhereTheCallerSaysNamedForItsPurpose) {
    fs::path Dir;
    {
        const TScratchFolder Here("screen", ".");
        Dir = Here.Dir();
        EXPECT_TRUE(Dir.is_relative()) << Dir.string();
        EXPECT_TRUE(fs::is_directory(Dir));
        EXPECT_NE(Dir.filename().string().find("-screen-"), std::string::npos) << Dir.string();
    }
    EXPECT_FALSE(fs::exists(Dir));
}

TEST(Files, DigestIsFnv1aWithTheSize) {
    // FNV-1a's own offset basis for no bytes, and the value its authors give for "a".
    EXPECT_EQ(Digest(""), "0 bytes, FNV-1a cbf29ce484222325");
    EXPECT_EQ(Digest("a"), "1 bytes, FNV-1a af63dc4c8601ec8c");
    const TScratchFolder Scratch;
    const std::string Large = RandomBytes(3 << 20, 7);
    EXPECT_EQ(FileDigest(Scratch.Write("large", Large)), Digest(Large));
    EXPECT_EQ(FileDigest(Scratch / "missing"), "no file");
    EXPECT_EQ(FileContent(Scratch / "missing"), "");
}

TEST(Files, RandomBytesRepeatForASeed) {
    EXPECT_EQ(RandomBytes(64, 1), RandomBytes(64, 1));
    EXPECT_NE(RandomBytes(64, 1), RandomBytes(64, 2));
    EXPECT_EQ(RandomBytes(5, 1).size(), 5u);
}

TEST(CountingLoader, CountsAndRefusesOrHandsOutAnEmptyLibrary) {
    TCountingLoader Refusing;
    {
        const TScopedLibraryLoader Scope(Refusing);
        EXPECT_EQ(LoadSharedLibrary("libone"), nullptr);
    }
    EXPECT_EQ(Refusing.Loads, 1);
    EXPECT_EQ(Refusing.Names, std::vector<std::string>{"libone"});

    TCountingLoader Loading(TCountingLoader::Succeed);
    {
        const TScopedLibraryLoader Scope(Loading);
        const TLibHandle Handle = LoadSharedLibrary("libtwo");
        ASSERT_NE(Handle, nullptr);
        EXPECT_EQ(GetSharedLibraryProc(Handle, "RAND_bytes"), nullptr);
        FreeSharedLibrary(Handle);
    }
    EXPECT_EQ(Loading.Loads, 1);
    EXPECT_EQ(Loading.Frees, 1);
    EXPECT_EQ(&CurrentLibraryLoader(), &SystemLibraryLoader());
}

// Past what a 32-bit file offset holds, without writing the bytes.
TEST(Files, ResizeFileMakesALargeFileCheaply) {
    const TScratchFolder Scratch;
    const std::string Name = Scratch / "large";
    const std::uint64_t Size = (std::uint64_t{1} << 32) + 5;
    ResizeFile(Name, Size);
    EXPECT_EQ(fs::file_size(PathOfUtf8(Name)), Size);
    ResizeFile(Name, 3);
    EXPECT_EQ(FileContent(Name), std::string(3, '\0'));
    EXPECT_THROW(ResizeFile(Scratch / "no-such-folder/f", 1), std::runtime_error);
}
