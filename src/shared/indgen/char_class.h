// Character classes. They follow ASCII whatever the locale, and take a char or an unsigned char.
#pragma once

constexpr bool gen_isupper(int c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool gen_islower(int c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool gen_isalpha(int c) {
    return gen_isupper(c) || gen_islower(c);
}
constexpr bool gen_isdigit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool gen_isxdigit(int c) {
    return gen_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool gen_isalnum(int c) {
    return gen_isalpha(c) || gen_isdigit(c);
}

constexpr char gen_tolower(char c) {
    return gen_isupper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char gen_toupper(char c) {
    return gen_islower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool gen_is_space_or_tab(int c) {
    return c == ' ' || c == '\t';
}

// Unlike isspace, false for the vertical tab.
constexpr bool gen_isspace(int c) {
    return gen_is_space_or_tab(c) || c == '\n' || c == '\r' || c == '\f';
}

constexpr bool gen_is_path_separator(int c) {
    return c == '/' || c == '\\';
}

// ';' and everything that is not a visible ASCII character.
constexpr bool gen_is_special_char(int c) {
    return c == ';' || c <= ' ' || c > '~';
}

// Letters, digits, '$' and every byte beyond ASCII; not '_'.
constexpr bool gen_is_word_char(int c) {
    return gen_isalnum(c) || c == '$' || c < 0 || c > '\x7f';
}

enum class CharClass { End = -1, Word = 0, Blank = 2, Other = 3 };

// Here '_' belongs to a word.
CharClass gen_char_class(int c);

// What a character is to someone looking for a place to break a line.
enum class BreakClass {
    End = 0,
    Word = 1,
    Blank = 2,
    Semicolon = 3,
    Comma = 4,
    Parenthesis = 5,
    Brace = 6,
    Bracket = 7,
    Escape = 8,
    Operator = 9,
    Comment = 10,
    EmptyPair = 12,
    Other = 13,
};

// `escapes` gives backslashes, and `comments` C comment delimiters, a class of their own.
BreakClass gen_break_class(int previous, int current, int next, bool escapes, bool comments);

// The number of BreakClass::Blank for a blank, TAB or LF, else 0.
constexpr int gen_isblank(int c) {
    return gen_is_space_or_tab(c) || c == '\n' ? static_cast<int>(BreakClass::Blank) : 0;
}

// The number of BreakClass::Operator for one of = > < : ! + - * / | &, else 0.
int gen_operator_class(int c);
