// The loader seam, the same on every system; each system's loader lives in its own folder.

#include "platform/Loader.h"

namespace velmora {

namespace {
TLibraryLoader *InstalledLoader = nullptr;
} // namespace

TLibraryLoader &CurrentLibraryLoader() {
    return InstalledLoader ? *InstalledLoader : SystemLibraryLoader();
}

TLibraryLoader *SetLibraryLoader(TLibraryLoader *Loader) {
    TLibraryLoader *Previous = InstalledLoader;
    InstalledLoader = Loader;
    return Previous;
}

} // namespace velmora
