/*
 * Checks how temporary directories and names are chosen, and how files and directories are made
 * from them. Much of what is tested hangs on state kept for the whole process (the environment,
 * the remembered directory, the running counts), so these tests run in a fresh process and the
 * order of calls within each one matters. Directories under test are TempDir objects, reached
 * through TMP, TEMP or an argument, and results pass through slashed() before they are compared
 * with paths.
 */
#include "shared/indgensys/temp_files.h"

#include <gmock/gmock.h>
#include <filesystem>
#include <string>

#include "platform/directory.h"
#include "shared/gen_exit.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/process.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"

namespace {

using test::slashed;

TEST_IN_FRESH_PROCESS(TempFiles, TheDirectoryIsTheFirstThatCanBeRead) {
    const test::TempDir first;
    const test::TempDir second;
    const std::string missing = first / "missing";
    gen_setenv("TMP", missing.c_str());
    gen_setenv("TEMP", first.path().c_str());
    EXPECT_EQ(gen_tmpdir(second.path().c_str()), first.path());

    // With TEMP gone the hook still answers with first, found by the earlier call. It has to be
    // asked before gen_tmpdir runs again, as that call settles on second.
    gen_setenv("TEMP", nullptr);
    EXPECT_EQ(gen_process_hooks.temporary_directory(), first.path());
    EXPECT_EQ(gen_tmpdir(second.path().c_str()), second.path());
    // The inner call has neither a usable variable nor an argument, and its result goes straight
    // back in as the argument.
    EXPECT_EQ(gen_tmpdir(gen_tmpdir(nullptr)), second.path());
    EXPECT_STREQ(gen_tmpdir(missing.c_str()), platform::kDefaultTempDirectory);
}

TEST_IN_FRESH_PROCESS(TempFiles, NamesCountPastThoseThatAreTaken) {
    const test::TempDir temp;
    gen_setenv("TMP", temp.path().c_str());
    const MallocText first(gen_tmpnam(nullptr, {}, ".c"));
    // The stem is ten characters: "qv_" and seven that hold the process id in base 32, where 1000
    // reads as v8 (31 * 32 + 8).
    const std::string stem = std::string(gen_basename(first.get())).substr(0, 10);
    EXPECT_EQ(slashed(first.get()), temp / stem + "1.c");
    EXPECT_EQ(stem.substr(0, 3), "qv_");
    EXPECT_EQ(std::stoul(stem.substr(3), nullptr, 32), gen_getpid());

    // 2.c is taken, so the source moves on to 3.c. 3.o does not block it, since the ending counts
    // too, and the object then takes the next number, 4.
    temp.write(stem + "2.c", "");
    temp.write(stem + "3.o", "");
    char source[500];
    char object[500];
    EXPECT_EQ(gen_tmp_tempname(nullptr, source, "c", object, "o", {}, nullptr), source);
    EXPECT_EQ(slashed(source), temp / stem + "3.c");
    EXPECT_EQ(slashed(object), temp / stem + "4.o");

    // A pair needs one number free in both places: 5.c is free in temp, but 5.o is taken in out,
    // so both move on to 6.
    temp.write("out/" + stem + "5.o", "");
    gen_tmpnam_pair(nullptr, source, "c", (temp / "out").c_str(), "o");
    EXPECT_EQ(slashed(source), temp / stem + "6.c");
    EXPECT_EQ(gen_tempname(std::string(5000, 'd').c_str(), source, "c", {}, "", {}, ""), nullptr);
}

TEST_IN_FRESH_PROCESS(TempFiles, ABuilderMayChooseTheFirstName) {
    const test::TempDir temp;
    gen_setenv("BUILDER_TEMPORARY_NAME", "chosen");
    const std::string beside = temp / "file";
    EXPECT_EQ(slashed(MallocText(gen_tempname_beside(beside.c_str(), "c")).get()),
              temp / "chosen.c");
    // With chosen.c taken the count steps in at 1, and the name is the bare number without the
    // "qv_" stem.
    temp.write("chosen.c", "");
    EXPECT_EQ(slashed(MallocText(gen_tempname_beside(beside.c_str(), "c")).get()), temp / "1.c");
}

TEST_IN_FRESH_PROCESS(TempFiles, DirectoriesAndFilesAreMadeAnew) {
    const test::TempDir temp;
    gen_setenv("TMP", temp.path().c_str());
    std::string endings;
    for (int i = 0; i < 38; ++i) {
        const std::string name = slashed(gen_mktmpdir(nullptr, 0700));
        ASSERT_TRUE(std::filesystem::is_directory(name));
        // The last place runs through a to z and then 0 to 9, 36 values in all. Directory 0 ends
        // in aa, 26 in a0, and 37 (36 + 1) in bb.
        if (i == 0 || i == 26 || i == 37) endings += name.substr(name.size() - 2);
    }
    EXPECT_EQ(endings, "aaa0bb");

    std::string one = temp / "fileXXXXXX";
    // Both calls start from the same template and write the name they chose into their own buffer,
    // so the copy must be made before the first call.
    std::string two = one;
    const OwnedDescriptor file(gen_mkstemp(one.data()));
    OwnedStream stream(gen_mkstemp_stream(two.data(), "w+"));
    ASSERT_TRUE(file && stream);
    std::fputs("text\n", stream.get());
    // Closing the stream writes out its buffer; read before this, the file could still look empty.
    stream.reset();
    EXPECT_EQ(test::read_file(one), "");
    EXPECT_EQ(test::read_file(two), "text\n");

    std::string nowhere = temp / "missing/fileXXXXXX";
    EXPECT_EQ(gen_mkstemp(nowhere.data()), -1);
    EXPECT_EQ(nowhere, temp / "missing/fileXXXXXX");
}

// A link that leads nowhere hides a name from every test of whether it is in use; the name is
// passed over, and what the link leads to is never made.
TEST_IN_FRESH_PROCESS(TempFiles, ADanglingLinkAtTheNextNameIsPassedOver) {
    if (!test::runs_on_linux_kernel()) GTEST_SKIP() << "links are made on Linux";
    const test::TempDir temp;
    gen_setenv("TMP", temp.path().c_str());
    const std::string nowhere = temp / "nowhere";

    const std::string first = slashed(gen_tmpdirname(nullptr));
    // Asking whether a path exists follows the link and finds nothing, so the name looks free
    // until something is made there.
    const test::SymbolicLink hides_directory(nowhere, first);
    const std::string directory = slashed(gen_mktmpdir(nullptr, 0700));
    EXPECT_EQ(directory, first.substr(0, first.size() - 1) + "b");
    EXPECT_TRUE(std::filesystem::is_directory(directory));

    // Taking one name shows where the count stands. The link then covers the first of the two
    // names after it, and the file must get the second.
    const std::vector<std::string> next =
        test::names_after(slashed(MallocText(gen_tmpnam(nullptr, {}, "tmp")).get()), 2);
    const test::SymbolicLink hides_file(nowhere, next[0]);
    const CreatedFile created = gen_create_tempfile(temp.path().c_str(), "tmp");
    EXPECT_TRUE(created.file);
    EXPECT_EQ(slashed(created.name.get()), next[1]);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace
