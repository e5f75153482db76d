#include "shared/gen_sort.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// Ordered by the first byte alone.
template <size_t Size>
using Record = std::array<uint8_t, Size>;

int compare_keys(void* /*context*/, const void* a, const void* b) {
    return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
}

template <size_t Size>
void check_against_standard_sort() {
    const auto by_key = [](const auto& a, const auto& b) { return a[0] < b[0]; };
    std::mt19937 random(Size);
    for (size_t count = 0; count < 300; ++count) {
        std::vector<Record<Size>> input(count);
        const uint32_t keys = count % 2 ? 4 : 200;
        for (auto& record : input) {
            for (uint8_t& byte : record) byte = static_cast<uint8_t>(random());
            record[0] = static_cast<uint8_t>(random() % keys);
        }
        auto expected = input, stable = input, unstable = input;
        std::stable_sort(expected.begin(), expected.end(), by_key);

        gen_sort_stable(nullptr, stable.data(), count, Size, compare_keys, nullptr);
        ASSERT_EQ(stable, expected);

        gen_sort(nullptr, unstable.data(), count, Size, compare_keys, nullptr);
        ASSERT_TRUE(std::is_sorted(unstable.begin(), unstable.end(), by_key));
        ASSERT_TRUE(std::is_permutation(unstable.begin(), unstable.end(), input.begin()));

        for (uint8_t key = 0; key < 8; ++key) {
            const void* hit = gen_bsearch(nullptr, &key, stable.data(), count, Size, compare_keys);
            ASSERT_EQ(hit && compare_keys(nullptr, &key, hit) == 0,
                      std::binary_search(stable.begin(), stable.end(), Record<1>{key}, by_key));
        }
    }
}

TEST(Sort, AgreesWithTheStandardLibrary) {
    check_against_standard_sort<3>();
    check_against_standard_sort<8>();
}

TEST(Sort, OrderedReversedAndEqualInputIsNotQuadratic) {
    constexpr int kCount = 10'000;
    const auto compare = [](void* comparisons, const void* a, const void* b) {
        ++*static_cast<int*>(comparisons);
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    };
    for (const auto sort : {gen_sort, gen_sort_stable}) {
        for (const int slope : {1, -1, 0}) {
            std::vector<int> numbers;
            for (int i = 0; i < kCount; ++i) numbers.push_back(i * slope);
            int comparisons = 0;
            sort(&comparisons, numbers.data(), kCount, sizeof(int), compare, nullptr);
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
            EXPECT_LT(comparisons, 30 * kCount) << slope;
        }
    }
}

TEST(Sort, MovesElementsOnlyThroughTheCallersSwap) {
    std::array<const char*, 3> texts = {"b", nullptr, "a"};
    gen_sort(nullptr, texts.data(), 3, sizeof(char*), gen_sort_compare_strings,
             [](void*, void*, size_t) {});
    EXPECT_STREQ(texts[0], "b");
    gen_sort(nullptr, texts.data(), 3, sizeof(char*), gen_sort_compare_strings, nullptr);
    EXPECT_THAT(texts, testing::ElementsAre(nullptr, testing::StrEq("a"), testing::StrEq("b")));
}

}  // namespace
