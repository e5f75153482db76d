#include "services/flash/driver_jedec/host_calls.h"

#include <algorithm>
#include <cstring>

#include "services/flash/driver_jedec/run_agent.h"
#include "services/flash/jedec_service.h"

namespace {

// What a host implements that predates the question.
constexpr int32_t kFirstFlashVersion = 1;

JEDECFlash_Server& host() {
    return *current_server;
}

// The connection's own retry handler waits without a time limit.
void tell(const auto& stub, const auto&... fields) {
    stub(fields..., nullptr, nullptr);
}

// For a call whose last field is its result.
template <class Result>
Result ask(const auto& stub, const auto&... fields) {
    Result result{};
    tell(stub, fields..., &result);
    return result;
}

uint64_t ask_address(const auto& stub, const auto&... fields) {
    gadr address = gadr_invalid();
    tell(stub, fields..., &address);
    return gadr_to_u64(address);
}

// The two ways in which one call can fail.
struct CallOutcome {
    void reportTo(einfo* e) const {
        if (transport.failed()) {
            report(e, EINFO_FAILED, "%s", transport.text);
        } else {
            report(e, answer.id, "%s", answer.str ? answer.str.get() : "");
        }
    }

    FlashDriver_einfo answer;
    STPError transport;
};

// For calls whose fields go on with `einfo_set` and `einfo`.
void tell_checked(const auto& stub, einfo* e, const auto&... fields) {
    CallOutcome outcome;
    stub(fields..., e != nullptr, &outcome.answer, nullptr, &outcome.transport);
    outcome.reportTo(e);
}

template <class Result>
Result ask_checked(const auto& stub, einfo* e, const auto&... fields) {
    CallOutcome outcome;
    Result result{};
    stub(fields..., e != nullptr, &outcome.answer, &result, nullptr, &outcome.transport);
    outcome.reportTo(e);
    return result;
}

template <class T>
FlashDriver_array<T> to_array(std::span<const T> elements) {
    return FlashDriver_array<T>::copyOf(elements);
}

template <class T>
size_t copy_out(const FlashDriver_array<T>& array, std::span<T> buffer) {
    const size_t count = std::min(array.elements().size(), buffer.size());
    std::copy_n(array.data.begin(), count, buffer.begin());
    return count;
}

size_t ask_block_bytes(const auto& stub, uint64_t bi, int32_t block, std::span<uint8_t> buffer,
                       uint32_t* bytes_copied) {
    FlashDriver_u8_array bytes;
    tell(stub, bi, block, &bytes, bytes_copied);
    return copy_out(bytes, buffer);
}

}  // namespace

bool host_is_gone() {
    const STPTransport* transport = host().getTransport();
    return host().isSendDown() || host().isReceiveDown() || !transport || transport->isDead();
}

uint64_t fd_get_ti(uint64_t bi) {
    return ask<uint64_t>(host().send_get_ti, bi);
}

uint64_t fd_get_bi(uint64_t ti, int32_t bank) {
    return ask<uint64_t>(host().send_get_bi, ti, bank);
}

size_t fd_get_arch_info(uint64_t bi, std::span<uint32_t> words) {
    return copy_out(ask<FlashDriver_u32_array>(host().send_get_arch_info, bi), words);
}

void fd_set_arch_info(uint64_t bi, std::span<const uint32_t> words) {
    tell(host().send_set_arch_info, bi, to_array(words));
}

void fd_set_device_ports(uint64_t bi, int32_t device_width, int32_t chip_width) {
    tell(host().send_set_device_ports, bi, device_width, chip_width);
}

uint64_t fd_get_base_address(uint64_t bi) {
    return ask_address(host().send_get_base_address, bi);
}

int32_t fd_get_device_bits(uint64_t bi) {
    return ask<int32_t>(host().send_get_device_bits, bi);
}

int32_t fd_get_chip_bits(uint64_t bi) {
    return ask<int32_t>(host().send_get_chip_bits, bi);
}

void fd_mark_bank_setup(uint64_t bi) {
    tell(host().send_mark_bank_setup, bi);
}

bool fd_is_bank_setup(uint64_t bi) {
    return ask<bool>(host().send_is_bank_setup, bi);
}

bool fd_is_shadow_bank(uint64_t bi) {
    return ask<bool>(host().send_is_shadow_bank, bi);
}

bool fd_unlock_blocks_enabled(uint64_t bi) {
    return ask<bool>(host().send_unlock_blocks_enabled, bi);
}

void fd_set_erased_val(uint64_t bi, uint8_t e_val) {
    tell(host().send_set_erased_val, bi, e_val);
}

void fd_bank_clear(uint64_t bi) {
    tell(host().send_bank_clear, bi);
}

void fd_set_ebr(uint64_t bi, int32_t i, uint32_t offset, uint32_t first_block, uint32_t block_count,
                uint32_t block_size, bool valid, uint32_t page_bytes) {
    tell(host().send_set_ebr, bi, i, offset, first_block, block_count, block_size, valid,
         page_bytes);
}

uint32_t fd_f2_block_offset(uint64_t bi, int32_t block) {
    return ask<uint32_t>(host().send_f2_block_offset, bi, block);
}

uint64_t fd_f2_block_address(uint64_t bi, int32_t block) {
    return ask_address(host().send_f2_block_address, bi, block);
}

uint32_t fd_f2_block_size(uint64_t bi, int32_t block) {
    return ask<uint32_t>(host().send_f2_block_size, bi, block);
}

bool fd_f2_block_valid(uint64_t bi, int32_t block) {
    return ask<bool>(host().send_f2_block_valid, bi, block);
}

uint16_t fd_f2_block_count(uint64_t bi) {
    return ask<uint16_t>(host().send_f2_block_count, bi);
}

uint32_t fd_f2_device_size(uint64_t bi) {
    return ask<uint32_t>(host().send_f2_device_size, bi);
}

uint16_t fd_get_page_bytes(uint64_t bi, int32_t block) {
    return static_cast<uint16_t>(ask<uint32_t>(host().send_get_page_bytes, bi, block));
}

bool fd_block_touched(uint64_t bi, int32_t block) {
    return ask<bool>(host().send_block_touched, bi, block);
}

size_t fd_get_block_buffer(uint64_t bi, int32_t block, std::span<uint8_t> buffer,
                           uint32_t* bytes_copied) {
    return ask_block_bytes(host().send_get_block_buffer, bi, block, buffer, bytes_copied);
}

void fd_set_block_buffer(uint64_t bi, int32_t block, std::span<const uint8_t> buffer,
                         uint32_t* bytes_copied) {
    tell(host().send_set_block_buffer, bi, block, to_array(buffer), bytes_copied);
}

size_t fd_get_blank_map(uint64_t bi, int32_t block, std::span<uint8_t> buffer,
                        uint32_t* bytes_copied) {
    return ask_block_bytes(host().send_get_blank_map, bi, block, buffer, bytes_copied);
}

int32_t fd_get_block_erase_timeout_s(uint64_t bi) {
    return ask<int32_t>(host().send_get_block_erase_timeout_s, bi);
}

void fd_set_block_erase_timeout_s(uint64_t bi, int32_t timeout_s) {
    tell(host().send_set_block_erase_timeout_s, bi, timeout_s);
}

int32_t fd_get_timed_block(uint64_t bi) {
    return ask<int32_t>(host().send_get_timed_block, bi);
}

void fd_start_block_timer(uint64_t bi, int32_t block) {
    tell(host().send_start_block_timer, bi, block);
}

int32_t fd_block_erase_elapsed_s(uint64_t bi, int32_t block) {
    return ask<int32_t>(host().send_block_erase_elapsed_s, bi, block);
}

int32_t fd_get_block_alignment(uint64_t ti) {
    return ask<int32_t>(host().send_get_block_alignment, ti);
}

uint64_t fd_get_agent_start_addr(uint64_t ti) {
    return ask_address(host().send_get_agent_start_addr, ti);
}

uint32_t fd_get_target_ram_bytes(uint64_t ti) {
    return ask<uint32_t>(host().send_get_target_ram_bytes, ti);
}

void fd_get_cpu_string(uint64_t ti, std::span<char> buffer) {
    const auto text = ask<HookText>(host().send_get_cpu_string, ti);
    std::strncpy(buffer.data(), text ? text.get() : "", buffer.size() - 1);
    buffer.back() = '\0';
}

void fd_set_big_endian(uint64_t ti, bool big_endian) {
    tell(host().send_set_big_endian, ti, big_endian);
}

bool fd_is_big_endian(uint64_t ti) {
    return ask<bool>(host().send_is_big_endian, ti);
}

int32_t fd_target_ptr_bits(uint64_t ti, einfo* e) {
    return ask_checked<int32_t>(host().send_target_ptr_bits, e, ti);
}

uint64_t fd_target_pad_addr32(uint64_t ti, uint64_t address) {
    const gadr halves = gadr_from_u64(address);
    const uint64_t padded = ask_address(host().send_target_pad_addr32, ti, halves.lo);
    return halves.hi == 0 && gadr_from_u64(padded).hi == UINT32_MAX ? padded : address;
}

uint64_t fd_target_read(uint64_t ti, uint64_t address, uint8_t bits, einfo* e) {
    return ask_checked<uint64_t>(host().send_target_read, e, ti, gadr_from_u64(address), bits);
}

size_t fd_target_readarray8(uint64_t ti, uint64_t address, std::span<uint8_t> data, einfo* e) {
    FlashDriver_u8_array bytes;
    tell_checked(host().send_target_readarray8, e, ti, gadr_from_u64(address),
                 static_cast<uint32_t>(data.size()), &bytes);
    return copy_out(bytes, data);
}

void fd_target_write(uint64_t ti, uint64_t address, uint8_t bits, uint64_t data, einfo* e) {
    tell_checked(host().send_target_write, e, ti, gadr_from_u64(address), bits, data);
}

void fd_target_writearray8(uint64_t ti, uint64_t address, std::span<const uint8_t> data,
                           bool instructions, bool blockwrite, einfo* e) {
    tell_checked(host().send_target_writearray8, e, ti, gadr_from_u64(address), to_array(data),
                 instructions, blockwrite);
}

void fd_target_writearray16(uint64_t ti, uint64_t address, std::span<const uint16_t> data,
                            bool instructions, bool blockwrite, einfo* e) {
    tell_checked(host().send_target_writearray16, e, ti, gadr_from_u64(address), to_array(data),
                 instructions, blockwrite);
}

void fd_target_writearray32(uint64_t ti, uint64_t address, std::span<const uint32_t> data,
                            bool instructions, bool blockwrite, einfo* e) {
    tell_checked(host().send_target_writearray32, e, ti, gadr_from_u64(address), to_array(data),
                 instructions, blockwrite);
}

uint64_t fd_target_regread(uint64_t ti, const char* regname, einfo* e) {
    return ask_checked<uint64_t>(host().send_target_regread, e, ti, regname);
}

void fd_target_regwrite(uint64_t ti, const char* regname, uint64_t data, bool is_addr, einfo* e) {
    tell_checked(host().send_target_regwrite, e, ti, regname, data, is_addr);
}

uint32_t fd_target_set_bp(uint64_t ti, uint64_t address, uint8_t bits, einfo* e) {
    return ask_checked<uint32_t>(host().send_target_set_bp, e, ti, gadr_from_u64(address), bits);
}

void fd_target_clear_bp(uint64_t ti, uint32_t bpid) {
    tell(host().send_target_clear_bp, ti, bpid);
}

void fd_target_run(uint64_t ti, const agent_desc& agent, einfo* e) {
    const FlashDriver_agent record = {
        .start_addr = gadr_from_u64(agent.start_addr),
        .finish_addr = gadr_from_u64(agent.finish_addr),
        .agent_size = agent.agent_size,
        .safe_begin = gadr_from_u64(agent.safe_begin),
        .safe_length = agent.safe_length,
        .wait_cycle_begin_off = agent.wait_cycle_begin_off,
        .wait_cycle_size = agent.wait_cycle_size,
        .timeout_ms = agent.timeout_ms,
    };
    tell_checked(host().send_target_run, e, ti, record);
}

void fd_print_string(uint64_t ti, int32_t bank, const char* text, bool error, bool verbose_only) {
    tell(host().send_print_string, ti, bank, text, error, verbose_only);
}

void fd_print_string_ti(uint64_t ti, bool error, const char* text, bool verbose_only) {
    fd_print_string(ti, kWholeTarget, text, error, verbose_only);
}

void fd_print_string_plain(const char* text) {
    fd_print_string(0, kWholeTarget, text, false, false);
}

void fd_set_status_message(const char* status) {
    tell(host().send_set_status_message, status);
}

void fd_log_message(uint64_t ti, const char* text) {
    tell(host().send_log_message, ti, text);
}

int32_t fd_svc_flash_version() {
    int32_t version = 0;
    STPError error;
    host().send_svc_flash_version(&version, nullptr, &error);
    return error.code == STPErrorCode::Unsupported ? kFirstFlashVersion : version;
}
