#include "shared/indgen/char_class.h"

#include <string_view>

namespace {

struct BracketPair {
    char open;
    char close;
    BreakClass opening;
};

constexpr BracketPair kBracketPairs[] = {
    {'(', ')', BreakClass::Parenthesis},
    {'{', '}', BreakClass::Brace},
    {'[', ']', BreakClass::Bracket},
};

BreakClass bracket_class(int previous, int current, int next) {
    for (const auto& [open, close, opening] : kBracketPairs) {
        if ((current == open && next == close) || (previous == open && current == close)) {
            return BreakClass::EmptyPair;
        }
    }
    for (const auto& [open, close, opening] : kBracketPairs) {
        if (current == open || previous == open) return opening;
    }
    return BreakClass::Other;
}

}  // namespace

CharClass gen_char_class(int c) {
    if (c == '\0') return CharClass::End;
    if (gen_is_word_char(c) || c == '_') return CharClass::Word;
    return gen_isblank(c) ? CharClass::Blank : CharClass::Other;
}

BreakClass gen_break_class(int previous, int current, int next, bool escapes, bool comments) {
    if (current == '\0') return BreakClass::End;
    if (escapes && (current == '\\' || previous == '\\')) return BreakClass::Escape;
    if (gen_is_word_char(current)) return BreakClass::Word;
    if (gen_isblank(current)) return BreakClass::Blank;

    const auto beside = [&](char c) { return previous == c || next == c; };
    switch (current) {
        case '-': return BreakClass::Operator;
        case '/':
        case '*': {
            const bool delimiter = beside('/') || (current == '/' && beside('*'));
            return comments && delimiter ? BreakClass::Comment : BreakClass::Other;
        }
        case '\'': {
            const bool inside_word = gen_is_word_char(previous) && gen_is_word_char(next);
            return inside_word ? BreakClass::Word : BreakClass::Other;
        }
        case '_': return BreakClass::Word;
        case ';': return BreakClass::Semicolon;
        case ',': return BreakClass::Comma;
        default: return bracket_class(previous, current, next);
    }
}

int gen_operator_class(int c) {
    for (const char op : std::string_view("=><:!+-*/|&")) {
        if (c == op) return static_cast<int>(BreakClass::Operator);
    }
    return 0;
}
