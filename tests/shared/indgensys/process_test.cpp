/*
 * Runs real child commands and checks how arguments are quoted, how a status comes back and how
 * output is passed on or silenced, then tests waiting, sleeping, the clock and the processor
 * limits of the current process. The child record_arguments writes each argument in brackets into
 * a record file and exits with their number, so record and status together show what arrived.
 * Tests that alter signal handling or priority run in a process of their own.
 */
#include "shared/indgensys/process.h"

#include <gmock/gmock.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/host.h"
#include "platform/socket_library.h"
#include "support/build_output.h"
#include "support/fresh_process.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using test::text;

class Process : public testing::Test {
protected:
    Process() {
        for (const char* argument :
             {"", "a b", "\ttab", R"(say "x")", R"(\\"")", R"(C:\dir\)", R"(a\\b)", "$x;'y'&*"}) {
            arguments += " " + text(gen_quote_arg(argument));
            expected += "[" + std::string(argument) + "]";
        }
    }

    // Initializers run in this order, before the constructor body: record needs temp, and
    // arguments starts with the quoted record path, to which the body appends.
    const test::TempDir temp;
    const std::string program = '"' + test::built_program("record_arguments") + "\" ";
    const std::string record = temp / "record";
    std::string arguments = text(gen_quote_arg(record.c_str()));
    std::string expected;
};

TEST_F(Process, ACommandGetsItsArgumentsAndGivesItsStatus) {
    // Backslashes are doubled where a quote follows: the one before the inner quote, and the last
    // one, which precedes the closing quote. The one before c stays single.
    EXPECT_EQ(text(gen_quote_arg(R"(a\"b\c\)")), R"("a\\\"b\c\\")");
    testing::internal::CaptureStdout();
    // This text may still sit in the stdio buffer. Unless it is flushed before the child starts,
    // the child's output would come first.
    std::printf("before ");
    const int32_t status = gen_system_plain((program + arguments).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "before recorded");
    EXPECT_EQ(status, 8);
    EXPECT_EQ(test::read_file(record), expected);
}

TEST_F(Process, AQuietCommandPrintsNothing) {
    testing::internal::CaptureStdout();
    const int32_t status =
        gen_system((program + record + R"( a"b c"d  \\"e f" \"g)").c_str(), "xq");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, 3);
    // Quoted parts join the text around them, so a"b c"d is one argument. Two backslashes before a
    // quote give one, and an escaped quote is kept as text.
    EXPECT_EQ(test::read_file(record), R"([ab cd][\e f]["g])");
}

TEST_F(Process, ACommandThatCannotStartHasNoStatus) {
    EXPECT_EQ(gen_system_plain("no-such-program-anywhere x"), -1);
    EXPECT_EQ(gen_system_plain(temp.path().c_str()), -1);
    EXPECT_EQ(gen_system_plain(""), -1);
}

TEST_IN_FRESH_PROCESS(ThisProcess, HasNoStatusForACommandItCannotWaitFor) {
#ifdef SIGCHLD
    // A host may leave its children to the system, which then keeps no status for anyone.
    std::signal(SIGCHLD, SIG_IGN);
    const test::TempDir temp;
    const std::string record = temp / "record";
    const std::string command = '"' + test::built_program("record_arguments") + "\" \"" + record;
    EXPECT_EQ(gen_system((command + "\" a b").c_str(), "q"), -1);
    EXPECT_EQ(test::read_file(record), "[a][b]");
#endif
}

TEST_F(Process, ExecPassesArgumentsOnUnchanged) {
    gen_system((program + "--exec " + arguments).c_str(), "q");
    // On Windows the successor is another process, which nobody waits for.
    for (int tries = 0; tries < 3000 && !std::filesystem::exists(record); ++tries) gen_sleep_ms(10);
    EXPECT_EQ(test::read_file(record), expected);

    const char* const argv[] = {"missing", nullptr};
    EXPECT_EQ(gen_execvp_quoted((temp / "missing").c_str(), argv), -1);
}

TEST(ThisProcess, IsAliveUnlikeIdsThatNoProcessHas) {
    EXPECT_TRUE(gen_process_alive(gen_getpid()));
    // POSIX kill takes 0 as the caller's process group and -1, which is 0xFFFFFFFF as a signed id,
    // as all processes it may signal, so a bare probe would call both alive.
    for (const uint32_t id : {0u, 0x7FFFFFF0u, 0xFFFFFFFFu}) EXPECT_FALSE(gen_process_alive(id));
}

TEST(ThisProcess, WaitsForSocketsOrSleeps) {
    using namespace platform;
    ASSERT_TRUE(start_sockets(kSockets1_1));
    const Socket sockets[] = {kNoSocket, create_socket(), create_socket()};
    const Socket listener = sockets[1];
    ASSERT_TRUE(bind_socket(listener, {kLoopbackHost, 0}) && listen_on_socket(listener, 1));
    // With a count of 1 the array offers just kNoSocket, so the call has to sleep; with 2 it also
    // waits on an idle listener. Both use up the 50 ms.
    for (const int count : {1, 2}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(gen_wait_sockets(50, count, sockets), 50u);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    }
    SocketWatch idle[] = {{listener, kSocketReadable}};
    const auto start = std::chrono::steady_clock::now();
    // A negative time must not mean waiting for ever, as it does for poll.
    EXPECT_EQ(wait_for_sockets(idle, -1ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ASSERT_TRUE(connect_socket(sockets[2], local_socket_address(listener).value()));
    EXPECT_THAT(gen_wait_sockets(60'000, 2, sockets),
                testing::AllOf(testing::Ge(1u), testing::Lt(60'000u)));
    close_socket(sockets[2]);
    close_socket(listener);
    stop_sockets();
}

TEST(ThisProcess, SleepsInSecondsAndTellsTheTime) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gen_sleep(1), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_EQ(gen_yield(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

    time_t stored = 0;
    const time_t now = gen_time(&stored);
    EXPECT_EQ(stored, now);
    const auto system_now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    EXPECT_LE(std::abs(static_cast<double>(system_now - now)), 2.0);
}

TEST(ThisProcess, StepsLeftForAProductDoNothing) {
    gen_process_step();
    EXPECT_EQ(gen_process_step_zero(), 0);
    EXPECT_EQ(gen_process_step_echo(-7), -7);
}

// The processor time that the limit allows runs out long before the spinning would end.
TEST(ThisProcessDeathTest, IsEndedAtItsProcessorTimeLimit) {
    if (platform::windows_version()) GTEST_SKIP() << "Wine does not enforce a job's time limit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto spin = [] {
        gen_set_cpu_time_limit(1);
        const auto start = std::chrono::steady_clock::now();
        volatile uint64_t turns = 0;
        while (std::chrono::steady_clock::now() - start < 20s) turns = turns + 1;
        // Reached if the limit did not strike within 20 seconds; status 0 then fails the check
        // below.
        std::_Exit(0);
    };
    EXPECT_EXIT(
        spin(), [](int status) { return status != 0; }, "");
}

// The early exit skips the normal end of the test, so a failure has to be handed on as the exit
// status.
TEST_IN_FRESH_PROCESS(ThisProcess, CanLimitItsShareOfTheProcessor) {
    gen_set_cpu_time_limit(3600);
    EXPECT_TRUE(gen_set_low_priority(true));
    // At idle priority, the leak check at exit could starve on a busy machine.
    std::_Exit(testing::Test::HasFailure());
}

}  // namespace
