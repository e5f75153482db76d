// Which process may own the desktop's foreground. Where there is no such notion, nothing happens.
#pragma once

namespace platform {

void allow_any_process_to_foreground();
void bring_to_foreground();

}  // namespace platform
