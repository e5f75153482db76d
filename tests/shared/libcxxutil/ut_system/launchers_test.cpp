#include "shared/libcxxutil/ut_system/launchers.h"

#include <gmock/gmock.h>
#include <chrono>
#include <memory>

#include "child_fixture.h"
#include "platform/process.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/process.h"
#include "shared/indgensys/temp_files.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// child_probe takes the tool's place, under a name with a blank, and records its arguments.
class Launchers : public WithChildren {
protected:
    Launchers() {
        std::filesystem::copy_file(probe, tool);
        gen_setenv("CHILD_PROBE_RECORD", record.c_str());
    }
    ~Launchers() override { gen_setenv("CHILD_PROBE_RECORD", ""); }

    std::string recorded() const {
        while (!std::filesystem::exists(record)) gen_sleep_ms(10);
        return test::read_file(record);
    }

    const std::string tool = dir / "the tool.exe";
    const std::string record = dir / "record.txt";
};

TEST_F(Launchers, TheDebuggerGetsItsOptionsAndTheProcess) {
    EXPECT_FALSE(ut_launch_debugger(42, nullptr, nullptr));
    EXPECT_FALSE(ut_debug_self((dir / "missing").c_str(), nullptr));
    ASSERT_TRUE(ut_launch_debugger(42, tool.c_str(), nullptr));
    EXPECT_EQ(recorded(), "[-sr_private][-nosplash][-P][42]");
}

TEST_F(Launchers, AProcessThatAsksForItsOwnDebuggerIsHeld) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ut_debug_self(tool.c_str(), " -a 'b c'"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(recorded(), "[-a][b c][" + std::to_string(gen_getpid()) + "]");
}

TEST_F(Launchers, AUrlStaysOneArgument) {
    const struct {
        const char* form;
        const char* url;
        const char* arguments;
    } cases[] = {
        {" -u \"%1\" -z", "a b\" --evil \"c\\", "[-u][a b%22 --evil %22c%5C][-z]"},
        {" %1", "--it's one", "[%2D-it's one]"},
        {"", "C:\\my docs\\a.html", "[C:\\my docs\\a.html]"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        UTCommand command(ut_insert_url(('"' + tool + '"' + c.form).c_str(), c.url).get());
        outputOf(command);
        EXPECT_EQ(recorded(), c.arguments);
        std::filesystem::remove(record);
    }
}

#ifdef _WIN32
TEST_F(Launchers, TheRegisteredBrowserIsStarted) {
    // A key of this test's own stands in for the classes, so that the real ones stay as they are.
    HKEY classes = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "jedecflash-test", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &classes, nullptr),
              ERROR_SUCCESS);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, classes);
    const auto set = [&](const char* key, const std::string& text) {
        HKEY created = nullptr;
        RegCreateKeyExA(classes, key, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &created, nullptr);
        RegSetValueA(created, nullptr, REG_SZ, text.c_str(), text.size());
        RegCloseKey(created);
    };
    set(".html", "page");
    EXPECT_EQ(ut_get_html_browser(nullptr), nullptr);
    set("page\\shell\\open\\command", '"' + tool + "\" \"%1\"");
    EXPECT_TRUE(ut_open_url_in_browser("http://a/b c", nullptr));
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, "jedecflash-test");
    EXPECT_EQ(recorded(), "[http://a/b c]");
}

TEST_F(Launchers, TheShellOpensAProgram) {
    EXPECT_FALSE(ut_shell_open((dir / "missing.exe").c_str()));
    ASSERT_TRUE(ut_shell_open(probe.c_str()));
    EXPECT_EQ(recorded(), "");
}
#else
TEST_F(Launchers, WithoutARegistryThereIsNoBrowser) {
    const char* error = nullptr;
    EXPECT_FALSE(ut_open_url_in_browser("http://a", &error));
    EXPECT_STREQ(error, "Error: Could not read Windows registry to find the default HTML browser.");
}

TEST_F(Launchers, TheDesktopsOpenerGetsThePath) {
    const std::string path = gen_getenv("PATH");
    gen_setenv("PATH", dir.path().c_str());
    EXPECT_FALSE(ut_shell_open("a b"));
    std::filesystem::copy_file(probe, dir / "xdg-open");
    EXPECT_TRUE(ut_shell_open("a b"));
    gen_setenv("PATH", path.c_str());
    EXPECT_EQ(recorded(), "[a b]");
}

// An opener that is still there when the wait for a failure ends is not waited for any longer.
TEST_F(Launchers, TheDesktopsOpenerMayFailOrStay) {
    const std::string opener = dir / "xdg-open";
    const auto install = [&](const std::string& script) {
        std::filesystem::remove(opener);
        dir.write("xdg-open", "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    };
    const std::string path = gen_getenv("PATH");
    gen_setenv("PATH", dir.path().c_str());
    install("exit 3");
    EXPECT_FALSE(ut_shell_open("a b"));
    install("PATH=/usr/bin:/bin sleep 3; exec '" + probe + "' \"$@\"");
    EXPECT_TRUE(ut_shell_open("a b"));
    gen_setenv("PATH", path.c_str());
    EXPECT_EQ(recorded(), "[a b]");
}
#endif

// As with response files: another account's dangling links wait at the next free names.
TEST_IN_FRESH_PROCESS(Interpreter, AScriptIsNewAndOnlyOurs) {
    const test::TempDir temp;
    if (!test::runs_on_linux_kernel()) return;
    const bool other_user = test::can_act_for_other_user();
    if (other_user) test::change_mode(temp.path(), 01777);
    gen_setenv("TMP", temp.path().c_str());
    const MallocText last(gen_tmpnam(nullptr, {}, "cmd"));
    std::vector<std::unique_ptr<test::SymbolicLink>> links;
    for (const std::string& name : test::names_after(last.get(), 3)) {
        links.push_back(std::make_unique<test::SymbolicLink>(temp / "planted", name));
        if (other_user) test::give_to_other_user(name);
    }
    HookText line;
    const HookText script = ut_make_script("run it", &line);
    ASSERT_NE(script, nullptr);
    EXPECT_FALSE(std::filesystem::exists(temp / "planted"));
    EXPECT_EQ(script.get(), test::names_after(last.get(), 4).back());
    EXPECT_EQ(test::read_file(script.get()), "run it");
    const test::LinuxStatus status = test::linux_status(script.get());
    EXPECT_EQ(status.mode & 0170000, 0100000u);
    EXPECT_EQ(status.owner, test::linux_status(temp.path()).owner);
    // Wine gives a new file the mode that the Linux account's defaults ask for.
    if (!platform::kProgramsNeedExtension) {
        EXPECT_EQ(status.mode & 0777, 0710u);
    }
    std::filesystem::remove(script.get());
}

TEST(Interpreter, RunsACommandOrAScript) {
    const std::string comspec = gen_getenv_default("COMSPEC", "");
    gen_setenv("COMSPEC", "");
    EXPECT_THAT(ut_get_cmd_exe("c:/run.exe \"a/b\"").get(),
                testing::EndsWith(R"(\system32\cmd.exe /c c:\run.exe "a/b")"));
    gen_setenv("COMSPEC", "shell");
    EXPECT_STREQ(ut_get_cmd_exe("run a/b").get(), "shell /c 'run a/b'");

    HookText line;
    const HookText script = ut_make_script("echo 100%s", &line);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(test::read_file(script.get()), "echo 100%s");
    EXPECT_THAT(line.get(),
                testing::AllOf(testing::StartsWith("shell /c '"), testing::EndsWith(".cmd'")));
    std::filesystem::remove(script.get());
    gen_setenv("COMSPEC", comspec.c_str());

    EXPECT_FALSE(ut_command_line_too_long(std::string(31999, 'x').c_str()));
    EXPECT_TRUE(ut_command_line_too_long(std::string(32000, 'x').c_str()));
}

}  // namespace
