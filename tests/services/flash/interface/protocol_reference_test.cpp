// docs/protocol.md is all that a host author has of the messages. These tests hold its tables to
// the message tables and to the signatures of the handlers and stubs, which settle each field's
// direction and type.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/flash/interface/flashdriver_server.h"
#include "support/cpus/cpu.h"
#include "support/flash_fixture.h"
#include "support/host/os.h"
#include "support/temp_dir.h"

namespace test {
namespace {

using Server = FlashDriver_server_Impl;

// The reference's word for each type that a field can have. A type without one does not compile.
template <class T>
struct TypeName;
template <>
struct TypeName<uint64_t> {
    static constexpr const char* kText = "u64";
};
template <>
struct TypeName<int32_t> {
    static constexpr const char* kText = "i32";
};
template <>
struct TypeName<uint32_t> {
    static constexpr const char* kText = "u32";
};
template <>
struct TypeName<uint16_t> {
    static constexpr const char* kText = "u16";
};
template <>
struct TypeName<uint8_t> {
    static constexpr const char* kText = "u8";
};
template <>
struct TypeName<bool> {
    static constexpr const char* kText = "bool";
};
template <>
struct TypeName<const char*> {
    static constexpr const char* kText = "text";
};
// Inherits the word, so a field declared as HookText has to stand in the reference as text, just
// like a plain const char*.
template <>
struct TypeName<HookText> : TypeName<const char*> {};
template <>
struct TypeName<gadr> {
    static constexpr const char* kText = "address";
};
template <>
struct TypeName<FlashDriver_u8_array> {
    static constexpr const char* kText = "u8 array";
};
template <>
struct TypeName<FlashDriver_u16_array> {
    static constexpr const char* kText = "u16 array";
};
template <>
struct TypeName<FlashDriver_u32_array> {
    static constexpr const char* kText = "u32 array";
};
// A record takes up one parameter and one field of the format, so it has a single word here. What
// is inside it is checked separately, by encoded_fields against the Records table.
template <>
struct TypeName<FlashDriver_einfo> {
    static constexpr const char* kText = "einfo";
};
template <>
struct TypeName<FlashDriver_agent> {
    static constexpr const char* kText = "agent";
};

// One parameter of a handler or stub, reduced to what the reference says of it: the word for its
// type and its direction. The name is not part of a C++ signature, so describe adds it from the
// format.
struct Kind {
    std::string type;
    bool output = false;
};

// One message as the service treats it, from its table row and its signature.
struct Message {
    std::string name;
    std::vector<std::string> inputs;   // "`name` type", in the order they travel
    std::vector<std::string> outputs;  // the same for the reply
    // Holds quoted names without types, unlike inputs, because the table of inputs after the bar
    // gives names alone. These fields also stand in inputs.
    std::vector<std::string> inputs_after_bar;
};

// The argument serves only to deduce the parameter types and is never called through. The pack
// expands to one Kind per parameter in declared order, so a handler without parameters gives an
// empty vector. Changing a handler's signature therefore changes what the reference must say.
template <class... Parameters>
std::vector<Kind> kinds_of_handler(void (Server::*)(Parameters...)) {
    return {{TypeName<typename HandlerArgument<Parameters>::Value>::kText,
             HandlerArgument<Parameters>::kWay == Direction::Out}...};
}

// Left without a definition, so that naming anything but a HostCall stub in describe_host_calls
// fails to compile.
template <class Call>
struct StubKinds;
template <MessageName Name, class... Parameters>
struct StubKinds<::HostCall<Name, Parameters...>> {
    // The message name is a template argument of the stub's type, so it can be read without a
    // Server object.
    static std::string name() { return Name.text; }
    // The direction is a static member of the type that bind returns. Inside decltype neither bind
    // nor declval is evaluated, so no argument values are needed.
    static std::vector<Kind> kinds() {
        return {{TypeName<typename StubParameter<Parameters>::Value>::kText,
                 decltype(StubParameter<Parameters>::bind(
                     std::declval<const Parameters&>()))::kWay == Direction::Out}...};
    }
};

// Pairs the fields of a row's format with the kinds of the signature, purely by position: the
// format supplies the names, the signature the types and directions. Both must be in the same
// order, or a name gets the type of its neighbour.
Message describe(const STPMessageEntry& row, const std::vector<Kind>& kinds) {
    Message message{row.name};
    std::string_view format = row.format;
    bool after_bar = false;
    for (const Kind& kind : kinds) {
        // Must be tested before take_field moves format past this place. Once set, the flag stays
        // set, since the bar stands once and applies to the fields that follow it.
        if (format.starts_with("| ")) after_bar = true;
        const std::string_view field = take_field(format);
        // The name ends at the first colon. Without a colon, find gives npos and substr takes the
        // whole field.
        const std::string name(field.substr(0, field.find(':')));
        (kind.output ? message.outputs : message.inputs).push_back("`" + name + "` " + kind.type);
        if (after_bar && !kind.output) message.inputs_after_bar.push_back("`" + name + "`");
    }
    // The loop is driven by the signature, so fields that the format has beyond it are still in
    // format here. This is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(format, "") << row.name << ": the signature has fewer fields than the format";
    return message;
}

struct Handler {
    const char* name;
    std::vector<Kind> kinds;
};

// The result follows the order of kFlashRequests, not that of the list below, because expect_rows
// compares it with the reference row by row. A new request needs an entry here; the order of the
// entries does not matter.
std::vector<Message> requests() {
    const Handler handlers[] = {
        {"asynchronous_erase", kinds_of_handler(&Server::msg_asynchronous_erase)},
        {"blank_map", kinds_of_handler(&Server::msg_blank_map)},
        {"block_crc", kinds_of_handler(&Server::msg_block_crc)},
        {"block_erase_done", kinds_of_handler(&Server::msg_block_erase_done)},
        {"block_erased", kinds_of_handler(&Server::msg_block_erased)},
        {"copy_to_flash", kinds_of_handler(&Server::msg_copy_to_flash)},
        {"detect", kinds_of_handler(&Server::msg_detect)},
        {"driver_valid", kinds_of_handler(&Server::msg_driver_valid)},
        {"driver_version", kinds_of_handler(&Server::msg_driver_version)},
        {"find_chip_in_db", kinds_of_handler(&Server::msg_find_chip_in_db)},
        {"get_agent_size", kinds_of_handler(&Server::msg_get_agent_size)},
        {"get_detect_rank", kinds_of_handler(&Server::msg_get_detect_rank)},
        {"get_flash_type", kinds_of_handler(&Server::msg_get_flash_type)},
        {"program_direct", kinds_of_handler(&Server::msg_program_direct)},
        {"read_array", kinds_of_handler(&Server::msg_read_array)},
        {"reset", kinds_of_handler(&Server::msg_reset)},
        {"start_block_erase", kinds_of_handler(&Server::msg_start_block_erase)},
        {"verify", kinds_of_handler(&Server::msg_verify)},
    };
    std::vector<Message> messages;
    for (const STPMessageEntry& row : kFlashRequests) {
        // The string_view makes find compare characters. With two plain const char* it would
        // compare addresses.
        const auto handler = std::ranges::find(handlers, std::string_view(row.name),
                                               [](const Handler& h) { return h.name; });
        EXPECT_NE(handler, std::end(handlers)) << row.name << " has no handler listed here";
        // A row without a handler is left out after the failure above, so the number of messages
        // then falls short of the table as well.
        if (handler != std::end(handlers)) messages.push_back(describe(row, handler->kinds));
    }
    return messages;
}

template <class... Stubs>
std::vector<Message> describe_host_calls() {
    // Built from the stub types alone. Like the handlers in requests, the entries are looked up by
    // name and the result takes the order of the message table.
    const std::pair<std::string, std::vector<Kind>> stubs[] = {
        {StubKinds<Stubs>::name(), StubKinds<Stubs>::kinds()}...};
    std::vector<Message> messages;
    for (const STPMessageEntry& row : kFlashHostCalls) {
        const auto stub = std::ranges::find(stubs, std::string(row.name),
                                            [](const auto& entry) { return entry.first; });
        EXPECT_NE(stub, std::end(stubs)) << row.name << " has no stub listed here";
        if (stub != std::end(stubs)) messages.push_back(describe(row, stub->second));
    }
    return messages;
}

// Names the stubs by the types of the server's members, so a stub whose parameters change is
// picked up without an edit here. A new host call has to be added, or describe_host_calls reports
// that it has no stub.
std::vector<Message> host_calls() {
    return describe_host_calls<
        decltype(Server::send_bank_clear), decltype(Server::send_block_erase_elapsed_s),
        decltype(Server::send_block_touched), decltype(Server::send_f2_block_address),
        decltype(Server::send_f2_block_count), decltype(Server::send_f2_block_offset),
        decltype(Server::send_f2_block_size), decltype(Server::send_f2_block_valid),
        decltype(Server::send_f2_device_size), decltype(Server::send_get_agent_start_addr),
        decltype(Server::send_get_arch_info), decltype(Server::send_get_base_address),
        decltype(Server::send_get_bi), decltype(Server::send_get_blank_map),
        decltype(Server::send_get_block_alignment), decltype(Server::send_get_block_buffer),
        decltype(Server::send_get_block_erase_timeout_s), decltype(Server::send_get_chip_bits),
        decltype(Server::send_get_cpu_string), decltype(Server::send_get_device_bits),
        decltype(Server::send_get_page_bytes), decltype(Server::send_get_target_ram_bytes),
        decltype(Server::send_get_ti), decltype(Server::send_get_timed_block),
        decltype(Server::send_is_bank_setup), decltype(Server::send_is_big_endian),
        decltype(Server::send_is_shadow_bank), decltype(Server::send_log_message),
        decltype(Server::send_mark_bank_setup), decltype(Server::send_print_string),
        decltype(Server::send_set_arch_info), decltype(Server::send_set_big_endian),
        decltype(Server::send_set_block_buffer), decltype(Server::send_set_block_erase_timeout_s),
        decltype(Server::send_set_device_ports), decltype(Server::send_set_ebr),
        decltype(Server::send_set_erased_val), decltype(Server::send_set_status_message),
        decltype(Server::send_start_block_timer), decltype(Server::send_svc_flash_version),
        decltype(Server::send_target_clear_bp), decltype(Server::send_target_pad_addr32),
        decltype(Server::send_target_ptr_bits), decltype(Server::send_target_read),
        decltype(Server::send_target_readarray8), decltype(Server::send_target_regread),
        decltype(Server::send_target_regwrite), decltype(Server::send_target_run),
        decltype(Server::send_target_set_bp), decltype(Server::send_target_write),
        decltype(Server::send_target_writearray16), decltype(Server::send_target_writearray32),
        decltype(Server::send_target_writearray8), decltype(Server::send_unlock_blocks_enabled)>();
}

// ---- The reference as written

std::string read_reference() {
    std::ifstream file(PROTOCOL_REFERENCE);
    // Does not stop the test: an unreadable file gives an empty text, and table_after then fails
    // on the missing heading too.
    EXPECT_TRUE(file) << "cannot read " << PROTOCOL_REFERENCE;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Strips spaces but no tabs or other white space. For two spaces, `id` in its backticks and one
// space, first is 2 and the last other character is at 5, so 5 - 2 + 1 = 4 characters remain. An
// empty or blank cell gives an empty string.
std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == text.npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

using Row = std::vector<std::string>;

// The rows of the first table after the line `heading`, without its head and rule.
std::vector<Row> table_after(const std::string& reference, const std::string& heading) {
    std::istringstream lines(reference);
    std::string line;
    // The heading must be the whole line, so a mention of it within a sentence is not taken for
    // it.
    while (std::getline(lines, line) && line != heading) {
    }
    EXPECT_EQ(line, heading) << "the reference has no such heading";
    // Passes over the prose between the heading and the table, whatever its length.
    while (std::getline(lines, line) && !line.starts_with("|")) {
    }
    std::vector<Row> rows;
    for (int index = 0; line.starts_with("|"); ++index, std::getline(lines, line)) {
        // Index 0 is the head of the table and index 1 the rule under it.
        if (index < 2) continue;
        Row cells;
        std::string_view rest(line);
        rest.remove_prefix(1);
        // With its first bar gone, a row such as "| 3 | `reset` |" yields a cell at each bar that
        // is left: 3, then `reset`. What follows the last bar is dropped. There is no escape for a
        // bar, so one inside a cell would split it in two.
        for (size_t bar = rest.find('|'); bar != rest.npos; bar = rest.find('|')) {
            cells.push_back(trimmed(rest.substr(0, bar)));
            rest.remove_prefix(bar + 1);
        }
        rows.push_back(cells);
        if (!lines) break;
    }
    return rows;
}

// Joins fields the way the reference writes them: two fields `a` u8 and `b` text become "`a` u8,
// `b` text", and no fields become the word none. The comparison is of whole cells, so spacing and
// order in the reference count.
std::string field_cell(const std::vector<std::string>& fields) {
    if (fields.empty()) return "none";
    std::string cell;
    for (const std::string& field : fields) cell += (cell.empty() ? "" : ", ") + field;
    return cell;
}

std::string quoted(const std::string& name) {
    return "`" + name + "`";
}

// The cells that the reference must have for each message: name, inputs, outputs.
void expect_rows(const std::vector<Row>& rows, const std::vector<Message>& messages,
                 size_t name_column) {
    // Guards the indexing of rows below. Rows and messages are matched by position, so the
    // reference has to keep the order of the message tables.
    ASSERT_EQ(rows.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const Message& message = messages[i];
        // The name, inputs and outputs are adjacent columns from name_column on. Columns after
        // these three are allowed and not compared.
        ASSERT_GE(rows[i].size(), name_column + 3) << "row " << i;
        EXPECT_EQ(rows[i][name_column], quoted(message.name)) << "row " << i;
        EXPECT_EQ(rows[i][name_column + 1], field_cell(message.inputs)) << message.name;
        EXPECT_EQ(rows[i][name_column + 2], field_cell(message.outputs)) << message.name;
    }
}

TEST(ProtocolReference, ListsEveryRequestWithItsIdAndFieldsAsTheServiceTakesThem) {
    const std::vector<Row> rows = table_after(read_reference(), "## Requests");
    const std::vector<Message> messages = requests();
    // The name is in column 1 here because the id comes first; the loop below checks that column.
    expect_rows(rows, messages, 1);
    for (size_t i = 0; i < rows.size() && i < kFlashRequests.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(kFlashRequests[i].id)) << messages[i].name;
    }
}

TEST(ProtocolReference, ListsEveryHostCallWithItsFieldsAsTheServiceSendsThem) {
    // This table has no id, so the name is in column 0.
    expect_rows(table_after(read_reference(), "## Host calls"), host_calls(), 0);
}

TEST(ProtocolReference, NamesEachInputThatStandsBehindTheBar) {
    std::vector<Row> expected;
    // Requests come before host calls, and the reference must list them in that order, since the
    // two vectors are compared as a whole at the end.
    for (const auto& messages : {requests(), host_calls()}) {
        for (const Message& message : messages) {
            if (message.inputs_after_bar.empty()) continue;
            expected.push_back({quoted(message.name), field_cell(message.inputs_after_bar)});
        }
    }
    std::vector<Row> rows = table_after(read_reference(), "## Inputs after the bar");
    // Cuts off any column after the name and the inputs. A row that is too short is filled with an
    // empty cell, which then differs from what is expected.
    for (Row& row : rows) row.resize(2);
    EXPECT_EQ(rows, expected);
}

// The record's fields as its encoder writes them, in their order. Addresses and texts are told
// by how their values are written; a number by the type of its member in `number_types`.
std::string encoded_fields(void encode(STPMessage&),
                           const std::map<std::string, std::string, std::less<>>& number_types) {
    // The encoder needs a message to write into, and the name x is a mere placeholder. The body is
    // then parsed again as text, and parseWord steps over that name so that the named values
    // follow.
    STPMessage message = STPMessage::named("x");
    encode(message);
    STPMessage written = STPMessage::fromText(
        std::string_view(message.getBody(), message.size() - message.header.headerLength));
    written.parseWord();
    std::vector<std::string> fields;
    std::string_view name;
    while (const char* value = written.nextNamedValue(name)) {
        const std::string_view text(value);
        // The map is declared with std::less<>, which lets it be searched by string_view without
        // making a string.
        const auto number = number_types.find(name);
        // The form of the value decides first: a brace means an address, a quote or the word null
        // a text, which covers the null text in the einfo passed by the test. Anything else must
        // be listed in number_types. If it is not, the phrase in place of a type makes the
        // comparison fail and shows which field is unknown.
        const std::string type = text.starts_with('{')                               ? "address"
                                 : text.starts_with('"') || text.starts_with("null") ? "text"
                                 : number != number_types.end() ? number->second
                                                                : "a number of no known member";
        fields.push_back(quoted(std::string(name)) + " " + type);
    }
    return field_cell(fields);
}

// The reference's word for the type of a record's member.
template <class Record, class Member>
std::string type_of(Member Record::*) {
    return TypeName<Member>::kText;
}

TEST(ProtocolReference, GivesTheFieldsOfEachRecordInTheirOrder) {
    const std::vector<Row> rows = table_after(read_reference(), "## Records");
    const Row expected[] = {
        {"`einfo`", encoded_fields(
                        [](STPMessage& out) {
                            FlashDriver_einfo_encode({7, nullptr}, out);
                        },
                        {{"id", type_of(&FlashDriver_einfo::id)}})},
        {"`agent`",
         encoded_fields(
             [](STPMessage& out) { FlashDriver_agent_encode(FlashDriver_agent{}, out); },
             {{"agent_size", type_of(&FlashDriver_agent::agent_size)},
              {"safe_length", type_of(&FlashDriver_agent::safe_length)},
              {"wait_cycle_begin_off", type_of(&FlashDriver_agent::wait_cycle_begin_off)},
              {"wait_cycle_size", type_of(&FlashDriver_agent::wait_cycle_size)},
              {"timeout_ms", type_of(&FlashDriver_agent::timeout_ms)}})},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 2u);
        EXPECT_EQ(rows[i], expected[i]);
    }
}

// The host calls, each as `name`, that the service makes in a round of every request that does
// something, on boards that between them need every kind of access.
std::set<std::string> calls_made() {
    struct Round {
        BoardSetup setup;
        uint32_t ram_bytes;
    };
    const DataSheet byte_chip{.widths = Interface::X8, .bits = 8, .buffer_bytes = 32};
    // The rounds differ in processor, command set, protection, bus width and reported RAM, since
    // the service's choice of host calls depends on the board. The last one reports no RAM at all,
    // which leads the service to work by reading and writing through the host instead of by an
    // agent. A new call that no round triggers would show up as described but not sent.
    const Round rounds[] = {
        {{.bank = {.chip = {.buffer_bytes = 32}}, .isa = Isa::SuperH, .cpu_string = "id1100"},
         256 * kKiB},
        {{.bank = {.chip = {.command_set = CommandSet::Scs, .protection = Protection::LockBits}},
          .isa = Isa::Mips,
          .cpu_string = "mips32"},
         256 * kKiB},
        {{.bank = {.chip = byte_chip}}, 0},
    };
    std::set<std::string> names;
    for (const Round& round : rounds) {
        Board board(flash_library(), round.setup);
        board.reported_ram_bytes = round.ram_bytes;
        // Asks the user before it unlocks.
        if (round.setup.bank.chip.protection != Protection::None) {
            board.target.flash.chip(0).setLock(1, Lock::Dynamic);
        }
        const Detection detected = board.detect();
        EXPECT_EQ(board.findChipInDb(detected, {}), (Detection{false, true, true}));
        EXPECT_EQ(board.driverValid(), (Validity{true, ""}));
        EXPECT_EQ(board.erase(1), kNoError);
        const Bytes data = test_data(4 * kKiB);
        EXPECT_EQ(board.programDirect(1, board.blockAddress(1), std::span(data).first(64)),
                  kNoError);
        EXPECT_EQ(board.erase(2), kNoError);
        // Where the simulated board cannot run the processor, as on Windows for MIPS, the agent
        // is still loaded and started, and the run fails.
        board.programByAgent(2, board.blockAddress(2), data);
        // Neither this result nor that of programByAgent is checked, as what counts here is which
        // calls were made.
        board.blockCrc(2);
        EXPECT_EQ(board.reset(2), kNoError);
        // Quoted so that the names equal the first cells of the host call table, with which the
        // caller compares them. The set merges calls that occur in several rounds.
        for (const std::string& name : board.callNames()) names.insert(quoted(name));
    }
    return names;
}

TEST(ProtocolReference, MarksAsNeverSentExactlyTheHostCallsThatTheServiceDoesNotMake) {
    std::set<std::string> marked_sent;
    for (const Row& row : table_after(read_reference(), "## Host calls")) {
        // The fourth cell must be exactly this text for a call to count as never sent. A row
        // without a fourth cell is not entered as sent either, so a call that the service does
        // make is then reported below.
        if (row.size() > 3 && row[3] != "*Never sent.*") marked_sent.insert(row[0]);
    }
    const std::set<std::string> made = calls_made();
    std::vector<std::string> marked_only, made_only;
    // set_difference needs sorted ranges, which std::set provides. Taking it in both directions
    // tells a call that is described but not made from one that is made but marked as never sent.
    std::ranges::set_difference(marked_sent, made, std::back_inserter(marked_only));
    std::ranges::set_difference(made, marked_sent, std::back_inserter(made_only));
    EXPECT_THAT(marked_only, testing::IsEmpty()) << "described, but not sent";
    EXPECT_THAT(made_only, testing::IsEmpty()) << "sent, but marked as never sent";
}

// What docs/protocol.md lets a host leave to chance in the header of its own packets.
TEST(HostPackets, NeedNoStampInAControlPacketAndNoFlagsInAReply) {
    Service service(flash_library(), "jedecFlash_so");
    Packet table = service.negotiation();
    table.stamp = 0;
    table.counter = 0;
    service.link().write(table.bytes());
    // Waits ten seconds for a table that it does not take.
    ASSERT_TRUE(service.link().negotiate());
    // An answered request shows that the link works after a table with neither stamp nor counter,
    // not just that negotiate returned.
    EXPECT_EQ(service.request("get_detect_rank")["rank"].num(), 100u);

    Board board(flash_library(), {});
    size_t odd_replies = 0;
    board.service.intercept = [&](const Packet& call) {
        // The space after the name matters: get_timed_block starts with the same six letters and
        // must go on to its usual answer.
        if (!call.body.starts_with("get_ti ")) return false;
        Packet reply = board.service.replyTo(call, Fields().lnum("ti", Board::kTi));
        // Sets every bit except kLowWordFirst, and the id below is a fixed number instead of one
        // taken from the call. Detection still has to succeed with both.
        reply.flags = ~stp_flag::kLowWordFirst;
        reply.id = 1234;
        board.service.link().write(reply.bytes());
        ++odd_replies;
        return true;
    };
    EXPECT_EQ(board.detect(), (Detection{true, true, true}));
    // Without this the test would also pass if get_ti were never called and no odd reply sent.
    EXPECT_GT(odd_replies, 0u);
}

// What docs/protocol.md says of the host function: it runs at the end of driveIdle, and not while
// the service waits for the answer to a host call, even when that call lies unread meanwhile.
TEST(HostFunction, IsNotCalledWhileTheServiceWaitsForAnAnswer) {
    Board board(flash_library(), {});
    size_t host_function_calls = 0;
    board.service.link().on_host_function = [&] {
        ++host_function_calls;
        board.service.receive();
    };
    bool deferred = false;
    // Outlives the callback that creates it, so the work is not cut short when that callback
    // returns. Declared after board, it is destroyed first, while the board that its work uses
    // still exists.
    std::unique_ptr<os::DelayedWork> late;
    board.service.link().on_data = [&] {
        // exchange returns the old value, so the first call sees false and defers, and later calls
        // see true and go on to answer at once.
        if (!std::exchange(deferred, true)) {
            // Leaves the first host call in the link, and answers it from another thread.
            late = std::make_unique<os::DelayedWork>(300, [&] { board.service.receive(); });
            return;
        }
        late.reset();  // waits until that thread is done with the host's side of the link
        board.service.receive();
    };
    EXPECT_EQ(board.detect(), (Detection{true, true, true}));
    // Makes sure that a host call really did lie unread for a while, since that is the case in
    // which the count below has to stay at zero.
    EXPECT_TRUE(deferred);
    EXPECT_EQ(host_function_calls, 0u);
}

// The default of docs/chip-database.md that bites: a first-version table says nothing of the
// two-cycle program mode, which is then taken to be there.
TEST(ChipWithoutEntry, IsTakenToHaveUnlockBypassUntilItsEntryDeniesIt) {
    TempDir directory;
    directory.write("user/flash/flash_chips_jedec.odb", R"(jedec_chips {
        described { mid = 1; did = 0x2201; command_set { type = "amd"; unlock_bypass = no } }
    })");
    // The two chips differ only in their device id. The table has an entry for 0x2201, which
    // denies the mode, and none for 0x2200, so the default applies to the latter and its
    // programming fails.
    for (const uint32_t device : {0x2200, 0x2201}) {
        DataSheet chip{.device = device, .regions = {{4, 8 * kKiB}, {3, 32 * kKiB}}};
        chip.query->minor_version = '1';
        DetectedBoard board({.bank = {chip}});
        if (getenv("BYP")) record::unlock_bypass.set(board, true);
        EXPECT_EQ(board.findChipInDb({true, true, true}, {directory / "user"}),
                  (Detection{false, true, true}));
        board.reset(0);
        // Programming needs an erased block. If the erase fails, the error of programDirect would
        // say nothing about the mode, so the test ends here.
        ASSERT_EQ(board.erase(0), kNoError);
        const Bytes data = test_data(4);
        const Error error = board.programDirect(0, board.blockAddress(0), data);
        if (device == 0x2200) {
            EXPECT_EQ(error, (Error{-1, "Unknown programming error at 0x10000000"}));
        } else {
            EXPECT_EQ(error, kNoError);
            EXPECT_EQ(board.target.flash.contents(0, 4), data);
        }
    }
}

// ---- The cost table

struct CostBoard {
    Isa isa;
    const char* cpu_string;
    // The defaults serve the test of block_crc by reading, which gives just the processor and its
    // string. expect_costs prints the name and appends it to a string, so its boards must set one.
    CommandSet command_set = CommandSet::Amd;
    // What follows the number in the reference.
    const char* name = nullptr;
};

BoardSetup cost_board(const CostBoard& cpu, uint32_t block_bytes) {
    const bool big_endian = cpu.isa == Isa::PowerPc || cpu.isa == Isa::ColdFire;
    // Four blocks of one size, so that block 1, which the cost tests use, has the requested size:
    // with 64 KiB blocks the chip holds 256 KiB.
    const DataSheet chip{
        .command_set = cpu.command_set, .regions = {{4, block_bytes}}, .buffer_bytes = 32};
    return {.bank = {chip}, .big_endian = big_endian, .isa = cpu.isa, .cpu_string = cpu.cpu_string};
}

// The host calls that one request makes on a board whose bank was detected.
template <class Request>
size_t host_calls_of(DetectedBoard& board, Request request) {
    // The counter also holds the calls made by detection and by earlier requests, so the
    // difference is what belongs to this one.
    const size_t before = board.service.callCount();
    request(board);
    return board.service.callCount() - before;
}

// The text of the cost table's row for `operation`.
std::string cost_of(const std::string& operation) {
    for (const Row& row : table_after(read_reference(), "## The cost")) {
        // Takes the first row whose operation matches the whole cell, backticks included. Without
        // a match the failure names the operation, and the empty string returned then fails the
        // caller's comparison too.
        if (row.size() == 2 && row[0] == operation) return row[1];
    }
    ADD_FAILURE() << "the cost table has no row " << operation;
    return "";
}

TEST(ProtocolReference, GivesTheHostCallsOfBlockCrcByReading) {
    constexpr uint32_t kReadBytes = 8 * kKiB;
    std::optional<size_t> fixed;
    for (const uint32_t block_bytes : {8 * kKiB, 16 * kKiB, 64 * kKiB, 128 * kKiB}) {
        DetectedBoard board(cost_board({Isa::None, ""}, block_bytes));
        // With no target RAM reported, the service computes the CRC by reading the block through
        // the host, which is the row under test.
        board.reported_ram_bytes = 0;
        const size_t calls =
            host_calls_of(board, [](Board& b) { EXPECT_FALSE(b.blockCrc(1).error); });
        const size_t reads = block_bytes / kReadBytes;
        // The first size settles the fixed part: 8 KiB is one read, so it is the count less 2. The
        // larger sizes test the rule: 64 KiB is 8 reads and must cost the fixed part plus 16, and
        // 128 KiB the fixed part plus 32.
        if (!fixed) fixed = calls - 2 * reads;
        EXPECT_EQ(calls, *fixed + 2 * reads) << block_bytes << " bytes";
    }
    EXPECT_EQ(cost_of("`block_crc` by reading"),
              std::to_string(*fixed) +
                  ", and two for each 8 KiB of the block: `f2_block_address` and "
                  "`target_readarray8`");
}

// One word through host calls, on chips that are busy for two reads after it: the reads and writes
// of the target open its row of the cost table.
TEST(ProtocolReference, GivesTheTargetAccessesOfProgramDirectForOneWord) {
    const std::pair<const char*, DataSheet> cases[] = {
        {"`program_direct`, one 16-bit `amd` word", {}},
        {"`program_direct`, one 16-bit `scs` word without a write buffer",
         {.command_set = CommandSet::Scs}},
    };
    for (const auto& [operation, chip] : cases) {
        DetectedBoard board({.bank = {chip}});
        const size_t before = board.calls.size();
        EXPECT_EQ(board.programDirect(1, board.blockAddress(1), Bytes{1, 2}), kNoError);
        // Counts from before on, so the accesses of detection are left out, as are calls that do
        // not touch the target, such as those starting with f2_.
        const auto accesses =
            std::count_if(board.calls.begin() + before, board.calls.end(),
                          [](const HostCall& call) { return call.name.starts_with("target_"); });
        // The colon ends the number, so a count of 4 does not match a cell that opens with 40.
        EXPECT_THAT(cost_of(operation), testing::StartsWith(std::to_string(accesses) + ": "));
    }
}

// Each board's count stands in `cost` before its name, and is the same for a small block and a
// large one.
template <class Request>
void expect_costs(const std::string& cost, std::initializer_list<CostBoard> boards,
                  Request request) {
    for (const CostBoard& cpu : boards) {
        // Leaves out processors that cannot be run on this machine; their figures are then not
        // checked in this run.
        if (!can_run(cpu.isa)) continue;
        std::optional<size_t> count;
        for (const uint32_t block_bytes : {4 * kKiB, 16 * kKiB}) {
            DetectedBoard board(cost_board(cpu, block_bytes));
            const Bytes data = test_data(block_bytes);
            // Done before the counting starts, so that the erase adds nothing to the cost while
            // copy_to_flash finds an erased block.
            board.erase(1);
            const size_t calls = host_calls_of(board, [&](Board& b) { request(b, data); });
            // For the first size count is empty and value_or gives calls itself, so the check
            // passes. The second size is then held to the count of the first.
            EXPECT_EQ(count.value_or(calls), calls) << cpu.name << ": not the same for each size";
            count = calls;
        }
        // For a count of 12 on the board named "on MIPS", the cell must contain "12 on MIPS". The
        // names in the lists below are thus the reference's own words and must change with it.
        EXPECT_THAT(cost, testing::HasSubstr(std::to_string(*count) + " " + cpu.name));
    }
}

TEST(ProtocolReference, GivesTheHostCallsOfCopyToFlashAndBlockCrcByAgent) {
    using enum CommandSet;
    expect_costs(
        cost_of("`copy_to_flash` by agent, from an aligned buffer to an aligned flash address"),
        {{Isa::Thumb, "ARM7TDMI-S", Amd, "on ARM with `amd` chips"},
         {Isa::Thumb, "ARM7TDMI-S", Scs, "with `scs` chips"},
         {Isa::PowerPc, "PowerPC", Amd, "on PowerPC"},
         {Isa::Mips, "mips32", Amd, "on MIPS"},
         {Isa::ColdFire, "MCF5272", Amd, "on ColdFire"},
         {Isa::SuperH, "id1100", Amd, "on SuperH"}},
        [](Board& board, const Bytes& data) {
            // The result is checked because a request that gave up early would make fewer calls
            // and yield a count that means nothing.
            EXPECT_EQ(board.programByAgent(1, board.blockAddress(1), data), kNoError);
        });
    expect_costs(cost_of("`block_crc` by agent"),
                 {{Isa::Thumb, "ARM7TDMI-S", Amd, "on ARM"},
                  {Isa::PowerPc, "PowerPC", Amd, "on PowerPC"},
                  {Isa::Blackfin, "blackfin", Amd, "on Blackfin"},
                  {Isa::Mips, "mips32", Amd, "on MIPS"},
                  {Isa::ColdFire, "MCF5272", Amd, "on ColdFire"}},
                 [](Board& board, const Bytes&) { EXPECT_FALSE(board.blockCrc(1).error); });
}

}  // namespace
}  // namespace test
