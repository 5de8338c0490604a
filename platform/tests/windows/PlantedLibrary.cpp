// A library for the search-order tests to plant where no program should load it from. It has none of
// libcrypto's entry points, only this one, so a test can tell it from the real one.
extern "C" __declspec(dllexport) int VelmoraPlantedLibrary() {
    return 1;
}
