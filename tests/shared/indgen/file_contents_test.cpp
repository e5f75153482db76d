#include "shared/indgen/file_contents.h"

#include <gmock/gmock.h>
#include <list>
#include <string>
#include <vector>

#include "platform/host.h"
#include "shared/indgen/file_magic.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/file_status.h"
#include "shared/indgen/line_input.h"
#include "shared/indgensys/files.h"
#include "support/captured_messages.h"
#include "support/file_faults.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;
using test::kNull;
using test::text;
using testing::ElementsAre;
using testing::StartsWith;

class FileContents : public testing::Test {
protected:
    const char* file(std::string_view bytes) {
        return names_.emplace_back(temp.write(std::to_string(names_.size()), bytes)).c_str();
    }

    OwnedStream stream(std::string_view bytes, const char* mode = "r") {
        return OwnedStream(gen_fopen(file(bytes), mode));
    }

    template <typename Reader, typename... Options>
    std::vector<std::string> readAll(std::string_view bytes, Reader read, Options... options) {
        const OwnedStream input = stream(bytes);
        HookText buffer;
        size = 0;
        std::vector<std::string> items;
        while (const char* item = read(input.get(), &buffer, &size, options...)) {
            items.push_back(item);
        }
        return items;
    }

    test::TempDir temp;
    const std::string missing = temp / "missing";
    int32_t size = 0;

private:
    std::list<std::string> names_;
};

TEST_F(FileContents, LinesEndAtAnyLineEndAndHaveAnyLength) {
    EXPECT_THAT(readAll("a\rb\r\n\nc\n\r", gen_getline), ElementsAre("a", "b", "", "c"));
    EXPECT_THAT(readAll("", gen_getline), ElementsAre());
    EXPECT_THAT(readAll("\n", gen_getline), ElementsAre(""));
    EXPECT_EQ(size, 248);
    for (const auto& [length, grown] : {std::pair{247, 248}, {248, 504}, {504, 1016}}) {
        const std::string line(length, 'x');
        EXPECT_THAT(readAll(line, gen_getline), ElementsAre(line));
        EXPECT_EQ(size, grown);
    }

    const std::string line = std::string(5000, 'y') + "\n";
    const OwnedStream input = stream(line + "z");
    EXPECT_EQ(text(gen_fgets_alloc(input.get())), line);
    EXPECT_EQ(text(gen_fgets_alloc(input.get())), "z");
    EXPECT_EQ(text(gen_fgets_alloc(input.get())), "");
}

TEST_F(FileContents, TrimmedLinesAndWords) {
    const char* lines = " \t\n# all\n  x # y \n";
    EXPECT_THAT(readAll(lines, gen_getline_trimmed, true, true), ElementsAre("x"));
    EXPECT_THAT(readAll(lines, gen_getline_trimmed, false, false),
                ElementsAre("", "# all", "x # y"));

    const std::string word(250, 'w');
    EXPECT_THAT(readAll(" a\f\r\nb\vc " + word, gen_getword), ElementsAre("a", "b\vc", word));

    int32_t count = 0;
    char** words = gen_read_words(file(" a\r\nb\vc"), &count);
    EXPECT_THAT(std::vector<std::string>(words, words + count), ElementsAre("a", "b", "c"));
    EXPECT_EQ(words[count], nullptr);
    gen_free_words(words, count);
    EXPECT_EQ(gen_read_words(missing.c_str(), &count), nullptr);
}

TEST_F(FileContents, OnlyTextModeChangesLineEnds) {
    const std::string bytes = "a\r\nb\r\r\n\0\x1A!"s;
    HookText data;
    uint32_t length = 0;
    ASSERT_EQ(gen_read_file(file(bytes), &data, &length), 0);
    EXPECT_EQ(std::string(data.get(), length + 1), bytes + '\0');
    EXPECT_EQ(text(gen_read_file_or_exit(file("a\r\nb"))), "a\r\nb");
    EXPECT_EQ(text(gen_read_text_file_or_exit(file("a\r\nb\r\r\nc\r"))), "a\nb\r\nc\r");

    const OwnedStream input = stream("one\r\ntwo\r\nthree\r\n", "rt");
    gen_fgets_alloc(input.get());
    const int64_t second_line = gen_ftell64(input.get());
    EXPECT_EQ(gen_fseek64(input.get(), 0, SEEK_END), 0);
    EXPECT_EQ(gen_fseek64(input.get(), second_line, SEEK_SET), 0);
    EXPECT_EQ(text(gen_fgets_alloc(input.get())), "two\n");
}

TEST_F(FileContents, WhatCannotBeReadGivesNothing) {
    for (const std::string& path : {missing, temp.path()}) {
        HookText data = hook_text("old");
        uint32_t length = 3;
        EXPECT_EQ(gen_read_file(path.c_str(), &data, &length), -1);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(gen_fopen(path.c_str(), "rt"), nullptr);
        EXPECT_EQ(gen_count_lines(path.c_str()), 0);
    }
    EXPECT_EQ(gen_append_to_file(temp.path().c_str(), "x"), -1);
}

TEST_F(FileContents, AWholeFileHasTheLengthThatArrived) {
    if (!test::runs_on_linux_kernel()) GTEST_SKIP();
    const std::string path = test::file_shorter_than_its_size();
    const std::string contents = test::read_file(path);
    ASSERT_GT(gen_file_size(path.c_str()), static_cast<int64_t>(contents.size()));
    HookText data;
    uint32_t length = 0;
    ASSERT_EQ(gen_read_file(path.c_str(), &data, &length), 0);
    EXPECT_EQ(std::string(data.get(), length), contents);
}

TEST(FileContentsDeathTest, ReadOrExit) {
    EXPECT_EXIT(gen_read_file_or_exit("no/such"), testing::ExitedWithCode(1),
                "fatal: Cannot open file 'no/such'");
}

TEST_F(FileContents, LineCountsAndMarkerFiles) {
    EXPECT_EQ(gen_count_lines(file("")), 0);
    EXPECT_EQ(gen_count_lines(file("\n\r\n")), 2);
    EXPECT_EQ(gen_count_lines(file("a\nb")), 2);

    temp.write("sub/full", "first\r\nsecond\n");
    temp.write("blank", "\n");
    temp.write("empty", "");
    const char* dir = temp.path().c_str();
    EXPECT_EQ(text(gen_marker_file_line(dir, "sub", "full", "else")), "first");
    EXPECT_EQ(text(gen_marker_file_line(dir, "blank", nullptr, "else")), "");
    EXPECT_EQ(text(gen_marker_file_line(dir, nullptr, "empty", "else")), "else");
    EXPECT_EQ(text(gen_marker_file_line(dir, nullptr, nullptr, nullptr)), kNull);
}

TEST_F(FileContents, AppendingAndCopyingToStreams) {
    const std::string large(20000, 'x');
    const std::string out = temp / "out";
    EXPECT_EQ(gen_append_to_file(out.c_str(), "%d-", 1), 0);
    EXPECT_EQ(gen_append_to_file(out.c_str(), "%I64d-", int64_t{1} << 32), 0);
    const OwnedStream output(gen_fopen(out.c_str(), "a"));
    EXPECT_EQ(gen_copy_file_to_stream(file(large + "\r\n"), output.get()), 0);

    const OwnedStream input = stream("abc_de");
    EXPECT_EQ(gen_copy_stream_bytes(input.get(), output.get(), 3), 0);
    EXPECT_EQ(gen_copy_stream_bytes(input.get(), output.get(), -1), 0);
    EXPECT_EQ(gen_copy_stream_bytes(input.get(), output.get(), 2), -1);

    EXPECT_EQ(gen_copy_text_file_to_stream(file("t\r\n"), output.get()), 0);
    EXPECT_EQ(test::read_file(out), "1-4294967296-" + large + "\r\nabcdet\n");
    // In text mode, as the stream's own writes would be.
    const std::string lines = temp / "lines";
    EXPECT_EQ(gen_append_to_file(lines.c_str(), "%s\n", "line"), 0);
    EXPECT_EQ(test::read_file(lines), platform::windows_version() ? "line\r\n" : "line\n");
}

TEST_F(FileContents, FailedReadsAndWritesAreFailures) {
    if (!test::runs_on_linux_kernel()) GTEST_SKIP();
    const std::string full = test::file_failing_writes();
    const std::string broken = test::file_failing_reads();
    const OwnedStream no_space(gen_fopen(full.c_str(), "r+"));
    const OwnedStream no_data(gen_fopen(broken.c_str(), "r"));
    ASSERT_TRUE(no_space && no_data);
    const OwnedStream output = stream("", "w");

    EXPECT_EQ(gen_append_to_file(full.c_str(), "short"), -1);
    EXPECT_EQ(gen_copy_file_to_stream(file("short"), no_space.get()), -1);
    EXPECT_EQ(gen_copy_stream_bytes(stream(std::string(20000, 'x')).get(), no_space.get(), -1), -2);
    EXPECT_EQ(gen_copy_file_to_stream(broken.c_str(), output.get()), -1);
    EXPECT_EQ(gen_copy_text_file_to_stream(broken.c_str(), output.get()), -1);
    EXPECT_EQ(gen_copy_stream_bytes(no_data.get(), output.get(), -1), -1);
}

TEST_F(FileContents, MagicNumbers) {
    const std::pair<const char*, int> cases[] = {
        {"!<arch>\nx", 2},    {"<aiaff>\n", 3}, {"!<elfa>\n", 4}, {"!<arch64>\n", 5},
        {"!<arch64>\r\n", 6}, {"!<arch>", 0},   {"!<a", 1},       {"\177ELF", 1},
    };
    test::CapturedMessages messages;
    for (const auto& [bytes, type] : cases) {
        const OwnedStream input = stream("@"s + bytes);
        std::getc(input.get());
        EXPECT_EQ(static_cast<int>(gen_archive_type(input.get(), nullptr)), type) << bytes;
        EXPECT_EQ(gen_is_elf_file(input.get()), *bytes == '\177');
        EXPECT_EQ(std::getc(input.get()), *bytes);
    }
    EXPECT_THAT(
        messages.take(),
        ElementsAre(StartsWith("error: archive file '<unknown>' has had carriage-returns")));
}

}  // namespace
