// Guesses a bank's bus width from the CPU's chip-select registers, which spares detection the
// probes of other widths.
#pragma once

#include <cstdint>

#include "services/flash/driver_jedec/arch_info.h"

// Sets `chip.bus_width_hint`: 8, 16, or 0 where the CPU does not tell.
void guess_bus_width(uint64_t bi, arch_info& chip);
