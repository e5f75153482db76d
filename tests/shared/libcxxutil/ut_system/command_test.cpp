#include "shared/libcxxutil/ut_system/command.h"

#include <gmock/gmock.h>
#include <csignal>

#include "child_fixture.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/process.h"
#include "shared/libcxxutil/ut_system/child_wait.h"
#include "support/captured_log.h"
#include "support/captured_messages.h"

namespace {

using Command = WithChildren;
using testing::HasSubstr;

TEST_F(Command, TheChildGetsExactlyItsArguments) {
    const std::vector<const char*> awkward = {
        "",      "a b",       "tab\there", "\"",  R"(a\"b)", R"(a\\" b)", R"(c:\a b\)", R"(a b\\)",
        "end\\", "x&y|z>%w%", "'",         "*.*", "l\nf",    "\"\"",      "last"};
    UTCommand command;
    prepare(command, {"placeholder"});
    command.replaceArg("args", 1);
    std::string expected;
    for (const char* argument : awkward) {
        command.appendArg(argument);
        expected.append("[").append(argument).append("]");
    }
    EXPECT_EQ(outputOf(command), expected);
}

TEST_F(Command, TheChildGetsItsDirectoryAndEnvironment) {
    std::filesystem::create_directory(dir / "a 'b'; c");
    UTCommand where;
    prepare(where, {"cwd"});
    where.setWorkingDirectory((dir / "a 'b'; c").c_str());
    EXPECT_EQ(outputOf(where), "a 'b'; c");

    gen_setenv("PROBE_KEPT", "kept");
    gen_setenv("PROBE_HIDDEN", "old");
    gen_setenv("LD_LIBRARY_PATH", "first");
    UTCommand what;
    prepare(what, {"env", "PROBE_KEPT", "PROBE_HIDDEN", "PROBE_NONE", "LD_LIBRARY_PATH"});
    what.replaceArg(("-" + probe).c_str(), 0);
    what.setSkipProgramPrefix(true);
    what.addEnvironment("PROBE_HIDDEN", "a=b c");
    what.setAddProgramDirToLdLibraryPath();
    EXPECT_EQ(outputOf(what), "kept;a=b c;unset;first:" +
                                  std::filesystem::path(probe).parent_path().string() + ";");
}

TEST_F(Command, CollectsMegabytesFromBothStreams) {
    HookText output, error;
    size_t output_length = 0, error_length = 0;
    int32_t status = -1;
    ASSERT_TRUE(ut_run_command(line("flood 3000").c_str(), &output, &error, &output_length,
                               &error_length, &status));
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += std::string(998, 'o') + "\n";
    EXPECT_TRUE(std::string(output.get(), output_length) == lines);
    EXPECT_TRUE(std::string(error.get(), error_length) == std::string(3'000'000, 'e'));
    EXPECT_EQ(status, 0);
}

TEST_F(Command, FeedsAChildThatAnswersAsItReads) {
    std::string input;
    for (int i = 0; i < 100'000; ++i) input += std::to_string(100'000 + i) + "\n";
    UTCommand command;
    prepare(command, {"echo", "800000"});  // with a CR for each LF
    EXPECT_FALSE(command.writeStdinText("too early"));
    command.setPipeStdin(true);
    ASSERT_TRUE(command.execute());
    EXPECT_TRUE(command.writeStdinText(input.c_str()));
    command.wait(-1);
    EXPECT_EQ(command.exitStatus(), 0);
    EXPECT_TRUE(command.stdoutText().get() == input);
    EXPECT_FALSE(command.writeStdinText("too late"));
    EXPECT_FALSE(command.stdinStream()->ok());
}

TEST_F(Command, GivesTheStatusAndBothTexts) {
    UTString text;
    bool had_error = false;
    int32_t status = 0;
    EXPECT_TRUE(
        ut_run_command_text(&text, line("both 3").c_str(), true, true, &had_error, &status));
    EXPECT_TRUE(text == "eo" && had_error && status == 3);
    EXPECT_TRUE(ut_run_command_text(&text, line("").c_str(), true, true, &had_error, nullptr));
    EXPECT_TRUE(text.isNull() && !had_error);

    UTCommand merged;
    prepare(merged, {"both", "0"});
    merged.setCollectStderr(true);
    merged.setMergeStderr(true);
    EXPECT_EQ(outputOf(merged), "eo");
    EXPECT_EQ(merged.stderrStream(), nullptr);
}

TEST_F(Command, AFailedStartLeavesNoChildAndNoStatus) {
    test::CapturedMessages messages;
    UTCommand command("no-such-program-anywhere");
    command.setPipeStdin(true);
    command.setCollectStdout(true);
    EXPECT_FALSE(command.execute());
    EXPECT_FALSE(command.wait(-1));
    EXPECT_EQ(command.getChildPid(), -1);
    EXPECT_EQ(command.exitStatus(), -1);
    EXPECT_THAT(messages.take(),
                testing::ElementsAre("warning: Unable to get exit status of program"));
    EXPECT_FALSE(UTCommand().execute());
}

#ifndef _WIN32
TEST_F(Command, AStatusThatTheHostDiscardedIsNoSuccess) {
    test::CapturedMessages messages;
    const auto handler = std::signal(SIGCHLD, SIG_IGN);
    int32_t status = 0;
    EXPECT_TRUE(ut_run_command(line("").c_str(), nullptr, nullptr, nullptr, nullptr, &status));
    std::signal(SIGCHLD, handler);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(messages.take().size(), 1U);
}
#endif

TEST_F(Command, ReadsLinesFromARunningChildAndTerminatesIt) {
    UTCommand command;
    prepare(command, {"linger"});
    ASSERT_TRUE(command.execute());
    EXPECT_STREQ(command.readStdoutLine(-1).get(), "first");
    EXPECT_EQ(command.readStdoutLine(50), nullptr);
    EXPECT_FALSE(command.wait(0));
    EXPECT_FALSE(command.wait(50));
    command.compactOutput();
    EXPECT_STREQ(command.stdoutText().get(), "second");
    EXPECT_TRUE(command.terminate());
    EXPECT_TRUE(command.wait(30'000));
    EXPECT_EQ(command.exitCode(), 0);
    EXPECT_STREQ(command.pollStdoutLine(0).get(), "second");
}

TEST_F(Command, DestructionCanWaitForAChildThatStillHasMuchToSay) {
    uint32_t process_id = 0;
    {
        UTCommand command;
        prepare(command, {"flood", "300"});
        command.setTerminateOnDestruction(false);
        command.setWaitOnDestruction(true);
        ASSERT_TRUE(command.execute());
        process_id = command.getChildPid(true);
    }
    EXPECT_FALSE(gen_process_alive(process_id));
}

TEST_F(Command, DestructionEndsTheChildUnlessToldOtherwise) {
    const auto start_and_destroy = [&](bool terminate) {
        UTCommand command;
        prepare(command, {"linger"});
        command.setTerminateOnDestruction(terminate);
        EXPECT_TRUE(command.execute() && command.readStdoutLine(-1));
        return std::pair(command.getChildPid(), command.getChildPid(true));
    };
    EXPECT_FALSE(gen_process_alive(start_and_destroy(true).second));

    const auto [child, process_id] = start_and_destroy(false);
    EXPECT_TRUE(gen_process_alive(process_id));
    platform::Child quick = 0;
    ASSERT_TRUE(ut_start_program(probe.c_str(), &quick, -1, -1, -1, 0));
    const platform::Child both[] = {child, quick};
    int32_t code = -1;
    EXPECT_EQ(ut_wait_any_process(&code, false, 30'000, both, 2), quick);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ut_wait_any_process(nullptr, true, 10, both, 2), 0);

    UTChildInfo children[] = {{"slow", child}, {"quick", quick}};
    EXPECT_FALSE(ut_wait_for_children(2, children, 10, false, false));
    EXPECT_TRUE(!children[0].exited && children[1].exited);

    static std::string killed;
    test::CapturedLog log;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ut_wait_for_child(child, "slow", 10, true, true,
                                  [](platform::Child, const char* name) { killed = name; }));
    const std::string named = "slow (handle=" + std::to_string(child) + ")";
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr(named + " took more than 10 msecs to shut down, terminating process"));
    EXPECT_EQ(killed, "slow");
    EXPECT_TRUE(ut_wait_for_child(child, "slow", 30'000, false, false, nullptr));
    EXPECT_EQ(log.takeTexts("ut_waitpid").back(), named + " exited");
    for (const platform::Child ended : both) platform::release_child(ended);
}

}  // namespace
