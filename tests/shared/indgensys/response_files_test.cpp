/*
 * Tests both directions of response files: gen_expand_atat_args and gen_splice_atat_file replace
 * an @@file argument by the lines of that file, and gen_write_atat_file moves an argument list
 * that is too long into such a file. The helpers build null-terminated argument arrays and copy
 * results out of them, so expectations can be written as plain strings. What one side writes is
 * read back through the other.
 */
#include "shared/indgensys/response_files.h"

#include <gmock/gmock.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "shared/gen_alloc.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/temp_files.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace {

using std::filesystem::exists;
using testing::ElementsAre;
using Texts = std::vector<std::string>;

// The pointers lead into the strings themselves, so texts has to outlive the array and stay
// unchanged. Two arrays made from the same texts compare equal by address.
std::vector<char*> argv_of(Texts& texts) {
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    return argv;
}

Texts expand(Texts texts) {
    std::vector<char*> argv = argv_of(texts);
    int argc = 0;
    char** expanded = gen_expand_atat_args(argv.data(), static_cast<int>(texts.size()), &argc);
    // The caller's own array may come back, and that one must not be freed.
    const HookPtr<char*> owned(expanded == argv.data() ? nullptr : expanded);
    EXPECT_EQ(expanded[argc], nullptr);
    return {expanded, expanded + argc};
}

TEST(ResponseFiles, EachLineWithTextIsOneArgument) {
    const test::TempDir temp;
    const std::string empty = "@@" + temp.write("empty", "");
    const std::string lines = temp.write("lines", "\n  a b \r\n\r\n \t\n" + empty + "\rlast");
    // The first argument, the program name, is not expanded. Blank lines vanish, leading blanks go
    // but trailing ones stay, a lone carriage return ends a line, and an @@ reference inside a
    // file is kept as text. Empty files contribute nothing, and a missing one leaves its argument
    // as it was.
    EXPECT_THAT(expand({empty, "@@" + lines, empty, empty, "@@missing", "x"}),
                ElementsAre(empty, "a b ", empty, "last", "@@missing", "x"));
    EXPECT_TRUE(exists(lines));
    EXPECT_THAT(expand({"tool", "@x"}), ElementsAre("tool", "@x"));
}

TEST(ResponseFiles, ARemovalRequestIsLeftOutWhereverItStands) {
    const test::TempDir temp;
    const std::string file = temp.write("file", "-remove_atatfile\na\nb\n");
    Texts texts = {"tool", "-remove_atatfile", "@@", "-remove_atatfile", "x"};
    int index = 2;
    int argc = 5;
    const HookPtr<char*> argv(
        gen_splice_atat_file(file.c_str(), argv_of(texts).data(), &index, &argc));
    EXPECT_THAT(Texts(argv.get(), argv.get() + argc), ElementsAre("tool", "a", "b", "x"));
    // Three of five arguments went and two came in. Index 2 is now b, the last one from the file,
    // so a loop that steps on continues with x.
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(exists(file));
}

TEST_IN_FRESH_PROCESS(ResponseFiles, LongArgumentsGoIntoAFileThatReadsBack) {
    const test::TempDir temp;
    gen_setenv("TMP", temp.path().c_str());
    Texts texts = {"one two", "%s"};
    std::vector<char*> argv = argv_of(texts);
    EXPECT_EQ(gen_write_atat_file(argv.data(), 12), 12);
    EXPECT_EQ(argv, argv_of(texts));

    // One below the counted length of 12 is enough to move the arguments into a file.
    gen_write_atat_file(argv.data(), 11);
    ASSERT_EQ(argv[1], nullptr);
    const HookText reference(argv[0]);
    EXPECT_THAT(expand({"tool", reference.get()}), ElementsAre("tool", "one two", "%s"));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));

    // A line break would split the argument in two on reading, the second part posing as an
    // option, so the list stays as it is even at limit 0.
    texts = {"name\n--another-option"};
    argv = argv_of(texts);
    gen_write_atat_file(argv.data(), 0);
    EXPECT_EQ(argv, argv_of(texts));
}

// Dangling links wait at the next free names, made by another account where there is one; the old
// way of testing a name for existence took each for free and wrote through it.
TEST_IN_FRESH_PROCESS(ResponseFiles, TheFileIsNewAndOnlyOurs) {
    const test::TempDir temp;
    if (!test::runs_on_linux_kernel()) return;
    const bool other_user = test::can_act_for_other_user();
    if (other_user) test::change_mode(temp.path(), 01777);
    gen_setenv("TMP", temp.path().c_str());
    const MallocText last(gen_tmpnam(nullptr, {}, "tmp"));
    std::vector<std::unique_ptr<test::SymbolicLink>> links;
    for (const std::string& name : test::names_after(last.get(), 3)) {
        links.push_back(std::make_unique<test::SymbolicLink>(temp / "planted", name));
        if (other_user) test::give_to_other_user(name);
    }
    Texts texts = {"secret"};
    std::vector<char*> argv = argv_of(texts);
    gen_write_atat_file(argv.data(), 0);
    const HookText reference(argv[0]);
    EXPECT_FALSE(exists(temp / "planted"));
    const std::string file = reference.get() + 2;
    // The three planted names are passed over and the fourth is used.
    EXPECT_EQ(file, test::names_after(last.get(), 4).back());
    const test::LinuxStatus status = test::linux_status(file);
    EXPECT_EQ(status.mode & 0170000, 0100000u);
    EXPECT_EQ(status.owner, test::linux_status(temp.path()).owner);
    // Wine gives a new file the mode that the Linux account's defaults ask for.
    if (!platform::kProgramsNeedExtension) {
        EXPECT_EQ(status.mode & 0777, 0600u);
    }
    EXPECT_THAT(expand({"tool", reference.get()}), ElementsAre("tool", "secret"));
}

TEST(ResponseFilesDeathTest, AFileThatCannotBeMadeIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Texts texts = {"x"};
    EXPECT_EXIT((gen_setenv("BUILDER_TEMPORARY_NAME", "no/such/name"),
                 gen_write_atat_file(argv_of(texts).data(), 0)),
                testing::ExitedWithCode(1), "fatal: Can't open .*name.tmp for writing");
}

}  // namespace
