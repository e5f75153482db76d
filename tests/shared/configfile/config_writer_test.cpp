/*
 * Writes trees to a temporary folder and compares the resulting text, or the tree that a second
 * reader builds from it. Fixed examples pin down the nested and flat layouts and the hook that
 * runs before each node; others make the write fail and check what is reported and left on disk.
 * The last test generates random trees full of awkward characters and requires that writing and
 * reading return the same tree. Options that shape reading, such as integer lists and macros, have
 * to be set before the text is read.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <random>

#include "shared/configfile/input_limits.h"
#include "support/attribute_files.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"

namespace {

using test::AttributeFiles;
using test::shown;

// Line ends are unified, so one expected text serves platforms that write "\r\n" too. A failed
// write marks the test as failed but does not stop it.
std::string written(AttributeFiles& files) {
    const std::string path = files.folder / "out";
    EXPECT_TRUE(files.file.write_file(path.c_str()));
    return test::replaced(test::read_file(path), "\r\n", "\n");
}

TEST(ConfigWriter, NestedAndFlatForms) {
    AttributeFiles files;
    files.file.set_int_lists(true);
    // A repeated name is written with +=, so that reading adds a second record instead of
    // overwriting the first. Attributes come before children, which moves l ahead of "b.c". That
    // name needs quotes because a bare dot would split it into a path.
    ASSERT_TRUE(files.read(R"(Port = 1234 Port += -1
        a { "b.c" { s = "it's\t\$" w = 0xABCDEF012 } l = { "x", "y" } { n = { 1, -2 } } })"));
    EXPECT_EQ(written(files), R"(Port = 1234
Port += -1
a {
    l = { "x", "y" }
    "b.c" {
        s = "it\'s\t\$"
        w = 0xabcdef012
    }
     {
        n = { 1, -2 }
    }
}
)");
    // The flat form is lossy: lists shrink to "...", the tab and $ stand unescaped, and "b.c"
    // looks like two levels. The nameless child leaves an empty step, as in a..n.
    files.file.set_flat(true);
    EXPECT_EQ(written(files),
              "Port=1234\nPort=-1\na.l=...\na.b.c.s=\"it\\'s\t$\"\n"
              "a.b.c.w=0xabcdef012\na..n=...\n");
}

TEST(ConfigWriter, ReportsAStreamThatTakesNothing) {
    // Ignores the requested mode and opens for reading, so an existing file gives a stream that
    // refuses every write.
    config_file_hooks read_only({
        .open = [](void*, const char* path, const char*) { return std::fopen(path, "r"); },
    });
    AttributeFiles files(&read_only);
    files.file.add_int32("x", 1);
    // A file that cannot be opened makes the write return false without a message; only the second
    // attempt, which gets a stream, reports one.
    EXPECT_FALSE(files.file.write_file((files.folder / "absent").c_str()));
    EXPECT_FALSE(files.file.write_file(files.folder.write("out", "").c_str()));
    EXPECT_EQ(files.messages(), "error: failed when writing out");
}

TEST_IN_FRESH_PROCESS(ConfigWriterFile, AFailedWriteKeepsTheOldFileAndLeavesNothingNew) {
    if (!test::runs_on_linux_kernel()) return;
    AttributeFiles files;
    // The 30000 characters exceed the 20000-byte limit set below, so the write breaks off midway.
    // The limit applies to the whole process, hence the fresh one.
    ASSERT_TRUE(files.read("s = \"" + std::string(30000, 'x') + "\""));
    const std::string old = "old = 1\n";
    const std::string path = files.folder.write("out", old);
    // Removes the input that read() left in the folder, so that the count of 1 below stands for
    // "out" alone and would reveal a leftover temporary file.
    std::filesystem::remove(files.folder / "f");
    test::limit_file_size(20000);
    EXPECT_FALSE(files.file.write_file(path.c_str()));
    EXPECT_EQ(test::read_file(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files.folder.path()), {}), 1);
    EXPECT_EQ(files.messages(), "error: failed when writing out");
}

#ifndef _WIN32  // Windows keeps pipes out of folders
// Anyone may put a pipe where the file is to go; one that nobody reads fails the write at once.
TEST(ConfigWriter, APipeThatNobodyReadsNeverKeepsTheWriterWaiting) {
    AttributeFiles files;
    files.file.add_int32("x", 1);
    const std::string pipe = files.folder / "pipe";
    const test::Fifo fifo(pipe);
    if (test::can_act_for_other_user()) test::give_to_other_user(pipe);
    EXPECT_FALSE(files.file.write_file(pipe.c_str()));
}
#endif

TEST(ConfigWriter, TheHookWritesBeforeEachNode) {
    config_file_hooks marking({
        .on_write = [](void*, FILE* stream, const char* prefix,
                       bool) { std::fprintf(stream, "#<%s>\n", prefix ? prefix : "top"); },
    });
    AttributeFiles files(&marking);
    ASSERT_TRUE(files.read("a.b { }"));
    EXPECT_EQ(written(files), "#<top>\n#<>\na {\n#<    >\n    b {\n    }\n}\n");
}

// The reader takes back what the writer makes of the deepest tree that a file may hold.
TEST(ConfigWriter, TheDeepestTreeThatReadsIsWrittenSoThatItReadsBack) {
    // Depth 2 gives "a0 {a1 { x = 1 }}". Alternating names let the lookup below prove that levels
    // were neither merged nor swapped.
    const auto nested = [](size_t depth) {
        std::string text;
        for (size_t i = 0; i < depth; ++i) text += "a" + std::to_string(i % 2) + " {";
        return text + " x = 1 " + std::string(depth, '}');
    };
    AttributeFiles files;
    ASSERT_TRUE(files.read(nested(kMaxNesting)));
    AttributeFiles copy;
    ASSERT_TRUE(copy.read(written(files)));
    EXPECT_EQ(shown(copy.file), shown(files.file));
    EXPECT_EQ(copy.file.find_great_grandchild("a0", "a1", "a0")->child_count(false), 1u);

    EXPECT_FALSE(copy.read(nested(kMaxNesting + 1)));
    EXPECT_THAT(copy.messages(), testing::EndsWith("parse error: nested too deeply"));
}

class RandomTree {
public:
    // Adds up to five attributes and, while depth remains, up to three children, so recursion ends
    // at depth 0. Children may be nameless; attributes with an empty name are skipped.
    void fill(config_node& node, int depth) {
        for (size_t left = random_() % 6; left > 0; --left) {
            const std::string name = text();
            if (!name.empty()) addAttribute(node, name.c_str());
        }
        for (size_t left = depth ? random_() % 4 : 0; left > 0; --left) {
            fill(*node.child(text().c_str()), depth - 1);
        }
    }

private:
    // Strings up to four awkward pieces together, some preceded by a random byte from 1 to 255.
    // Zero is left out because the result is passed on as a C string.
    std::string text() {
        const char* awkward[] = {"$", "${M}", "$M", "\\", "\"", "'", "\n", "\r", "\x1a", "\1", "%",
                                 "#", ".",    " ",  "{",  "}",  "=", "7",  "M",  "/",    "no"};
        std::string result;
        for (size_t left = random_() % 5; left > 0; --left) {
            if (random_() % 4 == 0) result += static_cast<char>(1 + random_() % 255);
            result += awkward[random_() % std::size(awkward)];
        }
        return result;
    }

    int32_t number() { return random_() % 8 ? static_cast<int32_t>(random_()) : INT32_MIN; }

    void addAttribute(config_node& node, const char* name) {
        const size_t items = 1 + random_() % 3;
        const size_t kind = random_() % 5;
        // One kind per name: strings and lists grow by appending, while integers become separate
        // records of the same name.
        for (size_t i = 0; i < items; ++i) {
            switch (kind) {
                case 0: node.append_str(name, text().c_str()); break;
                case 1: node.append_str_list(name, text().c_str()); break;
                case 2: node.append_int32_list(name, number()); break;
                case 3: node.add_int32(name, number()); break;
                // The factor is odd, hence never zero, so the product always needs more than 32
                // bits and reads back as a 64-bit value; 1 becomes 4294967296.
                default: node.add_int64(name, int64_t{number() | 1} * (int64_t{1} << 32)); break;
            }
        }
    }

    // The fixed seed repeats the same trees on each run, so a failure can be reproduced.
    std::mt19937 random_{7};
};

TEST(ConfigWriter, RandomTreesReadBackTheSame) {
    RandomTree trees;
    for (int round = 0; round < 200; ++round) {
        AttributeFiles original;
        trees.fill(original.file, 3);
        const std::string text = written(original);

        // Every line end of the text is one that the writer made.
        for (const char* line_end : {"\n", "\r\n"}) {
            config_file copy("copy");
            copy.set_int_lists(true);
            // If the writer left a $M or ${M} unescaped, the word "expanded" would turn up in the
            // copy and the trees would differ.
            copy.define_macro("M", "expanded");
            const std::string path =
                original.folder.write("in", test::replaced(text, "\n", line_end));
            ASSERT_TRUE(copy.read_file(path.c_str())) << text;
            ASSERT_EQ(shown(copy), shown(original.file)) << text;
            ASSERT_EQ(original.messages(), "");
        }
    }
}

}  // namespace
