// The chip database: an attribute file with one section per chip under `jedec_chips`, which
// supplies what chips cannot tell about themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "services/flash/driver_jedec/arch_info.h"
#include "shared/configfile/config_file.h"

// The chip sections of all files, merged, and apart from them those that a file left unfinished:
// half a geometry or half a command set would erase in the wrong places, so such a section takes
// no part in the merge, and an earlier file's definition of that chip stays whole.
struct ChipDatabase {
    config_file merged{"flash chips", new config_file_hooks, true};
    std::vector<std::unique_ptr<config_file>> files;
    // Inside `files`, in the order read.
    std::vector<const config_node*> broken;
};

// Merges the readable files of that name in the three directories; a later one wins key by key.
std::unique_ptr<ChipDatabase> load_chip_db(const char* file_name, const char* userdir,
                                           const char* sitedir, const char* sitedefaultdir);

// Whether the ids that a section gives, however few, are those of the chip.
bool chip_ids_may_match(const config_node& entry, int32_t chip_bits, const arch_info& chip);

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
