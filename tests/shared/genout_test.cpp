#include "shared/genout.h"

#include <gmock/gmock.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "shared/gen_format.h"
#include "shared/program_name.h"
#include "shared/scoped.h"
#include "support/captured_log.h"

namespace {

using testing::ElementsAre;

std::string error_output_of(const std::function<void()>& action) {
    testing::internal::CaptureStderr();
    action();
    std::string text = testing::internal::GetCapturedStderr();
    std::erase(text, '\r');
    return text;
}

void message(uint32_t code, const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_domessage(code, format, arguments);
}

TEST(Genout, MessagesReachStandardErrorTheLogAndTheCounters) {
    const std::string missing = std::strerror(ENOENT);
    const char* unknown = "DOMESSAGE Unknown Code";
    const struct {
        void (*say)();
        std::string line;
        const char* category;
        uint32_t errors;
    } cases[] = {
        {[] { gen_warning("a %s\n", "b"); }, "tool: warning: a b", "warning", 0},
        {[] { gen_error("%I64x", 1ULL << 32); }, "tool: error: 100000000", "error", 1},
        {[] { gen_info(""); }, "tool: info: ", "info", 0},
        {[] { gen_message("plain"); }, "plain", unknown, 0},
        {[] { message(0, "bare"); }, "tool: bare", unknown, 1},
        {[] { message(1, "x"); }, "tool: disaster: x", "disaster", 1},
        {[] { errno = ENOENT, gen_fatal_errno("x"); }, "tool: fatal: x: " + missing, "fatal", 1},
        {[] { errno = 0, gen_fatal_errno("x"); }, "tool: fatal: x", "fatal", 1},
        {[] { errno = ENOENT, message(150, "x"); }, "tool: x: " + missing, unknown, 0},
        {[] {
             ScopedValue style(use_brevon_prefixes, true);
             message(2, "x");
         },
         "tool: ERROR: FATAL: x", "ERROR: FATAL", 1},
        {[] { gen_setprogname(nullptr), gen_warning("x"); }, "warning: x", "warning", 0},
    };
    test::CapturedLog log;
    const uint32_t warnings_before = gen_error_count[4];
    for (const auto& c : cases) {
        gen_setprogname("tool");
        const uint32_t errors_before = gen_total_error_count;
        EXPECT_EQ(error_output_of(c.say), c.line + "\n");
        EXPECT_THAT(log.takeTexts(c.category), ElementsAre(c.line));
        EXPECT_EQ(gen_total_error_count - errors_before, c.errors) << c.line;
    }
    EXPECT_EQ(gen_error_count[4] - warnings_before, 2U);
}

TEST(Genout, ALongMessageIsCutOnlyInTheLog) {
    test::CapturedLog log;
    const std::string text(5000, 'x');
    EXPECT_EQ(error_output_of([&] { gen_message("%s", text.c_str()); }), text + "\n");
    EXPECT_THAT(log.take().at(0).text.size(), testing::AnyOf(4094U, 4095U));
}

TEST(Genout, FormatsIntoStreamsAndNewStrings) {
    EXPECT_EQ(error_output_of([] {
                  EXPECT_EQ(gen_fprintf(stderr, "%4d", 7), 4);
                  gen_printf_stderr("%c", '!');
              }),
              "   7!");
    EXPECT_EQ(gen_fprintf(nullptr, "x"), -1);
    EXPECT_STREQ(gen_strprintf("%s-%03d", "a", 4).get(), "a-004");
    char buffer[kStr64Size];
    EXPECT_STREQ(gen_str64(buffer, INT64_MIN, 'd'), "-9223372036854775808");
    EXPECT_STREQ(gen_str64(buffer, -1, 'x'), "ffffffffffffffff");
}

}  // namespace
