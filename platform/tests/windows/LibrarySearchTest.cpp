// The system loader finds a bare name in the program's folder and never in the current folder, where
// whoever can write a file could plant a library that the program would run.

#include "platform/Loader.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>

using namespace velmora;
namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder() {
    wchar_t Name[MAX_PATH];
    const DWORD Length = ::GetModuleFileNameW(nullptr, Name, MAX_PATH);
    return fs::path(std::wstring(Name, Length)).parent_path();
}

fs::path ModuleFile(TLibHandle Handle) {
    wchar_t Name[MAX_PATH];
    const DWORD Length = ::GetModuleFileNameW(static_cast<HMODULE>(Handle), Name, MAX_PATH);
    return fs::path(std::wstring(Name, Length));
}

// A folder holding the planted library under two names, made the current folder for one test.
class LibrarySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = fs::current_path();
        const fs::path Library = ProgramFolder() / "planted" / "velmora-planted.dll";
        ASSERT_TRUE(fs::exists(Library)) << Library.string();
        fs::copy_file(Library, Planted.Path("libcrypto-3-x64.dll"));
        fs::copy_file(Library, Planted.Path("velmora-planted.dll"));
        fs::current_path(Planted.Dir());
    }
    // Back to the saved folder before the planted one goes.
    void TearDown() override { fs::current_path(Saved); }

    const velmora::testing::TScratchFolder Planted;
    fs::path Saved;
};

} // namespace

TEST_F(LibrarySearchTest, CurrentFolderIsNeverSearched) {
    // The plant is a loadable library: the unsafe default search would take it from here.
    const HMODULE Default = ::LoadLibraryW(L"velmora-planted.dll");
    ASSERT_NE(Default, nullptr);
    EXPECT_NE(::GetProcAddress(Default, "VelmoraPlantedLibrary"), nullptr);
    ::FreeLibrary(Default);

    EXPECT_EQ(SystemLibraryLoader().Load("velmora-planted.dll"), nullptr);
}

TEST_F(LibrarySearchTest, ProgramFolderWinsOverAPlantedLibCrypto) {
    TLibraryLoader &Loader = SystemLibraryLoader();
    const TLibHandle Handle = Loader.Load("libcrypto-3-x64.dll");
    ASSERT_NE(Handle, nullptr);
    EXPECT_EQ(Loader.GetProc(Handle, "VelmoraPlantedLibrary"), nullptr);
    EXPECT_NE(Loader.GetProc(Handle, "RAND_bytes"), nullptr);
    EXPECT_TRUE(fs::equivalent(ModuleFile(Handle).parent_path(), ProgramFolder()))
        << ModuleFile(Handle).string();
    Loader.Free(Handle);
}
