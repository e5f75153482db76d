/*
 * Takes fuzz input apart and runs one input at a time through the target's run_input. The readers
 * of FuzzInput share one view and shorten it from the front, so the order of the calls decides
 * which bytes each gets. The fuzzer's start-up hook replaces the message and exit hooks once,
 * before the first input; the log table is registered anew for each.
 */
#include "harness.h"

#include <cstdlib>
#include <utility>

#include "jedecflash.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/genout.h"

uint64_t FuzzInput::number(size_t bytes) {
    uint64_t value = 0;
    // copy stops at the end of the input, and what it does not fill stays zero. The count must not
    // exceed 8, the size of value.
    rest_.remove_prefix(rest_.copy(reinterpret_cast<char*>(&value), bytes));
    return value;
}

std::string_view FuzzInput::bytes(size_t count) {
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(taken.size());
    return taken;
}

std::string_view FuzzInput::line() {
    // Without a newline find gives npos, so the line is the whole rest and the next step takes
    // nothing.
    const std::string_view text = bytes(rest_.find('\n'));
    bytes(1);
    return text;
}

std::string_view FuzzInput::rest() {
    return std::exchange(rest_, {});
}

test::BoardSetup board_for(uint8_t choice) {
    const auto chosen = [choice](int bit) { return (choice >> bit & 1) != 0; };
    test::DataSheet chip{.widths = test::Interface::X8X16,
                         .regions = {{4, test::kKiB}, {3, 4 * test::kKiB}},
                         .buffer_bytes = chosen(1) ? 32U : 0U,
                         .protection = test::Protection::Advanced,
                         .unlock_bypass = true};
    if (chosen(0)) {
        chip.command_set = test::CommandSet::Scs;
        chip.protection = test::Protection::InstantLock;
    }
    if (chosen(2)) chip.bits = 8;
    // A choice of 0x0C gives 8-bit chips and a 4 here, 0x08 gives a 2, and without bit 3 it is 1.
    return {.bank = {chip, chosen(3) ? (chosen(2) ? 4U : 2U) : 1U},
            .big_endian = chosen(4),
            .isa = test::Isa::Blackfin,
            .cpu_string = "blackfin",
            .ram_bytes = 8 * test::kKiB};
}

test::DatabaseDirectories example_database() {
    return {.site = CHIP_DATABASE_DIRECTORY};
}

// Messages are formatted, since that reads the input too, but go nowhere. An exit counts as a
// crash.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gen_message_hooks.message = [](uint32_t, const char* format, va_list arguments) {
        gen_vcprintf(nullptr, nullptr, format, arguments);
    };
    gen_process_hooks.exit = [](int) { std::abort(); };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Logging halves the speed, so only some inputs are run with it.
    QVXLogHookTable log = {.version = 4};
    if (size % 4 == 0) log.write_record = [](const char*, const void*, uint32_t, uint32_t) {};
    VARNO_SharedLibraryRegistrationCallbackV2(&log);
    run_input(FuzzInput({reinterpret_cast<const char*>(data), size}));
    return 0;
}
