// The files a test works with: its own scratch folder and made-up content. The same on every system.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace velmora::cli::test {

TScratch::TScratch() {
    const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string("velmora-cli-") + std::to_string(OwnProcessId()) + "-" +
                       Info->test_suite_name() + "-" + Info->name();
    std::replace(Name.begin(), Name.end(), '/', '_');
    FDir = std::filesystem::temp_directory_path() / Name;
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

} // namespace velmora::cli::test
