#include "shared/gen_alloc.h"

#include <gmock/gmock.h>
#include <cstring>
#include <set>
#include <vector>

#include "shared/scoped.h"

namespace {

TEST(GenAlloc, ReallocCreatesZeroedKeepsContentsAndFreesThroughTheHook) {
    EXPECT_EQ(gen_calloc(0, 100), nullptr);
    auto* block = static_cast<char*>(gen_realloc(nullptr, 10));
    EXPECT_THAT(std::vector(block, block + 10), testing::Each(0));
    std::strcpy(block, "kept");
    block = static_cast<char*>(gen_realloc_array(block, 1000, 100));
    EXPECT_STREQ(block, "kept");

    static int frees;
    frees = 0;
    const ScopedValue hook(gen_alloc_hooks.free, [](void* freed) {
        ++frees;
        gen_free(freed);
    });
    EXPECT_EQ(gen_realloc(block, -1), nullptr);
    auto* copy = static_cast<char*>(gen_memdup("a\0b", 3).release());
    EXPECT_EQ(std::memcmp(copy, "a\0b", 3), 0);
    gen_free_and_clear(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(frees, 2);
}

TEST(GenAlloc, ScratchRingKeepsItsLargestSizeAndComesRound) {
    constexpr int kRing = 64;  // larger than any that the library asks for
    std::vector<char*> buffers;
    for (int i = 0; i < kRing; ++i) buffers.push_back(gen_scratch_strdup(i ? 2 : kRing, "text"));
    EXPECT_EQ(std::set(buffers.begin(), buffers.end()).size(), size_t{kRing});
    EXPECT_EQ(gen_scratch_buffer(2, 0), nullptr);
    EXPECT_EQ(gen_scratch_zeroed(2, 2), buffers[0]);
    EXPECT_EQ(std::memcmp(buffers[0], "\0\0xt", 5), 0);
    EXPECT_STREQ(buffers[1], "text");
}

}  // namespace
