#include "shared/libcxxutil/ut_splaytree.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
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
    // Equal keys lie in the order of their nodes' addresses.
    EXPECT_TRUE(std::is_sorted(tree.begin(), tree.end(), [](const auto& a, const auto& b) {
        return a.key < b.key || (a.key == b.key && std::less<const void*>()(&a, &b));
    }));
    std::shuffle(nodes.begin(), nodes.end(), std::mt19937(4));
    for (const auto* node : nodes) {
        ASSERT_EQ(tree.splay(node->key, node), node);
        tree.eraseRoot();
    }
    EXPECT_TRUE(tree.empty());
}

// The tree's shape, each node written as (left key right).
template <typename Tree>
std::string shape_of(const typename Tree::Node* node) {
    if (!node) return "";
    return "(" + shape_of<Tree>(node->left) + std::to_string(node->key) +
           shape_of<Tree>(node->right) + ")";
}

// The shapes that top-down splaying gives: a zig-zig pair on the way down is rotated before it
// is linked, and a lookup that misses leaves the last key it passed at the root.
TEST(UTSplayTree, SplayingAndRemovalGiveTheirShapes) {
    using Set = UTSplayTree<int>;
    Set set;
    const auto shape = [&set] { return shape_of<Set>(set.root()); };
    for (const int key : {5, 3, 8}) set.insert(key);
    EXPECT_EQ(shape(), "(((3)5)8)");
    set.clear();

    for (int key = 1; key <= 5; ++key) set.insert(key);
    EXPECT_EQ(shape(), "(((((1)2)3)4)5)");
    EXPECT_NE(set.splay(1), set.sentinel());
    EXPECT_EQ(shape(), "(1((2(3))4(5)))");

    // A root without a left subtree gives way to its right child.
    set.eraseRoot();
    EXPECT_EQ(shape(), "((2(3))4(5))");
    // With one, the largest key below it rises, and takes over the right subtree.
    set.eraseRoot();
    EXPECT_EQ(shape(), "((2)3(5))");

    const struct {
        int absent;
        const char* shape;
    } misses[] = {{4, "(((2)3)5)"}, {0, "(2(3(5)))"}, {9, "(((2)3)5)"}};
    for (const auto& miss : misses) {
        EXPECT_EQ(set.splay(miss.absent), set.sentinel());
        EXPECT_EQ(shape(), miss.shape) << miss.absent;
    }
    EXPECT_THAT(set, testing::ElementsAre(2, 3, 5));
    EXPECT_EQ(set.count(), 3U);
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
