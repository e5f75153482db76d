#include "shared/libcxxutil/ut_system/spawn.h"

#include <gmock/gmock.h>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_fixture.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/process.h"
#include "shared/gen_clock.h"
#include "shared/gen_format.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/process.h"
#include "shared/libcxxutil/ut_system/directory_guard.h"
#include "shared/libcxxutil/ut_system/process.h"
#include "support/file_faults.h"
#include "support/working_directory.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

using Spawn = WithChildren;

int32_t finish(platform::Child child) {
    const int32_t status = platform::wait_for_child(child).value_or(-1);
    platform::release_child(child);
    return status;
}

// A child without streams, which holds only what it inherits unasked.
std::optional<platform::Child> start_bare(const std::string& program, const char* arguments) {
    const std::string command_line = '"' + program + "\" " + arguments;
    return platform::start_child(
        {.command_line = command_line.c_str(), .handles = platform::StandardHandles{}});
}

TEST_F(Spawn, PipeStreamsBlockAndRememberFailure) {
    platform::Child child = 0;
    OwnedPipeStream input, output;
    ASSERT_TRUE(ut_spawn_command_line(line("echo 3").c_str(), &child, &input, &output, nullptr,
                                      false, nullptr));
    uint32_t count = 0;
    char buffer[8] = "xxxxxxx";
    EXPECT_FALSE(output->dataAvailable());
    EXPECT_TRUE(output->read(&count, buffer, 1) && buffer[0] == '\0');
    EXPECT_TRUE(input->write(&count, "a\nb", 3) && count == 3);
    EXPECT_TRUE(output->read(&count, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "a\nb");
    EXPECT_EQ(finish(child), 0);
    EXPECT_TRUE(output->dataAvailable());
    EXPECT_FALSE(output->read(&count, buffer, sizeof buffer) || output->ok());
    EXPECT_FALSE(input->write(&count, "x", 1) || input->ok());
}

TEST_F(Spawn, AChildHoldsNoFileThatItWasNotGiven) {
    const std::string by_descriptor = dir.write("descriptor", "x");
    const std::string by_stream = dir.write("stream", "x");
    const int descriptor = platform::open_file(by_descriptor.c_str(), kOpenReadWrite, 0);
    FILE* stream = platform::open_stream(by_stream.c_str(), "r+");
    ASSERT_TRUE(descriptor >= 0 && stream);
    const auto child = start_bare(probe, "linger");
    ASSERT_TRUE(child);
    platform::close_file(descriptor);
    std::fclose(stream);
    // Windows refuses to delete a file while any process has it open.
    EXPECT_EQ(platform::remove_file(by_descriptor.c_str()), 0);
    EXPECT_EQ(platform::remove_file(by_stream.c_str()), 0);
    EXPECT_TRUE(platform::terminate_child(*child));
    EXPECT_EQ(finish(*child), 0);
}

TEST_F(Spawn, AnEndedChildIsNotAliveWhateverItsStatus) {
    // On Windows 259 is also the status of a process that still runs.
    const auto child = start_bare(probe, "both 259");
    ASSERT_TRUE(child);
    const uint32_t id = platform::child_process_id(*child);
    EXPECT_TRUE(platform::wait_for_child(*child));
    EXPECT_FALSE(gen_process_alive(id));
    platform::release_child(*child);
}

TEST_F(Spawn, AWaitTakesMoreChildrenThanTheSystemWaitsForAtOnce) {
    const auto running = start_bare(probe, "linger");
    const auto quick = start_bare(probe, "both 0");
    ASSERT_TRUE(running && quick);
    std::vector<platform::Child> children(70, *running);
    children.back() = *quick;
    EXPECT_EQ(platform::wait_for_children(children, false, 30'000), 69);
    EXPECT_EQ(platform::wait_for_children(children, true, 50), platform::kWaitTimedOut);
    EXPECT_TRUE(platform::terminate_child(*running));
    EXPECT_EQ(platform::wait_for_children(children, true, 30'000), 0);
    EXPECT_EQ(finish(*running), 0);
    EXPECT_EQ(finish(*quick), 0);
}

TEST_F(Spawn, AStreamLeavesOpenWhatItDoesNotOwn) {
    platform::Handle write_end = platform::kNoHandle, read_end = platform::kNoHandle;
    ut_create_pipe_pair(&write_end, &read_end);
    UTPipeStream writer(write_end, false), reader(read_end, false);
    uint32_t count = 0;
    EXPECT_TRUE(UTPipeStream(UTPipeStream::Descriptor{writer.fd()}, true).write(&count, "a", 1));
    EXPECT_TRUE(writer.write(&count, "b", 1));
    char buffer[8] = {};
    EXPECT_TRUE(reader.read(&count, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ab");
}

// Without a place for its identity, the child is let go; the fixture sees that none is left to us.
TEST_F(Spawn, AChildThatIsLetGoGetsWhatItWasGiven) {
    std::filesystem::create_directory(dir / "a b");
    const auto output_of = [&](std::vector<const char*> argv, const char* directory,
                               const char* environment) {
        argv.push_back(nullptr);
        platform::Pipe pipe = platform::create_plain_pipe(4096);
        platform::OwnedHandle theirs = platform::inheritable_copy(pipe.write_end.get());
        pipe.write_end = {};
        const bool started =
            ut_quote_argv(argv[0], argv.data(), directory, nullptr, platform::kNoHandle,
                          theirs.get(), platform::kNoHandle, 0, environment);
        theirs = {};
        std::string text;
        char buffer[256];
        while (const auto count = platform::read_pipe(pipe.read_end.get(), buffer)) {
            text.append(buffer, *count);
        }
        return started ? text : "not started";
    };
    EXPECT_EQ(
        output_of({probe.c_str(), "args", "a b", "", R"(c:\d e\)", "\"q\" &"}, nullptr, nullptr),
        R"([a b][][c:\d e\]["q" &])");
    EXPECT_EQ(output_of({probe.c_str(), "cwd"}, (dir / "a b").c_str(), nullptr), "a b");
    const std::string environment =
        std::string("PROBE_GIVEN=x y") + '\0' + platform::environment_block();
    EXPECT_EQ(output_of({probe.c_str(), "env", "PROBE_GIVEN"}, nullptr, environment.c_str()),
              "x y;");
    const std::string missing = dir / "missing";
    EXPECT_EQ(output_of({missing.c_str()}, nullptr, nullptr), "not started");
}

// Each of the child's own variables stands beside those whose names begin its own, and hides
// only the inherited one of its very name.
TEST_F(Spawn, AChildKeepsAVariableWhoseNameBeginsAnothers) {
    const char* inherited = std::getenv("PATH");
    const std::string path = inherited ? inherited : "";
    UTStringList names;
    UTStringList values;
    for (const auto& [name, value] : {std::pair{"PATHEXT", ".given"}, {"PATH", path.c_str()}}) {
        names.pushBack(UTString(name));
        values.pushBack(UTString(value));
    }
    const char* const argv[] = {probe.c_str(), "env", "PATHEXT", "PATH", nullptr};
    platform::Child child = 0;
    OwnedPipeStream output;
    ASSERT_TRUE(ut_spawn_with_pipes(argv, nullptr, &child, nullptr, &output, nullptr, false, false,
                                    &names, &values));
    EXPECT_EQ(finish(child), 0);
    std::string text;
    char buffer[4096];
    for (uint32_t count = 0; output->read(&count, buffer, sizeof buffer) && count > 0;) {
        text.append(buffer, count);
    }
    EXPECT_EQ(text, ".given;" + path + ";");
}

std::string hex_lines(const std::vector<std::string>& arguments) {
    std::string lines;
    for (const std::string& argument : arguments) {
        for (const unsigned char c : argument) lines += format_text("%02x", c);
        lines += '\n';
    }
    return lines;
}

// Whatever an argument holds, the child gets it as it was, with the ampersand rule on or off.
TEST_F(Spawn, RandomAwkwardArgumentsReachTheChildUnchanged) {
    constexpr int kRounds = 150;
    constexpr uint32_t kSeed = 20261229;
    const std::string pieces[] = {" ", "\t", "\"", "\\", "\\\\", "\\\\\\", "\\\"", "&",  "|", "%",
                                  "'", "*",  "?",  "^",  "<",    ">",      "\r",   "\n", "a", "Z",
                                  "0", "-",  "=",  ";",  "(",    ")",      "!",    "$"};
    std::mt19937 random(kSeed);
    const auto below = [&](size_t bound) { return static_cast<size_t>(random() % bound); };
    const bool ampersand_rule = ut_quote_ampersand;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> arguments(1 + below(5));
        for (std::string& argument : arguments) {
            for (size_t n = below(9); n > 0; --n) argument += pieces[below(std::size(pieces))];
        }
        ut_quote_ampersand = round % 2 == 0;
        std::vector<const char*> argv = {probe.c_str(), "hex"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);

        platform::Pipe pipe = platform::create_plain_pipe(4096);
        platform::OwnedHandle theirs = platform::inheritable_copy(pipe.write_end.get());
        pipe.write_end = {};
        platform::Child child = 0;
        const bool started =
            ut_quote_argv(nullptr, argv.data(), nullptr, &child, platform::kNoHandle, theirs.get(),
                          platform::kNoHandle, 0, nullptr);
        theirs = {};
        std::string output;
        char buffer[256];
        while (const auto count = platform::read_pipe(pipe.read_end.get(), buffer)) {
            output.append(buffer, *count);
        }
        ASSERT_TRUE(started) << "round " << round;
        EXPECT_EQ(finish(child), 0);
        ASSERT_EQ(output, hex_lines(arguments)) << "seed " << kSeed << ", round " << round;
    }
    ut_quote_ampersand = ampersand_rule;
}

TEST_F(Spawn, AShellLineRunsIntoAFileAndLeavesNoOldTail) {
    const std::string file = dir.write("out.txt", std::string(100, '#'));
    std::filesystem::create_directory(dir / "a b");
    EXPECT_EQ(ut_run_to_file(line(R"(args 'a "b"' "c'd")").c_str(), file.c_str()), 0);
    EXPECT_EQ(test::read_file(file), R"([a "b"][c'd])");
    const std::string change = "  cd '" + dir / "a b" + "' ";
    EXPECT_EQ(ut_run_to_file((change + "; " + line("cwd")).c_str(), file.c_str()), 0);
    EXPECT_EQ(test::read_file(file), "a b");
    EXPECT_EQ(ut_run_to_file(line("both 4").c_str(), file.c_str()), 4);

    for (const std::string& bad : {change + line("cwd"), change + "; ", "\"" + probe,
                                   std::string("no-such-program-anywhere"), std::string()}) {
        EXPECT_EQ(ut_run_to_file(bad.c_str(), file.c_str()), -1) << bad;
        EXPECT_EQ(test::read_file(file), "o") << bad;
        const std::string fresh = dir / "fresh.txt";
        EXPECT_EQ(ut_run_to_file(bad.c_str(), fresh.c_str()), -1) << bad;
        EXPECT_FALSE(std::filesystem::exists(fresh)) << bad;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_EQ(ut_run_to_file(line("").c_str(), (dir / "no/out.txt").c_str()), -1);
    EXPECT_EQ(ut_run_to_file(line("").c_str(), (dir / "a b").c_str()), -1);
}

#ifndef _WIN32  // Windows keeps pipes out of folders
// Anyone may put a pipe where the output is to go; one that nobody reads fails the line at once.
TEST_F(Spawn, APipeThatNobodyReadsNeverKeepsALineWaiting) {
    const std::string pipe = dir / "pipe";
    const test::Fifo fifo(pipe);
    if (test::can_act_for_other_user()) test::give_to_other_user(pipe);
    const int64_t start = ut_tick_count();
    EXPECT_EQ(ut_run_to_file(line("both 0").c_str(), pipe.c_str()), -1);
    EXPECT_LT(ut_ticks_between(start, ut_tick_count()), 2000);
    EXPECT_EQ(test::linux_status(pipe).mode & 0170000, 0010000U);
}
#endif

#ifndef _WIN32  // a Windows console is no file in a folder
// Whoever watches a terminal sees the output as the line writes it, not once the line has ended.
TEST_F(Spawn, AShellLineRunsIntoATerminalAsItWrites) {
    constexpr int kPatienceMs = 10000;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string screen = ptsname(terminal);
    const std::string go = dir / "go";
    int32_t status = -1;
    std::thread running(
        [&] { status = ut_run_to_file(line("await '" + go + "'").c_str(), screen.c_str()); });
    std::string seen;
    pollfd watch{.fd = terminal, .events = POLLIN, .revents = 0};
    while (seen.find("waiting") == std::string::npos && poll(&watch, 1, kPatienceMs) > 0) {
        char block[64];
        const ssize_t count = read(terminal, block, sizeof block);
        if (count <= 0) break;
        seen.append(block, static_cast<size_t>(count));
    }
    test::write_file(go, "");
    running.join();
    close(terminal);
    EXPECT_THAT(seen, testing::HasSubstr("waiting"));
    EXPECT_EQ(status, 0);
}
#endif

TEST_F(Spawn, OutputIsAppendedAndADirectoryStaysOneValue) {
    const std::string file = dir.write("out.txt", "old:");
    const std::string awkward = dir / "it's; args x";
    std::filesystem::create_directory(awkward);
    platform::Child child = 0;
    ASSERT_TRUE(ut_spawn_to_file(line("cwd").c_str(), &child, nullptr, true, false, file.c_str(),
                                 false, awkward.c_str()));
    finish(child);
    OwnedPipeStream input;
    ASSERT_TRUE(ut_spawn_to_file(line("echo 2").c_str(), &child, &input, true, true, file.c_str(),
                                 true, nullptr));
    uint32_t count = 0;
    input->write(&count, "!!", 2);
    finish(child);
    EXPECT_EQ(test::read_file(file), "old:it's; args x!!");
    EXPECT_EQ(ut_get_hidden_console(), 0);
}

TEST_F(Spawn, ABareNameIsFoundAlongThePath) {
    const std::string path = gen_getenv("PATH");
    gen_setenv("PATH", std::filesystem::path(probe).parent_path().string().c_str());
    UTCommand command("child_probe args found");
    command.setCollectStdout(true);
    EXPECT_EQ(outputOf(command), "[found]");
    // The first argument names the program that runs, so that a child can find itself.
    const std::string self = platform::kProgramsNeedExtension ? "child_probe.exe" : "child_probe";
    for (const std::string& name : {std::string("child_probe"), probe}) {
        UTCommand itself((name == probe ? "'" + probe + "' self" : name + " self").c_str());
        itself.setCollectStdout(true);
        EXPECT_EQ(outputOf(itself), name == probe ? probe : self);
    }
    gen_setenv("PATH", path.c_str());
}

TEST_F(Spawn, AnArgumentOfABatchFileStartsNoOtherCommand) {
    const std::string batch = dir.write("run it.bat", "@echo [%1][%2]\r\n");
    const auto starts = [](const std::string& script, const char* argument) {
        const char* const argv[] = {script.c_str(), argument, nullptr};
        return UTCommand(argv, -1).execute();
    };
#ifdef _WIN32
    const char* const argv[] = {batch.c_str(), "a&echo b", "c|d", nullptr};
    UTCommand command(argv, -1);
    command.setNoQuoteAmpersand();
    command.setCollectStdout(true);
    EXPECT_EQ(outputOf(command), "[\"a&echo b\"][\"c|d\"]\n");
#else
    gen_setenv("COMSPEC", probe.c_str());
#endif
    EXPECT_TRUE(starts(batch, "plain"));
    for (const char* argument : {"\"&echo b", "%PATH%", "a\necho b"}) {
        EXPECT_FALSE(starts(batch, argument)) << argument;
    }
    std::filesystem::copy_file(probe, dir / "run.cmd");
    EXPECT_FALSE(starts(dir / "run.cmd", "a&b"));
}

TEST_F(Spawn, TheDirectoryGuardGoesBack) {
    const std::filesystem::path before = std::filesystem::current_path();
    {
        UTDirectoryGuard guard((dir / "a/b").c_str(), false);
        EXPECT_TRUE(guard.failed());
        guard.enter((dir / "a/b").c_str(), true);
        EXPECT_FALSE(guard.failed());
        {
            const UTDirectoryGuard inner("c", true);
            EXPECT_TRUE(std::filesystem::equivalent(".", dir / "a/b/c"));
        }
        EXPECT_TRUE(std::filesystem::equivalent(".", dir / "a/b"));
    }
    EXPECT_EQ(std::filesystem::current_path(), before);

    const test::WorkingDirectory inside(dir.path());
    gen_getcwd();
    std::filesystem::current_path("a");  // as a host does, unseen by the library
    { const UTDirectoryGuard guard((dir / "a/b").c_str(), false); }
    EXPECT_TRUE(std::filesystem::equivalent(".", dir / "a"));
}

}  // namespace
