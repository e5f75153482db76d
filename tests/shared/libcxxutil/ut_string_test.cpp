#include "shared/libcxxutil/ut_string.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(UTString, NullAndEmptyTextsAreEqualButDistinct) {
    UTString text("");
    EXPECT_FALSE(text.isNull());
    EXPECT_TRUE(text == UTString() && text == nullptr);
    text.assignConcat(nullptr, nullptr);
    EXPECT_TRUE(text.isNull());
    EXPECT_FALSE((text + text).isNull());
    text.format("%s", "");
    EXPECT_FALSE(text.isNull());

    text = "ab";
    const UTString copy = text;
    text.clear();
    EXPECT_TRUE(text.isNull());
    EXPECT_STREQ(copy.c_str(), "ab");
    EXPECT_STREQ((copy + "cd").c_str(), "abcd");
    EXPECT_STREQ((copy + static_cast<const char*>(nullptr)).c_str(), "ab");
    EXPECT_FALSE((text + static_cast<const char*>(nullptr)).isNull());
}

TEST(UTString, SharesItsTextAndGrowsInPlaceWhileAlone) {
    UTString text;
    text.format("");
    const char* block = text.c_str();
    text.append("12345678");
    EXPECT_EQ(text.c_str(), block);
    EXPECT_EQ(UTString(text).c_str(), block);
    EXPECT_EQ(text.substr(0, 8).c_str(), block);
    text.append('9');
    EXPECT_NE(text.c_str(), block);
    EXPECT_EQ(text.view(), "123456789");
}

// Sources point into the strings themselves, and copies must not see each other's changes.
TEST(UTString, RandomEditsAgreeWithStandardStrings) {
    std::mt19937 random(1);
    UTString texts[3];
    std::string models[3];
    for (int step = 0; step < 20'000; ++step) {
        const size_t target = random() % 3, other = random() % 3;
        UTString& text = texts[target];
        std::string& model = models[target];
        const size_t skip = random() % (models[other].size() + 1);
        const char* source = texts[other].c_str() + skip;
        const std::string copy = models[other].substr(skip);
        const size_t at = random() % (model.size() + 1), count = random() % 6;
        const int pos = static_cast<int>(at), n = static_cast<int>(count);

        switch (model.size() > 200 ? 0 : random() % 9) {
            case 0: text.setAt(pos, '\0'), model.resize(at); break;
            case 1: text = texts[other], model = models[other]; break;
            case 2: text = source, model = copy; break;
            case 3: text.append(source), model += copy; break;
            case 4: text.appendf("%d%s", step, source), model += std::to_string(step) + copy; break;
            case 5: text.format("<%s>", source), model = "<" + copy + ">"; break;
            case 6: text.erase(pos, n), model.erase(at, count); break;
            case 7: text.replace(pos, n, source), model.replace(at, count, copy); break;
            default: text = text.substr(pos), model = model.substr(at); break;
        }
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(texts[i].view(), models[i]) << step;
            ASSERT_EQ(texts[i].c_str(), models[i]) << step;
        }
    }
}

TEST(UTString, PositionsOutOfRangeChangeAndFindNothing) {
    UTString text("abab");
    text.erase(4, -1);
    text.erase(-1, 2);
    text.replace(5, 0, "x");
    EXPECT_EQ(text.replaceAt(4, 'x'), '\0');
    EXPECT_EQ(text.view(), "abab");
    EXPECT_TRUE(text.substr(4).isNull() && text.substr(1, 0).isNull() &&
                text.substr(1, -5).isNull());
    EXPECT_EQ(text.find('a', 1), 2);
    EXPECT_EQ(text.find("ab", 3), -1);
    EXPECT_EQ(text.rfind("b"), 3);
    EXPECT_EQ(text.rfind("b", 3), 1);
    EXPECT_EQ(text.rfind("b", 5), -1);

    char buffer[] = "......";
    EXPECT_EQ(text.copyTo(buffer, 2, 1), 2);
    EXPECT_STREQ(buffer, "ba....");
    EXPECT_EQ(text.copyTo(buffer, -1, 1), 4);
    EXPECT_STREQ(buffer, "bab");
}

TEST(UTString, AFailedFormatAppendsNothing) {
    UTString text("kept");
    text.appendf("lost %ls", u"\u4e2d");
    EXPECT_EQ(text.view(), "kept");
}

TEST(UTString, OnlyTheFirstByteIsComparedAsSigned) {
    EXPECT_TRUE(UTString("\x80") < "a");
    EXPECT_TRUE(UTString("ab") < "a\x80");
    EXPECT_FALSE(UTString("\x80") < nullptr);
}

TEST(UTString, HashIsTheElfHash) {
    EXPECT_EQ(UTString::hash("printf", UINT32_MAX), 0x077905a6u);
    EXPECT_EQ(UTString::hash("syscall", UINT32_MAX), 0x0b09985cu);
    EXPECT_EQ(UTString::hash("abc", 100), 0x6783u % 100);
}

TEST(UTString, Quoting) {
    UTString text;
    text.assignQuoted(R"(a "b\)");
    EXPECT_EQ(text.view(), R"("a \"b\\")");
    text.assignQuoted("");
    EXPECT_TRUE(text.empty() && !text.isNull());
    text.appendQuoted("");
    text.appendQuotedIfNeeded("a\tb");
    text.appendQuotedIfNeeded("it's");
    text.appendQuotedIfNeeded("c d", 1);
    EXPECT_EQ(text.view(), "a\tb\"it's\"c");
}

TEST(UTString, WordWrap) {
    const struct {
        const char* text;
        uint32_t width;
        const char* wrapped;
        uint32_t breaks;
    } cases[] = {
        {"aaa bbb ccc", 8, "> aaa\n- bbb\n- ccc", 2},
        {"aaa bbb ccc", 11, "> aaa bbb\n- ccc", 1},
        {"a\nb c", 80, "> a\n- b c", 1},
        {"unbreakable x ", 5, "> unbreakable\n- x ", 1},
        {"a  b", 0, "> a\n- \n- b", 2},
    };
    for (const auto& [source, width, wrapped, breaks] : cases) {
        UTString text(source);
        uint32_t counted = 99;
        text.wrap(width, "> ", "- ", &counted);
        EXPECT_EQ(text.view(), wrapped);
        EXPECT_EQ(counted, breaks) << source;
    }
}

}  // namespace
