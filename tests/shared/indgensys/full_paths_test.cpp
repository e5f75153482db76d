/*
 * Checks how paths are made absolute, compared, tested for containment and turned into short names
 * and signatures. The working directory, its cached copy, the environment and the path separator
 * belong to the whole process, so the tests that change HOME or the separator for good run in a
 * process of their own. Digests are compared with literal values, so a change in how they are
 * computed shows as a failure.
 */
#include "shared/indgensys/full_paths.h"

#include <gmock/gmock.h>
#include <filesystem>
#include <string>

#include "shared/indgen/paths.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/path_digest.h"
#include "shared/indgensys/process.h"
#include "support/fresh_process.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

using test::slashed;
using test::text;

TEST_IN_FRESH_PROCESS(FullPaths, AbspathGoesByTheCachedDirectoryAndHome) {
    const test::TempDir temp;
    temp.write("sub/file", "");
    const test::WorkingDirectory inside(temp.path());
    EXPECT_EQ(slashed(gen_abspath("a/../~b")), temp / "~b");

    // The directory changes behind the cache: gen_abspath still answers from the old one, while
    // gen_fullpath already sees the new one. gen_forget_cwd makes the two agree again.
    std::filesystem::current_path("sub");
    EXPECT_EQ(slashed(gen_abspath("x")), temp / "x");
    EXPECT_EQ(slashed(gen_fullpath("y/../x")), temp / "sub/x");
    gen_forget_cwd();
    EXPECT_EQ(slashed(gen_abspath("x")), temp / "sub/x");

    EXPECT_EQ(text(gen_abspath("http://host/a/../b")), "http://host/a/../b");
    // Without HOME the tilde stays as a name, yet the rest is still folded: ~/a/../b gives ~/b.
    gen_setenv("HOME", nullptr);
    EXPECT_EQ(slashed(gen_abspath("~/a/../b")), "~/b");
    gen_setenv("HOME", "d:/home/./me");
    EXPECT_EQ(slashed(gen_abspath("~")), "D:/home/me");
    EXPECT_EQ(slashed(gen_abspath(R"(~\\x)")), "D:/home/me/x");

    EXPECT_EQ(slashed(gen_fullpath("c:/a/../b")), "C:/b");
    const std::string too_long(5000, 'n');
    EXPECT_EQ(text(gen_fullpath(too_long.c_str())), too_long);
}

#ifndef _WIN32  // Windows removes no directory that a process is in
// Without a working directory and without any place for application data, nothing can go on.
TEST(FullPathsDeathTest, NoWorkingDirectoryIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto lose_everything = [] {
        const std::filesystem::path gone =
            std::filesystem::temp_directory_path() / ("gone-" + std::to_string(gen_getpid()));
        std::filesystem::create_directory(gone);
        std::filesystem::current_path(gone);
        std::filesystem::remove(gone);
        for (const char* name : {"APPDATA", "XDG_CONFIG_HOME", "HOME", "USERPROFILE"}) {
            gen_setenv(name, nullptr);
        }
        // A directory cached earlier would let gen_getcwd succeed although the real one is gone.
        gen_forget_cwd();
        gen_getcwd();
    };
    EXPECT_EXIT(lose_everything(), testing::ExitedWithCode(1),
                "fatal: Could not get current working directory.");
}
#endif

TEST(FullPaths, Containment) {
    // Whole components count, not prefixes, so abc is not under a. Case and slash direction are
    // ignored, and dots are resolved first: /a/../b/c becomes /b/c, which is outside /a.
    const struct {
        const char *path, *dir;
        bool under;
    } cases[] = {
        {"abc", "a", false},
        {"a/bc", "a", true},
        {R"(C:\x)", R"(C:\)", true},
        {"/x", "/", true},
        {"/A/b/", "/a/B", true},
        {R"(a\b\c)", "a/b/", true},
        {"/a/../b/c", "/a", false},
        {"/a", "/a/b", false},
        {"//h/s/x", R"(\\h\s\)", true},
        {R"(D:\x)", R"(C:\)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(gen_path_is_under(c.path, c.dir), c.under) << c.path;
}

TEST(FullPaths, Sameness) {
    const test::TempDir temp;
    const test::WorkingDirectory inside(temp.path());
    EXPECT_TRUE(gen_same_path("a/../B/", (temp / "b").c_str()));
    EXPECT_FALSE(gen_same_path("a", "b"));
    EXPECT_FALSE(gen_same_path("a", nullptr));
    EXPECT_TRUE(gen_same_path("a/.", "a"));
    // The quick form leaves a/. unresolved, but it does disregard a trailing slash and a leading
    // ./.
    EXPECT_FALSE(gen_same_path_quick("a/.", "a"));
    EXPECT_TRUE(gen_same_path_quick("a/", "./a"));
}

TEST_IN_FRESH_PROCESS(PathDigest, MatchesValuesWorkedOutApart) {
    // The hash moves up 7 bits per byte: 0x61 becomes 0x3080, with 0x62 it is 0x30E2, moved again
    // 0x187100, and with 0xFF 0x1871FF. A sign-extended 0xFF would disturb the upper bits.
    EXPECT_EQ(gen_strhash_rot7("ab\xFF"), 0x001871FFu);
    EXPECT_EQ(text(gen_shortname(R"(C:\dir/a.c)", 14, true)), "25f85764r@a.c");
    EXPECT_EQ(text(gen_shortname(R"(C:\dir/a.c)", 64, false)), "9f41c40dC@@dir@a.c");
    EXPECT_EQ(gen_shortname("a", 9, true), nullptr);
    std::string path = "C:/";
    for (int i = 0; i < 9; ++i) path += "abcdefghi/";
    // The path has 3 + 90 + 7 = 100 characters. Eight digits and its last 55 characters make 63,
    // which leaves one of 64 for the terminator.
    EXPECT_EQ(text(gen_shortname64((path + "file.cc").c_str())),
              "606ba3a7cdefghi@abcdefghi@abcdefghi@abcdefghi@abcdefghi@file.cc");

    gen_set_path_separator('\\');
    const auto kept = gen_copy_signature(gen_path_signature(R"(C:\projects\flash\main.c)"));
    EXPECT_THAT(*kept, testing::ElementsAre(0x696F44DEu, 0xF110D50Fu, 0xA08067BFu));
    EXPECT_TRUE(gen_same_signature(kept.get(), gen_path_signature("c:/projects/flash/./main.c")));
    EXPECT_TRUE(gen_same_signature(kept.get(), gen_file_signature(R"(C:\projects\flash\main.c)")));
    EXPECT_FALSE(gen_same_signature(kept.get(), gen_path_signature("C:/projects/flash/main.h")));
}

}  // namespace
