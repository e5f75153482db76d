#include "support/cpus/emulator.h"

#include <stdexcept>

namespace test {

bool has_emulator() {
    return false;
}

void run_emulated(Target&, uint64_t, uint64_t) {
    throw std::logic_error("this build has no emulator");
}

}  // namespace test
