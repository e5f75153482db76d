#include "shared/libcxxutil/ut_list.h"

#include <gmock/gmock.h>

#include <list>
#include <random>
#include <utility>

namespace {

using Numbers = UTList<int>;

Numbers::Node* node_at(const Numbers& list, size_t index) {
    Numbers::Node* node = list.head();
    while (index-- > 0) node = node->next;
    return node;
}

int by_last_digit(int a, int b) {
    return a % 10 - b % 10;
}

TEST(UTList, RandomOperationsAgreeWithTheStandardList) {
    std::mt19937 random(2);
    Numbers list;
    std::list<int> model;
    for (int step = 0; step < 10'000; ++step) {
        const int value = static_cast<int>(random() % 30);
        const size_t index = random() % (model.size() + 1);
        Numbers::Node* node = node_at(list, index);
        const auto place = std::next(model.begin(), static_cast<ptrdiff_t>(index));
        Numbers copy(list);
        std::list<int> model_copy = model;

        switch (model.size() > 60 ? 0 : random() % 12) {
            case 0: list.eraseRange(node, nullptr), model.erase(place, model.end()); break;
            case 1: list.splice(node, copy), model.splice(place, model_copy); break;
            case 2: list.append(&list), model.splice(model.end(), model_copy); break;
            case 3: list.remove(value), model.remove(value); break;
            case 4: list.unique(), model.unique(); break;
            case 5: list.reverse(), model.reverse(); break;
            case 6: list.assign(&list); break;
            case 7:
                list.sort(true, reinterpret_cast<void*>(by_last_digit), Numbers::compareValuesWith);
                model.sort([](int a, int b) { return by_last_digit(a, b) < 0; });
                break;
            default: list.insertBefore(node, value), model.insert(place, value); break;
        }

        ASSERT_EQ(std::list<int>(list.begin(), list.end()), model) << step;
        std::list<int> from_tail;
        for (node = list.tail(); node; node = node->prev) from_tail.push_front(node->value);
        ASSERT_EQ(from_tail, model) << step;
        ASSERT_EQ(list.count(), model.size());
    }
}

TEST(UTList, AssignmentReplacesTheNodesAndAMoveEmptiesTheSource) {
    Numbers source;
    for (const int value : {1, 2}) source.pushBack(value);
    Numbers target;
    target.pushBack(9);
    target = source;
    EXPECT_THAT(target, testing::ElementsAre(1, 2));
    EXPECT_THAT(source, testing::ElementsAre(1, 2));
    target = std::as_const(target);
    EXPECT_THAT(target, testing::ElementsAre(1, 2));

    Numbers moved;
    moved.pushBack(8);
    moved = std::move(source);
    EXPECT_THAT(moved, testing::ElementsAre(1, 2));
    EXPECT_EQ(moved.tail()->prev, moved.head());
    EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.head(), nullptr);
    EXPECT_THAT(Numbers(&moved), testing::ElementsAre(1, 2));
    EXPECT_TRUE(Numbers(static_cast<const Numbers*>(nullptr)).empty());
}

TEST(UTList, ValuesAreOrderedAsUnsignedAndFoundFromTheHead) {
    Numbers list;
    for (const int value : {-1, 7, 0, 7}) list.pushBack(value);
    list.sort(false, nullptr, Numbers::compareValues);
    EXPECT_THAT(list, testing::ElementsAre(0, 7, 7, -1));
    EXPECT_EQ(list.find(7), node_at(list, 1));
    EXPECT_EQ(list.find(8), nullptr);
}

}  // namespace
