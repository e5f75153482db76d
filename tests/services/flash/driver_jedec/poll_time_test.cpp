// How long the driver waits for a chip that never finishes. The driver counts whole seconds of the
// calendar clock, so each measurement starts on a tick of that clock, where the count starts too.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "shared/gen_exit.h"
#include "shared/scoped.h"
#include "support/linked_driver.h"

namespace test {
namespace {

template <class Work>
double seconds_taken(Work work) {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) {
    }
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PollTime, GivesUpOnAWordThatTakesMoreThanTwoSeconds) {
    DetectedBoard board({.flash_base = 0x1000'0000});
    board.recording = board.target.flash.tracing = false;
    board.target.flash.hangProgrammingAt(0);
    Error error;
    const double taken =
        seconds_taken([&] { error = board.programDirect(0, board.blockAddress(0), test_data(2)); });
    EXPECT_EQ(error, (Error{-1, "Unknown programming error at 0x10000000"}));
    EXPECT_GT(taken, 1.5);
    EXPECT_LT(taken, 2.5);
}

TEST(PollTime, GivesUpOnAnUnlockThatTakesMoreThanFiveSeconds) {
    DataSheet chip{.command_set = CommandSet::Scs, .protection = Protection::LockBits};
    DetectedBoard board({.bank = {chip}});
    board.recording = board.target.flash.tracing = false;
    board.target.flash.chip(0).setLock(1, Lock::Dynamic);
    board.target.flash.chip(0).faults.unlock_never_ends = true;
    Error error;
    const double taken = seconds_taken([&] { error = board.erase(1); });
    EXPECT_EQ(error, (Error{2, "Timeout unlocking block 1"}));
    EXPECT_GT(taken, 4.5);
    EXPECT_LT(taken, 5.5);
}

// A clock that ticks a second at each look, and is set back a day at the third.
time_t clock_now = 0;
int clock_looks = 0;

time_t clock_set_back(time_t* result) {
    const time_t now = clock_now += ++clock_looks == 3 ? -86'400 : 1;
    if (result != nullptr) *result = now;
    return now;
}

// A poll that began before the clock was set back ends as long after its setting as it would have
// after its start.
TEST(PollTime, IsNotStretchedByAClockSetBack) {
    LinkedDriver board({.bank = {.chip = {.query = QueryTable{}}}});
    ASSERT_TRUE(board.detect().geometry_selected);
    board.target.flash.hangProgrammingAt(0);
    size_t reads = 0;
    board.fault = [&](const HostCall& call) {
        reads += call.name == "target_read";
        return kNoError;
    };
    clock_now = 1'000'000;
    clock_looks = 0;
    const ScopedValue clock(gen_process_hooks.time, clock_set_back);
    EXPECT_EQ(board.programDirect(0, board.blockAddress(0), test_data(2)),
              (Error{-1, "Unknown programming error at 0x10000000"}));
    EXPECT_LT(reads, 10u);
}

}  // namespace
}  // namespace test
