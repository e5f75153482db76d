#include "shared/libcxxutil/ut_system/argv.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

Words words_of(char* const* argv) {
    return {argv, argv + ut_argv_length(argv)};
}

TEST(Argv, SplitsLikeASimpleShell) {
    const struct {
        const char* line;
        bool decode;
        Words words;
    } cases[] = {
        {"a \"b c\"\t'd \"e'f ", false, {"a", "b c", "d \"ef"}},
        {R"(a\ b\" c\)", false, {R"(a\ b\")", "c\\"}},
        {R"(a\ b\t \'c\)", true, {"a b\t", "'c"}},
        {" a '' \"b c", false, {"", "a", "", "b c"}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        int32_t count = -1;
        EXPECT_EQ(words_of(ut_string_to_argv(c.line, &count, false, c.decode).get()), c.words);
        EXPECT_EQ(count, std::ssize(c.words));
    }
    EXPECT_THAT(*ut_string_to_string_list(R"(sh a\ b)", true), testing::ElementsAre("-sh", "a b"));
    EXPECT_EQ(ut_string_to_string_list("", true), nullptr);
}

TEST(Argv, InsertsAndRemovesWithinItsBounds) {
    const char* const more[] = {"-o", "value", nullptr};
    int32_t count = 0;
    OwnedArgv argv = ut_string_to_argv("a b", &count, false, false);
    ut_argv_insert(&argv, &count, 3, "beyond");
    ut_argv_insert(&argv, &count, 2, "-p");
    ut_argv_insert_list(&argv, &count, 1, more);
    ASSERT_EQ(words_of(argv.get()), (Words{"a", "-o", "value", "b", "-p"}));

    std::vector<char*> borrowed(argv.get(), argv.get() + count + 1);
    EXPECT_EQ(ut_argv_take_option(borrowed.data(), &count, "-p"), nullptr);
    EXPECT_STREQ(ut_argv_take_option(borrowed.data(), &count, "-o").get(), "value");
    EXPECT_FALSE(ut_argv_remove_text(borrowed.data(), &count, "A"));
    EXPECT_TRUE(ut_argv_remove_text(borrowed.data(), &count, "a"));
    EXPECT_EQ(words_of(borrowed.data()), (Words{"b", "-p"}));
    EXPECT_EQ(count, 2);
}

}  // namespace
