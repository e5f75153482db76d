/*
 * Runs the viewpath calls against small directory trees, where a name is looked up in an ordered
 * list of nodes and changes land in the topmost one. Most tests build a Layers fixture, which
 * writes the trees, sets the environment and switches the view on, and then compare what the calls
 * return with what is on disk in each node. The view is state of the whole process, so those tests
 * each run in a fresh one. The later tests cover path compaction and the table of root
 * directories, which turns a path into a root index and a relative rest.
 */
#include "shared/libvp.h"

#include <gmock/gmock.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "shared/indgen/file_contents.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/file_copy.h"
#include "shared/indgensys/file_modes.h"
#include "shared/indgensys/files.h"
#include "support/captured_messages.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

using std::filesystem::exists;
using test::kNull;
using test::read_file;
using test::slashed;
using test::text;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Three nodes, with the working directory in the first.
struct Layers : test::TempDir {
    // The members below are initialized before this body runs, so the process already stands in
    // the top node when the view is switched on.
    explicit Layers(int mode = kViewpathFast) {
        write("middle/shared", "middle");
        write("base/shared", "base");
        write("base/own", "base");
        // Seven bytes that a text-mode copy could alter: a CR LF pair and a Ctrl-Z, which Windows
        // takes as the end of a text file.
        write("base/deep", "base\r\n\x1A");
        write("base/sub/file", "base");
        // Both ; and : separate nodes here. Top is node 0, middle 1 and base 2.
        gen_setenv("NVPATH", (top + ";" + *this / "middle" + ":" + *this / "base").c_str());
        gen_viewpathing(mode);
    }

    // Writing top/own creates the directory, whose path is then taken from the result. It must be
    // declared before inside, which uses it.
    const std::string top = std::filesystem::path(write("top/own", "top")).parent_path().string();
    const test::WorkingDirectory inside{top};
};

// A file that cannot be found gives kNull instead of a line.
std::string first_line(const std::string& path) {
    return text(gen_file_first_line(path.c_str()));
}

// Writes through the view. A failed ASSERT leaves only this helper, so the calling test goes on.
// Callers read the file back at once, which relies on the stream being closed on return.
void put(const char* path, const char* mode, const char* bytes) {
    const OwnedStream file(V_fopen(path, mode));
    ASSERT_TRUE(file) << path;
    std::fputs(bytes, file.get());
}

TEST_IN_FRESH_PROCESS(Viewpath, ReadsFromTheHighestNodeThatHasTheFile) {
    const Layers layers;
    EXPECT_EQ(first_line("own"), "top");
    EXPECT_EQ(first_line("shared"), "middle");
    // Both separators are accepted, and the .. is resolved before the nodes are searched.
    EXPECT_EQ(first_line(R"(sub\..\sub/file)"), "base");
    // An absolute path inside the top node is searched in the lower nodes too. The next path only
    // shares the letters "top", so a node must match up to a whole path component.
    EXPECT_EQ(first_line(layers / "top/deep"), "base");
    EXPECT_EQ(first_line(layers / "topmost/deep"), kNull);
    // A name that no node has resolves to its place in the last node.
    EXPECT_EQ(slashed(V_resolve("missing", ResolveKind::Read)), layers / "base/missing");
    EXPECT_EQ(gen_fopen_nvp("shared", "r"), nullptr);

    gen_stat_record status;
    EXPECT_EQ(V_stat32("deep", &status), 0);
    EXPECT_EQ(status.size, 7);
    // The lookup before this call found the file in base, the node at index 2.
    EXPECT_EQ(vp_found_node(), 2);
    // Write access is granted for a file that only a lower node has, and asking does not copy it
    // up.
    EXPECT_EQ(V_access("deep", kAccessExecute | kAccessWrite), 0);
    EXPECT_EQ(V_access("missing", kAccessWrite), -1);
    EXPECT_FALSE(exists("deep"));

    // Switching off by this call is final for the process: asking for fast mode afterwards leaves
    // the view inactive.
    gen_viewpathing(kViewpathOff);
    gen_viewpathing(kViewpathFast);
    EXPECT_FALSE(gen_viewpath_active());
    EXPECT_EQ(first_line("shared"), kNull);
}

TEST_IN_FRESH_PROCESS(Viewpath, PlainCallsSeeOnlyTheWorkingTree) {
    const Layers layers;
    FILE* const reopened = gen_fopen("own", "r");
    // shared exists only below the top node, so the plain reopen fails, although gen_fopen would
    // find it.
    EXPECT_EQ(gen_freopen_nvp("shared", "r", reopened), nullptr);
#ifndef _WIN32
    // A failed reopen closes the file but leaves the C library's stream to be freed.
    std::fclose(reopened);
#endif
    const OwnedStream own(gen_freopen_nvp("own", "r", gen_fopen("shared", "r")));
    ASSERT_TRUE(own);
    char line[8] = {};
    EXPECT_STREQ(std::fgets(line, sizeof line, own.get()), "top");

    // sub exists only in base. The plain create neither finds it nor makes it in the top node.
    EXPECT_EQ(gen_creat_nvp("sub/new", 0600), -1);
    EXPECT_FALSE(exists("sub"));
    EXPECT_TRUE(OwnedDescriptor(gen_creat_nvp("made", 0600)));
    EXPECT_EQ(read_file("made"), "");

    gen_chmod_clear_write("own", 0);
    // The write bit has just been cleared, yet asking for write and read succeeds. Only a file
    // found in no node fails, as the last call shows.
    EXPECT_EQ(V_access_readonly("own", kAccessWrite | kAccessRead), 0);
    gen_chmod_add_write("own", 0);
    EXPECT_EQ(V_access_readonly("deep", kAccessWrite), 0);
    EXPECT_EQ(V_access_readonly("missing", kAccessWrite), -1);
}

TEST_IN_FRESH_PROCESS(Viewpath, NodesAreTakenAsWrittenOnceTheViewIsActive) {
    const test::TempDir temp;
    const test::WorkingDirectory inside(temp.path());
    char buffer[kVpPathSize];
    // No view is active yet, so the path is made absolute and its .. is resolved. Layers must
    // therefore be built after this call.
    EXPECT_EQ(slashed(vp_fullpath("a/../b", buffer)), temp / "b");
    const Layers layers;
    EXPECT_STREQ(vp_fullpath("a/../b", buffer), "a/../b");
    // A path too long for the buffer is cut so that its terminator still fits.
    EXPECT_EQ(std::strlen(vp_fullpath(std::string(2000, 'n').c_str(), buffer)), kVpPathSize - 1);
    EXPECT_EQ(vp_fullpath(nullptr, buffer), nullptr);

    test::CapturedMessages messages;
    int count = 3;
    // The call only reports an error, but it still clears the count, so a caller that loops over
    // it does nothing.
    EXPECT_EQ(gen_getviewpathnodes(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_THAT(messages.take(), ElementsAre("error: [gen_getviewpathnodes]: not implemented"));
    EXPECT_EQ(vp_unsupported_file_op(), -1);
    EXPECT_EQ(vp_unsupported_dir_op(), -1);
    EXPECT_FALSE(vp_unsupported_query());
}

TEST_IN_FRESH_PROCESS(Viewpath, ChangesOnlyTheWorkingTree) {
    const Layers layers;
    // Base's file is read-only while it is copied up, so the append works only if the copy is made
    // writable.
    gen_chmod_clear_write((layers / "base/deep").c_str(), 0);
    put("deep", "a", "!");
    gen_chmod_add_write((layers / "base/deep").c_str(), 0);
    EXPECT_EQ(read_file("deep"), "base\r\n\x1A!");
    // r+ keeps the old contents, so the file must be copied up first; writing c over the b of
    // "base" gives "case".
    put("sub/file", "r+", "c");
    EXPECT_EQ(read_file("sub/file"), "case");
    layers.write("base/log", "old ");
    OwnedStream reopened(gen_freopen("log", "a", gen_fopen("deep", "r")));
    ASSERT_TRUE(reopened);
    std::fputs("new", reopened.get());
    // Closing flushes the text before the file is read back.
    reopened.reset();
    EXPECT_EQ(read_file("log"), "old new");
    EXPECT_EQ(gen_touch("new"), 0);
    EXPECT_TRUE(exists("new"));

    // Removing a file that only a lower node has is refused with EPERM, as there is nothing in the
    // top node to delete.
    EXPECT_EQ(V_unlink("shared"), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(gen_remove_file("shared"), -1);
    // Source and target name differ in meaning: the source is found in middle and the target is
    // made in top, so copying a file to itself copies it up.
    EXPECT_EQ(gen_copy_file("shared", "shared"), 0);
    EXPECT_EQ(read_file("shared"), "middle");
    EXPECT_EQ(V_unlink("own"), 0);
    // Deleting the top file uncovers the one in base.
    EXPECT_EQ(first_line("own"), "base");

    EXPECT_EQ(read_file(layers / "base/deep"), "base\r\n\x1A");
    EXPECT_EQ(read_file(layers / "base/sub/file"), "base");
    EXPECT_EQ(read_file(layers / "middle/shared"), "middle");
    EXPECT_FALSE(exists(layers / "base/new"));
}

TEST_IN_FRESH_PROCESS(Viewpath, OnlySlowModeCopiesUpToOverwrite) {
    const Layers layers;
    // The flags do not truncate, yet fast mode starts with an empty file and leaves the 7 bytes in
    // base behind. The temporary closes the descriptor at once.
    OwnedDescriptor(V_open("deep", kOpenWrite | kOpenCreate, 0600));
    EXPECT_EQ(read_file("deep"), "");
    gen_setenv("QVX_VP_SLOW", "1");
    // The environment is read again on this call, and QVX_VP_SLOW wins over the fast mode asked
    // for.
    gen_viewpathing(kViewpathFast);
    OwnedDescriptor(V_open("shared", kOpenWrite | kOpenCreate, 0600));
    EXPECT_EQ(read_file("shared"), "middle");
}

TEST_IN_FRESH_PROCESS(Viewpath, DirectoriesAreMadeWhenEnteredOrCreatedIn) {
    const Layers layers;
    layers.write("base/other/file", "");
    // other exists only in base, so its directory is made in top before the file. A directory that
    // no node has is not invented.
    EXPECT_TRUE(OwnedDescriptor(V_creat("other/new", 0666)));
    EXPECT_FALSE(OwnedDescriptor(V_creat("nowhere/new", 0666)));
    EXPECT_FALSE(exists("nowhere"));
    // A copy is created as V_creat creates a file.
    layers.write("base/lower/file", "");
    for (const auto copy : {gen_copy_file_raw, gen_copy_file, gen_copy_file_force}) {
        EXPECT_EQ(copy("own", "lower/copy"), 0);
        EXPECT_EQ(read_file(layers / "top/lower/copy"), "top");
        // Each copy function must start without the directory in the top node, or only the first
        // would have to make it.
        std::filesystem::remove_all(layers / "top/lower");
    }

    EXPECT_EQ(V_chdir("nowhere"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(V_chdir("deep"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    // Asking for the directory before changing it would expose an answer that is remembered and
    // not renewed by V_chdir.
    gen_getcwd();
    ASSERT_EQ(V_chdir("sub"), 0);
    EXPECT_EQ(slashed(gen_getcwd()), layers / "top/sub");
    EXPECT_EQ(first_line("file"), "base");
    // ^ stands for the root of the view, whatever the current directory, so this reads shared from
    // below the root and not from sub.
    EXPECT_EQ(first_line("^/shared"), "middle");
    ASSERT_EQ(V_chdir(hook_text("^").get()), 0);
    EXPECT_EQ(first_line("shared"), "middle");
}

TEST_IN_FRESH_PROCESS(Viewpath, AFailedCopyUpLeavesNothing) {
    if (!test::runs_on_linux_kernel()) return;
    const Layers layers;
    layers.write("base/large", std::string(50000, 'x'));
    const test::SymbolicLink broken(test::file_failing_reads(), layers / "base/broken");
    const test::SymbolicLink invalid(test::file_rejecting_reads(), layers / "base/invalid");
    // The limit must follow the setup, which writes 50000 bytes itself. Copying large then breaks
    // off partway.
    test::limit_file_size(20000);
    for (const char* name : {"large", "broken", "invalid", "missing"}) {
        EXPECT_EQ(vp_copy_up(name), -1) << name;
        EXPECT_FALSE(exists(name)) << name;
    }
    // Append needs the old contents, so a failed copy must fail the open too; starting an empty
    // file would hide the data below.
    EXPECT_EQ(V_fopen("large", "a"), nullptr);
    EXPECT_EQ(gen_touch("large"), -1);
    // The size still comes from base: a partial copy left in top would be found first.
    EXPECT_EQ(gen_file_size("large"), 50000);
    // w+ discards the old contents and needs no copy, so it works despite the limit. Appending to
    // a name no node has just creates it.
    put("large", "w+", "replaced");
    put("missing", "a", "new");
}

TEST_IN_FRESH_PROCESS(Viewpath, MapsPathsBetweenNodes) {
    const Layers layers;
    // Letter case is ignored and the doubled separator dropped when the root is matched.
    EXPECT_EQ(text(vp_root_relative((layers / "TOP//a/b").c_str())), "a/b");
    EXPECT_EQ(text(vp_root_relative(".")), ".");
    EXPECT_EQ(text(vp_root_relative("..")), kNull);
    for (const std::string separator : {"/", "\\"}) {
        const std::string in_middle = layers / "middle" + separator;
        EXPECT_EQ(slashed(vp_to_top_node((in_middle + "x").c_str())), layers / "top/x");
        // The search starts after the node that the path names, so a path in middle leads to base.
        EXPECT_EQ(slashed(vp_find_below((in_middle + "deep").c_str())), layers / "base/deep");
    }
    EXPECT_EQ(text(vp_to_top_node((layers / "basement/x").c_str())), kNull);
    // A path in the top node gives nothing, even though base has the file.
    EXPECT_EQ(text(vp_find_below((layers / "top/deep").c_str())), kNull);

    gen_roots_use_viewpath();
    int32_t index = -1;
    EXPECT_EQ(text(gen_rootrelpath("own", &index)), "own");
    // With the view's nodes serving as roots, the working directory's file belongs to root 0.
    EXPECT_EQ(index, 0);
}

TEST_IN_FRESH_PROCESS(Viewpath, TakesALongListAndKeepsTheRootAsWritten) {
    const test::TempDir temp;
    temp.write("last/file", "found");
    temp.write("late/other", "beyond the limit");
    std::string nodes = temp / "detour/../top;;";
    // The loop adds 126 nodes. Leaving out the empty entry, last is node 1 + 126 + 1 = 128 and
    // late is node 129, which is beyond reach.
    for (int i = 2; i < 128; ++i) nodes += temp / "node;";
    gen_setenv("NVPATH", (nodes + temp / "last;" + temp / "late").c_str());
    gen_setenv("QVX_VP_DEBUG", "1");
    test::CapturedMessages messages;
    gen_viewpathing(kViewpathSlow);
    EXPECT_THAT(messages.take(),
                testing::IsSupersetOf({"info: Using alternate root: " + temp / "detour/../top"}));

    // The root is also recognized in the spelling given in the list, .. included. Neither detour
    // nor top exists on disk.
    EXPECT_EQ(first_line(temp / "detour/../top/file"), "found");
    EXPECT_THAT(messages.take(), ElementsAre(StartsWith("info: Located file: ")));
    EXPECT_EQ(first_line(temp / "top/other"), kNull);

    // 3 is no valid mode. It is reported and turns the view off instead of keeping the previous
    // mode.
    gen_viewpathing(3);
    EXPECT_THAT(messages.take(),
                ElementsAre("error: Illegal viewpath option passed to gen_viewpathing",
                            "info: Viewpathing support is OFF."));
    EXPECT_FALSE(gen_viewpath_active());
}

TEST_IN_FRESH_PROCESS(Viewpath, SwitchBitZeroDropsTheRootAsWritten) {
    const test::TempDir temp;
    temp.write("last/file", "found");
    gen_setenv("NVPATH", (temp / "detour/../top;" + temp / "last").c_str());
    gen_setenv("QVX_VP_XSW", "1");
    gen_setenv("QVX_VP_DEBUG", "1");
    test::CapturedMessages messages;
    gen_viewpathing(kViewpathSlow);
    EXPECT_THAT(messages.take(), testing::IsSupersetOf(
                                     {"info: Ignoring alternate root: " + temp / "detour/../top"}));
    // With the switch set, only the resolved spelling of the root still leads into the view;
    // without it, both do.
    EXPECT_EQ(first_line(temp / "detour/../top/file"), kNull);
    EXPECT_EQ(first_line(temp / "top/file"), "found");
}

TEST_IN_FRESH_PROCESS(Viewpath, PairsMapOneTreeOntoAnother) {
    const test::TempDir temp;
    temp.write("new/lib/src/a.c", "moved");
    temp.write("new/lib/b.h", "beside");
    // Entries are taken in twos: old/src maps onto new/lib/src, and odd, having no partner, must
    // do no harm.
    gen_setenv("NVSRPATH", (temp / "old/src;" + temp / "new/lib/src;" + temp / "odd").c_str());
    gen_setenv("QVX_VP_OFF", "1");
    gen_viewpathing(kViewpathFast);
    EXPECT_FALSE(gen_viewpath_active());

    // Unlike switching off by call, the environment variable does not last: once it is removed,
    // the same call activates the view.
    gen_setenv("QVX_VP_OFF", nullptr);
    gen_viewpathing(kViewpathFast);
    EXPECT_EQ(first_line(temp / "old/src/a.c"), "moved");
    // b.h lies beside src, not in it. Both sides of the pair end in src, and their parents
    // correspond as well, so old/b.h leads to new/lib/b.h.
    EXPECT_EQ(first_line(temp / "old/b.h"), "beside");
    // With no such file in the new tree, the path comes back unchanged.
    EXPECT_EQ(text(vp_resolve_pairs((temp / "old/src/c.c").c_str())), temp / "old/src/c.c");
}

std::string compacted(char* (*compact)(char*), std::string path) {
    // The functions edit the text in place. The extra byte gives "" room to become ".", and the
    // result is copied before path goes away.
    path += '\0';
    return compact(path.data());
}

TEST(Compath, BothForms) {
    const std::pair<const char*, const char*> all[] = {
        {"a/./b//../c/", "a/c"}, {"../../x", "../../x"}, {"", "."},
        {"a/..", "."},           {"/a/../", "/"},        {R"(a\../b)", R"(a\../b)"},
    };
    for (const auto& [path, expected] : all) EXPECT_EQ(compacted(V_compath, path), expected);
    // Here b is cancelled across the /./ but c is not across the //, so the second form keeps one
    // .. that the first would remove.
    EXPECT_EQ(compacted(V2_compath, "/a/b/./../c//../d/"), "/a/c/../d");
    EXPECT_EQ(compacted(V2_compath, "//../.."), "/");

    std::string deep;
    for (int i = 0; i < 128; ++i) deep += "/d";
    test::CapturedMessages messages;
    // The dot does not count towards the limit: 128 names pass without a message. With e and f
    // there are 130, and each form reports it and returns the path as it was.
    EXPECT_EQ(compacted(V_compath, "/." + deep), deep);
    EXPECT_EQ(compacted(V_compath, deep + "/e/f"), deep + "/e/f");
    EXPECT_EQ(compacted(V2_compath, deep + "/e/f"), deep + "/e/f");
    EXPECT_THAT(messages.take(), ElementsAre(HasSubstr("[V_compath]: too many directory"),
                                             HasSubstr("[V2_compath]: too many directory")));
}

TEST(CompathDeathTest, TheSecondFormNeedsAnAbsolutePath) {
    // The %s must appear unchanged in the output, so the path may not be used as a format string.
    EXPECT_EXIT(compacted(V2_compath, "a%s"), testing::ExitedWithCode(1), "a%s. not absolute path");
}

TEST_IN_FRESH_PROCESS(Roots, KnownEntriesAreReusedOnlyForAnIndexMap) {
    gen_set_path_separator('/');
    // Without a map, /a/ and /a are both added although they name the same directory, giving
    // indexes 0 and 1, with /b at 2.
    EXPECT_EQ(gen_addroots("/a/,/a;/b", false, true, nullptr, nullptr), 3);
    HookPtr<int32_t[]> map;
    int32_t count = 0;
    EXPECT_EQ(gen_addroots("/B;;/x/../c", true, true, &map, &count), 1);
    // /B matches the known /b at 2, the empty item gives -2, and the added /c gives -1 even though
    // it is stored at index 3.
    EXPECT_THAT(std::vector(map.get(), map.get() + count), ElementsAre(2, -2, -1));

    const char* const* names = nullptr;
    const char* const* written = nullptr;
    ASSERT_EQ(gen_getroots(&names, &written), 4);
    EXPECT_STREQ(names[3], "/c");
    EXPECT_STREQ(written[3], "/x/../c");
    // The written form is kept only where resolving changed the path; dropping the slash from /a/
    // does not count. The name list ends with a null.
    EXPECT_EQ(written[0], nullptr);
    EXPECT_EQ(names[4], nullptr);

    int32_t index = 0;
    // A path that starts with the root as written is matched too. /ab below shows that /a must end
    // at a separator.
    EXPECT_EQ(text(gen_rootrelpath("/x/../c/f", &index)), "f");
    EXPECT_EQ(index, 3);
    EXPECT_EQ(text(gen_rootrelpath("/ab", &index)), kNull);
    EXPECT_EQ(index, -1);

    const test::TempDir temp;
    const test::WorkingDirectory inside(temp.path());
    gen_setroots("one,two", true);
    EXPECT_EQ(text(gen_rootrelpath("two/x/y", &index)), "x/y");
    // Index 1 shows that the new roots replaced the four earlier ones.
    EXPECT_EQ(index, 1);
}

TEST(Roots, CaseMattersExceptOnADrive) {
    EXPECT_STREQ(gen_root_relative(R"(C:\Src\)", R"(c:\src\a)"), "a");
    EXPECT_STREQ(gen_root_relative("c:", R"(C:\a)"), "a");
    EXPECT_STREQ(gen_root_relative("/Src", "/src/a"), nullptr);
    // The root itself gives ".", with or without its trailing slash.
    EXPECT_STREQ(gen_root_relative("/src/", "/src"), ".");
}

}  // namespace
