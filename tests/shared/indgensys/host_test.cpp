/*
 * Checks what the program learns from its host, such as the Windows version, memory, names,
 * processor count and the directory for application data, along with the environment helpers.
 * Answers that differ between machines are compared with the platform layer or held to loose
 * bounds instead of fixed values. Tests that override the processor count or the application data
 * directory run in a fresh process, because the environment and the switches are shared by the
 * whole process.
 */
#include "shared/indgensys/host.h"

#include <gmock/gmock.h>
#include <filesystem>
#include <string>
#include <utility>

#include "shared/gen_switch.h"
#include "shared/indgensys/environment.h"
#include "support/fresh_process.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"

namespace {

using platform::WindowsVersion;
using test::slashed;

TEST(Host, VersionNames) {
    // A version without a name of its own falls back to plain Windows and its service pack: 6.2
    // with SP gives Windows SP.
    const std::pair<WindowsVersion, const char*> cases[] = {
        {{1, 4, 0}, "Windows 95"},       {{1, 4, 90}, "Windows 98"},
        {{2, 4, 7}, "Windows NT"},       {{2, 5, 1, "Service Pack 3"}, "Windows XP Service Pack 3"},
        {{2, 6, 2, "SP"}, "Windows SP"},
    };
    for (const auto& [version, name] : cases) EXPECT_EQ(os_version_name(version), name);
    EXPECT_THAT(gen_os_version_name(1), testing::StartsWith("Windows"));
    EXPECT_EQ(gen_os_version_name(2), nullptr);
    EXPECT_EQ(gen_is_vista_or_later(), platform::windows_version().has_value());
    // Every Windows that these tests run on is newer than XP.
    const auto version = platform::windows_version();
    EXPECT_EQ(gen_is_winxp_or_later(), version.has_value());
    // Pairs compare the major number first, so 10.0 passes 6.2 although its minor number is lower,
    // and 6.1 does not.
    EXPECT_EQ(gen_is_win8_or_later(),
              version && std::pair(version->major, version->minor) >= std::pair(6u, 2u));
    EXPECT_FALSE(gen_is_win98());
}

TEST(Host, TheSystemAnswers) {
    const test::TempDir temp;
    EXPECT_GT(gen_physical_memory(), 64u << 20);
    EXPECT_GT(gen_disk_free((temp / "not yet").c_str()), 0u);
    EXPECT_FALSE(gen_is_mvfs((temp / "file").c_str()));
    EXPECT_FALSE(gen_is_mvfs("//nowhere/share/file"));
    // An account may have no name the system can tell (Wine, say, takes it from $USER), and then
    // there is none; a name that is there is never empty and stays the same.
    const HookText user = gen_getusername();
    if (user) {
        EXPECT_STRNE(user.get(), "");
    }
    EXPECT_EQ(test::text(gen_getusername()), test::text(user));
    const std::string name = gen_gethostname(false);
    EXPECT_NE(name, "");
    EXPECT_EQ(gen_gethostname(true), name);
}

TEST_IN_FRESH_PROCESS(Host, TheProcessorCountCanBeOverridden) {
    gen_setenv("QVX_NUM_HOST_PROCESSORS", "0x1000");
    EXPECT_EQ(gen_num_host_processors(), 4096);
    // Zero, negative, non-numeric and empty values fall back to the system's count.
    for (const char* useless : {"0", "-3", "many", ""}) {
        gen_setenv("QVX_NUM_HOST_PROCESSORS", useless);
        EXPECT_EQ(gen_num_host_processors(), platform::processor_count());
    }
    EXPECT_GE(platform::processor_count(), 1);
}

TEST_IN_FRESH_PROCESS(Host, ASwitchTurnsTheOverrideOff) {
    gen_setenv("QVX_NUM_HOST_PROCESSORS", "4096");
    GSwitch_Set(&gswitch::HostProcessorsEnvVariable, false);
    EXPECT_EQ(gen_num_host_processors(), platform::processor_count());
}

TEST_IN_FRESH_PROCESS(Host, WithoutAUsableVariableTheSystemNamesTheApplicationData) {
    const test::TempDir temp;
    gen_setenv("APPDATA", (temp / "missing").c_str());
    gen_setenv("XDG_CONFIG_HOME", (temp / "settings").c_str());
    // Neither directory exists beforehand, so if settings is the answer, the call itself has
    // created it.
    const std::string directory = slashed(gen_getappdatadir());
    EXPECT_THAT(directory, testing::AnyOf(temp / "settings", testing::EndsWith("/Roaming")));
    EXPECT_TRUE(std::filesystem::is_directory(directory));
}

TEST(Environment, EmptyCountsAsUnset) {
    EXPECT_TRUE(gen_setenv("JEDECFLASH_TEST", "a=b"));
    EXPECT_STREQ(gen_getenv_default("JEDECFLASH_TEST", "else"), "a=b");
    EXPECT_TRUE(gen_setenv("JEDECFLASH_TEST", nullptr));
    EXPECT_STREQ(gen_getenv_default("JEDECFLASH_TEST", "else"), "else");
    EXPECT_FALSE(gen_setenv("", "x"));
}

TEST(Environment, PathTokens) {
    char token[4] = {};
    // The limit of 3 leaves out the terminator, hence the four bytes. Leading separators are
    // skipped, and cdefg is cut to cde, but rest moves past the whole token, so fg does not turn
    // up as the next one. With separators alone left, the result is null.
    const char* rest = gen_next_path_token(";;ab;cdefg;", token, 3);
    EXPECT_STREQ(token, "ab");
    rest = gen_next_path_token(rest, token, 3);
    EXPECT_STREQ(token, "cde");
    EXPECT_STREQ(rest, ";");
    EXPECT_EQ(gen_next_path_token(rest, token, 3), nullptr);
}

}  // namespace
