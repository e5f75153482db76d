// A debugger with a simulated board attached and the flash service loaded: it answers all the
// service's host calls, and has a typed call for each of its requests.
//
//     Board board(Library(path), {.bank = {.chip = {.command_set = CommandSet::Scs}}});
//     board.detect();
//     board.erase(2);
//     board.programDirect(2, board.blockAddress(2), data);
//     board.target.flash.contents();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "support/board/bank_record.h"
#include "support/board/machine.h"
#include "support/board/target.h"
#include "support/host/service.h"

namespace test {

// The einfo of a reply.
struct Error {
    int32_t id = 0;
    std::string text{};
    explicit operator bool() const { return id != 0; }
    bool operator==(const Error&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Error& error);

template <typename T>
struct Result {
    T value{};
    Error error{};
};

struct Detection {
    bool detected = false;
    bool algorithms_selected = false;
    bool geometry_selected = false;
    bool operator==(const Detection&) const = default;
};

struct Validity {
    bool valid = false;
    std::string message{};
    bool operator==(const Validity&) const = default;
};

struct DatabaseDirectories {
    std::string user{};
    std::string site{};
    std::string site_default{};
};

struct Printed {
    std::string text{};
    bool error = false;
    bool verbose_only = false;
    int32_t bank = 0;
    bool operator==(const Printed&) const = default;
};

struct HostCall {
    std::string name;
    Value fields;
};

class Board {
public:
    // Wider than 32 bits, so that a handle that was cut is noticed.
    static constexpr uint64_t kTi = 0x71'0000'0001;
    static constexpr uint64_t kBi = 0xB1'0000'0002;
    static constexpr int32_t kBank = 0;
    // The id of the errors that this host reports by itself.
    static constexpr int32_t kHostError = 1;

    // Starts the service and negotiates, offering every host call but those named. Throws
    // std::runtime_error when that fails.
    Board(Library library, const BoardSetup& setup, const std::vector<std::string>& withheld = {});
    // The same with another target behind the host calls of memory, registers and runs: `setup`
    // then gives only the debugger's view of it (addresses, RAM, processor), and `target` stays
    // idle. The machine must outlive the board.
    Board(Library library, const BoardSetup& setup, Machine& machine);
    ~Board();

    Target target;
    BankRecord bank;

    // The debugger's settings.
    uint64_t agent_address = target.setup.ram_base;
    uint32_t reported_ram_bytes = target.setup.ram_bytes;
    std::string cpu_string = target.setup.cpu_string;
    bool reported_big_endian = target.setup.big_endian;
    bool unlock_enabled = true;
    // What the requests send as einfo_set.
    bool wants_errors = true;
    // The clock of the block timer. Only erase() moves it by itself.
    uint32_t now_s = 0;
    // The run time-out: after that many instructions the processor is halted where it is.
    uint64_t instruction_limit = 20'000'000;

    // Asked before each target_... call is carried out; an error is reported in its place.
    std::function<Error(const HostCall&)> fault;
    // Sees every host call first. It may send a nested request, or drop the link.
    std::function<void(const HostCall&)> on_call;
    // Make the n-th target_... call from now fail, or drop the link at the n-th host call of any
    // kind; n counts from 1.
    void failAccess(size_t n, Error error = {kHostError, "Target access failed"});
    void dropLinkAt(size_t n);

    // All host calls so far, while `recording`.
    bool recording = true;
    std::vector<HostCall> calls;
    std::vector<std::string> callNames() const;
    std::vector<Printed> printed;
    std::vector<std::string> logged;
    std::string status_message;

    // Its offer() replaces the answer to a host call.
    Service service;

    // The 18 requests. Each throws ProtocolError when no reply comes, as after a dropped link.
    Detection detect(const std::string& option = {});
    Detection findChipInDb(const Detection& so_far, const DatabaseDirectories& directories);
    Validity driverValid() { return driverValid(bank.arch_info); }
    Validity driverValid(std::span<const uint32_t> arch_info);
    Error startBlockErase(int32_t block);
    Result<bool> blockEraseDone(int32_t block);
    Error programDirect(int32_t block, uint64_t address, std::span<const uint8_t> data);
    Error copyToFlash(int32_t block, uint64_t buffer_start, uint64_t buffer_end, uint64_t address);
    Result<uint64_t> blockCrc(int32_t block);
    Error reset(int32_t block);
    bool asynchronousErase();
    uint32_t agentSize();
    uint32_t detectRank();
    uint32_t flashType();
    Result<bool> blockErased(int32_t block);
    Result<bool> verify(int32_t block, std::span<const uint8_t> data);
    Result<Bytes> blankMap(int32_t block, uint32_t page_bytes, uint32_t map_bytes);
    Result<Bytes> readArray(uint64_t address, uint32_t size);
    Result<std::string> driverVersion(uint32_t size);

    // By the layout that the service declared.
    uint64_t blockAddress(int32_t block) const;
    // Starts the erase and polls once a simulated second until it is done or fails; gives up with
    // an error of its own after `max_polls`.
    Error erase(int32_t block, uint32_t max_polls = 1000);
    // Where programByAgent() puts its data: clear of the agent and of the checksum table.
    uint64_t bufferAddress() const { return agent_address + 4 * kKiB; }
    Error programByAgent(int32_t block, uint64_t address, std::span<const uint8_t> data);

private:
    // Gives the reply's fields besides einfo, and sets the error when the access fails.
    using Access = std::function<Fields(const Value&, Error&)>;

    void start(const std::vector<std::string>& withheld);
    void offer(const std::string& name, Service::Handler handler);
    void offerAccess(const std::string& name, Access access);
    void offerBankCalls();
    void offerBlockCalls();
    void offerDebuggerCalls();
    void offerMemoryCalls();
    void offerProcessorCalls();

    // Answers from `target`.
    class Simulated;
    std::unique_ptr<Machine> simulated_;
    Machine* machine_ = nullptr;
    uint32_t last_breakpoint_id_ = 0;
};

}  // namespace test
