/*
 * Pins down the exact text that the host call wrappers send and what they make of the answer. A
 * canned host stores each request body and sends back the reply text set beforehand, so a table
 * row runs as set reply, call, compare result, compare request. Later tests pass one error record
 * through several calls, then drop the link to see what the wrappers give without an answer.
 * Compile-time checks cover the command word and power-of-two helpers.
 */
#include "services/flash/driver_jedec/host_calls.h"

#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "services/flash/amd/amd.h"
#include "services/flash/driver_jedec/cfi.h"
#include "services/flash/driver_jedec/command_word.h"
#include "services/flash/driver_jedec/run_agent.h"
#include "support/linked_driver.h"

namespace test {
namespace {

using testing::ElementsAre;

// An exponent of 33 gives 2, as a shift count reduced modulo 32 does: 33 mod 32 is 1, and 1 << 1
// is 2.
static_assert(make_cmd_word_selftest() && cfi_pow2_selftest() && cfi_pow2(33) == 2);
// With the last argument true the two bytes trade places, 0x1234 becoming 0x3412. The pair 16 and
// 32 yields no command word at all, only 0.
static_assert(make_cmd_word(0x1234, 16, 16, true) == 0x3412 &&
              make_cmd_word(1, 16, 32, false) == 0);
// Swapping works over all four bytes here, so 0x00000012 moves its low byte to the top.
static_assert(make_cmd_word(0x12, 32, 32, true) == 0x12000000);

// A host that keeps the text of the last call, and answers every call with the same text.
class CannedHost : public LinkedDriver {
public:
    // The callback captures this object's address and reads the reply at the time of the call, so
    // a test may change the reply between calls.
    CannedHost() {
        service.intercept = [this](const Packet& call) {
            // An equality check, so a call that sets a further flag fails as surely as one that
            // lacks either of these.
            EXPECT_EQ(call.flags, Packet::kWantsReply | Packet::kStrictNesting);
            request = call.body;
            // The reply goes out as raw text, which lets a test send values too wide for a field,
            // or a count that disagrees with its data. Left empty, it answers with no fields.
            service.link().write(service.replyTo(call, Fields().raw(reply)).bytes());
            return true;
        };
    }

    std::string request;
    std::string reply;
};

// Calls the function, and gives its result or 0.
template <class Result, class... Parameters>
std::function<uint64_t()> call(Result (*function)(Parameters...),
                               std::type_identity_t<Parameters>... arguments) {
    // The arguments are converted to the function's own parameter types and copied now, but the
    // call runs later. Buffers are not copied with them, so they must outlive the returned
    // function. The types are deduced from the function alone, which is why plain literals and
    // nullptr can be passed.
    return [=] {
        if constexpr (std::is_void_v<Result>) {
            function(arguments...);
            return uint64_t{0};
        } else {
            // A negative signed result is sign-extended: the timed block 0xffffffff comes back as
            // -1 and is compared as UINT64_MAX.
            return static_cast<uint64_t>(function(arguments...));
        }
    };
}

TEST(HostCalls, SendTheirFieldsAndReturnTheAnswer) {
    const uint8_t bytes[] = {1, 0xFF};
    const uint16_t halves[] = {0xFFFF};
    const uint32_t words[] = {0xFFFFFFFF};
    uint8_t byte_buffer[4] = {};
    // Room for one word only, while the arch_info reply carries 7 and 8. The call must store 7,
    // drop 8 and return 1.
    uint32_t word_buffer[1] = {};
    uint32_t copied = 0;
    char text[8] = {};
    einfo e;
    // Distinct values make two exchanged fields show up in the request text. The final true has no
    // counterpart in the text expected of target_run.
    const agent_desc agent{1, 2, 3, 4, 5, 6, 7, 8, true};

    // Requests are compared character by character, so the spaces inside and at the end of these
    // pieces count, as does the zero padding to nine digits.
    const std::string bi = " bi:0x000000001 ";
    const std::string ti = " ti:0x000000001 ";
    const std::string block = bi + "block:0x2 ";
    const std::string at = ti + "address:{ 0x000000002  } ";
    const std::string two_bytes = "{ count:0x2 data:(0x2 )[ 0x1 0xff  ]  } ";
    const std::string one_word = "{ count:0x1 data:(0x1 )[ 0xffffffff  ]  } ";
    const std::string flags = "instructions:0x1 blockwrite:0x0 einfo_set:0x1 ";
    // Many replies are chosen not to fit their result. A touched value of 0x100 must give 1, not a
    // low byte of 0; a count of 0x10001 is cut to 16 bits and gives 1; page_bytes 0x10200 gives
    // 0x200; address 0x900000008 keeps all its bits. For target_pad_addr32, the answer -2 is taken
    // for address 2, the answer 9 leaves it at 2, and 0x100000002 comes back unchanged although
    // only 0x2 is sent.
    const struct {
        std::function<uint64_t()> call;
        std::string request;
        std::string reply = {};
        // Stays 0 for functions that return nothing, matching what call() gives for them.
        uint64_t result = 0;
    } cases[] = {
        {call(fd_bank_clear, 1), "bank_clear" + bi},
        {call(fd_block_erase_elapsed_s, 1, 2), "block_erase_elapsed_s" + block, "elapsed_s:9", 9},
        {call(fd_block_touched, 1, 2), "block_touched" + block, "touched:0x100", 1},
        {call(fd_f2_block_address, 1, 2), "f2_block_address" + block, "address:{ 0x900000008 }",
         0x900000008},
        {call(fd_f2_block_count, 1), "f2_block_count" + bi, "count:0x10001", 1},
        {call(fd_f2_block_offset, 1, 2), "f2_block_offset" + block, "offset:9", 9},
        {call(fd_f2_block_size, 1, 2), "f2_block_size" + block, "size:9", 9},
        {call(fd_f2_block_valid, 1, 2), "f2_block_valid" + block, "valid:2", 1},
        {call(fd_f2_device_size, 1), "f2_device_size" + bi, "size:9", 9},
        {call(fd_get_agent_start_addr, 1), "get_agent_start_addr" + ti, "addr:{ 9 }", 9},
        {call(fd_get_arch_info, 1, word_buffer), "get_arch_info" + bi,
         "arch_info:{ count:2 data:(2)[ 7 8 ] }", 1},
        {call(fd_get_base_address, 1), "get_base_address" + bi, "base_address:{ 9 }", 9},
        {call(fd_get_bi, 1, 2), "get_bi" + ti + "bank:0x2 ", "bi:9", 9},
        {call(fd_get_blank_map, 1, 2, byte_buffer, &copied), "get_blank_map" + block,
         "buffer:" + two_bytes, 2},
        {call(fd_get_block_alignment, 1), "get_block_alignment" + ti, "block_alignment:9", 9},
        {call(fd_get_block_buffer, 1, 2, byte_buffer, &copied), "get_block_buffer" + block,
         "buffer:" + two_bytes, 2},
        {call(fd_get_block_erase_timeout_s, 1), "get_block_erase_timeout_s" + bi, "timeout_s:9", 9},
        {call(fd_get_chip_bits, 1), "get_chip_bits" + bi, "chip_bits:9", 9},
        {call(fd_get_cpu_string, 1, text), "get_cpu_string" + ti, "cpu_string:\"0123456789\""},
        {call(fd_get_device_bits, 1), "get_device_bits" + bi, "device_bits:9", 9},
        {call(fd_get_page_bytes, 1, 2), "get_page_bytes" + block, "page_bytes:0x10200", 0x200},
        {call(fd_get_target_ram_bytes, 1), "get_target_ram_bytes" + ti, "bytes:9", 9},
        {call(fd_get_ti, 1), "get_ti" + bi, "ti:9", 9},
        {call(fd_get_timed_block, 1), "get_timed_block" + bi, "block:0xffffffff", UINT64_MAX},
        {call(fd_is_bank_setup, 1), "is_bank_setup" + bi, "setup:1", 1},
        {call(fd_is_big_endian, 1), "is_big_endian" + ti, "big_endian:1", 1},
        {call(fd_is_shadow_bank, 1), "is_shadow_bank" + bi, "shadow:1", 1},
        {call(fd_log_message, 1, nullptr), "log_message" + ti + "str:null "},
        {call(fd_mark_bank_setup, 1), "mark_bank_setup" + bi},
        {call(fd_print_string_ti, 1, true, "x", false),
         "print_string" + ti + "bank:0xffffffff str:\"x\" error:0x1 verbose_only:0x0 "},
        {call(fd_print_string_plain, "x"),
         "print_string ti:0x000000000 bank:0xffffffff str:\"x\" error:0x0 verbose_only:0x0 "},
        {call(fd_set_arch_info, 1, words), "set_arch_info" + bi + "arch_info:" + one_word},
        {call(fd_set_big_endian, 1, true), "set_big_endian" + ti + "big_endian:0x1 "},
        {call(fd_set_block_buffer, 1, 2, bytes, &copied),
         "set_block_buffer" + block + "buffer:" + two_bytes, "bytes_copied:9"},
        {call(fd_set_block_erase_timeout_s, 1, 2),
         "set_block_erase_timeout_s" + bi + "timeout_s:0x2 "},
        {call(fd_set_device_ports, 1, 2, 3),
         "set_device_ports" + bi + "device_width:0x2 chip_width:0x3 "},
        {call(fd_set_ebr, 1, 2, 3, 4, 5, 6, true, 7),
         "set_ebr" + bi +
             "i:0x2 offset:0x3 first_block:0x4 block_count:0x5 block_size:0x6 valid:0x1 "
             "page_bytes:0x7 "},
        {call(fd_set_erased_val, 1, 0xFF), "set_erased_val" + bi + "e_val:0xff "},
        {call(fd_set_status_message, "x"), "set_status_message status:\"x\" "},
        {call(fd_start_block_timer, 1, 2), "start_block_timer" + block},
        {call(fd_svc_flash_version), "svc_flash_version ", "version:9", 9},
        {call(fd_target_clear_bp, 1, 2), "target_clear_bp" + ti + "bpid:0x2 "},
        {call(fd_target_pad_addr32, 1, 2), "target_pad_addr32" + ti + "addr32:0x2 ",
         "address:{ -2 }", UINT64_MAX - 1},
        {call(fd_target_pad_addr32, 1, 2), "target_pad_addr32" + ti + "addr32:0x2 ",
         "address:{ 9 }", 2},
        {call(fd_target_pad_addr32, 1, 0x100000002), "target_pad_addr32" + ti + "addr32:0x2 ",
         "address:{ -2 }", 0x100000002},
        {call(fd_target_ptr_bits, 1, &e), "target_ptr_bits" + ti + "einfo_set:0x1 ", "bits:9", 9},
        {call(fd_target_read, 1, 2, 3, nullptr), "target_read" + at + "bits:0x3 einfo_set:0x0 ",
         "val:0x900000008", 0x900000008},
        {call(fd_target_readarray8, 1, 2, byte_buffer, &e),
         "target_readarray8" + at + "size:0x4 einfo_set:0x1 ", "data:{ count:9 data:(1)[ 5 ] }", 1},
        {call(fd_target_regread, 1, "pc", &e),
         "target_regread" + ti + "regname:\"pc\" einfo_set:0x1 ", "val:9", 9},
        {call(fd_target_regwrite, 1, "pc", 2, true, nullptr),
         "target_regwrite" + ti + "regname:\"pc\" data:0x000000002 is_addr:0x1 einfo_set:0x0 "},
        {call(fd_target_run, 1, agent, &e),
         "target_run" + ti +
             "agent:{ start_addr:{ 0x000000001  } finish_addr:{ 0x000000002  } agent_size:0x3 "
             "safe_begin:{ 0x000000004  } safe_length:0x5 wait_cycle_begin_off:0x6 "
             "wait_cycle_size:0x7 timeout_ms:0x8  } einfo_set:0x1 "},
        {call(fd_target_set_bp, 1, 2, 3, &e), "target_set_bp" + at + "bits:0x3 einfo_set:0x1 ",
         "einfo:{ id:0 } id:9", 9},
        {call(fd_target_write, 1, 2, 3, 4, &e),
         "target_write" + at + "bits:0x3 data:0x000000004 einfo_set:0x1 "},
        {call(fd_target_writearray16, 1, 2, halves, true, false, &e),
         "target_writearray16" + at + "data:{ count:0x1 data:(0x1 )[ 0xffff  ]  } " + flags},
        {call(fd_target_writearray32, 1, 2, words, true, false, &e),
         "target_writearray32" + at + "data:" + one_word + flags},
        {call(fd_target_writearray8, 1, 2, bytes, true, false, &e),
         "target_writearray8" + at + "data:" + two_bytes + flags},
        {call(fd_unlock_blocks_enabled, 1), "unlock_blocks_enabled" + bi, "unlock:1", 1},
    };

    CannedHost host;
    std::set<std::string> names;
    for (const auto& row : cases) {
        // Must be set before the call, which gets its answer while it runs.
        host.reply = row.reply;
        EXPECT_EQ(row.call(), row.result) << row.request;
        EXPECT_EQ(host.request, row.request);
        // The name is the text before the first space. The set merges rows that share a name, such
        // as the ones for target_pad_addr32 and print_string.
        names.insert(host.request.substr(0, host.request.find(' ')));
    }
    // A host call added to the list without a row here makes the sizes differ. Only the sizes are
    // compared, not the names.
    EXPECT_EQ(names.size(), kFlashHostCalls.size());
    // Depends on the order of the rows. The buffer replies store 1 and 0xFF, then
    // target_readarray8 overwrites only the first byte with 5, because its reply claims a count of
    // 9 but carries one element.
    EXPECT_THAT(byte_buffer, ElementsAre(5, 0xFF, 0, 0));
    EXPECT_THAT(word_buffer, ElementsAre(7));
    // Comes from set_block_buffer, the last row that is given this variable. The host's figure is
    // passed on as it is, though two bytes were sent.
    EXPECT_EQ(copied, 9u);
    // Seven characters and the terminator fill the eight bytes; the rest of the ten digits is cut.
    EXPECT_STREQ(text, "0123456");
    EXPECT_EQ(e.id, 0);
}

TEST(HostCalls, KeepTheFirstErrorAndCutItsText) {
    CannedHost host;
    einfo e;
    // The leading %s shows that the host's text is copied and not used as a format.
    host.reply = "einfo:{ id:77 str:\"%s" + std::string(300, 'x') + "\" }";
    fd_target_read(1, 2, 8, &e);
    // Neither a success nor a second error may replace what the record already holds.
    for (const char* later : {"einfo:{ id:0 str:null }", "einfo:{ id:1 str:\"later\" }"}) {
        host.reply = later;
        fd_target_write(1, 2, 8, 0, &e);
    }
    EXPECT_EQ(e.id, 77);
    // 2 + 253 makes 255 characters, which leaves one byte of a 256-byte text for the terminator.
    EXPECT_EQ(e.str, "%s" + std::string(253, 'x'));
}

TEST(HostCalls, ThatDoNotGetThroughGiveEmptyResultsAndTheTransportsError) {
    LinkedDriver host({}, {"svc_flash_version"});
    EXPECT_EQ(fd_svc_flash_version(), 1);
    EXPECT_FALSE(host_is_gone());

    // From here on no answer arrives, so the calls below must make up their results themselves.
    host.dropLinkAt(1);
    einfo e;
    EXPECT_EQ(fd_target_read(Board::kTi, host.target.setup.flash_base, 16, &e), 0u);
    EXPECT_EQ(e.id, EINFO_FAILED);
    EXPECT_STREQ(e.str, "[handleRead]: remote host sent invalid packet");
    EXPECT_TRUE(host_is_gone());

    // Starts out filled, so that a call which left the buffer alone would be noticed.
    char text[4] = "old";
    fd_get_cpu_string(Board::kTi, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(fd_get_ti(Board::kBi), 0u);
    // This one does not fall back to 0, which could be taken for a real base address.
    EXPECT_EQ(fd_get_base_address(Board::kBi), kInvalidAddress);
    EXPECT_EQ(fd_svc_flash_version(), 0);
}

TEST(BufferWord, PassesItsSelfTest) {
    const LinkedDriver host;
    EXPECT_TRUE(amd_buffer_word_selftest(Board::kBi));
}

}  // namespace
}  // namespace test
