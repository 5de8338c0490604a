#include "../NativeDialogs.h"

namespace velmora {

// The system's dialogs run inside the process.
bool SystemFileDialogsServeThisProcess() {
    return true;
}

} // namespace velmora
