#include "shared/configfile/config_file.h"

#include <gmock/gmock.h>
#include <deque>
#include <filesystem>

#include "support/attribute_files.h"
#include "support/file_faults.h"

namespace {

using test::AttributeFiles;
using test::expect_files;
using test::shown;

std::string parse_error(int line, const std::string& reason) {
    const std::string where = line ? "line " + std::to_string(line) : "At end of source";
    return "error: \"f\", " + where + ": parse error: " + reason;
}

TEST(ConfigFile, Statements) {
    expect_files(true, {
                           {"", ""},
                           {"# nothing\n\n ;; \t\n", ""},
                           {"a.b.c = 1", "a{b{c=1}}"},
                           {"a.x = 1; y = 2\nz = 3\n", "z=3 a{x=1 y=2}"},
                           {"a.x =\n1; y = 2", "y=2 a{x=1}"},
                           {"a { b.c { x = 1 } y = 2 }\nz = 3", "z=3 a{y=2 b{c{x=1}}}"},
                           {"a {\nx = 1\n}\nb { }\na { y = 2 x = 3 }", "a{x=3 y=2} b{}"},
                           {"{ x = 1 } { x = 2 }", "{x=1} {x=2}"},
                           {"\"a.b\\t\" = 1 0x1F/y = 2", "a.b\t=1 0x1F/y=2"},
                           {"x = 1\ry = \\\n2", "x=1 y=2"},
                           {"s = \"a\x1a\" # \x1a b\r\nt = 2\r\n", "s='a\x1a' t=2"},
                           {std::string("x\0y = 1", 7), "xy=1"},
                       });
}

TEST(ConfigFile, Values) {
    expect_files(true,
                 {
                     {"a = 0x1F b = 017 c = -5 d = 12abc e = 4K", "a=31 b=15 c=-5 d=12 e=4"},
                     {"a = 0x80000000 b = 0xFFFFFFFF c = -4294967295", "a=-2147483648 b=-1 c=1"},
                     {"a = 4294967296 b = -0x100000000", "a=4294967296L b=-4294967296L"},
                     {"a = Off b = nothing c = FALSE d = Yesterday e = on f = true",
                      "a=0 b=0 c=0 d=1 e=1 f=1"},
                     {R"(s = "a # b" # c)", "s='a # b'"},
                     {R"(s = "\"\\\n\101\x41\x414\5\q")", "s='\"\\\nAAA45q'"},
                     {"s = \"open\nt = \"end\\", "s='open' t='end\\'"},
                     {R"(s = "a" s += "b" n = 1 n += 2 m = 1 m += "t")", "s='ab' n=1 n=2 m='t'"},
                     {"l = { \"a\"\n, \"b\"\n}\nl += { \"c\" }", "l=['a','b','c']"},
                     {R"(l = { "a", "b" } l = { "c" })", "l=['c']"},
                 });
}

TEST(ConfigFile, ErrorsNameFileAndLineAndKeepWhatWasRead) {
    expect_files(false,
                 {
                     {"a = 1\nx\n= 2", "a=1", parse_error(2, "unexpected end of line")},
                     {"a = \\\n1\nb = \\\n- \n1", "a=1", parse_error(3, "unexpected end of line")},
                     {"a { }\n}\nb = 1", "a{}", parse_error(2, "unexpected '}'")},
                     {"a {\nx = 1\n", "a{x=1}", parse_error(0, "expected '}'")},
                     {"x -= 3", "", parse_error(1, "unknown operator sequence \"-=\" ")},
                     {"x * 3", "", parse_error(1, "unknown operator sequence \"*")},
                     {"= 3", "", parse_error(1, "empty attribute name")},
                     {"x =\n", "", parse_error(0, "empty attribute value")},
                     {"x = falsey", "", parse_error(1, "")},
                     {"${}", "", "error: macro not defined() ...\n" + parse_error(1, "")},
                     {"l = { }", "", parse_error(1, "expected a string")},
                     {"l = { 1 }", "", parse_error(1, "expected a string")},
                     {"l = {\n\"a\" }", "", parse_error(1, "unexpected end of line")},
                     {"l = { \"a\",\n\"b\" }", "l=['a']", parse_error(1, "unexpected end of line")},
                     {R"(l = { "a" "b" })", "l=['a']", parse_error(1, "expected '}'")},
                 });
}

TEST(ConfigFile, Options) {
    const auto numbers = [](AttributeFiles& files) {
        files.file.set_int_lists(true);
        files.file.set_size_suffixes(true);
    };
    expect_files(true,
                 {
                     {"a = 4k b = -1M c = 4096M d = 1G", "a=4096 b=-1048576 c=4294967296L d=1"},
                     // Too large to scale: never taken for a small 32-bit number.
                     {"e = 0x100000000000M f = 0x100000000001m", "e=0L f=1048576L"},
                     {"w = -0x100000000000M y = 0x40000000000001k", "w=0L y=1024L"},
                     {R"(l = { -1, 0x10, -2 } l += { 3 } t = { "a" })", "l=[-1,16,-2,3] t=['a']"},
                 },
                 numbers);
    expect_files(false,
                 {
                     {"l = { x }", "", parse_error(1, "expected an integer or string")},
                     {"l = { 1, \"a\" }", "l=[1]", parse_error(1, "expected an integer")},
                     {"l = { 1, -", "l=[1]", parse_error(0, "expected an integer")},
                 },
                 numbers);
    expect_files(true, {{"a.x=0x10\na.y=yes", "a{x='0x10' y='yes'}"}},
                 [](AttributeFiles& files) { files.file.set_flat(true); });

    AttributeFiles files;
    files.file.set_continue_after_errors(true);
    EXPECT_TRUE(files.read("a.x ? 1 lost = 1\ny = 2"));
    EXPECT_TRUE(files.file.has_errors());
    EXPECT_EQ(shown(files.file), "y=2 a{}");
}

TEST(ConfigFile, FilesMergeAndShareMacrosOnlyOnRequest) {
    AttributeFiles files;
    ASSERT_TRUE(files.read("%define A 1\nchip { x = 1 y = 2 l = { \"a\" } }", "one"));
    files.file.find_child("chip")->get_required_int32("z", 0);
    EXPECT_EQ(files.messages(), R"(warning: "one:chip": is missing required int32 attribute "z")");

    files.file.define_macro("KEPT", "old");
    files.file.set_import_macros(true);
    ASSERT_TRUE(
        files.read("%define B 2\n%define KEPT 3\nchip { x = ${KEPT} l += { \"b\" } }", "two"));
    EXPECT_EQ(shown(files.file), "chip{x=3 y=2 l=['a','b']}");
    EXPECT_STREQ(files.file.find_child("chip")->path_name(true).get(), "chip");
    EXPECT_EQ(files.file.macro_value("A", true), nullptr);
    EXPECT_STREQ(files.file.macro_value("B", true), "2");
    EXPECT_STREQ(files.file.macro_value("KEPT", true), "old");
    EXPECT_EQ(files.messages(), "error: macro not defined(A) ...");

    EXPECT_FALSE(files.file.read_file((files.folder / "absent").c_str()));
    EXPECT_TRUE(files.file.has_errors());
    EXPECT_EQ(files.messages(), "");
    EXPECT_EQ(files.file.files_read().count(), 2u);
    EXPECT_FALSE(files.file.read_file(files.folder.path().c_str()));
}

TEST(ConfigFile, MacrosFromTheProgram) {
    config_file other("other");
    other.define_macro_int("N", -7);
    other.define_macro("X", "overruled");
    other.add_str("S", "text");
    other.add_int32("E", 1);
    expect_files(true,
                 {{R"(v = "$X $N $S <$E$BARE> $__TAVIK_HOST__")", "v='Y=Z -7 text <> win64'"}},
                 [&](AttributeFiles& files) {
                     files.file.define_macro_assignment("X=Y=Z");
                     files.file.define_macro_assignment("BARE");
                     files.file.define_macros_from(&other);
                     files.file.merge_macros(&other);
                 });
}

// Only a regular file is read by name: a pipe would keep the reader waiting for a writer, and a
// device may never end. A file that is read all the same is the one named, through any link.
TEST(ConfigFile, ReadsByNameOnlyARegularFile) {
    AttributeFiles files;
    const std::string file = files.folder.write("real", "x = 1");
    std::deque<test::Fifo> pipes;
    std::deque<test::SymbolicLink> links;
#ifdef _WIN32
    std::vector<std::string> refused = {"NUL", "CON"};
#else
    std::vector<std::string> refused = {"/dev/null", "/dev/zero"};
#endif
    refused.push_back(files.folder.path());
    if (test::runs_on_linux_kernel()) {
        refused.push_back(files.folder / "pipe");
        pipes.emplace_back(refused.back());
        refused.push_back(files.folder / "link to pipe");
        links.emplace_back(files.folder / "pipe", refused.back());
    }
    for (const std::string& name : refused) {
        config_file read("test", nullptr, false);
        EXPECT_FALSE(read.read_file(name.c_str())) << name;
        EXPECT_TRUE(read.has_errors()) << name;
    }
    EXPECT_EQ(files.messages(), "");
    if (test::runs_on_linux_kernel()) {
        links.emplace_back(file, files.folder / "link");
        EXPECT_TRUE(files.file.read_file((files.folder / "link").c_str()));
        EXPECT_EQ(shown(files.file), "x=1");
    }
}

TEST(ConfigFile, HooksSupplyMacrosAndDecideWhatIsOpened) {
    using Log = std::vector<std::string>;
    Log log;
    auto* hooks = new config_file_hooks({
        .context = &log,
        .destroy = [](void* context) { static_cast<Log*>(context)->push_back("destroyed"); },
        .is_defined = [](void*, const char* name) { return name == std::string("H"); },
        .get_value = [](void*, const char*) { return "7"; },
        .eval_cmd = [](void*, const char* command) { return hook_text(command).release(); },
        .may_open =
            [](void* context, const char* current, const char* path, int depth) {
                static_cast<Log*>(context)->push_back((current ? "nested " : "top ") +
                                                      std::to_string(depth));
                return !std::string(path).ends_with("secret");
            },
    });
    {
        const test::TempDir folder;
        config_file file("test", hooks, true);
        EXPECT_TRUE(file.read_file(folder.write("top.secret", "leak = 1").c_str()));
        EXPECT_TRUE(file.read_file(folder
                                       .write("f",
                                              "%include \"top.secret\"\n"
                                              "%include_many \"*.secret\"\n"
                                              "%eval V env(any) * eval_cmd(\"0x10\")\n"
                                              "h = ${H} v = ${V}")
                                       .c_str()));
        EXPECT_EQ(shown(file), "h=7 v=112");
    }
    EXPECT_THAT(log, testing::ElementsAre("top 0", "top 0", "nested 1", "nested 1", "destroyed"));
}

}  // namespace
