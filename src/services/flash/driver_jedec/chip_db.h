// The chip database: an attribute file with one section per chip under `jedec_chips`, which
// supplies what chips cannot tell about themselves.
#pragma once

#include <cstdint>
#include <memory>

#include "services/flash/driver_jedec/arch_info.h"

class config_file;
class config_node;

// Merges the readable files of that name in the three directories; a later one wins key by key.
std::unique_ptr<config_file> load_chip_db(const char* file_name, const char* userdir,
                                          const char* sitedir, const char* sitedefaultdir);

// Reads a list of bus widths such as "8,16". Null gives Unknown.
DeviceInterface parse_fdi(const char* widths);

// Whether the entry describes these chips. A record whose interface is unknown takes the entry's
// once that suits the chip width, even if the entry then fails another test.
bool chip_entry_matches(const config_node& entry, int32_t chip_bits, arch_info& chip);

// Declares the entry's erase regions to the host, if it has any.
void read_chip_geometry(const config_node& entry, uint64_t bi, bool& geometry_selected,
                        uint32_t default_page_bytes);

// Copies a `command_set` section of that type into the record. False for an unknown type.
bool read_command_set(const config_node& section, const char* type, arch_info& chip);
