/*
 * Drives UTTextBuffer, a growable text buffer with a read position, and checks the text, length
 * and capacity it reports. A long random run keeps a std::string beside the buffer and compares
 * the two after each edit; the short tests pin growth, quoting, searching, copying out and the
 * final hand-over. Positions count from the first unread character.
 */
#include "shared/libcxxutil/ut_textbuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(UTTextBuffer, RandomEditsAgreeWithAStandardStringAndStayTerminated) {
    std::mt19937 random(5);
    UTTextBuffer buffer;
    std::string model;
    for (int step = 0; step < 20'000; ++step) {
        // A position may equal the length, and up to 5 characters are asked for, so counts that
        // run past the end must clip as std::string does.
        const size_t at = random() % (model.size() + 1), count = random() % 6;
        const int pos = static_cast<int>(at), n = static_cast<int>(count);
        const char letter = static_cast<char>('a' + step % 26);
        const UTTextBuffer& self = buffer;
        switch (random() % 14) {
            // The source lies in the buffer's own storage, so growing must not lose it before it
            // is copied; cases 4 and 5 overlap in the same way.
            case 0: buffer.append(buffer.c_str() + at, n), model += model.substr(at, count); break;
            case 1: buffer.skip(n), model.erase(0, count); break;
            case 2: buffer.erase(pos, n), model.erase(at, count); break;
            // On an empty model, size() - 1 wraps to the largest size_t and substr gives "", so
            // chop on empty text must change nothing.
            case 3: buffer.chop(), model = model.substr(0, model.size() - 1); break;
            case 4: buffer = self; break;
            case 5: buffer = buffer.c_str() + at, model.erase(0, at); break;
            case 6: ASSERT_EQ(buffer.substr(pos, n).view(), model.substr(at, count)); break;
            case 7:
                // npos cast to int is -1, the buffer's own answer for not found.
                ASSERT_EQ(buffer.find(letter, pos), static_cast<int>(model.find(letter, at)));
                break;
            default: buffer.append(letter), model += letter; break;
        }
        if (step % 100 == 0) buffer.clear(), model.clear();
        ASSERT_EQ(buffer.view(), model) << step;
        // Comparing through c_str() stops at the first NUL, so this also proves the terminator.
        ASSERT_EQ(buffer.c_str(), model) << step;
    }
}

TEST(UTTextBuffer, GrowsOnlyWhenTheTerminatorNeedsTheRoom) {
    UTTextBuffer buffer;
    buffer.append("1234567");
    buffer.append('\0');
    buffer.reserve(7);
    EXPECT_EQ(buffer.capacity(), 8);
    // Seven characters and a terminator fill the 8 bytes. Growth gives the old capacity plus the
    // needed one, 8 + 9 = 17.
    buffer.appendNul();
    EXPECT_EQ(buffer.capacity(), 17);
    EXPECT_EQ(buffer.length(), 8);
}

TEST(UTTextBuffer, CopiesTakeExactlyTheRoomOfTheirText) {
    UTTextBuffer text("abc");
    EXPECT_EQ(text.view(), "abc");
    EXPECT_EQ(text.capacity(), 4);
    const UTTextBuffer none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.view(), "");
    EXPECT_EQ(none.capacity(), 1);
    const UTTextBuffer string(UTString("de"));
    EXPECT_EQ(string.view(), "de");
    EXPECT_EQ(string.capacity(), 3);

    text.skip(1);
    UTTextBuffer copy(text);
    EXPECT_EQ(copy.view(), "bc");
    EXPECT_EQ(copy.capacity(), 3);
    copy.append(UTString("xy"));
    EXPECT_EQ(copy.capacity(), 8);
    copy.appendQuoted(R"(a"b\)");
    copy.appendQuoted("");
    // Null appends nothing, while the empty string before it appends a pair of quotes.
    copy.appendQuoted(nullptr);
    EXPECT_EQ(copy.view(), R"(bcxy"a\"b\\""")");
}

TEST(UTTextBuffer, FindsAndCopiesFromTheReadPosition) {
    UTTextBuffer buffer("..abcabc");
    buffer.skip(2);
    EXPECT_EQ(buffer.find("ca"), 2);
    EXPECT_EQ(buffer.find("abc"), 0);
    EXPECT_EQ(buffer.find(".."), -1);
    EXPECT_EQ(buffer.find("abcabcd"), -1);

    char out[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
    EXPECT_EQ(buffer.copyTo(out, 2, 1), 2);
    EXPECT_EQ(std::string(out, 8), "bc------");
    EXPECT_EQ(buffer.copyTo(out, -1, 3), 3);
    EXPECT_EQ(std::string(out, 8), "abc-----");
    // A count of 9 is clipped to the two characters after position 4, and no terminator is
    // written, so the third byte keeps its old c.
    EXPECT_EQ(buffer.copyTo(out, 9, 4), 2);
    EXPECT_EQ(std::string(out, 8), "bcc-----");
}

TEST(UTTextBuffer, HandsOverTheUnreadText) {
    auto* buffer = new UTTextBuffer(" \tword \t", 99);
    buffer->trimFront();
    buffer->trimBack();
    EXPECT_EQ(buffer->peek(), 'w');
    EXPECT_EQ(buffer->lastChar(), 'd');
    buffer->appendQuoted("x", 0);
    buffer->appendQuotedIfNeeded(R"(a"\)");
    // The limit applies before the need for quotes is judged: one character of "b c" is a plain b.
    buffer->appendQuotedIfNeeded("b c", 1);
    EXPECT_STREQ(buffer->release(true).get(), R"(word"""a\"\\"b)");
}

}  // namespace
