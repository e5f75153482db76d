#include "shared/gen_sort.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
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

// Settles the value of an element only when a comparison forces it, and then makes the element
// that looks like the pivot the smallest one left: every partition leaves almost all elements on
// one side.
struct Adversary {
    static constexpr int kUnsettled = std::numeric_limits<int>::max();
    std::vector<int> values;
    int settled = 0;
    int candidate = -1;
    int comparisons = 0;

    explicit Adversary(int count) : values(count, kUnsettled) {}

    int compare(int x, int y) {
        ++comparisons;
        if (values[x] == kUnsettled && values[y] == kUnsettled) {
            values[x == candidate ? x : y] = settled++;
        }
        if (values[x] == kUnsettled) {
            candidate = x;
        } else if (values[y] == kUnsettled) {
            candidate = y;
        }
        return values[x] < values[y] ? -1 : values[x] > values[y];
    }
};

// The sort takes quadratic time against the adversary, but sorting the smaller side first keeps
// it from holding more pending ranges than it has room for.
TEST(Sort, AnAdversaryThatSpoilsEveryPivotCannotExhaustThePendingRanges) {
    constexpr int kCount = 3000;
    const auto compare = [](void* adversary, const void* a, const void* b) {
        return static_cast<Adversary*>(adversary)->compare(*static_cast<const int*>(a),
                                                           *static_cast<const int*>(b));
    };
    for (const auto sort : {gen_sort, gen_sort_stable}) {
        Adversary adversary(kCount);
        std::vector<int> items(kCount);
        std::iota(items.begin(), items.end(), 0);
        sort(&adversary, items.data(), kCount, sizeof(int), compare, nullptr);
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [&](int a, int b) {
            return adversary.values[a] < adversary.values[b];
        }));
        EXPECT_GT(adversary.comparisons, kCount * kCount / 20) << "the adversary had its way";
    }
}

using Comparisons = std::vector<std::pair<int, int>>;

int logged_compare(void* log, const void* a, const void* b) {
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    static_cast<Comparisons*>(log)->emplace_back(x, y);
    return x - y;
}

std::vector<int> count_up(int count) {
    std::vector<int> numbers(count);
    for (int i = 0; i < count; ++i) numbers[i] = i;
    return numbers;
}

// The first comparisons show which elements the pivot is chosen from, and the first one of the
// partition after them shows which element was chosen. Values name the positions they start at,
// counting down for the reversed input.
TEST(Sort, ChoosesThePivotFromTheMiddleElementAndFrom36OnFromNineSamples) {
    // Values from 10 on, but for the three samples.
    const auto samples = [](int first, int middle, int last) {
        std::vector<int> numbers(35);
        for (int i = 0; i < 35; ++i) numbers[i] = 10 + i;
        numbers[0] = first;
        numbers[18] = middle;
        numbers[34] = last;
        return numbers;
    };
    std::vector<int> reversed = count_up(36);
    std::reverse(reversed.begin(), reversed.end());
    const struct {
        std::vector<int> input;
        Comparisons expected;
    } cases[] = {
        // Five elements are left to the exchange sort.
        {count_up(5),
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}},
        {count_up(6), {{0, 3}, {3, 5}, {0, 3}}},
        {count_up(7), {{0, 4}, {4, 6}, {0, 4}}},
        {count_up(35), {{0, 18}, {18, 34}, {0, 18}}},
        // The first element is the median in these two: the partition then starts from the last.
        {samples(5, 9, 1), {{5, 9}, {9, 1}, {5, 1}, {5, 1}}},
        {samples(5, 1, 9), {{5, 1}, {1, 9}, {5, 9}, {5, 9}, {5, 43}}},
        // Of two equal samples, the middle one is the pivot.
        {samples(5, 3, 3), {{5, 3}, {3, 3}, {5, 3}, {3, 3}, {3, 43}}},
        // Steps of 4 around the first, the middle and the last element.
        {count_up(36),
         {{0, 4}, {4, 8}, {14, 18}, {18, 22}, {27, 31}, {31, 35}, {4, 18}, {18, 31}, {0, 18}}},
        {reversed,
         {{35, 31}, {31, 27}, {21, 17}, {17, 13}, {8, 4}, {4, 0}, {31, 17}, {17, 4}, {35, 17}}},
        {count_up(37),
         {{0, 4}, {4, 8}, {15, 19}, {19, 23}, {28, 32}, {32, 36}, {4, 19}, {19, 32}, {0, 19}}},
        {count_up(64),
         {{0, 8}, {8, 16}, {24, 32}, {32, 40}, {47, 55}, {55, 63}, {8, 32}, {32, 55}, {0, 32}}},
    };
    for (const auto sort : {gen_sort, gen_sort_stable}) {
        for (const auto& [input, expected] : cases) {
            std::vector<int> numbers = input;
            Comparisons log;
            sort(&log, numbers.data(), numbers.size(), sizeof(int), logged_compare, nullptr);
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
            log.resize(std::min(log.size(), expected.size()));
            EXPECT_EQ(log, expected) << input.size() << " elements";
        }
    }
}

// Keyed by the hundreds, so that equal keys still tell where they came from.
int logged_compare_hundreds(void* log, const void* a, const void* b) {
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    static_cast<Comparisons*>(log)->emplace_back(x, y);
    return x / 100 - y / 100;
}

// Where the first and the last sample have equal keys, the median of three takes the last one
// when the middle one is above them and the first one when it is below, which decides where
// equal elements end in an unstable sort.
TEST(Sort, ChoosesBetweenEqualFirstAndLastSamplesByTheMiddleOne) {
    const auto samples = [](int middle) {
        std::vector<int> numbers(35);
        for (int i = 0; i < 35; ++i) numbers[i] = 1000 + i;
        numbers[0] = 500;
        numbers[18] = middle;
        numbers[34] = 501;
        return numbers;
    };
    const struct {
        int middle;
        Comparisons expected;
    } cases[] = {
        // The pivot is the last element: the partition first moves on from the first.
        {900, {{500, 900}, {900, 501}, {500, 501}, {500, 501}, {1001, 501}}},
        // The pivot is the first element: the partition first moves in from the last.
        {100, {{500, 100}, {100, 501}, {500, 501}, {500, 501}, {500, 1033}}},
    };
    for (const auto sort : {gen_sort, gen_sort_stable}) {
        for (const auto& [middle, expected] : cases) {
            std::vector<int> numbers = samples(middle);
            Comparisons log;
            sort(&log, numbers.data(), numbers.size(), sizeof(int), logged_compare_hundreds,
                 nullptr);
            log.resize(std::min(log.size(), expected.size()));
            EXPECT_EQ(log, expected) << middle;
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
