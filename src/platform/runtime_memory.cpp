#include "platform/runtime_memory.h"

// NOLINTBEGIN(bugprone-reserved-identifier): the runtime exports this, but no header declares it.
namespace __gnu_cxx {
void __freeres();
}
// NOLINTEND(bugprone-reserved-identifier)

namespace platform {

void release_runtime_memory() {
    __gnu_cxx::__freeres();
}

}  // namespace platform
