/*
 * Checks the wrappers that report failures of file access. A failed open or seek ends the program
 * with status 1, so those cases run as death tests; the gen_safe functions for reading, writing
 * and closing leave a message, which the test captures, and return a value to the caller. Messages
 * name the file where a name is given.
 */
#include "shared/indgensys/safe_io.h"

#include <gmock/gmock.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "shared/indgen/file_open.h"
#include "shared/indgen/file_status.h"
#include "support/build_output.h"
#include "support/captured_messages.h"
#include "support/temp_dir.h"

namespace {

using testing::ElementsAre;
using testing::ExitedWithCode;
using testing::HasSubstr;

TEST(SafeIoDeathTest, OpeningAndSeekingEndTheProgram) {
    // On Linux, fopen opens a directory for reading without complaint, so the wrapper has to
    // notice it itself.
    EXPECT_EXIT(gen_safe_fopen(".", nullptr, "rb"), ExitedWithCode(1),
                HasSubstr(std::string("Unable to open . for input: ") + std::strerror(EISDIR)));
    EXPECT_EXIT(gen_safe_fopen("no/such", "log", "a+"), ExitedWithCode(1),
                HasSubstr("fatal: Unable to open log 'no/such' for output: "));
    const OwnedStream file(gen_fopen(test::built_program("record_arguments").c_str(), "r"));
    EXPECT_EXIT(gen_safe_fseek("f", file.get(), -5, SEEK_SET), ExitedWithCode(1),
                HasSubstr("fatal: seek failed to -5 in 'f'"));
    EXPECT_EXIT(gen_safe_fseek64(nullptr, file.get(), -256, SEEK_SET), ExitedWithCode(1),
                HasSubstr("fatal: seek failed to 0xffffffffffffff00 in file"));
}

TEST(SafeIo, OtherFailuresAreReportedAndReturned) {
    const test::TempDir temp;
    test::CapturedMessages messages;
    FILE* file = gen_safe_fopen(temp.write("f", "abc").c_str(), nullptr, "a+");
    // C leaves it to the library where an append stream starts, so the position is checked before
    // the first write.
    EXPECT_EQ(gen_ftell64(file), 3);
    EXPECT_EQ(gen_safe_fwrite("f", "de", 1, 2, file), 2);
    // Between writing and reading on an update stream, C demands a seek or a flush.
    gen_safe_fseek("f", file, 0, SEEK_SET);
    const HookText start(static_cast<char*>(gen_safe_fread_alloc("f", file, nullptr, 2)));
    EXPECT_EQ(std::string(start.get(), 2), "ab");
    char rest[8] = {};
    EXPECT_EQ(gen_safe_fread("f", rest, 1, 7, file), 3);
    EXPECT_THAT(messages.take(), ElementsAre());

    // The short read above, 3 of 7, raised no message; reading nothing at all does.
    EXPECT_EQ(gen_safe_fread("f", rest, 1, 7, file), 0);
    EXPECT_EQ(gen_safe_fread64("f", nullptr, 1, 7, file), -1);
    EXPECT_EQ(gen_safe_fclose("f", nullptr, file), 0);
    EXPECT_EQ(gen_safe_fclose("f", nullptr, nullptr), -1);
    const OwnedStream read_only(gen_fopen((temp / "f").c_str(), "r"));
    EXPECT_EQ(gen_safe_fwrite64(nullptr, "x", 1, 1, read_only.get()), 0);
    EXPECT_THAT(messages.take(),
                ElementsAre("fatal: Error reading from 'f'",
                            "error: internal: null buffer passed to gen_safe_fread64",
                            "error: Attempt to close NULL file f", "fatal: Error writing to file"));
}

TEST(SafeIo, ACountBeyond32BitsIsCut) {
    const test::TempDir temp;
    test::CapturedMessages messages;
    const OwnedDescriptor file(gen_open(temp.write("f", "abcdef").c_str(), kOpenRead, 0));
    char buffer[4] = {};
    // The count keeps its low 32 bits: 2^32 + 4 becomes 4, exactly the size of buffer.
    EXPECT_EQ(gen_read(file.get(), buffer, (uint64_t{1} << 32) + 4), 4);
    EXPECT_EQ(gen_write(file.get(), buffer, 4), -1);
    EXPECT_THAT(messages.take(),
                ElementsAre("error: gen_read(): count exceeds unsigned 32-bit range"));
}

}  // namespace
