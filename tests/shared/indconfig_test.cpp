#include "shared/indconfig.h"

#include <gmock/gmock.h>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "shared/indgen/version.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/file_modes.h"
#include "shared/program_name.h"
#include "support/build_output.h"
#include "support/captured_messages.h"
#include "support/fresh_process.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

namespace fs = std::filesystem;
using test::kNull;
using test::slashed;
using testing::ElementsAre;
using testing::StartsWith;

// The library lies in "bin", and the application data in "appdata".
struct Installation : test::TempDir {
    Installation() {
        gen_setprogpath(write("bin/flash.dll", "").c_str());
        fs::create_directory(*this / "appdata");
        gen_setenv("APPDATA", (*this / "appdata").c_str());
        gen_setenv("QVX_VAL_CFG_DIR", nullptr);
    }

    const std::string versioned = "v" + std::to_string(gen_version_major());
};

TEST_IN_FRESH_PROCESS(InstallDirectories, AreUnknownUntilThereIsAProgramPath) {
    test::CapturedMessages messages;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(gen_getinstalldir(kInstallTools), nullptr);
        EXPECT_STREQ(gen_getsitedefaultsdir(kInstallIde), "defaults");
        EXPECT_EQ(gen_getinstalldir(1 + 4 * i), nullptr);
        EXPECT_EQ(gen_getinstallconfigdir(0), nullptr);
    }
    EXPECT_THAT(messages.take(),
                ElementsAre("warning: gen_getprogdir(): for (null) returns NULL\n\tmost likely "
                            "gen_init() was not called with the correct argv[0] value",
                            StartsWith("warning: gen_getinstalldir(): for (null) returns NULL"),
                            "warning: gen_getinstalldir(): Unsupported install type",
                            "warning: gen_getinstallconfigdir(): Unsupported install type"));

    const Installation site;
    site.write("bin/.redirect_host32", "");
    site.write("bin/defaults/.ide_sequence", "");
    gen_setprogname("flash.dll");
    EXPECT_EQ(slashed(gen_getprogpath()), site / "bin/flash.dll");
    EXPECT_EQ(slashed(gen_getinstalldir(kInstallTools)), site / "bin");
    EXPECT_EQ(slashed(gen_getbindir()), site / "bin");
    EXPECT_EQ(slashed(gen_getsitedefaultsdir(kInstallIde)), site / "bin/defaults");
    EXPECT_EQ(slashed(gen_gettargetdir()), site / "bin/target");
    EXPECT_TRUE(gen_has_ide_sequence());
    EXPECT_FALSE(gen_setinstalldir("elsewhere"));
}

TEST_IN_FRESH_PROCESS(InstallDirectories, FollowARedirectIntoASourceTree) {
    const Installation site;
    site.write("bin/.redirect_host32", "../tree/out\r\nignored");
    site.write("tree/src/target/x", "");
    const std::string out = site / "tree/out";
    EXPECT_FALSE(gen_is_source_tree_dir(out.c_str()));
    site.write("tree/src/configuration/x", "");

    EXPECT_EQ(slashed(gen_getinstalldir(kInstallOtherTools)), out);
    EXPECT_EQ(slashed(gen_gettargetdir()), site / "tree/src/target");
    EXPECT_EQ(slashed(gen_getsitedefaultsdir(2)), site / "tree/src/configuration/defaults");
    EXPECT_EQ(slashed(gen_getdefaultinstallconfigdir()),
              site / "tree/src/configuration/qvx_internal");

    site.write("tree/out/target/x", "");
    EXPECT_TRUE(gen_in_source_tree());
    EXPECT_FALSE(gen_progdir_in_source_tree());
    gen_resetconfigdirs();
    EXPECT_EQ(slashed(gen_gettargetdir()), out + "/target");
}

TEST_IN_FRESH_PROCESS(InstallDirectories, TheMarkerLetsTheToolsDirectoryBeSetOnce) {
    const Installation site;
    site.write("bin/.rtos_is_cordavane", "\n");
    EXPECT_EQ(slashed(gen_getsitedefaultsdir(kInstallTools)), site / "bin/defaults");
    EXPECT_TRUE(gen_setinstalldir((site / "tools").c_str()));
    EXPECT_TRUE(gen_setinstalldir((site / "bin/../TOOLS/").c_str()));
    EXPECT_FALSE(gen_setinstalldir((site / "other").c_str()));
    EXPECT_EQ(slashed(gen_getsitedefaultsdir(kInstallTools)), site / "tools/defaults");
    EXPECT_EQ(slashed(gen_getinstalldir(kInstallIde)), site / "bin");
}

TEST_IN_FRESH_PROCESS(UserDirectories, AreMadeOnRequestAndCanBeMoved) {
    const Installation site;
    const std::string usual = site / "appdata/QVX/" + site.versioned;
    HookText error = hook_text("stale");
    EXPECT_EQ(slashed(gen_getuserversionconfigdir(false, &error)), usual);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(fs::exists(site / "appdata/QVX"));
    gen_getuserversionconfigdir(true, &error);
    EXPECT_TRUE(fs::is_directory(usual));

    const std::string blocked = site / "bin/flash.dll/mine";
    gen_setenv("QVX_VAL_CFG_DIR", blocked.c_str());
    EXPECT_EQ(gen_getuserconfigdir(true, &error), blocked);
    EXPECT_EQ(slashed(error), "Couldn't create user config directory: " + blocked);
    gen_setenv("QVX_VAL_CFG_DIR", "not seen");
    EXPECT_EQ(gen_getuserconfigdir(false, nullptr), blocked);
    EXPECT_EQ(slashed(gen_getuserversionconfigdir(false, nullptr)), blocked + "/" + site.versioned);
}

TEST_IN_FRESH_PROCESS(ConfigLookups, SearchInOrder) {
    const Installation site;
    const std::string extra = site / "extra";
    const std::string after = site / "after";
    const char* const before_list[] = {extra.c_str(), nullptr};
    const char* const after_list[] = {after.c_str(), nullptr};
    const int types[] = {1, kInstallIde, 0};
    const test::CapturedMessages unsupported_type;

    const struct {
        std::string folder;
        const char* without_user;
    } rising[] = {{"bin/defaults", "bin/defaults"},
                  {"bin/config", "bin/defaults"},
                  {"extra", "extra"},
                  {"appdata/QVX", "extra"},
                  {"appdata/QVX/" + site.versioned, "extra"}};
    const std::string last = site.write("after/f/db", "");
    EXPECT_EQ(slashed(gen_findconfig("f\\db", 4, false, before_list, after_list, nullptr)), last);
    EXPECT_EQ(slashed(gen_findconfigfile(types, false, "f\\db", 4)), kNull);
    for (const auto& [folder, without_user] : rising) {
        site.write(folder + "/f/db", "");
        for (const bool skip : {false, true}) {
            const std::string expected = site / (skip ? without_user : folder) + "/f/db";
            EXPECT_EQ(slashed(gen_findconfig("f\\db", 4, skip, before_list, after_list, nullptr)),
                      expected);
            EXPECT_EQ(slashed(gen_findconfigfile_in(types, extra.c_str(), skip, "f\\db", 4)),
                      expected);
        }
    }

    EXPECT_EQ(slashed(gen_findconfig("f", 0, false, nullptr, nullptr, nullptr)), kNull);
    EXPECT_EQ(slashed(gen_findininstalldirs(types, last.c_str(), 4)), last);
    EXPECT_EQ(slashed(gen_findininstalldirs(types, after.c_str(), 4)), kNull);
    site.write("bin/tool.exe", "");
    EXPECT_EQ(slashed(gen_findininstalldirs(types, "tool", kAccessExecute)), site / "bin/tool");
    EXPECT_EQ(slashed(gen_findininstalldirs(types, "tool", kAccessRead)), kNull);
}

TEST(ConfigLookups, CfgFileNames) {
    const test::TempDir temp;
    const char* dir = temp.path().c_str();
    EXPECT_EQ(slashed(gen_getcfgfilename(dir, "a.exe", true, false)), temp / "qvx.cfg");
    EXPECT_EQ(slashed(gen_getcfgfilename(dir, "a.exe", true, true)), temp / "a.cfg");
    temp.write("qvx.cfg", "");
    temp.write("override/a.cfg", "");
    EXPECT_EQ(slashed(gen_getcfgfilename(dir, "a.exe", false, true)), temp / "qvx.cfg");
    EXPECT_EQ(slashed(gen_getcfgfilename(dir, "a.exe", true, true)), temp / "override/a.cfg");
}

TEST_IN_FRESH_PROCESS(Programs, ToolsAndTheirRedirect) {
    const Installation site;
    const std::string bin = site / "bin";
    site.write("bin/host64/cc.exe", "");
    EXPECT_FALSE(gen_host_is_64bit_was_asked());
    EXPECT_EQ(slashed(gen_gettoolpath("cc", nullptr, true)), bin + "/host64/cc");
    EXPECT_TRUE(gen_host_is_64bit_was_asked());
    EXPECT_EQ(slashed(gen_gettoolpath("ld", nullptr, true)), bin + "/ld");

    gen_setenv("QVX_REDIRECT_TOOLS_PATH", "../chosen");
    EXPECT_EQ(slashed(gen_readtoolsredirect(bin.c_str(), false)), kNull);
    site.write("bin/.redirect_tools", "\n");
    EXPECT_EQ(slashed(gen_readtoolsredirect(bin.c_str(), false)), site / "chosen");
    EXPECT_EQ(slashed(gen_readtoolsredirect(bin.c_str(), true)), "");
}

TEST_IN_FRESH_PROCESS(Programs, AreFoundAlongPathAndAreNeverDirectories) {
    const Installation site;
    const test::WorkingDirectory inside(site.path());
    for (const char* file : {"bin/cc.exe", "one/cc.exe/x", "two/cc.exe", "here.exe"}) {
        site.write(file, "");
    }
    gen_chmod_clear_write("one/cc.exe", 0);
    EXPECT_EQ(gen_is_program_file("one/cc"), 0);
    gen_chmod_add_write("one/cc.exe", 0);
    EXPECT_EQ(gen_is_program_file("one/ld"), -1);
    EXPECT_EQ(gen_is_program_file(test::built_file("record_arguments").c_str()), 1);

    gen_setenv("PATH", "one;;two");
    EXPECT_EQ(slashed(gen_findprogram("cc", false, false)), "two/cc");
    EXPECT_EQ(slashed(gen_findprogramdir("cc", false, true)), site / "two");
    EXPECT_EQ(slashed(gen_findprogramdir("cc", true, true)), site / "bin");
    EXPECT_EQ(slashed(gen_findprogramdir("here", false, true)), site.path());
    EXPECT_EQ(slashed(gen_findprogram("./cc", true, false)), kNull);
    gen_prepend_progdir_to_path();
    EXPECT_EQ(slashed(gen_findprogram("cc", false, false)), site / "bin/cc");
    EXPECT_EQ(slashed(gen_findprogram("here", false, false)), "here");
}

}  // namespace
