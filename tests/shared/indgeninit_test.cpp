/*
 * Checks how initialization names the program, and what it and the teardown write to the log. Name
 * and path are state shared by the whole process, so the naming test resets them at its end. The
 * logging test prints its captured records to stderr in a child process, and the parent compares
 * that text as a whole.
 */
#include "shared/indgeninit.h"

#include <gmock/gmock.h>
#include <cstdlib>
#include <string>

#include "shared/libvp.h"
#include "shared/scoped.h"
#include "support/captured_log.h"

namespace {

TEST(GenInit, NamesTheProgramAfterItsPath) {
    const ScopeExit forget([] { gen_setprogname(nullptr), gen_setprogpath(nullptr); });
    const std::pair<const char*, const char*> cases[] = {{R"(C:\tools\flash.dll)", "flash.dll"},
                                                         {"/tools/Prog.EXE", "Prog"},
                                                         {"relative.dll", "shared_tests"}};
    for (const auto& [path, name] : cases) {
        gen_init_service(path, 0, kViewpathFast);
        // Setting the name from the getter's own result must leave it unchanged, even if the
        // argument points at the stored name.
        gen_setprogname(gen_getprogname());
        EXPECT_STREQ(gen_getprogname(), name);
    }
}

TEST(GenInit, SpareHooksGiveZero) {
    EXPECT_EQ(gen_hook_zero(), 0);
    EXPECT_EQ(gen_hook_zero_arg(5), 0);
}

// In a child, since the teardown cannot be undone.
TEST(GenInitDeathTest, LogsItsArgumentsAndItsTeardown) {
    const auto print_log = [] {
        test::CapturedLog log;
        std::string texts[] = {"a.exe", "x y", "z"};
        char* argv[] = {texts[0].data(), texts[1].data(), texts[2].data(), nullptr};
        int argc = 3;
        gen_init_log_args(&argc, argv, 0, kViewpathOff);
        gen_destruct();
        // The second call finds the teardown done and logs just "entered" and "returning early".
        gen_destruct();
        for (const test::LogRecord& record : log.take()) {
            std::fprintf(stderr, "%s %s;", record.name.c_str(), record.text.c_str());
        }
        // Flushing yields 0 on success, which becomes the exit code the parent expects; _Exit
        // skips static destructors and exit handlers.
        std::_Exit(std::fflush(stderr));
    };
    std::string expected = "PROGRAM_ARGS a.exe \"x y\" z;";
    for (const char* step :
         {"entered", "calling gen_destruct_qvx", "returned from gen_destruct_qvx",
          "calling WSACleanup", "returned from WSACleanup", "returning", "entered",
          "returning early"}) {
        expected.append("indgeninit gen_destruct: ").append(step).append(";");
    }
    EXPECT_EXIT(print_log(), testing::ExitedWithCode(0), testing::Eq(expected));
}

}  // namespace
