// For tests that depend on, or leave behind, what the library keeps for the life of a process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace test {

[[noreturn]] inline void exit_with_test_result() {
    // The framework reports nothing from a child, but shows its standard error when it fails.
    const auto& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result.total_part_count(); ++i) {
        const auto& part = result.GetTestPartResult(i);
        std::fprintf(stderr, "line %d: %s\n", part.line_number(), part.message());
    }
    std::exit(result.Failed() ? EXIT_FAILURE : EXIT_SUCCESS);
}

// Runs the body in a new start of the test program.
inline void in_fresh_process(void (*body)()) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((body(), exit_with_test_result()), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

}  // namespace test

// As TEST, with the body run by in_fresh_process.
#define TEST_IN_FRESH_PROCESS(suite, name)      \
    static void suite##_##name();               \
    TEST(suite, name) {                         \
        test::in_fresh_process(suite##_##name); \
    }                                           \
    static void suite##_##name()
