#include "support/cpus/cpu.h"

#include "support/cpus/emulator.h"
#include "support/cpus/interpreter.h"

namespace test {

bool can_run(Isa isa) {
    return isa == Isa::SuperH || isa == Isa::Blackfin || (isa != Isa::None && has_emulator());
}

void run_cpu(Target& target, uint64_t start, uint64_t instruction_limit) {
    if (target.setup.isa == Isa::SuperH) {
        run_superh(target, static_cast<uint32_t>(start), instruction_limit);
    } else if (target.setup.isa == Isa::Blackfin) {
        run_blackfin(target, static_cast<uint32_t>(start), instruction_limit);
    } else {
        run_emulated(target, start, instruction_limit);
    }
}

}  // namespace test
