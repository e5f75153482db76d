// Hostile answers of a chip to detection, and a programming run with whatever they led to.
//
// The first byte chooses the board. The rest is pairs of an offset in the chips' query table and
// the byte they answer there; or, with bit 5 of the first byte, the value of each read in turn.
#include "harness.h"
#include "support/linked_library.h"

namespace {

void use_the_bank(test::Board& board) {
    board.findChipInDb(board.detect(), example_database());
    board.driverValid();
    const test::Bytes data(70, 0x5A);
    const int32_t last = static_cast<int32_t>(board.bank.blockCount() - 1);
    board.erase(last, 3);
    board.programDirect(0, board.blockAddress(0), data);
    board.programByAgent(last, board.blockAddress(last), data);
    board.blockCrc(0);
}

}  // namespace

void run_input(FuzzInput input) {
    const auto choice = static_cast<uint8_t>(input.number(1));
    const bool raw_reads = choice & 0x20;
    test::BoardSetup setup = board_for(choice);
    while (!raw_reads && !input.empty()) {
        const auto offset = static_cast<uint32_t>(input.number(1));
        setup.bank.chip.query->patches.push_back({offset, static_cast<uint8_t>(input.number(1))});
    }

    test::Board board(test::linked_library(), setup);
    board.recording = false;
    board.instruction_limit = 2000;
    board.on_call = [&](const test::HostCall&) {
        if (board.service.callCount() > kMostHostCalls) board.service.link().drop();
    };
    if (raw_reads) {
        board.service.offer("target_read", [&](const test::Value& in) {
            board.on_call({});
            return test::Fields().lnum("val", input.number(in["bits"].num() / 8));
        });
    }
    until_the_link_ends([&] { use_the_bank(board); });
}
