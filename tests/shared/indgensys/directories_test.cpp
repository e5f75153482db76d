/*
 * Checks making, testing, walking, searching and removing directories on real files. Every test
 * but the one on version control names works in a temporary folder that is also the working
 * directory, so relative paths such as "d/a" stay inside it. Counts from gen_dir_list include the
 * folder itself and its parent, so a count of 3 means one entry.
 */
#include "shared/indgensys/directories.h"

#include <gmock/gmock.h>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/host.h"
#include "shared/indgen/file_contents.h"
#include "shared/indgensys/dir_walker.h"
#include "shared/indgensys/file_modes.h"
#include "support/file_faults.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

using std::filesystem::exists;
using test::kNull;
using test::slashed;
using testing::UnorderedElementsAre;

class Directories : public testing::Test {
protected:
    void make(std::initializer_list<const char*> files) {
        for (const char* file : files) temp.write(file, "");
    }

    const test::TempDir temp;
    // Built from temp's path, so it must be declared after temp; it is then also destroyed first,
    // before the folder object.
    const test::WorkingDirectory inside{temp.path()};
};

TEST_F(Directories, MakingAndTesting) {
    make({"file"});
    EXPECT_EQ(gen_mkdir("a/b", 0755), -1);
    // Both separators and a trailing one are accepted, and every missing level is made, where
    // gen_mkdir above failed for want of "a".
    EXPECT_EQ(gen_mkdir_p(R"(a\b/c/)", 0755), 0);
    EXPECT_EQ(gen_mkdir_p(temp.path().c_str(), 0755), 0);
    EXPECT_EQ(gen_mkdir_p(std::filesystem::current_path().root_path().string().c_str(), 0755), 0);
    EXPECT_EQ(gen_mkdir("file", 0755), -1);
    EXPECT_FALSE(gen_mkdir_p_ok("file/x/y", 0755));
    EXPECT_FALSE(gen_mkdir_p_ok(std::string(10000, 'n').c_str(), 0755));
    EXPECT_TRUE(gen_mkdir_p_ok("", 0755));

    EXPECT_EQ(gen_isdir_in("a", R"(b\c\)"), 1);
    EXPECT_EQ(gen_isdir("file"), 0);
    EXPECT_EQ(gen_isdir("missing"), 0);
    // An empty path is an error, unlike a missing one, which is simply no directory.
    EXPECT_EQ(gen_isdir(""), -1);
    EXPECT_TRUE(gen_dir_is_empty("a/b/c"));
    EXPECT_FALSE(gen_dir_is_empty("a/b"));
    EXPECT_FALSE(gen_dir_is_empty("missing"));
    EXPECT_TRUE(gen_is_empty_dir("a/b/c"));
    EXPECT_FALSE(gen_is_empty_dir("file"));
}

TEST_F(Directories, APlainMkdirMakesOneLevelAndFailsOnWhatIsThere) {
    EXPECT_EQ(gen_plain_mkdir("made"), 0);
    EXPECT_EQ(gen_isdir("made"), 1);
    EXPECT_EQ(gen_plain_mkdir("made"), -1);
    EXPECT_EQ(errno, EEXIST);
    // Unlike gen_plain_mkdir, gen_mkdir counts a directory that is already there as success.
    EXPECT_EQ(gen_mkdir("made", 0755), 0);
    EXPECT_EQ(gen_plain_mkdir("missing/made"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(gen_plain_mkdir(nullptr), -1);
}

TEST(DirWalker, VersionControlNamesAreExact) {
    for (const char* name : {"CVS", ".svn", "mvc.log"}) EXPECT_TRUE(gen_is_vcs_name(name)) << name;
    for (const char* name :
         {"cvs", ".SVN", "CVS/", "mvc.log.1", "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(gen_is_vcs_name(name)) << test::text(name);
    }
}

TEST_F(Directories, WalkingWithFilters) {
    make({"d/CVS/x", "d/.svn/x", "d/cvs2/x", "d/a.c", "d/b.h", "d/plain"});
    const auto walk = [](auto set_filters) {
        DirWalker walker;
        EXPECT_TRUE(gen_dir_open(&walker, "d"));
        set_filters(&walker);
        std::vector<std::string> paths;
        while (gen_dir_next(&walker)) paths.push_back(slashed(walker.path));
        return paths;
    };
    // The extension is given without its dot and matches in either case, so "C" lets a.c through.
    // CVS and .svn are dropped, while cvs2 is no exact match and stays.
    EXPECT_THAT(walk([](DirWalker* walker) {
                    gen_dir_set_file_filter(walker, false, "C");
                    gen_dir_set_dir_filter(walker, false, true, true);
                }),
                UnorderedElementsAre("d/a.c", "d/cvs2"));
    EXPECT_THAT(walk([](DirWalker* walker) { gen_dir_set_file_filter(walker, true, nullptr); }),
                UnorderedElementsAre("d/CVS", "d/.svn", "d/cvs2"));
    EXPECT_THAT(walk([](DirWalker* walker) { gen_dir_set_dir_filter(walker, true, false, false); }),
                UnorderedElementsAre("d/a.c", "d/b.h", "d/plain"));

    char** list = nullptr;
    // The three entries are the folder, its parent and x; the slot after them holds a null, which
    // is why list[3] may be read.
    ASSERT_EQ(gen_dir_list("d/CVS", &list), 3);
    EXPECT_THAT(
        (std::vector{slashed(list[0]), slashed(list[1]), slashed(list[2]), slashed(list[3])}),
        UnorderedElementsAre("d/CVS", "d", "d/CVS/x", kNull));
    gen_free_words(list, 3);

    DirWalker walker;
    EXPECT_FALSE(gen_dir_open(&walker, "d/a.c"));
    EXPECT_EQ(gen_dir_next(&walker), nullptr);

    ASSERT_TRUE(gen_dir_open(&walker, "d"));
    ASSERT_NE(gen_dir_next(&walker), nullptr);
    gen_dir_close(&walker);
    EXPECT_EQ(walker.path, nullptr);
    EXPECT_EQ(gen_dir_next(&walker), nullptr);
}

TEST_F(Directories, FindingAFileInATree) {
    make({"d/wanted/other", "d/CVS/deep/wanted"});
    EXPECT_EQ(slashed(gen_find_in_tree("d", "wanted", kAccessRead, true)), "d/CVS/deep/wanted");
    // Without the last flag the CVS folder is not searched, and d/wanted does not count because it
    // is a directory.
    EXPECT_EQ(slashed(gen_find_in_tree("d", "wanted", kAccessRead, false)), kNull);
    // A name with a separator in it finds nothing, though d/wanted/other exists.
    EXPECT_EQ(slashed(gen_find_in_tree("d", "wanted/other", kAccessRead, true)), kNull);
}

TEST_F(Directories, RemovingATreeGoesOnPastAFailure) {
    make({"d/a", "d/.svn/deep/x", "d/m/a", "d/m/z", "d/z", "d/~/x", "~/outside"});
    gen_chmod_clear_write("d/a", 0);
    {
        const test::StuckFile stuck("d/m");
        EXPECT_EQ(gen_empty_dir("d"), -1);
        // Beside the two dot entries just m is left, since it still holds the stuck file; the
        // read-only a, the .svn tree and z are gone.
        EXPECT_EQ(gen_dir_list("d", nullptr), 3);
        EXPECT_EQ(gen_dir_list("d/m", nullptr), 3);
        EXPECT_EQ(gen_rmdir_all("d"), -1);
    }
    // The entry named ~ inside d was removed as itself, without reaching the folder of that name
    // in the working directory.
    EXPECT_TRUE(exists("~/outside"));
    EXPECT_EQ(gen_empty_dir("./~"), 0);
    EXPECT_TRUE(gen_dir_is_empty("./~"));
    EXPECT_EQ(gen_empty_dir("missing"), -1);
}

TEST_F(Directories, RemovingATreeFollowsNoLink) {
    if (!test::runs_on_linux_kernel()) GTEST_SKIP();
    make({"d/sub/file", "outside/precious"});
    const test::SymbolicLink nested(temp / "outside", temp / "d/sub/link");
    const test::SymbolicLink direct(temp / "outside", temp / "link");
    // Emptying refuses a link, while gen_rmdir_all takes away the link itself where the system
    // allows it, even with a trailing slash, and leaves the target.
    EXPECT_EQ(gen_empty_dir("link"), -1);
    // Wine shows a link as one, but cannot remove it.
    const bool removable = !platform::windows_version();
    EXPECT_EQ(gen_rmdir_all("link/"), removable ? 0 : -1);
    EXPECT_EQ(gen_rmdir_all("d"), removable ? 0 : -1);
    EXPECT_NE(exists("d") || exists("link"), removable);
    EXPECT_FALSE(exists("d/sub/file"));
    EXPECT_TRUE(exists("outside/precious"));
}

}  // namespace
