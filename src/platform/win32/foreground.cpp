#include "platform/foreground.h"

#include <windows.h>

namespace platform {

void allow_any_process_to_foreground() {
    AllowSetForegroundWindow(ASFW_ANY);
}

void bring_to_foreground() {
    SetForegroundWindow(nullptr);
}

}  // namespace platform
