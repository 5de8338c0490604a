#pragma once
// Loaders that stand in for the system's behind the loader seam (platform/Loader.h) without any real
// library: a test installs one with TScopedLibraryLoader and counts what the product code asked for.

#include "platform/Loader.h"

#include <string>
#include <vector>

namespace velmora::testing {

// Counts the loads and frees. Each load either fails (Refuse) or gives a handle of no real library, in
// which no entry point is ever found.
class TCountingLoader : public TLibraryLoader {
public:
    enum TLoads { Refuse, Succeed };
    explicit TCountingLoader(TLoads Loads = Refuse) : FSucceed(Loads == Succeed) {}

    TLibHandle Load(const char *FileName) override;
    void *GetProc(TLibHandle Handle, const char *Name) override;
    void Free(TLibHandle Handle) override;

    int Loads = 0;
    int Frees = 0;
    std::vector<std::string> Names; // the file names asked for, in order

private:
    bool FSucceed;
};

} // namespace velmora::testing
