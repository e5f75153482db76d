// Looks a detected chip up in the chip database. The first entry that matches and leaves the bank
// programmable wins; what an entry that was passed over told the host stays in force.
#include <string>

#include "services/flash/driver_jedec/chip_db.h"
#include "services/flash/driver_jedec/driver_jedec.h"
#include "services/flash/driver_jedec/flash_bank.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "shared/configfile/config_file.h"
#include "shared/gen_format.h"

namespace {

constexpr const char* kChipDbFile = "flash\\flash_chips_jedec.odb";
constexpr size_t kLineSize = 256;

struct LineKind {
    bool error;
    bool verbose_only;
};

constexpr LineKind kNotice = {false, false};
constexpr LineKind kDetail = {false, true};
constexpr LineKind kError = {true, false};
constexpr LineKind kErrorDetail = {true, true};

const char* interface_suffix(DeviceInterface fdi) {
    switch (fdi) {
        case DeviceInterface::X8: return " FDI: 8-bit";
        case DeviceInterface::X16: return " FDI: 16-bit";
        case DeviceInterface::X8X16: return " FDI: 8/16-bit";
        case DeviceInterface::X32: return " FDI: 32-bit";
        case DeviceInterface::Unknown: return "";
        case DeviceInterface::X16X32: return " FDI: 16/32-bit";
    }
    return " FDI: Error";
}

class ChipLookup {
public:
    ChipLookup(uint64_t ti, int32_t bank, BankSelection& selection)
        : ti_(ti),
          bank_(bank),
          bi_(fd_get_bi(ti, bank)),
          chip_(load_arch_info(bi_)),
          chip_bits_(fd_get_chip_bits(bi_)),
          device_bits_(fd_get_device_bits(bi_)),
          selection_(selection) {}

    void run(const ChipDatabase& database) {
        if (chip_.mid == 0) return;
        printIds();
        // Only a definition meant for this chip is worth the user's attention.
        for (const config_node* entry : database.broken) {
            if (chip_ids_may_match(*entry, chip_bits_, chip_)) {
                print(kError, "Warning: Ignoring the incomplete chip definition \"%s\"\n",
                      entry->name());
            }
        }
        const config_node* chips = database.merged.find_child("jedec_chips");
        if (chips == nullptr) {
            return print(kError, "Warning: No chip definitions found for JEDEC flash\n");
        }
        for (const config_node* entry = chips->first_child(false); entry != nullptr;
             entry = entry->next_sibling(false)) {
            if (chip_entry_matches(*entry, chip_bits_, chip_) && tryEntry(*entry)) return;
        }
    }

private:
    void print(LineKind kind, const char* format, auto... arguments) const {
        char line[kLineSize];
        gen_snprintf(line, sizeof line, format, arguments...);
        fd_print_string(ti_, bank_, line, kind.error, kind.verbose_only);
    }

    void printIds() const {
        const char* id_format = chip_bits_ == 8 ? "0x%.2x" : "0x%.4x";
        std::string ids = format_text(id_format, chip_.did);
        if (static_cast<uint8_t>(chip_.did2) != arch_info::kNoDid2) {
            for (const uint32_t id : {chip_.did2, chip_.did3})
                ids += ':' + format_text(id_format, id);
        }
        print(kDetail, "JEDEC, Manufacturer ID: 0x%.2x Device ID: %s%s\n", chip_.mid, ids.c_str(),
              interface_suffix(chip_.fdi));
    }

    // Whether the entry names a command set that the driver has.
    bool applyCommandSet(const config_node& entry) {
        const config_node* section = entry.find_child("command_set");
        if (section == nullptr) return false;
        const char* type = section->get_required_str("type", "");
        const bool known = read_command_set(*section, type, chip_);
        if (!known) print(kError, "Unknown command set \"%s\"\n", type);
        store_arch_info(bi_, chip_);
        return known;
    }

    void applyProperties(const config_node& entry) {
        chip_.sr_after_buffer_program =
            entry.get_bool("sr_after_buffer_program", chip_.sr_after_buffer_program);
        const int32_t timeout_s = fd_get_block_erase_timeout_s(bi_);
        fd_set_block_erase_timeout_s(bi_, entry.get_int32("erase_timeout_s", timeout_s));
        chip_.has_sw_block_protection =
            entry.get_bool("has_sw_block_protection", chip_.has_sw_block_protection);
    }

    bool tryEntry(const config_node& entry) {
        read_chip_geometry(entry, bi_, selection_.geometry_selected, 0);
        const bool has_algorithms = applyCommandSet(entry) || selection_.algorithms_selected;
        applyProperties(entry);

        std::string reason;
        const bool valid = jedec_check_driver_valid(bi_, reason, chip_);
        if (const char* name = entry.get_str("name", nullptr)) {
            const int32_t chips = chips_on_bus(device_bits_, chip_bits_);
            print(valid ? kNotice : kDetail, "Detected %d %d-bit %s flash chip%s\n", chips,
                  chip_bits_, name, chips == 1 ? "" : "s");
        }

        if (!has_algorithms) {
            print(kErrorDetail, "Unable to find programming algorithms for this chip\n");
            return false;
        }
        if (!valid) {
            if (!reason.empty()) print(kDetail, "%s\n", reason.c_str());
            jedec_reset_block(bi_, 0, nullptr);
            return false;
        }
        if (!selection_.geometry_selected) {
            print(kErrorDetail, "Unable to find the chip geometry\n");
            return false;
        }
        selection_.algorithms_selected = true;
        chip_.erase_low_voltage_sr_mask =
            static_cast<uint8_t>(entry.get_int32("erase_low_voltage_sr_mask", 0));
        store_arch_info(bi_, chip_);
        return true;
    }

    uint64_t ti_ = 0;
    int32_t bank_ = 0;
    uint64_t bi_ = 0;
    arch_info chip_;
    int32_t chip_bits_ = 0;
    int32_t device_bits_ = 0;
    BankSelection& selection_;
};

}  // namespace

void jedec_find_chip_in_db(uint64_t ti, int32_t bank, BankSelection& selection, const char* userdir,
                           const char* sitedir, const char* sitedefaultdir) {
    static const auto chip_db = load_chip_db(kChipDbFile, userdir, sitedir, sitedefaultdir);
    ChipLookup(ti, bank, selection).run(*chip_db);
}
