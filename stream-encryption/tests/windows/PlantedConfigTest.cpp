// libcrypto under the programs reads no configuration file, neither at the places compiled into it
// nor where OPENSSL_CONF points: a planted one that would load a DLL of the planter's choosing as a
// provider is ignored. A process of its own, so that nothing used libcrypto before the plant, and run
// alone: any other process that uses this libcrypto meanwhile would read the plant.

#include "OpenSSL3EncryptAES256.h"
#include "platform/Encoding.h"
#include "testsupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

using namespace velmora;
namespace fs = std::filesystem;

namespace {

// 'OPENSSLDIR: "C:/Program Files/OpenSSL/ssl"' -> the path between the quotes.
fs::path CompiledIn(int Which) {
    const std::string Text = OpenSSL_version(Which);
    const auto First = Text.find('"');
    const auto Last = Text.rfind('"');
    return First == std::string::npos || Last <= First ? fs::path()
                                                       : fs::path(Text.substr(First + 1, Last - First - 1));
}

fs::path ProgramFolder() {
    std::wstring Name(MAX_PATH, L'\0');
    Name.resize(::GetModuleFileNameW(nullptr, Name.data(), static_cast<DWORD>(Name.size())));
    return fs::path(Name).parent_path();
}

// Files and the folders made for them, removed again on every way out.
class TPlant {
public:
    TPlant() = default;
    TPlant(const TPlant &) = delete;
    TPlant &operator=(const TPlant &) = delete;
    ~TPlant() {
        std::error_code Ignored;
        for (auto It = FMade.rbegin(); It != FMade.rend(); ++It)
            fs::remove(*It, Ignored);
    }
    // False when the folder cannot be made (on Windows, outside Wine, it takes an administrator).
    bool Folder(const fs::path &Dir) {
        std::vector<fs::path> Missing;
        for (fs::path P = Dir; !P.empty() && !fs::exists(P); P = P.parent_path()) {
            Missing.push_back(P);
            if (P == P.parent_path())
                break;
        }
        for (auto It = Missing.rbegin(); It != Missing.rend(); ++It) {
            std::error_code Error;
            if (!fs::create_directory(*It, Error))
                return false;
            FMade.push_back(*It);
        }
        return true;
    }
    bool File(const fs::path &Path, const std::string &Text) {
        if (!Folder(Path.parent_path()) || fs::exists(Path))
            return false;
        std::ofstream(Path, std::ios::binary) << Text;
        FMade.push_back(Path);
        return fs::exists(Path);
    }
    bool Copy(const fs::path &From, const fs::path &To) {
        std::error_code Error;
        if (!Folder(To.parent_path()) || !fs::copy_file(From, To, Error))
            return false;
        FMade.push_back(To);
        return true;
    }

private:
    std::vector<fs::path> FMade;
};

std::string Config(const fs::path &Module) {
    return "config_diagnostics = 1\n"
           "openssl_conf = planted_init\n"
           "[planted_init]\n"
           "providers = planted_providers\n"
           "[planted_providers]\n"
           "planted = planted_provider\n"
           "[planted_provider]\n"
           "module = " +
           Module.generic_string() +
           "\n"
           "activate = 1\n";
}

} // namespace

TEST(PlantedConfiguration, IsIgnored) {
    const fs::path ConfigDir = CompiledIn(OPENSSL_DIR);
    const fs::path ModulesDir = CompiledIn(OPENSSL_MODULES_DIR);
    const fs::path EnginesDir = CompiledIn(OPENSSL_ENGINES_DIR);
    for (const fs::path &Dir : {ConfigDir, ModulesDir, EnginesDir}) {
        // A path without a drive means that path on the current drive, which any user may create.
        EXPECT_TRUE(Dir.has_root_name()) << Dir.generic_string() << " names no drive";
        EXPECT_EQ(Dir.generic_string().rfind("C:/Program Files/", 0), 0u) << Dir.generic_string();
    }

    // Some DLL as the provider: a copy of libcrypto under another name.
    const fs::path Module = ModulesDir / "velmora-planted.dll";
    const velmora::testing::TScratchFolder Scratch;
    TPlant Plant;
    if (!Plant.Copy(ProgramFolder() / "libcrypto-3-x64.dll", Module) ||
        !Plant.File(ConfigDir / "openssl.cnf", Config(Module)))
        GTEST_SKIP() << "cannot plant below " << ConfigDir.parent_path().generic_string()
                     << ": writing there takes an administrator, or an OpenSSL is installed there";
    ASSERT_TRUE(Plant.File(Scratch.Path("openssl.cnf"), Config(Module)));
    const std::wstring Variable = Scratch.Path("openssl.cnf").wstring();
    ASSERT_TRUE(::SetEnvironmentVariableW(L"OPENSSL_CONF", Variable.c_str()));
    ASSERT_EQ(_wputenv_s(L"OPENSSL_CONF", Variable.c_str()), 0);

    // Read, the plant would leave libcrypto with no provider but the planted one, which is no
    // provider: nothing would work.
    const TBytes Password{'p', 'w'};
    const UnicodeString Text = Utf8ToUnicode("planted");
    const TEncoding &Encoding = TEncoding::UTF8();
    EXPECT_TRUE(DecryptAES256String(Password, EncryptAES256String(Password, Text, Encoding), Encoding) ==
                Text);

    // The plant is sound: a context that reads it on purpose finds no SHA-256, where one that does
    // not finds it.
    for (const bool Planted : {false, true}) {
        OSSL_LIB_CTX *Context = OSSL_LIB_CTX_new();
        ASSERT_NE(Context, nullptr);
        if (Planted) {
            EXPECT_EQ(OSSL_LIB_CTX_load_config(Context, (ConfigDir / "openssl.cnf").generic_string().c_str()),
                      1);
        }
        EVP_MD *Digest = EVP_MD_fetch(Context, "SHA256", nullptr);
        EXPECT_EQ(Digest != nullptr, !Planted)
            << (Planted ? "the planted file changes nothing" : "no SHA-256 at all");
        EVP_MD_free(Digest);
        OSSL_LIB_CTX_free(Context);
    }
}
