#include "shared/gen_strarray.h"

#include <gtest/gtest.h>

namespace {

TEST(StringArray, IsCopiedExtendedSearchedAndFreed) {
    const char* source[] = {"one", "Two", nullptr};
    char** array = nullptr;
    uint32_t count = 0;
    gen_strarray_copy(&array, &count, source, -1, true);
    ASSERT_EQ(count, 2u);
    EXPECT_NE(array[0], source[0]);
    EXPECT_EQ(array[2], nullptr);

    EXPECT_STREQ(gen_strarray_append_n(&array, &count, "twofold", 3), "two");
    gen_strarray_append(&array, &count, "four");
    EXPECT_EQ(gen_strarray_find(array, count, "two", true), 2);
    EXPECT_EQ(gen_strarray_find(array, count, "two", false), 1);
    EXPECT_EQ(gen_strarray_find(array, count, "four", true), 3);
    EXPECT_EQ(gen_strarray_find(array, count, "five", false), -1);

    gen_strarray_free(&array, &count);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
