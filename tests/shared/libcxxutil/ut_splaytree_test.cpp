#include "shared/libcxxutil/ut_splaytree.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "shared/libcxxutil/ut_string.h"

namespace {

TEST(UTSplayTree, RandomOperationsAgreeWithTheStandardMap) {
    std::mt19937 random(3);
    UTSplayTree<int, int> tree;
    std::map<int, int> model;
    for (int step = 0; step < 20'000; ++step) {
        const int key = static_cast<int>(random() % 100) - 50;
        switch (random() % 3) {
            case 0: ASSERT_EQ(tree[key] += step, model[key] += step); break;
            case 1: ASSERT_EQ(tree.erase(key), model.erase(key) == 1); break;
            default: ASSERT_EQ(tree.contains(key), model.contains(key)); break;
        }
        if (step % 5000 == 0) tree.clear(), model.clear();
        ASSERT_EQ(tree.count(), model.size());
        ASSERT_TRUE(std::equal(tree.begin(), tree.end(), model.begin(), model.end(),
                               [](const auto& node, const auto& pair) {
                                   return node.key == pair.first && node.value == pair.second;
                               }));
    }
}

TEST(UTSplayTree, ASetHoldsEachKeyOnceAndRaisesTheLastOneUsed) {
    UTSplayTree<UTString> set;
    for (const char* key : {"m", "\x80", "z"}) EXPECT_TRUE(set.insert(key));
    EXPECT_FALSE(set.insert("m"));
    EXPECT_EQ(set.root()->key.view(), "m");
    EXPECT_EQ(set.splay("n"), set.sentinel());
    EXPECT_THAT(set, testing::ElementsAre("\x80", "m", "z"));
}

TEST(UTSplayTree, AHintPicksOneNodeAmongEqualKeys) {
    UTSplayTree<int, int> tree;
    std::vector<UTSplayTree<int, int>::Node*> nodes;
    for (int i = 0; i < 200; ++i) {
        tree.insert(i % 3, i);
        nodes.push_back(tree.root());
    }
    std::shuffle(nodes.begin(), nodes.end(), std::mt19937(4));
    for (const auto* node : nodes) {
        ASSERT_EQ(tree.splay(node->key, node), node);
        tree.eraseRoot();
    }
    EXPECT_TRUE(tree.empty());
}

// Ascending insertion makes the tree one long chain: recursion would overflow the stack, and a
// splay without its rotations would take quadratic time.
TEST(UTSplayTree, CopesWithAChain) {
    constexpr uint64_t kCount = 500'000;
    UTSplayTree<uint64_t> set;
    for (uint64_t key = 0; key < kCount; ++key) set.insert(key);
    for (uint64_t key = 0; key < kCount; ++key) ASSERT_TRUE(set.contains(key));
}

}  // namespace
