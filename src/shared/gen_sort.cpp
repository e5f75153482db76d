#include "shared/gen_sort.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "shared/indgen/strings.h"

namespace {

constexpr size_t kPartitionFrom = 6;
constexpr size_t kNineSamplesFrom = 36;
// The smaller side of a partition is sorted first, so one range per bit of the count is enough.
constexpr size_t kMaxPendingRanges = 64;
constexpr size_t kLocalRanks = 64;

// The caller's array, addressed by index.
struct Elements {
    void* context = nullptr;
    void* base = nullptr;
    size_t size = 0;
    SortCompare comparator = nullptr;
    SortSwap swapper = nullptr;
    // Where each element stood at the start; only a stable sort keeps track.
    uint32_t* ranks = nullptr;

    void* at(size_t i) const { return static_cast<char*>(base) + i * size; }
    int compare(size_t a, size_t b) const { return comparator(context, at(a), at(b)); }

    bool inOrder(size_t a, size_t b) const {
        const int order = compare(a, b);
        return order == 0 && ranks ? ranks[a] < ranks[b] : order <= 0;
    }

    void swap(size_t a, size_t b) const {
        (swapper ? swapper : gen_sort_swap)(at(a), at(b), size);
        if (ranks) std::swap(ranks[a], ranks[b]);
    }
};

struct Range {
    size_t begin = 0;
    size_t end = 0;

    size_t count() const { return end - begin; }
};

size_t gen_sort_median3(const Elements& elements, size_t a, size_t b, size_t c) {
    if (elements.compare(a, b) <= 0) {
        if (elements.compare(b, c) <= 0) return b;
        return elements.compare(a, c) <= 0 ? c : a;
    }
    if (elements.compare(b, c) >= 0) return b;
    return elements.compare(a, c) <= 0 ? a : c;
}

size_t gen_sort_pivot(const Elements& elements, Range range) {
    size_t first = range.begin;
    size_t mid = range.begin + (range.count() + 1) / 2;
    size_t last = range.end - 1;
    if (range.count() >= kNineSamplesFrom) {
        const size_t step = range.count() / 8;
        first = gen_sort_median3(elements, first, first + step, first + 2 * step);
        mid = gen_sort_median3(elements, mid - step, mid, mid + step);
        last = gen_sort_median3(elements, last - 2 * step, last - step, last);
    }
    return gen_sort_median3(elements, first, mid, last);
}

// Returns where the pivot ends up. It takes part in the swaps, as it cannot be copied aside.
size_t partition(const Elements& elements, Range range) {
    size_t pivot = gen_sort_pivot(elements, range);
    for (size_t i = range.begin, j = range.end - 1; i < j;) {
        while (i < pivot && elements.inOrder(i, pivot)) ++i;
        while (pivot < j && elements.inOrder(pivot, j)) --j;
        if (i == j) break;
        elements.swap(i, j);
        if (i == pivot) {
            pivot = j;
            ++i;
        } else if (j == pivot) {
            pivot = i;
            --j;
        } else {
            ++i;
            --j;
        }
    }
    return pivot;
}

void exchange_sort(const Elements& elements, Range range) {
    for (size_t i = range.begin; i < range.end; ++i) {
        for (size_t j = i + 1; j < range.end; ++j) {
            if (!elements.inOrder(i, j)) elements.swap(i, j);
        }
    }
}

void gen_sort_range(const Elements& elements, Range range) {
    std::array<Range, kMaxPendingRanges> pending;
    size_t depth = 0;
    for (;;) {
        while (range.count() >= kPartitionFrom) {
            const size_t pivot = partition(elements, range);
            Range larger{range.begin, pivot};
            range.begin = pivot + 1;
            if (range.count() > larger.count()) std::swap(range, larger);
            pending[depth++] = larger;
        }
        exchange_sort(elements, range);
        if (depth == 0) return;
        range = pending[--depth];
    }
}

void gen_sort_range_stable(Elements elements, size_t count) {
    std::array<uint32_t, kLocalRanks> local{};
    std::vector<uint32_t> allocated(count > local.size() ? count : 0);
    elements.ranks = allocated.empty() ? local.data() : allocated.data();
    std::iota(elements.ranks, elements.ranks + count, 0u);
    gen_sort_range(elements, {0, count});
}

}  // namespace

void gen_sort(void* context, void* base, size_t count, size_t size, SortCompare compare,
              SortSwap swap) {
    gen_sort_range({context, base, size, compare, swap}, {0, count});
}

void gen_sort_stable(void* context, void* base, size_t count, size_t size, SortCompare compare,
                     SortSwap swap) {
    gen_sort_range_stable({context, base, size, compare, swap}, count);
}

void gen_sort_swap(void* a, void* b, size_t size) {
    constexpr size_t kWord = sizeof(uint32_t);
    auto* x = static_cast<char*>(a);
    auto* y = static_cast<char*>(b);
    if ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b) | size) % kWord != 0) {
        std::swap_ranges(x, x + size, y);
        return;
    }
    for (size_t at = 0; at < size; at += kWord) {
        uint32_t word = 0;
        std::memcpy(&word, x + at, kWord);
        std::memmove(x + at, y + at, kWord);
        std::memcpy(y + at, &word, kWord);
    }
}

void* gen_bsearch(void* context, const void* key, const void* base, size_t count, size_t size,
                  SortCompare compare) {
    auto* first = static_cast<char*>(const_cast<void*>(base));
    while (count > 0) {
        const size_t half = count / 2;
        char* mid = first + half * size;
        const int order = compare(context, key, mid);
        if (order == 0) return mid;
        if (order > 0) first = mid + size;
        count = order > 0 ? count - half - 1 : half;
    }
    return nullptr;
}

int gen_sort_compare_strings(void* /*context*/, const void* a, const void* b) {
    return gen_strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}
