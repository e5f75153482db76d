// The board's answers to the 54 host calls.
#include <utility>

#include "support/board/board.h"

namespace test {
namespace {

constexpr uint32_t kInterfaceVersion = 1;

// A request without the field passes, since not all calls carry both handles. A field that is
// present must match exactly, or the throw ends the call before it is recorded or handled.
void check_handle(const Value& in, const char* field, uint64_t handle) {
    if (in.has(field) && in[field].lnum() != handle) {
        throw ProtocolError(std::string("host call with an unknown ") + field);
    }
}

// The cast brings a negative block number back from its unsigned form: 0xFFFFFFFF becomes -1.
int32_t block_of(const Value& in) {
    return static_cast<int32_t>(in["block"].num());
}

Fields number(const char* name, uint32_t value) {
    return Fields().num(name, value);
}

// The count is taken from the same bytes that are sent, so the two fields agree. Empty bytes give
// a count of 0.
Fields buffer_reply(const Bytes& bytes) {
    return Fields()
        .counted("buffer", bytes)
        .num("bytes_copied", static_cast<uint32_t>(bytes.size()));
}

// 0, with the error set, for a width that no bus has.
uint32_t access_bytes(const Value& in, Error& error) {
    // For example, 32 bits give 4 bytes, while 24 bits set the error and give 0. Callers therefore
    // test the error before they touch the machine.
    const uint32_t bits = in["bits"].num();
    if (bits == 8 || bits == 16 || bits == 32 || bits == 64) return bits / 8;
    error = {Board::kHostError, "Unsupported access width"};
    return 0;
}

Error bus_error() {
    return {Board::kHostError, "Bus error"};
}

Error no_register(const std::string& name) {
    return {Board::kHostError, "No register named " + name};
}

}  // namespace

// Wraps the handler in what the calls have in common: the handle checks, the recording, the
// on_call hook and the test of the link. The checks come first, so a call with a wrong handle
// throws and is neither recorded nor shown to the hook.
void Board::offer(const std::string& name, Service::Handler handler) {
    // The wrapper runs long after this function has returned, so it holds its own copy of the name
    // and takes over the handler.
    service.offer(name, [this, name, handler = std::move(handler)](const Value& in) {
        check_handle(in, "bi", kBi);
        // Only a message may be meant for no target in particular.
        if (name != "print_string" || in["ti"].lnum() != 0) check_handle(in, "ti", kTi);
        // Recorded before the handler runs, so a call that then fails, or that finds the link
        // dropped, is in the list as well.
        if (recording) calls.push_back({name, in});
        if (on_call) on_call({name, in});
        // The link is tested after on_call, which may be what dropped it. The handler is then
        // skipped, so the call has no effect on the board, and the reply is empty.
        return service.link().dropped() ? Fields() : handler(in);
    });
}

// Adds error reporting on top of offer() for calls that can fail on the target. The access gets an
// Error to fill in, and its results and that error are merged into one reply here, so that the
// accesses need not know how errors are sent.
void Board::offerAccess(const std::string& name, Access access) {
    offer(name, [this, name, access = std::move(access)](const Value& in) {
        // A test's fault hook can supply the error itself. The access is then not run at all, so
        // memory, registers and breakpoints stay as they were.
        Error error = fault ? fault({name, in}) : Error{};
        const Fields results = error ? Fields() : access(in, error);
        // A request without this field gets the bare results, and an error does not show in the
        // reply.
        if (!in.has("einfo_set")) return results;

        // If einfo_set is present but false, a failure is sent just like a success: id 0 and a
        // null text.
        const bool reported = error && in["einfo_set"].flag();
        const Fields einfo =
            reported ? number("id", error.id).str("str", error.text) : number("id", 0).null("str");
        // The order of the fields differs by call: this one puts its data before einfo, the others
        // put einfo first and append the results as text that is already encoded.
        if (name == "target_readarray8") return Fields(results).record("einfo", einfo);
        return Fields().record("einfo", einfo).raw(results.text());
    });
}

void Board::offerBankCalls() {
    // The value is held by reference, so a handler answers with what it is at the time of the
    // call, not at the time of the offer. The field names are string literals, so keeping the bare
    // pointers is enough.
    const auto property = [this](const char* call, const char* field, auto& value) {
        offer(call, [field, &value](const Value&) { return number(field, value); });
    };
    property("get_device_bits", "device_bits", bank.device_bits);
    property("get_chip_bits", "chip_bits", bank.chip_bits);
    property("get_block_erase_timeout_s", "timeout_s", bank.erase_timeout_s);
    property("get_timed_block", "block", bank.timed_block);
    property("is_bank_setup", "setup", bank.set_up);
    property("unlock_blocks_enabled", "unlock", unlock_enabled);
    offer("is_shadow_bank", [](const Value&) { return number("shadow", false); });
    offer("get_ti", [](const Value&) { return Fields().lnum("ti", kTi); });
    offer("get_base_address", [this](const Value&) {
        return Fields().address("base_address", target.setup.flash_base);
    });
    offer("get_arch_info",
          [this](const Value&) { return Fields().counted("arch_info", bank.arch_info); });
    offer("f2_block_count", [this](const Value&) { return number("count", bank.blockCount()); });
    offer("f2_device_size", [this](const Value&) { return number("size", bank.deviceSize()); });

    // Makes a handler out of a change to the board: it runs the change and sends an empty reply.
    // The change is captured by value because the handler outlives this function.
    const auto setter = [this](const char* call, auto change) {
        offer(call, [change](const Value& in) {
            change(in);
            return Fields();
        });
    };
    setter("bank_clear", [this](const Value&) { bank.clear(); });
    setter("mark_bank_setup", [this](const Value&) { bank.set_up = true; });
    setter("set_arch_info",
           [this](const Value& in) { bank.arch_info = in["arch_info"].counted(); });
    setter("set_block_erase_timeout_s",
           [this](const Value& in) { bank.erase_timeout_s = in["timeout_s"].num(); });
    setter("set_erased_val", [this](const Value& in) {
        // Just the low byte is kept: 0x1FF would be stored as 0xFF.
        bank.erased_value = static_cast<uint8_t>(in["e_val"].num());
    });
    setter("set_device_ports", [this](const Value& in) {
        bank.device_bits = in["device_width"].num();
        bank.chip_bits = in["chip_width"].num();
    });
    setter("set_ebr", [this](const Value& in) {
        // The values go in by position, so this list must follow the order of the region's
        // members.
        bank.regions[in["i"].num()] = {in["offset"].num(),      in["first_block"].num(),
                                       in["block_count"].num(), in["block_size"].num(),
                                       in["valid"].flag(),      in["page_bytes"].num()};
    });
    // There is one timer for the whole bank. Starting it for another block replaces both the block
    // and the start time.
    setter("start_block_timer", [this](const Value& in) {
        bank.timed_block = block_of(in);
        bank.timer_start_s = now_s;
    });
}

void Board::offerBlockCalls() {
    // The pointer to member picks the field, and the block is looked up from the request on each
    // call, so one handler shape serves all four calls below.
    const auto property = [this](const char* call, const char* field, auto member) {
        offer(call, [this, field, member](const Value& in) {
            return number(field, bank.block(block_of(in)).*member);
        });
    };
    property("f2_block_offset", "offset", &BankRecord::Block::offset);
    property("f2_block_size", "size", &BankRecord::Block::size);
    property("f2_block_valid", "valid", &BankRecord::Block::valid);
    property("get_page_bytes", "page_bytes", &BankRecord::Block::page_bytes);
    offer("f2_block_address", [this](const Value& in) {
        return Fields().address("address", blockAddress(block_of(in)));
    });
    offer("block_erase_elapsed_s", [this](const Value& in) {
        // A block other than the timed one has an elapsed time of 0. With the timer started at
        // now_s 10 and now_s at 13, the timed block gets 3.
        const bool timed = block_of(in) == bank.timed_block;
        return number("elapsed_s", timed ? now_s - bank.timer_start_s : 0);
    });
    offer("block_touched", [this](const Value& in) {
        return number("touched", bank.block_buffers.contains(block_of(in)));
    });
    offer("get_block_buffer", [this](const Value& in) {
        // Uses find() because operator[] would create an empty buffer, and block_touched would
        // then answer true for a block that was just asked about.
        const auto held = bank.block_buffers.find(block_of(in));
        return buffer_reply(held == bank.block_buffers.end() ? Bytes() : held->second);
    });
    offer("set_block_buffer", [this](const Value& in) {
        const std::vector<uint32_t> bytes = in["buffer"].counted();
        // Replaces the whole buffer and narrows the elements to bytes. Even an empty buffer
        // creates the entry, after which block_touched answers true.
        bank.block_buffers[block_of(in)].assign(bytes.begin(), bytes.end());
        return number("bytes_copied", static_cast<uint32_t>(bytes.size()));
    });
    // Only banks with pages have a map of the blank ones.
    offer("get_blank_map", [](const Value&) { return buffer_reply({}); });
}

void Board::offerDebuggerCalls() {
    offer("svc_flash_version", [](const Value&) { return number("version", kInterfaceVersion); });
    // A bank number other than kBank gets the handle 0.
    offer("get_bi",
          [](const Value& in) { return Fields().lnum("bi", in["bank"].num() == kBank ? kBi : 0); });
    offer("get_agent_start_addr",
          [this](const Value&) { return Fields().address("addr", agent_address); });
    offer("get_target_ram_bytes",
          [this](const Value&) { return number("bytes", reported_ram_bytes); });
    offer("get_block_alignment",
          [this](const Value&) { return number("block_alignment", target.flash.busBytes()); });
    offer("get_cpu_string",
          [this](const Value&) { return Fields().str("cpu_string", cpu_string); });
    offer("is_big_endian",
          [this](const Value&) { return number("big_endian", reported_big_endian); });
    // Changes just the order that is_big_endian reports. The simulated target goes on using the
    // order in its constant setup, so the two can differ.
    offer("set_big_endian", [this](const Value& in) {
        reported_big_endian = in["big_endian"].flag();
        return Fields();
    });
    offer("print_string", [this](const Value& in) {
        printed.push_back({in["str"].str(), in["error"].flag(), in["verbose_only"].flag(),
                           static_cast<int32_t>(in["bank"].num())});
        return Fields();
    });
    offer("log_message", [this](const Value& in) {
        logged.push_back(in["str"].str());
        return Fields();
    });
    offer("set_status_message", [this](const Value& in) {
        // Replaces the last status, whereas log_message and print_string add to their lists.
        status_message = in["status"].str();
        return Fields();
    });
}

void Board::offerMemoryCalls() {
    offerAccess("target_read", [this](const Value& in, Error& error) {
        const uint32_t bytes = access_bytes(in, error);
        if (error) return Fields();
        // On a bus failure the reply still has its val field, holding 0, next to the error.
        const std::optional<uint64_t> value = machine_->read(in["address"].address(), bytes);
        if (!value) error = bus_error();
        return Fields().lnum("val", value.value_or(0));
    });
    offerAccess("target_write", [this](const Value& in, Error& error) {
        const uint32_t bytes = access_bytes(in, error);
        // A bad width leaves the error set, so the write is skipped and the error's text is not
        // overwritten by that of a bus error.
        if (!error && !machine_->write(in["address"].address(), bytes, in["data"].lnum())) {
            error = bus_error();
        }
        return Fields();
    });
    offerAccess("target_readarray8", [this](const Value& in, Error& error) {
        const uint64_t address = in["address"].address();
        const uint32_t size = in["size"].num();
        Bytes data;
        // Reads byte by byte, with the size of the data as the offset of the next one. The bytes
        // before a failure stay in the reply: if the third of four fails, two are sent with the
        // error. A size of 0 reads nothing.
        while (data.size() < size && !error) {
            if (const std::optional<uint64_t> byte = machine_->read(address + data.size(), 1)) {
                data.push_back(static_cast<uint8_t>(*byte));
            } else {
                error = bus_error();
            }
        }
        return Fields().counted("data", data);
    });
    for (const uint32_t bits : {8, 16, 32}) {
        // The width is captured by value, since the loop variable is gone when the handler runs.
        const auto write = [this, bytes = bits / 8](const Value& in, Error& error) {
            uint64_t address = in["address"].address();
            // Its instructions are little-endian whatever its data is.
            const bool swap = target.setup.isa == Isa::A64 && target.setup.big_endian &&
                              bytes == sizeof(uint32_t) && in["instructions"].flag();
            for (uint32_t element : in["data"].counted()) {
                // The machine stores in big-endian order, so swapping first cancels that out:
                // 0x11223344 becomes 0x44332211 and lands in memory as 44 33 22 11, which is the
                // little-endian form of the original.
                if (swap) element = __builtin_bswap32(element);
                // Stops at the first failure. The elements before it stay written, and the error
                // does not tell how many there were.
                if (!machine_->write(address, bytes, element)) {
                    error = bus_error();
                    break;
                }
                address += bytes;
            }
            return Fields();
        };
        offerAccess("target_writearray" + std::to_string(bits), write);
    }
    offerAccess("target_pad_addr32", [](const Value& in, Error&) {
        return Fields().address("address", in["addr32"].num());
    });
    offerAccess("target_ptr_bits", [this](const Value&, Error&) {
        // A64 is the one instruction set here with 64-bit pointers; the others, and a target with
        // none, answer 32.
        return number("bits", target.setup.isa == Isa::A64 ? 64 : 32);
    });
}

void Board::offerProcessorCalls() {
    offerAccess("target_regread", [this](const Value& in, Error& error) {
        const std::optional<uint64_t> value = machine_->reg(in["regname"].str());
        // The val field is sent for an unknown register too, holding 0, so the error is what tells
        // it from a register that is 0.
        if (!value) error = no_register(in["regname"].str());
        return Fields().lnum("val", value.value_or(0));
    });
    offerAccess("target_regwrite", [this](const Value& in, Error& error) {
        if (!machine_->setReg(in["regname"].str(), in["data"].lnum())) {
            error = no_register(in["regname"].str());
        }
        return Fields();
    });
    offerAccess("target_set_bp", [this](const Value& in, Error& error) {
        // The id is taken before the attempt, so a failed one uses up its id and the next
        // breakpoint gets a new one. The reply carries the id in both cases.
        const uint32_t id = ++last_breakpoint_id_;
        if (!machine_->setBreakpoint(id, in["address"].address(), in["bits"].num())) {
            error = {kHostError, "No breakpoint can be set there"};
        }
        return number("id", id);
    });
    // Reports no error of its own, so a failure can come just from the fault hook.
    offerAccess("target_clear_bp", [this](const Value& in, Error&) {
        machine_->clearBreakpoint(in["bpid"].num());
        return Fields();
    });
    offerAccess("target_run", [this](const Value& in, Error& error) {
        const Value& agent = in["agent"];
        // The text is empty on success, so anything in it becomes the error. The reply is not sent
        // until the run has ended.
        const std::string failure =
            machine_->run(agent["start_addr"].address(), agent["timeout_ms"].num());
        if (!failure.empty()) error = {kHostError, failure};
        return Fields();
    });
}

}  // namespace test
