/*
 * Feeds small inputs with % directives through the reader and compares the attributes and messages
 * that result. expect_files covers conditions and messages; expect_value wraps it to evaluate one
 * expression with %eval into V and read V back from a quoted string, which shows the result as
 * hexadecimal text. The macro table is also tested directly, without a reader.
 */
#include "shared/configfile/simple_preprocessor.h"

#include "support/attribute_files.h"

namespace {

using test::expect_files;

// Once a branch is taken, later conditions are not evaluated, so the undefined U goes unreported.
// Inside a skipped branch nested conditions are still paired, but %error and %define have no
// effect. A misplaced directive is reported and otherwise ignored: after a second %else the branch
// stays open and a=1 is read.
TEST(Preprocessor, Conditions) {
    expect_files(
        true,
        {
            {"%if 0\na=1\n%elif 1\nb=1\n%elsif U\nc=1\n%else\nd=1\n%endif\ne=1", "b=1 e=1"},
            {"%ifdef U\na=1\n%elseif 0\nb=1\n%else\nc=1\n%elif 1\nd=1\n%endif", "c=1"},
            {"%if 0\n%if !U\na=1\n%else\nb=1\n%endif\n%error no\n%define D\n%endif\n%ifdef "
             "D\nc=1\n%endif",
             ""},
            {"%define X\n%undef X\n%ifdef X\na=1\n%endif", ""},
            {"%define X 1 # one\n%ifdef X # set\ns=\"$X\"\n%endif", "s='1'",
             "error: Unexpected token(s): # set"},
            {"%if 0\n%else\n%else\na=1\n%endif", "a=1", "error: unexpected directive: else"},
            {"%elif 1\n%endif\na=1", "a=1",
             "error: unexpected directive: elif\nerror: unexpected directive: endif"},
            {"  %if 1\na=1", "a=1", "error: unclosed if or ifdef, opened on line:\n\t\"%if 1\"."},
        });
}

TEST(Preprocessor, MessagesAndIllegalLinesDoNotStopTheReading) {
    // The %s must come out unchanged, which shows that message text is not used as a format.
    expect_files(true,
                 {
                     {"%info 100%s \n%warning w\n%error e\na=1", "a=1",
                      "info:  100%s\nwarning:  w\nerror:  e"},
                     {"%include \"\"\na=1", "a=1", R"(error: illegal directive: "%include """)"},
                     {"%include <x", "", R"(error: illegal directive: "%include <x")"},
                     {"%define 5", "", R"(error: illegal directive: "%define 5")"},
                     {"%pragma", "", R"(error: illegal directive: "%pragma")"},
                 });
}

TEST(MacroTable, CountedTextsTakeOnlyTheirLength) {
    macro_table table;
    // Takes "AB" and "x" from longer texts; the rest must not leak into name or value. Defining AB
    // again below replaces its value.
    table.define_counted("ABCD", 2, "xyz", 1);
    EXPECT_STREQ(table.lookup("AB"), "x");
    EXPECT_EQ(table.lookup("ABCD"), nullptr);
    table.define_counted("ABCD", 2, "uv", 2, 0);
    EXPECT_STREQ(table.lookup_counted("ABx", 2), "uv");
    // A null value defines the macro as empty, unlike an unknown name, for which lookup returns
    // null.
    table.define("N", nullptr);
    EXPECT_STREQ(table.lookup("N"), "");
}

void expect_value(const std::string& expression, const std::string& value,
                  const std::string& messages = "") {
    expect_files(
        true, {{"%eval V " + expression + "\nv = \"$V\"", "v='" + value + "'", messages}},
        [](test::AttributeFiles& files) {
            // Defined before the text is read. SUM is evaluated as a unit, so SUM * 2 gives 12 and
            // not 5 + 1 * 2 = 7. EMPTY, without an equals sign, counts as 0.
            for (const char* macro : {"X=5", "SUM=X + 1", "LOOP=LOOP + 1", "OS=win64", "EMPTY"}) {
                files.file.define_macro_assignment(macro);
            }
        });
}

TEST(Evaluator, OperatorsAndFunctions) {
    // Values are unsigned 64-bit, so -1 < 0 is false, and shift counts wrap at 64, making 1 << 65
    // equal 2. Weights of 1, 2, 4 and 8 pack several answers into one number: 0x9 means the first
    // and fourth hold. Comparison binds tighter than &, so 2 & 2 == 2 is 2 & 1, which is 0.
    const char* cases[][2] = {
        {"1 + 2 * 3", "0x7"},
        {"(1 + 2) * 3", "0x9"},
        {"8-4-2", "0x6"},
        {"-2 * 3", "0xfffffffffffffffa"},
        {"-1 < 0", "0x0"},
        {"(2 <= 2) + (2 >= 3) * 2 + (3 > 2) * 4 + (1 != 1) * 8", "0x5"},
        {"1 << 65", "0x2"},
        {"0 - 1 >> 63", "0x1"},
        {"1 | 6 ^ 3 & 2", "0x5"},
        {"2 & 2 == 2", "0x0"},
        {"!0 + 1, 4K + 1G + 010", "0x40001008"},
        {"SUM * 2 + EMPTY", "0xc"},
        {"1 ? X : U", "0x5"},
        {"0 ? U : 0 ? U : 3", "0x3"},
        {"(2 || U) + (0 && U)", "0x1"},
        {"1 ) ignored", "0x1"},
        {"defined(X) + defined(U) * 2 + notempty(EMPTY) * 4 + istrue(X) * 8", "0x9"},
        {"definedtoval(X, 0x5) + defined_to_val(U 0) * 2 + env(X) + eval_cmd(\"1\")", "0x1"},
        {"streq(OS, linux, win64) + streq(OS, win) * 2 + strpref(OS, \"win\") * 4", "0x5"},
        {"streq(OS, OS) + (0 && streq(U, a))", "0x1"},
    };
    for (const auto& [expression, value] : cases) expect_value(expression, value);
}

TEST(Evaluator, AnErrorMakesItsSubExpressionZero) {
    // Only the failing part becomes 0 and the rest still counts: 2 + ~ + 1 gives 2 + 0 + 1 = 3,
    // and U + 1 gives 1.
    const char* cases[][3] = {
        {"4k", "0x0", "parse error: near: \"k\""},
        {"2 + ~ + 1", "0x3", "parse error: near: \"~ + 1\""},
        {"(1", "0x0", "parse error: near: \"(1\""},
        {"1 ? 2", "0x0", "parse error: near: \"? 2\""},
        {"defined(X,)", "0x0", "parse error: near: \"defined(X,)\""},
        {"U + 1", "0x1", "macro not defined(U) ..."},
        {"streq(U, a)", "0x0", "macro not defined(U) ..."},
        {"LOOP", "0x0", "parse error: infinite recursion"},
        {"f(1)", "0x0", "unknown function: f"},
        {"defined()", "0x0", "too many arguments defined"},
        {"streq(OS)", "0x0", "too few arguments streq"},
        {"streq(1 2 3 4 5 6 7 8 9 10 11 12 13)", "0x0", "parse error: too many arguments"},
    };
    for (const auto& [expression, value, message] : cases) {
        expect_value(expression, value, std::string("error: ") + message);
    }
}

}  // namespace
