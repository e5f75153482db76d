/*
 * Checks copying, comparing, renaming, moving, removing, dating and changing the mode of files,
 * with weight on what is left after a failure. Functions that share a rule run through one loop
 * over function pointers, which singles out those that differ. The fixture's tests use relative
 * paths in a temporary folder. Those that lower the file size limit get a process of their own,
 * since the limit would hold for whatever runs later. Cases that need the Linux kernel are left
 * out elsewhere.
 */
#include "shared/indgensys/files.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "shared/indgen/file_status.h"
#include "shared/indgensys/dir_walker.h"
#include "shared/indgensys/file_copy.h"
#include "shared/indgensys/file_modes.h"
#include "support/captured_messages.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace std::string_literals;
using std::filesystem::exists;
using test::read_file;
using test::write_file;

constexpr int (*kCopies[])(const char*, const char*) = {
    gen_copy_file_raw, gen_copy_file, gen_copy_file_with_mode, gen_copy_file_force};

class Files : public testing::Test {
protected:
    // Runs before the members are destroyed, so "." is still the temporary folder; it also clears
    // files that a test has left write-protected.
    ~Files() override { gen_remove_files("."); }

    const test::TempDir temp;
    const test::WorkingDirectory inside{temp.path()};
};

bool is_writable(const char* path) {
    return gen_getmode(path, nullptr) & 0200;
}

TEST_F(Files, CopiesAreExactAndTakeTheModeUnlessRaw) {
    // Text-mode or string handling would change these line ends or stop at the Ctrl-Z or the NUL;
    // the s suffix keeps the NUL in the literal. The run of x brings the size to 24581 bytes, so a
    // copy in blocks of 8192 would need four.
    const std::string bytes = "\r\n\n\x1A\0"s + std::string(3 * 8192, 'x');
    write_file("src", bytes);
    gen_chmod_clear_write("src", 0);
    for (const auto copy : kCopies) {
        write_file("dst", bytes + "an older, longer file");
        EXPECT_EQ(copy("src", "dst"), 0);
        EXPECT_EQ(read_file("dst"), bytes);
        // Only the raw copy leaves the destination writable; the others hand on the read-only mode
        // of src.
        EXPECT_EQ(is_writable("dst"), copy == gen_copy_file_raw);
        EXPECT_EQ(gen_remove_file("dst"), 0);
    }
    write_file("dst", "protected");
    gen_chmod_clear_write("dst", 0);
    EXPECT_EQ(gen_copy_file_force("src", "dst"), 0);
    EXPECT_EQ(read_file("dst"), bytes);
}

TEST_F(Files, ACopyThatCannotStartChangesNothing) {
    write_file("dst", "precious");
    temp.write("folder/file", "kept");
    // "./dst" is the destination under another spelling: copying a file onto itself has to fail
    // before anything is emptied.
    std::vector<std::string> sources = {"missing", "folder", "./dst"};
    if (test::runs_on_linux_kernel()) {
        sources.insert(sources.end(), {test::file_failing_reads(), test::file_rejecting_reads()});
    }
    for (const auto copy : kCopies) {
        for (const std::string& source : sources)
            EXPECT_EQ(copy(source.c_str(), "dst"), -1) << source;
        EXPECT_EQ(copy("dst", "folder"), -1);
        EXPECT_EQ(copy("dst", "missing/file"), -1);
        EXPECT_EQ(read_file("dst"), "precious");
        EXPECT_EQ(read_file("folder/file"), "kept");
    }
}

// What a folder holds, by name.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_IN_FRESH_PROCESS(FileCopy, AFailedWriteKeepsTheOldDestinationAndLeavesNothingNew) {
    if (!test::runs_on_linux_kernel()) return;
    const test::TempDir temp;
    const std::string source = temp.write("src", std::string(20001, 'x'));
    const std::string old = "the old destination file";
    // One byte less than the source, so the copy cannot be written in full although all but its
    // last byte would fit.
    test::limit_file_size(20000);
    for (const auto copy : kCopies) {
        EXPECT_EQ(copy(source.c_str(), (temp / "dst").c_str()), -1);
        EXPECT_THAT(names_in(temp.path()), testing::ElementsAre("src"));
        write_file(temp / "dst", old);
        EXPECT_EQ(copy(source.c_str(), (temp / "dst").c_str()), -1);
        EXPECT_EQ(read_file(temp / "dst"), old);
        EXPECT_THAT(names_in(temp.path()), testing::ElementsAre("dst", "src"));
        // One that has to be written in place is kept all the same.
        test::make_hard_link(temp / "dst", temp / "alias");
        EXPECT_EQ(copy(source.c_str(), (temp / "dst").c_str()), -1);
        // A hard link shares its contents with dst, so reading alias shows whether the shared file
        // itself was kept, and not just a new file put under the old name.
        EXPECT_EQ(read_file(temp / "alias"), old);
        EXPECT_THAT(names_in(temp.path()), testing::ElementsAre("alias", "dst", "src"));
        std::filesystem::remove(temp / "alias");
        std::filesystem::remove(temp / "dst");
    }
}

#ifndef _WIN32  // Windows keeps pipes out of folders
// Anyone may put a pipe where a copy is to go. One that nobody reads fails the copy at once and is
// left as it is, unless the copy is forced, which replaces it; one that is read gets the bytes, as
// a device would.
TEST_F(Files, APipeAtTheDestinationNeverKeepsACopyWaiting) {
    constexpr uint32_t kTypeBits = 0170000;
    constexpr uint32_t kPipe = 0010000;
    write_file("src", "bytes");
    const std::string pipe = temp / "pipe";
    const test::Fifo fifo(pipe);
    if (test::can_act_for_other_user()) test::give_to_other_user(pipe);
    for (const auto copy : kCopies) {
        const auto start = std::chrono::steady_clock::now();
        const bool forced = copy == gen_copy_file_force;
        EXPECT_EQ(copy("src", pipe.c_str()), forced ? 0 : -1);
        // Opening a pipe for writing normally blocks until someone reads it, so a short time shows
        // that the copy did not wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(test::linux_status(pipe).mode & kTypeBits, forced ? kModeRegular : kPipe);
    }
    // The forced copy comes last in kCopies, so this is a regular file by now; it has to go before
    // a new pipe can take the name.
    EXPECT_EQ(read_file(pipe), "bytes");
    std::filesystem::remove(pipe);
    const test::Fifo read_one(pipe);
    // The reading end must be open before the copy starts, and O_NONBLOCK lets this open return
    // although nobody is writing yet.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(gen_copy_file_raw("src", pipe.c_str()), 0);
    char received[16] = {};
    EXPECT_EQ(read(reader, received, sizeof received), 5);
    EXPECT_STREQ(received, "bytes");
    close(reader);
}
#endif

TEST_F(Files, Comparing) {
    // The common start puts the first difference at offset 9000, so comparing just the first 8192
    // bytes would miss it.
    const std::string start(9000, 'x');
    write_file("a", start + "1");
    write_file("same", start + "1");
    write_file("last", start + "2");
    write_file("longer", start + "11");
    EXPECT_EQ(gen_compare_files("a", "same"), 0);
    EXPECT_EQ(gen_compare_files("a", "last"), 1);
    EXPECT_EQ(gen_compare_files("a", "longer"), 1);
    test::CapturedMessages messages;
    EXPECT_EQ(gen_compare_files("a", "missing"), -1);
    EXPECT_THAT(messages.take(), testing::ElementsAre("error: Could not open file: missing"));
    if (!test::runs_on_linux_kernel()) return;
    const std::string invalid = test::file_rejecting_reads();
    // Even one file against itself is an error when it cannot be read, not a match by name.
    EXPECT_EQ(gen_compare_files(invalid.c_str(), invalid.c_str()), -1);
}

TEST_F(Files, RenamingReplacesTheDestinationOrLeavesIt) {
    temp.write("folder/file", "");
    const test::StuckFile stuck("folder");
    for (const auto rename : {gen_rename, gen_rename_transacted, gen_move}) {
        write_file("src", "new");
        write_file("dst", "old");
        gen_chmod_clear_write("dst", 0);
        EXPECT_EQ(rename("missing", "dst"), -1);
        EXPECT_EQ(rename("folder", "dst"), -1);
        EXPECT_EQ(rename("src", "folder"), -1);
        EXPECT_EQ(rename("src", "missing/dst"), -1);
        EXPECT_EQ(gen_rename(stuck.path().c_str(), "dst"), -1);
        // The result is left open when both names mean one file; what counts is that the contents
        // survive.
        rename("dst", "./dst");
        EXPECT_EQ(read_file("dst"), "old");

        EXPECT_EQ(rename("src", "dst"), 0);
        EXPECT_EQ(read_file("dst"), "new");
        EXPECT_EQ(gen_dir_list(".", nullptr), 4);  // with ".", ".." and the folder
    }
}

TEST_IN_FRESH_PROCESS(FileCopy, AMoveToAnotherVolumeKeepsWhatItCouldNotCopy) {
    if (!test::runs_on_linux_kernel()) return;
    const test::TempDir here;
    const test::TempDir there(test::folder_on_another_volume());
    const std::string small = here.write("small", "\r\n");
    const std::string large = here.write("large", std::string(20001, 'x'));
    there.write("small", "replaced");
    there.write("large", "the old destination file");
    test::limit_file_size(20000);
    EXPECT_EQ(gen_move(small.c_str(), (there / "small").c_str()), 0);
    EXPECT_EQ(read_file(there / "small"), "\r\n");
    EXPECT_FALSE(exists(small));

    EXPECT_EQ(gen_move(large.c_str(), (there / "large").c_str()), -1);
    EXPECT_EQ(read_file(large).size(), 20001u);
    EXPECT_EQ(read_file(there / "large"), "the old destination file");
    EXPECT_THAT(names_in(there.path()), testing::ElementsAre("large", "small"));
    // With no old file to fall back on, a failed move must leave no partial one either.
    std::filesystem::remove(there / "large");
    EXPECT_EQ(gen_move(large.c_str(), (there / "large").c_str()), -1);
    EXPECT_THAT(names_in(there.path()), testing::ElementsAre("small"));
}

TEST_F(Files, RemovingAndMovingTheFilesOfADirectory) {
    for (const char* name : {"a.c", "b.C", "c.h", "d.o", "e.o", "~", "sub.o/f.o"}) {
        temp.write("from/"s + name, name);
    }
    temp.write("to/a.c", "replaced");
    write_file("~", "not the one in the folder");
    // Each file holds its own name, so the contents read back tell which file arrived; "c" takes
    // a.c and b.C alike but not c.h.
    EXPECT_EQ(gen_move_files("from", "to", "c"), 0);
    EXPECT_EQ(read_file("to/a.c") + read_file("to/b.C"), "a.cb.C");
    EXPECT_EQ(gen_remove_files_except("from", "from/c.h", nullptr, (temp / "from/d.o").c_str()), 0);
    // Five are the two dot entries, c.h, d.o and the folder sub.o: the null among the names to
    // keep does not end them, and a full path works as well as a relative one.
    EXPECT_EQ(gen_dir_list("from", nullptr), 5);
    EXPECT_EQ(gen_remove_files_with_ext("from", ".o"), 0);
    EXPECT_EQ(gen_move_files("from", "to", "*"), 0);
    // The folder sub.o stays because these calls handle files only, whatever a folder's name ends
    // in.
    EXPECT_EQ(gen_dir_list("from", nullptr), 3);
    EXPECT_TRUE(exists("to/c.h") && exists("from/sub.o/f.o") && exists("~"));
    EXPECT_EQ(gen_remove_files("missing"), -1);
}

TEST_F(Files, OneFailureDoesNotStopTheRest) {
    // A folder with something in it stands where m is to go, so that move fails while a, b, y and
    // z go through.
    temp.write("to/m/blocks", "");
    for (const char* name : {"a", "b", "m", "y", "z"}) temp.write("from/"s + name, name);
    EXPECT_EQ(gen_move_files("from", "to", "*"), -1);
    EXPECT_EQ(read_file("from/m"), "m");
    EXPECT_EQ(gen_dir_list("from", nullptr), 3);

    write_file("stuck.txt", "outside");
    const test::StuckFile stuck("to");
    EXPECT_EQ(gen_remove_files("to"), -1);
    EXPECT_EQ(gen_dir_list("to", nullptr), 4);
    EXPECT_TRUE(exists("stuck.txt"));
}

TEST_F(Files, Dates) {
    constexpr int64_t kThen = 1'000'000'000;
    EXPECT_EQ(gen_touch("old"), 0);
    write_file("new", "contents");
    EXPECT_EQ(gen_set_file_times("old", kThen, kThen, false), 0);
    EXPECT_EQ(gen_file_newer("new", "old"), 1);
    EXPECT_EQ(gen_file_newer("old", "new"), 0);
    // A missing second file counts as older, but a missing first one is an error.
    EXPECT_EQ(gen_file_newer("old", "missing"), 1);
    EXPECT_EQ(gen_file_newer("missing", "old"), -1);

    EXPECT_EQ(gen_copy_file_times("old", "new"), 0);
    // The comparison is strict: an equal time gives 0, and a limit one second earlier gives 1.
    EXPECT_EQ(gen_file_newer_than("new", kThen), 0);
    EXPECT_EQ(gen_file_newer_than("new", kThen - 1), 1);

    gen_chmod_clear_write("new", 0);
    EXPECT_EQ(gen_touch("new"), 0);
    EXPECT_EQ(gen_file_newer_than("new", std::time(nullptr) - 60), 1);
    EXPECT_EQ(read_file("new"), "contents");
    EXPECT_FALSE(is_writable("new"));
    EXPECT_EQ(gen_touch("missing/file"), -1);

    // A value unlikely to come from a file call shows whether both calls leave errno alone. The
    // outcome is stored and errno checked first, since reporting a result may change errno.
    errno = EDOM;
    const bool failed = gen_copy_file_times("missing", "new") == -1 && !gen_exists("missing");
    EXPECT_EQ(errno, EDOM);
    EXPECT_TRUE(failed);
}

TEST_F(Files, LinksAreNotToldApartFromWhatTheyLeadTo) {
    write_file("file", "x");
    std::optional<test::SymbolicLink> link;
    if (test::runs_on_linux_kernel()) link.emplace(temp / "file", temp / "link");
    char buffer[16] = "unchanged";
    for (const char* path : {"file", ".", "link", "missing"}) {
        EXPECT_FALSE(gen_is_link(path)) << path;
        EXPECT_EQ(gen_resolve_link(path, buffer, sizeof buffer), -1) << path;
    }
    EXPECT_STREQ(buffer, "unchanged");
}

TEST_F(Files, ModeChangesStartFromTheGivenModeAndGiveTheOldOne) {
    write_file("file", "");
    const uint32_t original = gen_getmode("file", nullptr);
    // A nonzero second argument is the mode to start from, and 0 means the mode the file has. Here
    // 0400 plus read bits has no write bit, so the file becomes read-only. The returned mode is
    // the one before the change.
    EXPECT_EQ(gen_chmod_add_read("file", 0400), original);
    EXPECT_FALSE(is_writable("file"));
    EXPECT_EQ(gen_chmod_owner_write_only("file", 0) & 0640, 0440u);
    EXPECT_TRUE(is_writable("file"));
    const uint32_t writable = gen_getmode("file", nullptr);
    EXPECT_EQ(gen_chmod_clear_read("file", 0), writable);
    EXPECT_TRUE(is_writable("file"));
    // Windows keeps no read bits: every file can be read.
    EXPECT_EQ(gen_getmode("file", nullptr) & 0444, platform::windows_version() ? 0444u : 0u);
    gen_chmod_add_read("file", 0);

    uint32_t mode = 0;
    // For a missing file the result is 0, yet the output is still filled in, with 0664 as a
    // default.
    EXPECT_EQ(gen_getmode("missing", &mode), 0u);
    EXPECT_EQ(mode, 0664u);
    EXPECT_EQ(gen_copymode("file", "missing"), 0u);
    EXPECT_TRUE(is_writable("file"));
}

}  // namespace
