// Input that is huge, deep or self-multiplying. A reader that is not linear hits the time limit.
#include <gmock/gmock.h>

#include <random>

#include "support/attribute_files.h"

namespace {

using test::AttributeFiles;

// `count` copies of `piece`, in which '@' becomes the copy's number and '~' the next one.
std::string repeated(const std::string& piece, int count) {
    // With a count of 2, "%define M@ ${M~}\n" defines M0 as ${M1} and M1 as ${M2}. The last copy
    // refers to a name that no copy defines, so a caller may add its own end.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += test::replaced(test::replaced(piece, "@", std::to_string(i)), "~",
                               std::to_string(i + 1));
    }
    return text;
}

TEST(InputLimits, RunawayInputEndsWithAParseError) {
    const std::string deep = "nested too deeply";
    const std::string much = "macros and includes expand to too much text";
    // Here the text stays short while the nesting grows by one per macro, so the depth limit has
    // to end it.
    const std::string chain = repeated("%define M@ ${M~}\n", 5000);
    // Only 60 levels deep, but M0 would expand to 2^60 semicolons, so the amount of text has to be
    // limited as well as the depth.
    const std::string doubling = repeated("%define M@ ${M~}${M~}\n", 60) + "%define M60 ;\n";
    // Macros are tried in plain text, in a quoted string and in an include name, since each place
    // expands them. Including "f" makes the input include itself, because read() stores its text
    // under that name by default.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(100'000, '{'), deep},
        {repeated("a.", 100'000), deep},
        {"%eval V " + std::string(100'000, '('), deep},
        {"%eval V " + repeated("1+", 100'000) + "1", deep},
        {repeated("%define M@ M~\n", 5000) + "%eval V M0", deep},
        {chain + "${M0}", deep},
        {chain + "s = \"$M0\"", deep},
        {chain + "%include \"${M0}\"", deep},
        {"%include \"f\"", "includes " + deep},
        {"%include_many \"*.odb\"", "includes " + deep},
        {doubling + "${M0}", much},
        {doubling + "s = \"$M0\"", much},
        {doubling + "%include \"${M0}\"", much},
        {repeated("%define M@ M~+M~\n", 60) + "%define M60 1\n%eval V M0", much},
        {"%eval V 1" + repeated("+;", 20'000), much},
        {"%include \"fork\"", much},
    };
    for (const auto& [text, reason] : cases) {
        // Shows only the last 40 characters, where the trigger follows the long run of
        // definitions. The min keeps the subtraction from wrapping for shorter texts.
        SCOPED_TRACE(text.substr(text.size() - std::min<size_t>(text.size(), 40)));
        AttributeFiles files;
        files.file.define_macro("N", "0");
        files.folder.write("self.odb", "%include_many \"*.odb\"");
        // N counts the current depth: it goes up on entry and down again on exit. The files nest
        // only 50 deep, below the include limit, yet would be read 2^50 - 1 times in all.
        files.folder.write("fork",
                           "%eval N N+1\n%if N < 50\n%include \"fork\"\n%include \"fork\"\n"
                           "%endif\n%eval N N-1");
        EXPECT_FALSE(files.read(text));
        EXPECT_TRUE(files.file.has_errors());
        EXPECT_THAT(files.messages(), testing::HasSubstr(": parse error: " + reason));
        // An assignment whose value could not be expanded must not leave a partial attribute
        // behind.
        EXPECT_EQ(files.file.find_attribute("s"), nullptr);
    }
}

// A file and a hundred more, each included by the one before, are read; one more is too deep.
TEST(InputLimits, IncludesNestAHundredDeep) {
    for (const int depth : {100, 101}) {
        SCOPED_TRACE(depth);
        AttributeFiles files;
        // Each file includes the next, and the one numbered `depth` holds the value. At 101 the
        // last include is refused, so `deepest` is never set and the lookup gives its default, 0.
        for (int i = 1; i < depth; ++i) {
            files.folder.write("f" + std::to_string(i),
                               "%include \"f" + std::to_string(i + 1) + "\"\n");
        }
        files.folder.write("f" + std::to_string(depth), "deepest = 1\n");
        const bool read = files.read("%include \"f1\"\n", "top");
        EXPECT_EQ(read, depth == 100);
        EXPECT_EQ(files.file.get_int32("deepest", 0), depth == 100 ? 1 : 0);
        if (depth == 100) {
            EXPECT_EQ(files.messages(), "");
        } else {
            EXPECT_THAT(files.messages(),
                        testing::HasSubstr(": parse error: includes nested too deeply"));
        }
    }
}

TEST(InputLimits, LargeInputIsRead) {
    constexpr int kCount = 100'000;
    AttributeFiles files;
    files.folder.write("common", repeated("shared_@ = 1\n", 50));
    // Each of the 5000 sections pulls in 690 characters from the include and 1000 from the macro.
    // These 8.45 million characters must not count as too much.
    EXPECT_TRUE(files.read("%define TEXT " + std::string(1000, '-') + "\n" +
                           repeated("s@ {\n%include \"common\"\nt = \"$TEXT\"\n}\n", 5000)));
    EXPECT_TRUE(files.read(repeated("a@ = @\n", kCount)));
    EXPECT_TRUE(files.read("list = { " + repeated("\"@\", ", kCount - 1) + "\"last\" }"));
    // Builds one string of a million characters from 100,000 appends; copying the whole string at
    // each step would take quadratic time.
    EXPECT_TRUE(files.read(repeated("text += \"0123456789\"\n", kCount)));
    // None of the 100,000 "${" is ever closed. Searching for the brace to the end of the text from
    // each one would be quadratic too.
    EXPECT_TRUE(
        files.read("open = \"" + std::string(10 * kCount, '$') + repeated("${", kCount) + "\""));
    // Open conditions do not fall under the nesting limit that stops braces and expressions.
    EXPECT_TRUE(files.read(repeated("%if 1\n", kCount) + repeated("%endif\n", kCount)));
    EXPECT_TRUE(files.read(std::string(400, '{') + std::string(400, '}')));

    EXPECT_EQ(files.messages(), "");
    // All the reads above add to the same tree: 5000 sections and the single nameless node that
    // holds the 400 nested braces.
    EXPECT_EQ(files.file.child_count(false), 5001u);
    EXPECT_EQ(files.file.child_get_int32("s4999", "shared_49", 0), 1);
    EXPECT_EQ(files.file.get_int32("a99999", 0), 99'999);
    EXPECT_EQ(std::get<ConfigStrList>(files.file.find_attribute("list")->value()).size(),
              size_t{kCount});
    EXPECT_EQ(std::string_view(files.file.get_str("text", "")).size(), 10u * kCount);
}

TEST(InputLimits, RandomTextNeverFailsSilently) {
    // Fragments of the syntax, many of them unfinished. Blanks and newlines are listed twice,
    // which doubles their share.
    const char* pieces[] = {"a",
                            "B",
                            " ",
                            " ",
                            "\n",
                            "\n",
                            "=",
                            "+=",
                            "{",
                            "}",
                            ".",
                            ",",
                            ";",
                            "\"",
                            "\\",
                            "$",
                            "${a}",
                            "${B}",
                            "${",
                            "0x",
                            "1",
                            "-",
                            "#",
                            "(",
                            ")",
                            "?",
                            ":",
                            "\xE4",
                            "\r",
                            "\n%define a ",
                            "\n%define B ",
                            "\n%eval a ",
                            "\n%if ",
                            "\n%else",
                            "\n%endif",
                            "streq(",
                            "\n%include \"",
                            "\n%include_many <*.>"};
    std::mt19937 random(6);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        for (int i = 0; i < 60; ++i) text += pieces[random() % std::size(pieces)];
        AttributeFiles files;
        // Three rounds in four go on after errors, and one in three reads integer lists; as 4 and
        // 3 share no factor, all combinations occur.
        files.file.set_continue_after_errors(round % 4 != 0);
        files.file.set_int_lists(round % 3 == 0);
        const bool succeeded = files.read(text);
        // The text may be accepted or rejected, but a rejection has to set the error state and
        // also leave a message.
        ASSERT_TRUE(succeeded || (files.file.has_errors() && files.messages() != "")) << text;
    }
}

}  // namespace
