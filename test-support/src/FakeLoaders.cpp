#include "testsupport/FakeLoaders.h"

namespace velmora::testing {

TLibHandle TCountingLoader::Load(const char *FileName) {
    ++Loads;
    Names.emplace_back(FileName);
    // Any address that is no library's serves as the handle: nothing is ever looked up in it.
    return FSucceed ? this : nullptr;
}

void *TCountingLoader::GetProc(TLibHandle, const char *) {
    return nullptr;
}

void TCountingLoader::Free(TLibHandle) {
    ++Frees;
}

} // namespace velmora::testing
