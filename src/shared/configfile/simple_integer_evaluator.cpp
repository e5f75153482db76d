/*
 * Computes an expression's value straight from its text by precedence climbing, without building a
 * tree. evaluate reads one operand, then loops over the operators that bind tightly enough and
 * calls itself for each right side; evaluateOperand deals with signs, parentheses, calls and
 * macros, and returns to evaluate for what is nested in them. They share one cursor, p, which
 * next_token advances and peek_token leaves alone. An operand whose value cannot matter is still
 * parsed, with skipping set, so that the cursor gets past it.
 */
#include "shared/configfile/simple_integer_evaluator.h"

#include <cstring>
#include <string>
#include <vector>

#include "shared/configfile/lexical.h"
#include "shared/genout.h"
#include "shared/indgen/strings.h"
#include "shared/scoped.h"

namespace {

enum class Kind {
    End,
    Bad,
    Identifier,
    String,
    Number,
    Open,
    Close,
    Comma,
    Colon,
    Question,
    Or,
    And,
    Plus,
    Minus,
    Not,
    OtherOperator,
};

struct Symbol {
    const char* text;
    Kind kind;
    // As a binary operator; 0 when it is none.
    int precedence = 0;
    uint64_t (*apply)(uint64_t a, uint64_t b) = nullptr;
};

// Both lie above the tightest binary operator, '*' with 12, so a sign or '!' takes just the
// operand after it: -2*3 is (-2)*3.
constexpr int kSignPrecedence = 13;
constexpr int kNotPrecedence = 14;
constexpr size_t kMaxArguments = 12;
// Shift counts are reduced modulo this, because C++ leaves a shift by 64 or more undefined: 1 <<
// 65 gives 2.
constexpr uint64_t kBits = 64;

// A symbol comes before the shorter ones that it starts with.
constexpr Symbol kSymbols[] = {
    {"(", Kind::Open},
    {")", Kind::Close},
    {":", Kind::Colon},
    {",", Kind::Comma, 1, [](auto, auto b) { return b; }},
    {"?", Kind::Question, 2},
    {"||", Kind::Or, 3, [](auto a, auto b) -> uint64_t { return a || b; }},
    {"&&", Kind::And, 4, [](auto a, auto b) -> uint64_t { return a && b; }},
    {"|", Kind::OtherOperator, 5, [](auto a, auto b) { return a | b; }},
    {"^", Kind::OtherOperator, 6, [](auto a, auto b) { return a ^ b; }},
    {"&", Kind::OtherOperator, 7, [](auto a, auto b) { return a & b; }},
    {"==", Kind::OtherOperator, 8, [](auto a, auto b) -> uint64_t { return a == b; }},
    {"!=", Kind::OtherOperator, 8, [](auto a, auto b) -> uint64_t { return a != b; }},
    {"<<", Kind::OtherOperator, 10, [](auto a, auto b) { return a << b % kBits; }},
    {">>", Kind::OtherOperator, 10, [](auto a, auto b) { return a >> b % kBits; }},
    {"<=", Kind::OtherOperator, 9, [](auto a, auto b) -> uint64_t { return a <= b; }},
    {">=", Kind::OtherOperator, 9, [](auto a, auto b) -> uint64_t { return a >= b; }},
    {"<", Kind::OtherOperator, 9, [](auto a, auto b) -> uint64_t { return a < b; }},
    {">", Kind::OtherOperator, 9, [](auto a, auto b) -> uint64_t { return a > b; }},
    {"+", Kind::Plus, 11, [](auto a, auto b) { return a + b; }},
    {"-", Kind::Minus, 11, [](auto a, auto b) { return a - b; }},
    {"*", Kind::OtherOperator, 12, [](auto a, auto b) { return a * b; }},
    {"!", Kind::Not},
};

// Whether the left value makes the operand after this operator irrelevant.
bool short_circuits(Kind kind, uint64_t left) {
    // For '?' this covers the middle part alone; evaluate itself decides whether the part after
    // ':' is skipped.
    return left ? kind == Kind::Or : kind == Kind::And || kind == Kind::Question;
}

}  // namespace

// The kind tells which member is filled: symbol points into kSymbols for operators and
// punctuation, number serves numbers, and text holds a copy of a name or string.
struct evaluator_token {
    Kind kind = Kind::Bad;
    const Symbol* symbol = nullptr;
    uint64_t number = 0;
    HookText text = nullptr;
};

evaluator_token simple_integer_evaluator::next_token(const char*& p) {
    p = skip_blanks(p);
    if (*p == '\0') return {.kind = Kind::End};
    if (is_digit(*p)) return {.kind = Kind::Number, .number = parse_suffixed_number(p, &p)};
    if (is_quote(*p)) return {.kind = Kind::String, .text = copy_unquoted(p, &p)};
    if (is_identifier_start(*p)) return {.kind = Kind::Identifier, .text = copy_identifier(p, &p)};
    for (const Symbol& symbol : kSymbols) {
        if (!gen_strprefix(p, symbol.text)) continue;
        p += std::strlen(symbol.text);
        return {.kind = symbol.kind, .symbol = &symbol};
    }
    // Stepping over the unknown character keeps the cursor moving, so parsing that goes on after
    // the error does not meet it again.
    ++p;
    return {};
}

evaluator_token simple_integer_evaluator::peek_token(const char* p) {
    return next_token(p);
}

std::nullopt_t simple_integer_evaluator::failNear(const char* text) {
    // Each message repeats the rest of the line, so a line full of errors has to pay for them.
    if (limits_.spend(std::strlen(text))) gen_error("parse error: near: \"%s\"", text);
    return std::nullopt;
}

uint64_t simple_integer_evaluator::evaluate_text(const char* text, bool skipping) {
    UTStringList guard;
    return evaluate(text, 0, guard, skipping);
}

uint64_t simple_integer_evaluator::evaluate(const char*& p, int minimum, UTStringList& guard,
                                            bool skipping) {
    // Signs, parentheses, right sides and macro texts all recurse through here, so this one count
    // bounds the depth.
    const ScopedIncrement nested(depth_);
    if (!limits_.allowNesting(depth_)) return 0;

    std::optional<uint64_t> value = evaluateOperand(p, guard, skipping);
    while (value && !limits_.violation()) {
        const char* start = skip_blanks(p);
        const evaluator_token token = peek_token(p);
        if (token.kind == Kind::End || token.kind == Kind::Close || token.kind == Kind::Colon) {
            break;
        }
        const int precedence = token.symbol ? token.symbol->precedence : 0;
        if (precedence == 0) {
            value = failNear(start);
            break;
        }
        // Equal precedence does not stop the loop, which is what groups to the right. For 10-2+3
        // the call after '-' has minimum 11, accepts '+' and returns 5, so the result is 5 and not
        // 11.
        if (precedence < minimum) break;

        // Consumed only now: on the exits above the token stays unread, because the caller has to
        // find the ')' or ':' itself.
        next_token(p);
        const uint64_t left = *value;
        const uint64_t right =
            evaluate(p, precedence, guard, skipping || short_circuits(token.kind, left));
        // For '?', right is the middle part, which stopped before ':'. The last part is parsed
        // with the same minimum, so 0 ? 1 : 0 ? 2 : 3 groups to the right and gives 3.
        if (token.kind != Kind::Question) {
            value = token.symbol->apply(left, right);
        } else if (next_token(p).kind == Kind::Colon) {
            const uint64_t otherwise = evaluate(p, precedence, guard, skipping || left);
            value = left ? right : otherwise;
        } else {
            value = failNear(start);
        }
    }
    return value.value_or(0);
}

std::optional<uint64_t> simple_integer_evaluator::evaluateOperand(const char*& p,
                                                                  UTStringList& guard,
                                                                  bool skipping) {
    const char* start = skip_blanks(p);
    const evaluator_token token = next_token(p);
    switch (token.kind) {
        case Kind::Number: return token.number;
        case Kind::Plus: return evaluate(p, kSignPrecedence, guard, skipping);
        // Wraps around: -1 becomes the largest 64-bit value, so -1 < 0 is false.
        case Kind::Minus: return 0 - evaluate(p, kSignPrecedence, guard, skipping);
        case Kind::Not: return !evaluate(p, kNotPrecedence, guard, skipping);
        case Kind::Open: {
            const uint64_t value = evaluate(p, 0, guard, skipping);
            if (next_token(p).kind != Kind::Close) return failNear(start);
            return value;
        }
        case Kind::Identifier:
            if (peek_token(p).kind == Kind::Open) {
                return evaluateCall(token.text.get(), start, p, skipping);
            }
            return skipping ? 0 : evaluateMacro(token.text.get(), guard);
        default: return failNear(start);
    }
}

std::optional<uint64_t> simple_integer_evaluator::evaluateCall(const char* name, const char* start,
                                                               const char*& p, bool skipping) {
    std::vector<HookText> texts;
    // The first token is the '(' that evaluateOperand only peeked at. Arguments are single tokens,
    // not expressions, so f(1+2) fails at the '+'.
    for (Kind previous = next_token(p).kind;;) {
        evaluator_token token = next_token(p);
        if (token.kind == Kind::Close && previous != Kind::Comma) break;
        if (token.kind == Kind::Number) {
            token.text = hook_text(std::to_string(static_cast<int64_t>(token.number)));
        }

        if (token.text) {
            if (texts.size() == kMaxArguments) {
                gen_error("parse error: too many arguments");
                return std::nullopt;
            }
            texts.push_back(std::move(token.text));
        } else if (token.kind != Kind::Comma || previous == Kind::Comma || texts.empty()) {
            // Reached by f(,1), f(1,,2) and f(1,), and by a list that ends without ')'.
            return failNear(start);
        }
        previous = token.kind;
    }

    std::vector<const char*> arguments;
    arguments.reserve(texts.size());
    for (const HookText& text : texts) arguments.push_back(text.get());
    return client_.call_function(name, static_cast<int>(texts.size()), arguments.data(), skipping);
}

std::optional<uint64_t> simple_integer_evaluator::evaluateMacro(const char* name,
                                                                UTStringList& guard) {
    // A copy, because a text from the hooks need not outlast the next lookup.
    const UTString text = client_.get_macro_value(name, false);
    const char* p = text.c_str();
    const uint64_t number = parse_suffixed_number(p, &p);
    if (*p == '\0') return number;

    if (!limits_.spend(guard.count())) return std::nullopt;
    // Texts are compared, not names. With A defined as B and B as A, the guard holds "B" and "A"
    // when A comes up again, and its text "B" is found.
    if (guard.find(text)) {
        gen_error("parse error: infinite recursion");
        return std::nullopt;
    }
    guard.pushBack(text);
    p = text.c_str();
    // The text is evaluated as a unit, as if in parentheses: with A defined as 1+2, A*3 gives 9.
    const uint64_t value = evaluate(p, 0, guard, false);
    // Removed again so that a macro can stand twice side by side, as in A+A.
    guard.popBack();
    return value;
}
