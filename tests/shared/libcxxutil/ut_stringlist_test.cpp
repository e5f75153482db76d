#include "shared/libcxxutil/ut_stringlist.h"

#include <gmock/gmock.h>

#include "shared/indgen/strings.h"

namespace {

using testing::ElementsAre;

UTStringList words(const char* text) {
    UTStringList list;
    list.split(" ,", text);
    return list;
}

TEST(UTStringList, SplitDropsEmptyPiecesAndJoinContinuesTheOutput) {
    UTStringList list = words(" a,, b c,");
    list.split("", "d e");
    list.pushFront("x", nullptr, "y");
    UTString out;
    list.join("/", &out);
    EXPECT_EQ(out.view(), "xy/a/b/c/d e");
    words("f").join("+", &out);
    EXPECT_EQ(out.view(), "xy/a/b/c/d e+f");
}

TEST(UTStringList, CopiesShareTheTexts) {
    UTStringList list = words("a b");
    list.pushBack("x", nullptr, "y");
    list.pushBack(nullptr, nullptr, nullptr);
    list.pushBack("", nullptr, nullptr);
    EXPECT_THAT(list, ElementsAre("a", "b", "xy", "", ""));
    EXPECT_TRUE(list.tail()->prev->value.isNull());
    EXPECT_FALSE(list.tail()->value.isNull());

    const UTStringList copy(&list);
    EXPECT_TRUE(copy == list);
    EXPECT_EQ(copy.head()->value.c_str(), list.head()->value.c_str());
    UTStringList assigned = words("z");
    assigned = copy;
    EXPECT_TRUE(assigned == list);
    EXPECT_TRUE(UTStringList(nullptr).empty());
}

TEST(UTStringList, SortsStablyAndSqueezes) {
    UTStringList list = words("b A a B a");
    list.sort(true, false, [](void*, const void* a, const void* b) {
        return gen_strcasecmp(static_cast<const UTString*>(a)->c_str(),
                              static_cast<const UTString*>(b)->c_str());
    });
    EXPECT_THAT(list, ElementsAre("A", "a", "a", "b", "B"));
    list.pushFront("\x80");
    list.sort(false, true, UTStringList::compareTexts);
    EXPECT_THAT(list, ElementsAre("A", "B", "a", "b", "\x80"));
}

TEST(UTStringList, RemovesByTextEvenWhenTheTextIsOneOfItsOwn) {
    UTStringList list = words("a b a c d");
    list.pushBack("");
    EXPECT_EQ(list.find(nullptr), list.tail());
    list.removeAll(list.front());
    list.removeAll(nullptr);
    list.removeAllIn(UTStringList::clone(nullptr).get());
    const UTStringList unwanted = words("c x");
    list.removeAllIn(&unwanted);
    list.assign(&list);
    EXPECT_TRUE(list == words("b d"));
    EXPECT_FALSE(list == words("b"));
    list.removeAllIn(&list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
