#pragma once
// Whether the system's own file dialogs can serve this process, which its user's other processes
// can't look into (ForbidProcessDumps).

namespace velmora {

// False where they would never open; Qt's own dialog is shown instead.
bool SystemFileDialogsServeThisProcess();

} // namespace velmora
