#include "shared/configfile/source_reader.h"

#include <gmock/gmock.h>

#include "shared/configfile/lexical.h"
#include "shared/program_name.h"
#include "support/attribute_files.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/hook_text.h"
#include "support/working_directory.h"

namespace {

using test::AttributeFiles;
using test::expect_files;

TEST(SourceReader, MacroReferences) {
    expect_files(true, {
                           {"%define N 5 w = 6\nv = ${N}", "v=5 w=6"},
                           {"%define E\n${E} v = ${E}\n${E} 1 ${E}", "v=1"},
                           {"%define A 1\nx = ${A} y = ${A}", "x=1 y=1"},
                           {"%define A x\n%define B A ${A} 0xA 0x ${U} \"\\\"\"\ns = \"$B|${A}y\"",
                            "s='x x 0xA 0x ${U} \"\\\"\"|xy'"},
                           {R"(s = "$U $ \${U} ${U} ${open")", "s='$U $ ${U} U ${open'",
                            "error: macro not defined(U) ..."},
                           {"%define A ${A}\n${A} = 1", "A=1",
                            R"(error: "f", line 2: error: macro recursion detected for: "A")"},
                           {"%define A <A>\ns = \"$A\"", "s='<A>'",
                            R"(error: "f", line 2: error: macro recursion detected for: "A")"},
                       });
}

void write_included_files(AttributeFiles& files) {
    files.folder.write("x", "x = 1");
    files.folder.write("bad", "\n?");
    files.folder.write("sub/outer", "%include <inner>\n%include \"${__DIR__}/inner\"\n");
    files.folder.write("sub/inner", "s += \"i\"\n%define FROM_INNER 1\n");
    files.folder.write("many/b.odb", "s += \"b\"\n%include \"${__DIR__}/../x\"");
    files.folder.write("many/Z.ODB", "s += \"Z\"");
    files.folder.write("many/a.odb", "");
    files.folder.write("many/c.txt", "s += \"c\"");
    files.folder.write("many/d.odb/e.odb", "s += \"e\"");
}

TEST(SourceReader, Includes) {
    expect_files(
        true,
        {
            {"a {\n  % include \"x\"\n}", "a{x=1}"},
            {"%include \"sub/outer\"\n%include \"${__DIR__}/x\"\nn = ${FROM_INNER}",
             "s='ii' x=1 n=1"},
            {"%include_many \"many/*.odb\"\n%include \"${__DIR__}/sub/inner\"", "s='Zbi' x=1"},
            {"%include_many \"many/*.none\"\ny = 2", "y=2"},
            {"%define D s${U}\n%define U ub\n%include \"${D}/inner\"", "s='i'"},
            {"%if 0\n%include \"absent\"\n%endif", ""},
            {"%if fileexists(\"${__DIR__}/x\") && !file_exists(\"${__DIR__}/y\")\ny = 1\n%endif",
             "y=1"},
        },
        write_included_files);
}

TEST(SourceReader, AFileOpenedByARelativePathFindsItsOwnDirectory) {
    AttributeFiles files;
    write_included_files(files);
    const test::WorkingDirectory inside(files.folder.path());
    EXPECT_TRUE(files.file.read_file("sub/outer"));
    EXPECT_TRUE(files.read("%include \"${__DIR__}/x\"") && files.file.read_file("f"));
    EXPECT_EQ(test::shown(files.file), "s='ii' x=1");
}

TEST(SourceReader, DirectoryMacrosInFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"${__OS_DIR__}/${__TARGET_DIR__}/${__TOOLS_DIR__}", "os/target/tools"},
        {"${__TOOLS_DEFAULTS_DIR__}/${__TAVIK_TARGET_DIR__}", "defaults/ide"},
        {"${__TAVIK_DEFAULTS_DIR__}",
         "MACRO_TAVIK_DEFAULTS_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS"},
        {"a_TAVIK_DIR", "aTAVIK_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS"},
        {"${UNDEFINED}/${open", "${UNDEFINED}/${open"},
    };
    const auto preprocessor = simple_preprocessor::create('%', nullptr, nullptr);
    preprocessor->define("__OS_DIR__", "os");
    preprocessor->define("__TARGET_DIR__", "target");
    preprocessor->define("__TOOLS_DIR__", "tools");
    preprocessor->define("__TOOLS_DEFAULTS_DIR__", "defaults");
    preprocessor->define("__TAVIK_TARGET_DIR__", "ide");
    for (const auto& [name, expanded] : cases) {
        EXPECT_STREQ(preprocessor->expand_dir_macros(hook_text(name)).get(), expanded);
    }
}

TEST(SourceReader, AReadErrorIsNotTheEndOfTheFile) {
    if (!test::runs_on_linux_kernel()) GTEST_SKIP();
    config_file_hooks failing({
        .open = [](void*, const char*,
                   const char*) { return std::fopen(test::file_failing_reads().c_str(), "rb"); },
    });
    AttributeFiles files(&failing);
    EXPECT_FALSE(files.read("x = 1"));
    EXPECT_TRUE(files.file.has_errors());
    EXPECT_EQ(files.messages(), R"(error: "f", line 1: error: could not read "f" )");
}

TEST(SourceReader, AFailedIncludeFailsTheRead) {
    const std::string at = R"(error: "f", line 2: error: )";
    expect_files(
        false,
        {
            {"a { x = 1\n%include \"absent\"\ny = 2 }", "a{x=1}",
             at + R"(could not open "absent" )"},
            {"\n%include \"sub\"", "", at + R"(could not open "sub" )"},
            {"\n%include \"NUL\"", "", at + R"(could not open "NUL" )"},
            {"\n%include \"/dev/zero\"", "", at + R"(could not open "/dev/zero" )"},
            {"\n%include_many \"many/b.*\"", "", at + "Unsupported format for include_tavik"},
            {"\n%include_many \"absent/*.odb\"", "", at + R"(could not open directory "absent" )"},
            {"\n%include \"${__TAVIK_DIR__}\"", "",
             at + R"(could not open "TAVIK_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS" )"},
            {"%define A x${A}\n%include \"${A}\"", "",
             "error: macro recursion detected for: \"A\"\n" + at + R"(could not open "x${A}" )"},
            {"%include \"bad\"", "",
             R"(error: "bad", line 2: parse error: unknown operator sequence "?)"},
        },
        write_included_files);
}

TEST(SourceReader, TokensWithoutWordsAndTheirLifetime) {
    AttributeFiles files;
    source_reader reader(false, false, nullptr, nullptr);
    const std::string path = files.folder.write("f", "0x1Fz 0x a/=b||-- <= ${LONG} \"q\\n\"");
    EXPECT_STREQ(reader.position_text(), "");
    ASSERT_TRUE(reader.open(path.c_str()));
    EXPECT_FALSE(reader.open(path.c_str()));
    const std::string long_name(50'000, 'n');
    reader.macros().define("LONG", long_name.c_str());

    std::vector<const char*> tokens = {reader.next_token()};
    while (!reader.at_end_of_line()) tokens.push_back(reader.next_token());
    reader.unquote_token(tokens.back());
    EXPECT_THAT(std::vector<std::string>(tokens.begin(), tokens.end()),
                testing::ElementsAre("0x1F", "z", "0", "x", "a", "/=", "b", "||", "--", "<", "=",
                                     long_name, "q\n"));
    EXPECT_TRUE(reader.at_end());
}

TEST(SourceReader, ExpectingAndLookingAhead) {
    AttributeFiles files;
    source_reader reader(false, true, nullptr, nullptr);
    ASSERT_TRUE(reader.open(files.folder.write("f", "-> 0x10 up to; the rest\nx y").c_str()));
    EXPECT_EQ(reader.next_token_unless_either("+", "-"), nullptr);
    EXPECT_EQ(reader.accept_either("<-", "->"), 2);
    EXPECT_EQ(reader.expect_number(), 16u);
    EXPECT_STREQ(reader.read_until_unless(";", "#"), "up to");
    EXPECT_TRUE(reader.expect(";"));
    EXPECT_STREQ(reader.rest_of_text(), "the rest");
    EXPECT_FALSE(reader.error_seen());
    EXPECT_FALSE(reader.expect("z"));
    EXPECT_EQ(reader.expect_number(), 0u);
    EXPECT_TRUE(reader.error_seen());
    EXPECT_EQ(files.messages(),
              "error: \"f\", line 2: error: expected \"z\", got \"x\"\n"
              "error: \"f\", line 2: error: expected a number, got \"y\"");
}

TEST(SourceReader, AWarningNamesThePlaceButIsNoError) {
    AttributeFiles files;
    source_reader reader(false, true, nullptr, nullptr);
    reader.warning("early %s", "w");
    ASSERT_TRUE(reader.open(files.folder.write("f", "\nx").c_str()));
    EXPECT_STREQ(reader.next_token(), "x");
    reader.warning("%d%%", 50);
    EXPECT_FALSE(reader.error_seen());
    EXPECT_EQ(files.messages(),
              "warning: : warning: early w\nwarning: \"f\", line 2: warning: 50%");
}

// The tool directories are known once there is a program path, and are kept from then on.
TEST_IN_FRESH_PROCESS(SourceReader, ToolDirectoriesInFileNamesComeFromTheInstallation) {
    const test::TempDir site;
    gen_setprogpath(site.write("bin/flash.dll", "").c_str());
    const auto preprocessor = simple_preprocessor::create('%', nullptr, nullptr);
    const auto expanded = [&](const char* name) {
        return test::slashed(preprocessor->expand_dir_macros(hook_text(name)));
    };
    EXPECT_EQ(expanded("${__TOOLS_DIR__}/x|${__TOOLS_DEFAULTS_DIR__}"),
              site / "bin/x|" + site / "bin/defaults");
    preprocessor->define("__TOOLS_DIR__", "tools");
    EXPECT_EQ(expanded("${__TOOLS_DIR__}/x"), "tools/x");
}

TEST(SourceReaderDeathTest, AFatalReaderEndsTheProgram) {
    source_reader reader(true, true, nullptr, nullptr);
    EXPECT_EXIT(reader.error("bad %d", 7), testing::ExitedWithCode(1), "^: error: bad 7");
}

TEST(Lexical, PiecesStopWhereTheyShould) {
    const char* end = nullptr;
    EXPECT_STREQ(copy_path_token("a/b_1.c", &end).get(), "a/b_1");
    EXPECT_STREQ(copy_path_token("\"a b\"c", &end).get(), "a b");
    EXPECT_STREQ(end, "c");
    EXPECT_STREQ(copy_path_token("\"", &end).get(), "");
    EXPECT_STREQ(copy_unquoted("\"a\\\"\\", &end).get(), "a\"\\");
    EXPECT_STREQ(end, "");
    EXPECT_STREQ(value_end(R"('#' "\"#" x  # c)"), "  # c");
    EXPECT_EQ(parse_hex_number("ffz", &end), 255u);
    EXPECT_STREQ(suffixed_number_end("2Gk"), "k");
    EXPECT_STREQ(hex_number_end("0x1Fg"), "g");
    EXPECT_STREQ(hex_number_end("g1"), "g1");
}

}  // namespace
