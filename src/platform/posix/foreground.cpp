#include "platform/foreground.h"

namespace platform {

void allow_any_process_to_foreground() {}
void bring_to_foreground() {}

}  // namespace platform
