#include "shared/gen_exit.h"

#include <gmock/gmock.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/gen_alloc.h"
#include "shared/genout.h"
#include "shared/program_name.h"

namespace {

using testing::ExitedWithCode;

MATCHER_P(IsLine, expected, "") {
    std::string text = arg;
    std::erase(text, '\r');
    return text == std::string(expected) + "\n";
}

TEST(GenExitDeathTest, EachFailureHasItsTextAndExitCode) {
    const struct {
        void (*fail)();
        int code;
        std::string line;
    } cases[] = {
        {[] { gen_error_exit(7, "lost %d", 5); }, 7, "tool: fatal: lost 5"},
        {[] { gen_error_exit(0, "done"); }, 0, "tool: done"},
        {[] { errno = ENOENT, gen_perror_exit(1, "no %s", "x"); }, 1,
         std::string("tool: fatal: no x: ") + std::strerror(ENOENT)},
        {[] { gen_out_of_memory(0x1AB0); }, 3,
         "tool: fatal: Out of memory (0x0000000000001AB0 bytes requested)"},
        {[] { gen_calloc(1ULL << 33, 1ULL << 34); }, 3,
         "tool: fatal: Attempt to allocate 0x200000000 * 0x400000000 bytes"},
        {[] { gen_realloc_array(nullptr, 1ULL << 32, 1ULL << 32); }, 3,
         "tool: fatal: Attempt to allocate 0x100000000 * 0x100000000 bytes"},
        {[] { gen_realloc_array(nullptr, 1ULL << 62, 2); }, 3,
         "tool: fatal: Out of memory (0x8000000000000000 bytes requested)"},
        {[] { gen_assert(false, "p != NULL", "f.c", 12, 0); }, 1,
         "Assertion (p != NULL) failed in 'f.c' on line 12 in tool"},
        {[] { gen_setprogname(nullptr), gen_assert(false, "x", "f.c", 12, 7); }, 1,
         "Assertion [7] failed in 'f.c' on line 12"},
        {[] { gen_assert_msg(true, "a"), gen_assert_msg(false, "%d left", 2); }, 1,
         "tool: assertion: 2 left"},
        {[] { gen_str64(nullptr, 0, 'x'); }, 1, "tool: fatal: gen_str64(): Buffer to fill is NULL"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT((gen_setprogname("tool"), c.fail()), ExitedWithCode(c.code), IsLine(c.line));
    }
}

TEST(GenExitDeathTest, ExhaustedMemoryEndsTheProcess) {
    constexpr int64_t kTooMuch = int64_t{1} << 62;
    const auto report = testing::HasSubstr("Out of memory (0x4000000000000000 bytes requested)");
    EXPECT_EXIT(gen_calloc(1, kTooMuch), ExitedWithCode(3), report);
    static void* const block = gen_calloc(1, 1);
    EXPECT_EXIT(gen_realloc(block, kTooMuch), ExitedWithCode(3), report);
}

TEST(GenExitDeathTest, ExitHandlersFreeNothingAndMayExitAgain) {
    const auto handler = [] { gen_exit(gen_alloc_hooks.free == gen_free_noop ? 9 : 8); };
    EXPECT_EXIT((std::atexit(handler), gen_exit_success()), ExitedWithCode(9), "");
}

}  // namespace
