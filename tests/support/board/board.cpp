#include "support/board/board.h"

#include <stdexcept>
#include <utility>

#include "support/cpus/cpu.h"

namespace test {
namespace {

Error error_of(const Value& reply) {
    const Value& einfo = reply["einfo"];
    return {static_cast<int32_t>(einfo["id"].num()), einfo["str"].str()};
}

Bytes bytes_of(const Value& array) {
    const std::vector<uint32_t> elements = array.counted();
    return {elements.begin(), elements.end()};
}

Fields bank_request() {
    return Fields().lnum("bi", Board::kBi);
}

Fields block_request(int32_t block) {
    return bank_request().num("block", block);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << "error " << error.id << " \"" << error.text << '"';
}

// The simulated board's processor does what the host asks of it without fail.
class Board::Simulated : public Machine {
public:
    explicit Simulated(Board& board) : board_(board) {}

    std::optional<uint64_t> read(uint64_t address, uint32_t bytes) override {
        return board_.target.read(address, bytes);
    }
    bool write(uint64_t address, uint32_t bytes, uint64_t value) override {
        return board_.target.write(address, bytes, value);
    }
    std::optional<uint64_t> reg(std::string_view name) override {
        return board_.target.reg(name).value_or(0);
    }
    bool setReg(std::string_view name, uint64_t value) override {
        board_.target.setReg(name, value);
        return true;
    }
    bool setBreakpoint(uint32_t id, uint64_t address, uint32_t) override {
        board_.target.breakpoints[id] = address;
        return true;
    }
    void clearBreakpoint(uint32_t id) override { board_.target.breakpoints.erase(id); }
    std::string run(uint64_t start, uint32_t) override {
        Target& target = board_.target;
        if (!can_run(target.setup.isa)) return "The simulated board has no such processor";
        run_cpu(target, start, board_.instruction_limit);
        // A debugger is slow: what the agent left running has ended before it looks again.
        target.flash.settle();
        return {};
    }

private:
    Board& board_;
};

Board::Board(Library library, const BoardSetup& setup, const std::vector<std::string>& withheld)
    : target(setup),
      service(std::move(library), "jedecFlash_so"),
      simulated_(std::make_unique<Simulated>(*this)),
      machine_(simulated_.get()) {
    start(withheld);
}

Board::Board(Library library, const BoardSetup& setup, Machine& machine)
    : target(setup), service(std::move(library), "jedecFlash_so"), machine_(&machine) {
    start({});
}

Board::~Board() = default;

void Board::start(const std::vector<std::string>& withheld) {
    if (service.link().id() == -1) throw std::runtime_error("the flash service did not start");
    offerBankCalls();
    offerBlockCalls();
    offerDebuggerCalls();
    offerMemoryCalls();
    offerProcessorCalls();
    for (const std::string& name : withheld) service.withdraw(name);
    if (!service.negotiate()) throw std::runtime_error("the flash service did not negotiate");
}

void Board::failAccess(size_t n, Error error) {
    fault = [n, error = std::move(error)](const HostCall&) mutable {
        return n != 0 && --n == 0 ? error : Error{};
    };
}

void Board::dropLinkAt(size_t n) {
    on_call = [this, n](const HostCall&) mutable {
        if (--n == 0) service.link().drop();
    };
}

std::vector<std::string> Board::callNames() const {
    std::vector<std::string> names;
    for (const HostCall& call : calls) names.push_back(call.name);
    return names;
}

Detection Board::detect(const std::string& option) {
    const Value reply = service.request(
        "detect",
        Fields().address("base", target.setup.flash_base).lnum("bi", kBi).str("option", option));
    return {reply["detected"].flag(), reply["algorithms_selected"].flag(),
            reply["geometry_selected"].flag()};
}

Detection Board::findChipInDb(const Detection& so_far, const DatabaseDirectories& directories) {
    Fields in;
    in.lnum("ti", kTi).num("bank", kBank);
    in.num("algorithms_in", so_far.algorithms_selected)
        .num("geometry_in", so_far.geometry_selected);
    in.str("userdir", directories.user).str("sitedir", directories.site);
    in.str("sitedefaultdir", directories.site_default);
    const Value reply = service.request("find_chip_in_db", in);
    return {reply["device_detected"].flag(), reply["algorithms_selected"].flag(),
            reply["geometry_selected"].flag()};
}

Validity Board::driverValid(std::span<const uint32_t> arch_info) {
    const Value reply =
        service.request("driver_valid", bank_request().counted("arch_info", arch_info));
    return {reply["valid"].flag(), reply["err_msg"].str()};
}

Error Board::startBlockErase(int32_t block) {
    return error_of(
        service.request("start_block_erase", block_request(block).num("einfo_set", wants_errors)));
}

Result<bool> Board::blockEraseDone(int32_t block) {
    const Value reply =
        service.request("block_erase_done", block_request(block).num("einfo_set", wants_errors));
    return {reply["done"].flag(), error_of(reply)};
}

Error Board::programDirect(int32_t block, uint64_t address, std::span<const uint8_t> data) {
    Fields in = block_request(block);
    in.counted("buffer", data).address("start_addr", address).num("einfo_set", wants_errors);
    return error_of(service.request("program_direct", in));
}

Error Board::copyToFlash(int32_t block, uint64_t buffer_start, uint64_t buffer_end,
                         uint64_t address) {
    Fields in = block_request(block);
    in.address("buf_start_addr", buffer_start).address("buf_end_addr", buffer_end);
    in.address("flash_start_addr", address).num("einfo_set", wants_errors);
    return error_of(service.request("copy_to_flash", in));
}

Result<uint64_t> Board::blockCrc(int32_t block) {
    const Value reply =
        service.request("block_crc", block_request(block).num("einfo_set", wants_errors));
    return {reply["crc"].lnum(), error_of(reply)};
}

Error Board::reset(int32_t block) {
    return error_of(service.request("reset", block_request(block).num("einfo_set", wants_errors)));
}

bool Board::asynchronousErase() {
    return service.request("asynchronous_erase", bank_request())["async"].flag();
}

uint32_t Board::agentSize() {
    return service.request("get_agent_size", bank_request())["size"].num();
}

uint32_t Board::detectRank() {
    return service.request("get_detect_rank")["rank"].num();
}

uint32_t Board::flashType() {
    return service.request("get_flash_type", bank_request())["ftype"].num();
}

Result<bool> Board::blockErased(int32_t block) {
    const Value reply =
        service.request("block_erased", block_request(block).num("einfo_set", wants_errors));
    return {reply["erased"].flag(), error_of(reply)};
}

Result<bool> Board::verify(int32_t block, std::span<const uint8_t> data) {
    const Value reply = service.request(
        "verify", block_request(block).counted("buffer", data).num("einfo_set", wants_errors));
    return {reply["good"].flag(), error_of(reply)};
}

Result<Bytes> Board::blankMap(int32_t block, uint32_t page_bytes, uint32_t map_bytes) {
    Fields in = block_request(block);
    in.num("page_bytes", page_bytes).num("map_bytes", map_bytes).num("einfo_set", wants_errors);
    const Value reply = service.request("blank_map", in);
    return {bytes_of(reply["map"]), error_of(reply)};
}

Result<Bytes> Board::readArray(uint64_t address, uint32_t size) {
    Fields in = bank_request();
    in.address("address", address).num("size", size).num("einfo_set", wants_errors);
    const Value reply = service.request("read_array", in);
    return {bytes_of(reply["data"]), error_of(reply)};
}

Result<std::string> Board::driverVersion(uint32_t size) {
    const Value reply = service.request(
        "driver_version", bank_request().num("size", size).num("einfo_set", wants_errors));
    return {reply["str"].str(), error_of(reply)};
}

uint64_t Board::blockAddress(int32_t block) const {
    return target.setup.flash_base + bank.block(block).offset;
}

Error Board::erase(int32_t block, uint32_t max_polls) {
    if (Error error = startBlockErase(block)) return error;
    for (uint32_t poll = 0; poll < max_polls; ++poll, ++now_s) {
        const Result<bool> done = blockEraseDone(block);
        if (done.value || done.error) return done.error;
    }
    return {kHostError, "The host gave up waiting for the erase"};
}

Error Board::programByAgent(int32_t block, uint64_t address, std::span<const uint8_t> data) {
    target.loadRam(bufferAddress(), data);
    return copyToFlash(block, bufferAddress(), bufferAddress() + data.size(), address);
}

}  // namespace test
