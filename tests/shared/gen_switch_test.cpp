#include "shared/gen_switch.h"

#include <gmock/gmock.h>
#include <filesystem>
#include <string>

#include "shared/indgen/strings.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "support/build_output.h"
#include "support/temp_dir.h"

namespace {

struct Settings {
    const char* scenario = "";
    const char* variable = "";
    const char* file = nullptr;
    const char* arguments = "";
};

struct Outcome {
    std::string output;
    std::string messages;
    int status = 0;
};

Outcome run_probe(const Settings& settings) {
    const test::TempDir dir;
    const std::string probe = dir / "tool.exe";
    std::filesystem::copy_file(test::built_program("switch_probe"), probe);
    if (settings.file) dir.write("tool.gsw", settings.file);
    UTCommand command(settings.arguments);
    command.insertArg(probe.c_str(), 0);
    command.addEnvironment("SWITCH_PROBE", settings.scenario);
    command.addEnvironment("QVX_GSW_SampleGSwitch", settings.variable);
    command.setCollectStdout(true);
    command.setCollectStderr(true);
    EXPECT_TRUE(command.execute() && command.wait(-1));
    return {gen_or_empty(command.stdoutText().get()), gen_or_empty(command.stderrText().get()),
            command.exitStatus()};
}

TEST(GSwitch, LaterSourcesWinAndOnlyAChangeCounts) {
    const std::pair<Settings, const char*> cases[] = {
        {{.variable = "true"}, "of 9, env true"},
        {{.variable = "0", .file = "SampleGSwitch 0"}, "of 9, env 0"},
        {{.variable = "1"}, "SampleGSwitch=1 (Environment Variable) of 9, env 1"},
        {{.variable = "1", .file = "# off\r\n\n samplegswitch 1\rSampleGSwitch\t0 \n"},
         "SampleGSwitch=0 (GSW File) of 9, env 1"},
        {{.file = "SampleGSwitch 1", .arguments = "a -QVXZSampleGSwitch -qvxxb"},
         "-QVXArgZSampleGSwitch a -qvxxb SampleGSwitch=0 (Command Line) of 9, env 0"},
        {{.arguments = "-QVXArgXElse -QVXArgXSampleGSwitch -- -QVXZSampleGSwitch"},
         "-QVXArgXElse -QVXArgXSampleGSwitch -- -QVXZSampleGSwitch "
         "SampleGSwitch=1 (Command Line Arg) of 9, env 1"},
    };
    for (const auto& [settings, expected] : cases) {
        const Outcome outcome = run_probe(settings);
        EXPECT_EQ(outcome.output, expected);
        EXPECT_EQ(outcome.messages, "");
    }
}

TEST(GSwitch, BadLinesAndArgumentsAreReportedAndIgnored) {
    const Outcome outcome =
        run_probe({.file = "SampleGSwitch\nSampleGSwitch x\nSampleGSwitch 2\nSampleGSwitch 1 #\n"
                           "SampleGSwitch 4294967297\nOther 1\n",
                   .arguments = "-QVXX -QVXXOther"});
    EXPECT_EQ(outcome.output, "-QVXArgXOther of 9, env unset");
    EXPECT_EQ(outcome.messages,
              "warning: Invalid switch format on line 1: SampleGSwitch\n"
              "warning: Invalid switch value format on line 2 for switch SampleGSwitch\n"
              "warning: Invalid switch value 2 on line 3 for switch SampleGSwitch\n"
              "warning: Trailing garbage after switch on line 4 for switch SampleGSwitch\n"
              "warning: Invalid switch value 4294967297 on line 5 for switch SampleGSwitch\n"
              "tool: warning: Unknown switch specified in .gsw file: Other\n"
              "tool: warning: No QVX XSwitch name specified, ignoring argument.\n"
              "tool: warning: No QVX switch found for Other, ignoring\n");
}

TEST(GSwitch, SettersWarnOfEarlierUse) {
    const Outcome outcome = run_probe({.scenario = "setters"});
    EXPECT_THAT(outcome.output,
                testing::StartsWith("101 -QVXArgZReportQVXLogStats -QVXArgXQuiet "));
    EXPECT_THAT(outcome.output, testing::HasSubstr("SampleGSwitch=1 (Runtime)"));
    EXPECT_THAT(outcome.output, testing::HasSubstr("ReportQVXLogStats=0 (Runtime)"));
    EXPECT_EQ(outcome.messages,
              "error: Attempted to modify switch by name before initialization is done.\n"
              "tool: error: Unregistered switch Late is being used after switch initialization is "
              "complete.\n"
              "tool: warning: Attempting to modify switch SampleGSwitch that was used before being "
              "initialized.\n"
              "tool: warning: Changing switch SampleGSwitch which has been used in the past.\n"
              "tool: error: Unregistered switch Late is being modified after switch initialization "
              "is complete.\n"
              "tool: warning: Unknown switch name Loud, ignoring.\n");
}

TEST(GSwitch, ASecondOrLateDefinitionIsFatal) {
    const std::pair<const char*, const char*> cases[] = {
        {"other file", "Error: GSwitch samplegswitch is defined in multiple files (other.cpp, "},
        {"other line",
         "Error: GSwitch samplegswitch is defined on multiple lines of the same file"},
        {"late", "Switch Late being registered after initialization is complete."},
    };
    for (const auto& [scenario, message] : cases) {
        const Outcome outcome = run_probe({.scenario = scenario});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_THAT(outcome.messages, testing::HasSubstr(message));
    }
}

}  // namespace
