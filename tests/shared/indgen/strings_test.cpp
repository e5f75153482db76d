#include "shared/indgen/strings.h"

#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using testing::ElementsAre;

TEST(Strings, NullEqualsOnlyNull) {
    EXPECT_TRUE(gen_strequal(nullptr, nullptr));
    EXPECT_FALSE(gen_streq("", nullptr));
    EXPECT_TRUE(gen_strequal("ABC", "abc"));
    EXPECT_FALSE(gen_streq("ABC", "abc"));
    EXPECT_FALSE(gen_strequal("[\xC4", "{\xE4"));
    EXPECT_TRUE(gen_strnequal("ABx", "aby", 2));
    EXPECT_FALSE(gen_strneq("ab", "abc", 3));
}

TEST(Strings, OrderIsAntisymmetricAndTheShorterStringIsSmaller) {
    const char* ascending[] = {"", "\x80", "a", "a\x80", "a\xFF", "a1", "ab", "abc"};
    for (int i = 0; i < std::ssize(ascending); ++i) {
        for (int j = 0; j < std::ssize(ascending); ++j) {
            SCOPED_TRACE(testing::Message() << i << " against " << j);
            const int expected = (i > j) - (i < j);
            const HookText upper = gen_strdup_upper(ascending[j]);
            EXPECT_EQ(gen_strncmp(ascending[i], ascending[j], 9), expected);
            EXPECT_EQ(gen_strcasecmp(ascending[i], upper.get()), expected);
            EXPECT_EQ(gen_strncasecmp(ascending[i], upper.get(), 9), expected);
        }
    }
    EXPECT_EQ(gen_strcasecmp(nullptr, ""), 0);
    EXPECT_EQ(gen_strncmp("a", "b", -1), 0);
    EXPECT_GT(gen_strcmp("\x80", "a"), 0);
}

TEST(Strings, PrefixesSuffixesAndSearches) {
    EXPECT_TRUE(gen_strprefix(nullptr, nullptr));
    EXPECT_FALSE(gen_strprefix(nullptr, ""));
    EXPECT_FALSE(gen_strprefix("ab", "abc"));
    EXPECT_TRUE(gen_strnprefix_nocase("ab", "ABC", 2));
    EXPECT_TRUE(gen_strnprefix("abc", "abX", 2));
    EXPECT_FALSE(gen_strnprefix("abc", "abX", 3));
    EXPECT_FALSE(gen_strnprefix("ab", "abc", 3));
    EXPECT_FALSE(gen_strnprefix("Abc", "abc", 2));
    EXPECT_TRUE(gen_strnprefix("x", "abc", 0));
    EXPECT_TRUE(gen_strnprefix("ab", "ab", 9));
    EXPECT_TRUE(gen_strsuffix("a.odb", ".odb"));
    EXPECT_FALSE(gen_strsuffix("db", ".odb"));

    const char* text = "xAbyabzAB";
    EXPECT_EQ(gen_strstr(text, "ab"), text + 4);
    EXPECT_EQ(gen_strcasestr(text, "ab"), text + 1);
    EXPECT_EQ(gen_strrstr(text, "xA"), text);
    EXPECT_EQ(gen_strrcasestr(text, "ab"), text + 7);
    EXPECT_EQ(gen_strrstr("a", "ab"), nullptr);
    EXPECT_EQ(gen_strstr(text, ""), nullptr);
    EXPECT_EQ(gen_strcasestr(text, ""), text);
    EXPECT_EQ(gen_strcasestr("", ""), nullptr);
    EXPECT_EQ(gen_strrstr(text, ""), text + 9);
}

TEST(Strings, WildcardsMatchExactlyTheGivenLength) {
    const struct {
        const char* pattern;
        std::string text;
        bool exact;
        bool folded;
    } cases[] = {
        {"a*c", "abbc", true, true}, {"A?", "ab", false, true},
        {"a?", "abc", false, false}, {"*", "", true, true},
        {"?", "", false, false},     {"a*", "a*b", true, true},
        {"**x", "*", false, false},  {"*ab*ac", "aabaac", true, true},
        {"[", "{", false, false},    {"*a*a*a*a*a*a*a*a*b", std::string(500, 'a'), false, false},
    };
    for (const auto& [pattern, text, exact, folded] : cases) {
        // Unterminated, so that the sanitizer sees a read beyond the length.
        const std::vector<char> bytes(text.begin(), text.end());
        const auto length = static_cast<int32_t>(bytes.size());
        EXPECT_EQ(gen_wildcard_match(pattern, bytes.data(), length, true), exact) << pattern;
        EXPECT_EQ(gen_wildcard_match(pattern, bytes.data(), length, false), folded) << pattern;
    }
}

TEST(Strings, OnlyStrsepYieldsEmptyTokens) {
    const auto tokens = [](auto tokenizer, std::string text, const char* separators) {
        std::vector<std::string> found;
        char* next = text.data();
        while (const char* token = tokenizer(next, separators, &next)) found.emplace_back(token);
        return found;
    };
    EXPECT_THAT(tokens(gen_strtok, " a ,b, ", ", "), ElementsAre("a", "b"));
    EXPECT_THAT(tokens(gen_strsep, ",a,,b", ","), ElementsAre("", "a", "", "b"));
    EXPECT_THAT(tokens(gen_strtok, "a b", ""), ElementsAre("a b"));
    EXPECT_THAT(tokens(gen_strsep, "a b", ""), ElementsAre());
}

TEST(Strings, CommandLineWords) {
    const char* cases[][3] = {
        {R"("a b" c)", "a b", "c"},
        {R"(a\"b c)", R"(a\"b)", "c"},
        {" a", "", "a"},
        {R"(x"a b"y)", R"(x"a b"y)", nullptr},
        {R"(""a"" b)", "a", "b"},
        {R"(")", "", nullptr},
        {R"("a\\" b)", R"(a\\)", "b"},
        {"a\\", "a\\", nullptr},
    };
    for (const auto& [line, expected_word, expected_rest] : cases) {
        HookText word;
        const char* rest = line;
        gen_next_word(line, &word, &rest);
        EXPECT_STREQ(word.get(), expected_word) << line;
        EXPECT_STREQ(rest, expected_rest) << line;
    }

    const std::pair<const char*, char> quotes[] = {
        {"", '"'},   {"a\tb", '"'}, {"f(", '"'},  {"a\"", '\''},
        {"a'", '"'}, {"'\"", 0},    {"plain", 0}, {"`a b`", 0},
    };
    for (const auto& [word, quote] : quotes) EXPECT_EQ(gen_shell_quote_char(word), quote) << word;
}

TEST(Strings, UrlPieces) {
    const char* url = "tcp://board:23/a/b";
    EXPECT_TRUE(gen_is_url(url));
    EXPECT_STREQ(gen_url_scheme_dup(url).get(), "tcp");
    EXPECT_STREQ(gen_url_host_dup(url).get(), "board:23");
    EXPECT_STREQ(gen_url_path(url), "/a/b");
    for (const char* other : {"a/b://c", "a:b://c", "plain"}) EXPECT_FALSE(gen_is_url(other));
    EXPECT_EQ(gen_url_host_dup("plain"), nullptr);
}

TEST(Strings, CopiesAndConcatenations) {
    EXPECT_EQ(gen_concat("", nullptr), nullptr);
    EXPECT_STREQ(gen_concat(nullptr, "").get(), "");
    EXPECT_STREQ(gen_concat3("", "", nullptr).get(), "");
    EXPECT_STREQ(gen_concat4(nullptr, nullptr, nullptr, nullptr).get(), "");
    EXPECT_STREQ(gen_concat9("1", "2", "3", "4", nullptr, "6", "7", "8", "9").get(), "12346789");
    EXPECT_STREQ(gen_concatn("a", "bcd", 2).get(), "abc");
    EXPECT_STREQ(gen_concat_sep("a", '/', "").get(), "a/");
    EXPECT_STREQ(gen_concat_sep(nullptr, '/', "b").get(), "b");
    EXPECT_STREQ(gen_concat_sep_int("a", ':', -5).get(), "a:-5");
    EXPECT_STREQ(gen_strndup("ab", 9).get(), "ab");
    EXPECT_EQ(gen_strndup("ab", -1), nullptr);

    HookText text = gen_strdup_lower("ABC");
    const char* inside = text.get() + 1;
    text = gen_concat_free(std::move(text), inside);
    gen_strassign(&text, text.get() + 1);
    EXPECT_STREQ(text.get(), "bcbc");
}

TEST(Strings, EveryCountOfPartsJoinsThemInOrder) {
    EXPECT_STREQ(gen_concat5("a", nullptr, "c", "", "e").get(), "ace");
    EXPECT_STREQ(gen_concat6("1", "2", "3", "4", "5", "6").get(), "123456");
    EXPECT_STREQ(gen_concat7(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr).get(),
                 "");
    EXPECT_STREQ(gen_concat8("a", "b", "c", "d", "e", "f", "g", "h").get(), "abcdefgh");
    EXPECT_STREQ(gen_concat_int("n", -12).get(), "n-12");
    EXPECT_STREQ(gen_concat_int(nullptr, 7).get(), "7");
    EXPECT_STREQ(gen_concat_int("", INT32_MIN).get(), "-2147483648");
}

// The old text "ab" goes only after the new one is built, so `tail` may point into it.
template <typename Build>
std::string built_from_ab(Build build) {
    HookText old = gen_strdup("ab");
    const char* tail = old.get() + 1;
    const HookText built = build(std::move(old), tail);
    return built ? built.get() : "(null)";
}

TEST(Strings, FreeingFormsMayTakeTheirPartsFromTheTextTheyFree) {
    using Build = HookText (*)(HookText, const char*);
    const std::pair<Build, const char*> cases[] = {
        {[](HookText a, const char* t) { return gen_strdup_free(std::move(a), t); }, "b"},
        {[](HookText a, const char*) { return gen_strndup_free(std::move(a), "xyz", 2); }, "xy"},
        {[](HookText a, const char* t) { return gen_strndup_free(std::move(a), t, -1); }, "(null)"},
        {[](HookText a, const char* t) { return gen_concatn_free(std::move(a), t, 1); }, "abb"},
        {[](HookText a, const char* t) { return gen_concat3_free(std::move(a), t, t); }, "abbb"},
        {[](HookText a, const char* t) { return gen_concat_sep_free(std::move(a), '/', t); },
         "ab/b"},
        {[](HookText a, const char*) { return gen_concat_int_free(std::move(a), 30); }, "ab30"},
        {[](HookText a, const char*) { return gen_concat_sep_int_free(std::move(a), ':', -1); },
         "ab:-1"},
        {[](HookText a, const char* t) { return gen_concat4_free(std::move(a), t, nullptr, "4"); },
         "abb4"},
        {[](HookText a, const char* t) { return gen_concat5_free(std::move(a), t, "3", t, "5"); },
         "abb3b5"},
        {[](HookText a, const char* t) {
             return gen_concat6_free(std::move(a), "2", "3", "4", "5", t);
         },
         "ab2345b"},
        {[](HookText a, const char* t) {
             return gen_concat7_free(std::move(a), t, "3", "4", "5", "6", t);
         },
         "abb3456b"},
        {[](HookText a, const char* t) {
             return gen_concat8_free(std::move(a), "2", "3", "4", "5", "6", "7", t);
         },
         "ab234567b"},
        {[](HookText a, const char* t) {
             return gen_concat9_free(std::move(a), t, "3", "4", "5", "6", "7", "8", t);
         },
         "abb345678b"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(built_from_ab(cases[i].first), cases[i].second) << "case " << i;
    }
    EXPECT_STREQ(gen_concat4_free(nullptr, nullptr, nullptr, nullptr).get(), "");

    HookText slot = gen_strdup("abc");
    gen_strnassign(&slot, slot.get() + 1, 1);
    EXPECT_STREQ(slot.get(), "b");
    gen_strnassign(&slot, "x", -1);
    EXPECT_EQ(slot, nullptr);
}

TEST(Strings, CharacterClassesOfTheTokenizer) {
    const std::pair<char, CharClass> classes[] = {
        {'a', CharClass::Word},   {'Z', CharClass::Word},   {'7', CharClass::Word},
        {'_', CharClass::Word},   {'$', CharClass::Word},   {'\xE4', CharClass::Word},
        {' ', CharClass::Blank},  {'\t', CharClass::Blank}, {'\n', CharClass::Blank},
        {'\r', CharClass::Other}, {'\f', CharClass::Other}, {'-', CharClass::Other},
        {'\'', CharClass::Other}, {'\0', CharClass::End},
    };
    for (const auto& [c, expected] : classes) {
        EXPECT_EQ(gen_char_class(c), expected) << static_cast<int>(c);
    }
    EXPECT_EQ(gen_char_class(0xE4), CharClass::Word);

    for (const char c : std::string_view("=><:!+-*/|&")) EXPECT_EQ(gen_operator_class(c), 9) << c;
    for (const char c : std::string_view("^%~.,;?_a \0", 11)) {
        EXPECT_EQ(gen_operator_class(c), 0) << static_cast<int>(c);
    }
}

TEST(Strings, Hashes) {
    EXPECT_EQ(gen_string_hash("abc", 3), 0x5BA5A69E);
    EXPECT_EQ(gen_string_hash_padded("abc", 3), 0x6E171B88);
    EXPECT_EQ(gen_string_hash("abc..def.ghi", 12), gen_string_hash("abcdefghi", 9));
    EXPECT_NE(gen_string_hash_padded("abc..def.ghi", 12), gen_string_hash("abcdefghi", 9));
}

TEST(Strings, WholeStringTests) {
    EXPECT_EQ(gen_letter_case("A1b"), LetterCase::Mixed);
    EXPECT_EQ(gen_letter_case("A1B"), LetterCase::Upper);
    EXPECT_EQ(gen_letter_case("12"), LetterCase::NoLetters);
    EXPECT_TRUE(gen_is_all_blank(" \t"));
    EXPECT_FALSE(gen_is_all_blank(" \n"));
    EXPECT_EQ(gen_utf8_bom_length("\xEF\xBB\xBFx"), 3);
    EXPECT_EQ(gen_utf8_bom_length("\xEF\xBB"), 0);
}

TEST(Strings, BreakClassOfTheMiddleCharacter) {
    using enum BreakClass;
    const std::pair<const char*, BreakClass> cases[] = {
        {"\\a ", Escape},   {"(\xE4)", Word},   {"a'b", Word},        {"a' ", Other},
        {" /*", Comment},   {" */", Comment},   {"** ", Other},       {"(-1", Operator},
        {" ()", EmptyPair}, {"[] ", EmptyPair}, {"[( ", Parenthesis}, {"{+ ", Brace},
        {"(; ", Semicolon}, {"a) ", Other},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(gen_break_class(text[0], text[1], text[2], true, true), expected) << text;
    }
    EXPECT_EQ(gen_break_class('\\', '/', '*', false, false), Other);
}

}  // namespace
