/*
 * Checks how version text is parsed and printed in a short and a long form, and which number the
 * sequence files under the program directory yield. The text cases run from one table, so parser
 * and formatter are held to the same inputs. The sequence tests each need their own process,
 * because the number read first stays in force for the rest of it.
 */
#include "shared/indgen/version.h"

#include <gmock/gmock.h>
#include <string>

#include "shared/indgensys/programs.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace {

TEST(VersionText, NumbersAndPrintedForms) {
    const std::string long_text = "Version " + std::string(200, '9');
    // Numbers follow C's prefixes: 0x10 is 16 and 010 is 8, hence V16.8, while the long form keeps
    // any nonblank text as written.
    const struct {
        const char* text;
        bool well_formed;
        std::string short_form, long_form;
    } cases[] = {
        {"1.2.3 build ", true, "V1.2.3", "1.2.3 build "},
        {"release 0x10.010.0", true, "V16.8", "release 0x10.010.0"},
        {"4-5", true, "V4.0", "4-5"},
        {"4.5.-6", false, "V4.5", "4.5.-6"},
        {"0.9", false, "V7.0", "0.9"},
        {"no digits", false, "V7.0", "no digits"},
        {"version 8.1 beta \t", true, "V8.1 beta", "version 8.1 beta \t"},
        {long_text.c_str(), false, "V" + std::string(120, '9'), long_text},
        {" \t", false, "V7.0", "Version 7.0"},
        {nullptr, false, "V7.0", "Version 7.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_version_text(c.text).well_formed, c.well_formed) << c.long_form;
        EXPECT_EQ(format_version_text(c.text, true), c.short_form);
        EXPECT_EQ(format_version_text(c.text, false), c.long_form);
    }
}

TEST(VersionText, TheBuildSuppliesOne) {
    EXPECT_TRUE(parse_version_text(gen_version_string(false)).well_formed);
    EXPECT_THAT(gen_version_string(true),
                testing::StartsWith("V" + std::to_string(gen_version_major()) + "."));
}

TEST_IN_FRESH_PROCESS(SequenceNumber, IsReadOnceFromTheFirstFileWithALine) {
    const test::TempDir temp;
    gen_setprogdir(temp.path().c_str());
    temp.write("defaults/.comp_sequence", "");
    // The empty first file is passed over, and the leading zero does not make this octal: 0200
    // reads as 200, not 128.
    temp.write("defaults/.sequence", "0200\n");
    EXPECT_EQ(gen_sequence_number(), 200);
    temp.write("defaults/.comp_sequence", "300\n");
    EXPECT_EQ(gen_sequence_number(), 200);
}

TEST_IN_FRESH_PROCESS(SequenceNumber, FallsBackOnThatOfV50) {
    const test::TempDir temp;
    gen_setprogdir(temp.path().c_str());
    // A first line that is no number still ends the search, so the 200 below is not used.
    temp.write("defaults/.comp_sequence", "none\n");
    temp.write("defaults/.sequence", "200\n");
    EXPECT_EQ(gen_sequence_number(), 149);
    EXPECT_EQ(gen_version_sequence("v54"), 219);
    EXPECT_EQ(gen_version_sequence("v55"), 1000000);
}

}  // namespace
