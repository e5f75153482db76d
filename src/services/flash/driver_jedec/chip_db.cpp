#include "services/flash/driver_jedec/chip_db.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/file.h"
#include "services/flash/driver_jedec/flash_bank.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "shared/configfile/config_file.h"
#include "shared/genout.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/libvp.h"

namespace {

using enum DeviceInterface;

constexpr int32_t kMissing = -1;
constexpr auto kUnread = static_cast<uint32_t>(kMissing);
constexpr const char* kChipsSection = "jedec_chips";
constexpr uint32_t kKiB = 1024;

struct InterfaceStep {
    DeviceInterface from;
    uint8_t width;
    DeviceInterface to;
};

// What a further width in a list makes of an interface. Any other changes nothing.
constexpr InterfaceStep kInterfaceSteps[] = {
    {Unknown, 8, X8}, {Unknown, 16, X16}, {Unknown, 32, X32}, {X8, 16, X8X16},
    {X16, 8, X8X16},  {X16, 32, X16X32},  {X32, 16, X16X32},
};

bool offers_width(DeviceInterface fdi, int32_t chip_bits) {
    switch (chip_bits) {
        case 8: return fdi == X8 || fdi == X8X16;
        case 16: return fdi == X16 || fdi == X8X16 || fdi == X16X32;
        case 32: return fdi == X32 || fdi == X16X32;
        default: return false;
    }
}

uint32_t did_mask(int32_t chip_bits) {
    return chip_bits == 8 ? UINT8_MAX : UINT16_MAX;
}

bool ids_match(const config_node& entry, int32_t chip_bits, const arch_info& chip) {
    const uint32_t mask = did_mask(chip_bits);
    if (static_cast<uint8_t>(entry.get_required_int32("mid", kMissing)) != chip.mid ||
        (entry.get_required_int32("did", kMissing) & mask) != chip.did) {
        return false;
    }
    return !entry.has_attribute("did2") ||
           ((entry.get_required_int32("did2", kMissing) & mask) == chip.did2 &&
            (entry.get_int32("did3", 0) & mask) == chip.did3);
}

// The decimal point is a point whatever the host's locale says.
uint32_t parse_millivolts(const char* volts_text) {
    const char* digits = volts_text + std::strspn(volts_text, " \t+");
    double volts = 0;
    std::from_chars(digits, digits + std::strlen(digits), volts);
    const double millivolts = volts * 1000 + 0.5;
    return millivolts >= 0 && millivolts <= UINT32_MAX ? static_cast<uint32_t>(millivolts) : 0;
}

bool voltage_matches(const config_node& entry, const arch_info& chip) {
    if (!entry.has_attribute("logic_voltage") || chip.vcc_max_mv == 0) return true;
    const char* volts = entry.get_required_str("logic_voltage", nullptr);
    if (volts == nullptr) return true;
    const uint32_t millivolts = parse_millivolts(volts);
    return chip.vcc_min_mv < millivolts && millivolts < chip.vcc_max_mv;
}

bool adopt_interface(const config_node& entry, int32_t chip_bits, arch_info& chip) {
    const DeviceInterface fdi = parse_fdi(entry.get_str("fdi", nullptr));
    if (fdi == Unknown) return true;
    if ((chip.fdi != Unknown && chip.fdi != fdi) || !offers_width(fdi, chip_bits)) return false;
    chip.fdi = fdi;
    return true;
}

uint32_t read_block_size(const config_node& region) {
    const char* text = region.get_str("size", nullptr);
    if (text == nullptr) return region.get_required_int32("size", kMissing);
    const uint32_t number = gen_strtoul(text, nullptr, 0);
    if (std::strstr(text, "KB") != nullptr) return number * kKiB;
    return std::strstr(text, "MB") != nullptr ? number * kKiB * kKiB : number;
}

// Numbers the regions and their blocks while they are declared one after another.
struct RegionList {
    void declare(uint32_t count, uint32_t block_size, bool valid, uint32_t page_bytes) {
        fd_set_ebr(bi, index++, offset, first_block, count, block_size, valid, page_bytes);
        offset += count * block_size;
        first_block += count;
    }

    uint64_t bi = 0;
    int32_t index = 0;
    uint32_t offset = 0;
    uint32_t first_block = 0;
};

void read_amd_keys(const config_node& section, arch_info& chip) {
    chip.unlock_bypass = section.get_required_bool("unlock_bypass", false);
    chip.unlock_at_base = section.get_bool("unlock_at_base", false);
    chip.unlock1 = static_cast<uint16_t>(section.get_int32("unlock1", chip.unlock1));
    chip.unlock2 = static_cast<uint16_t>(section.get_int32("unlock2", chip.unlock2));
    chip.protection_model = static_cast<ProtectionModel>(static_cast<uint8_t>(
        section.get_int32("protection_model", static_cast<int32_t>(chip.protection_model))));
    chip.process = section.get_int32("silicon_rev", chip.process);
    chip.dq_poll = section.get_bool("dq_poll", true);
}

// Blocks of one name become one, and a value given again replaces the earlier one.
void merge_into(config_node& target, const config_node& source) {
    target.merge_attributes(&source, true);
    for (const config_node* child = source.first_child(false); child != nullptr;
         child = child->next_sibling(false)) {
        merge_into(*target.child(child->name()), *child);
    }
}

void merge_chip_file(ChipDatabase& database, const config_file& file) {
    for (const config_node* node = file.first_child(false); node != nullptr;
         node = node->next_sibling(false)) {
        if (!gen_streq(node->name(), kChipsSection)) {
            if (!node->is_incomplete()) merge_into(*database.merged.child(node->name()), *node);
            continue;
        }
        config_node& chips = *database.merged.child(kChipsSection);
        for (const config_node* entry = node->first_child(false); entry != nullptr;
             entry = entry->next_sibling(false)) {
            if (entry->is_incomplete()) {
                database.broken.push_back(entry);
            } else {
                merge_into(*chips.child(entry->name()), *entry);
            }
        }
    }
}

// Erases and programs follow what the database says, so a file that another account could have
// changed is not believed, and nothing at its name may keep the lookup waiting.
FILE* open_chip_file(void* /*context*/, const char* path, const char* mode) {
    platform::DataFileState state = platform::DataFileState::Unopened;
    FILE* stream = V_fopen_data(path, mode, true, &state);
    if (state == platform::DataFileState::NotAFile) {
        gen_warning("Skipping the chip database %s, which is not a regular file", path);
    } else if (state == platform::DataFileState::OpenToAll) {
        gen_warning("Skipping the chip database %s, which any user may change or replace", path);
    } else if (state == platform::DataFileState::MadeByAnother) {
        gen_warning(
            "Skipping the chip database %s, which another user made where any user may "
            "make files",
            path);
    }
    return stream;
}

// An id that a section does not give, or gives as something other than a number, may match.
bool id_may_match(const config_node& entry, const char* key, uint32_t mask, uint32_t id) {
    const config_attribute* given = entry.find_attribute(key);
    return given == nullptr || config_node::attribute_type(given) != AttributeType::Int32 ||
           (static_cast<uint32_t>(config_node::attribute_int32(given)) & mask) == id;
}

}  // namespace

std::unique_ptr<ChipDatabase> load_chip_db(const char* file_name, const char* userdir,
                                           const char* sitedir, const char* sitedefaultdir) {
    auto database = std::make_unique<ChipDatabase>();
    for (const char* directory : {userdir, sitedir, sitedefaultdir}) {
        const HookText path = gen_path_join(directory, file_name);
        if (V_access(path.get(), kAccessRead) != 0) continue;
        auto file = std::make_unique<config_file>(
            "flash chips", new config_file_hooks({.open = open_chip_file}), true);
        file->read_file(path.get());
        merge_chip_file(*database, *file);
        database->files.push_back(std::move(file));
    }
    return database;
}

bool chip_ids_may_match(const config_node& entry, int32_t chip_bits, const arch_info& chip) {
    return id_may_match(entry, "mid", UINT8_MAX, chip.mid) &&
           id_may_match(entry, "did", did_mask(chip_bits), chip.did);
}

DeviceInterface parse_fdi(const char* widths) {
    DeviceInterface fdi = Unknown;
    for (const char* element = widths; element != nullptr;) {
        const auto width = static_cast<uint8_t>(gen_strtoul(element, nullptr, 10));
        const auto* step = std::find_if(
            std::begin(kInterfaceSteps), std::end(kInterfaceSteps),
            [&](const InterfaceStep& row) { return row.from == fdi && row.width == width; });
        if (step != std::end(kInterfaceSteps)) fdi = step->to;
        const char* comma = std::strchr(element, ',');
        element = comma != nullptr ? comma + 1 : nullptr;
    }
    return fdi;
}

bool chip_entry_matches(const config_node& entry, int32_t chip_bits, arch_info& chip) {
    return ids_match(entry, chip_bits, chip) && voltage_matches(entry, chip) &&
           adopt_interface(entry, chip_bits, chip) &&
           entry.get_int32("process", chip.process) == chip.process &&
           entry.get_bool("byte_swap", false) == (chip.byte_swap != 0);
}

void read_chip_geometry(const config_node& entry, uint64_t bi, bool& geometry_selected,
                        uint32_t default_page_bytes) {
    const config_node* geometry = entry.find_child("geometry");
    if (geometry == nullptr) return;
    const auto base = static_cast<uint32_t>(fd_get_base_address(bi));
    const int32_t chip_bits = fd_get_chip_bits(bi);
    const uint32_t interleave = chips_on_bus(fd_get_device_bits(bi), chip_bits);

    RegionList regions{bi};
    for (const config_node* region = geometry->first_child(false); region != nullptr;
         region = region->next_sibling(false)) {
        const uint32_t count = region->get_required_int32("count", kMissing);
        const uint32_t size = read_block_size(*region);
        const uint32_t address =
            region->has_attribute("address") ? region->get_required_int32("address", kMissing) : 0;
        // The reader has warned of the key; the value in its place would give the host billions
        // of blocks, or a gap up to the end of memory.
        if (count == kUnread || size == kUnread || address == kUnread) {
            geometry_selected = false;
            return;
        }
        if (region->has_attribute("address")) {
            const uint32_t gap = address - base - regions.offset;
            if (gap > INT32_MAX) {
                const HookText name = region->path_name(true);
                gen_warning("\"%s\": cannot process geometry entries out of order",
                            name ? name.get() : "");
                geometry_selected = false;
                return;
            }
            regions.declare(1, gap, false, 0);
        }
        regions.declare(count, size * interleave, region->get_bool("valid", true),
                        region->get_int32("page_bytes", static_cast<int32_t>(default_page_bytes)));
        geometry_selected = true;
    }
}

bool read_command_set(const config_node& section, const char* type, arch_info& chip) {
    if (gen_strequal(type, "m5m")) {
        chip.command_set = CommandSet::M5m;
        return true;
    }
    if (gen_strequal(type, "amd")) {
        chip.command_set = CommandSet::Amd;
        read_amd_keys(section, chip);
    } else if (gen_strequal(type, "scs")) {
        chip.command_set = CommandSet::Scs;
    } else {
        return false;
    }
    chip.buf_size = static_cast<uint16_t>(section.get_int32("buf_size", 0));
    return true;
}
