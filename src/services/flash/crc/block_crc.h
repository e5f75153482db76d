// The checksum of a flash block. jedec_block_crc has an agent compute it where that is possible and
// pays off, and otherwise falls back to this.
#pragma once

#include <cstdint>

#include "services/flash/driver_jedec/einfo.h"

// The chips must be in read mode. After a failed read, the running value so far.
uint32_t block_crc_by_reading(uint64_t bi, int32_t block, einfo* e);
