// Cutting the reader's lines into tokens, and expanding the macro references in them.
#include "shared/configfile/source_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "shared/configfile/lexical.h"
#include "shared/gen_locale.h"
#include "shared/indgen/strings.h"
#include "shared/scoped.h"

namespace {

constexpr std::string_view kReferenceStart = "${";

bool starts_reference(const char* p) {
    return gen_strprefix(p, kReferenceStart.data());
}

// The name in the reference from `p` to the brace at `close`.
std::string_view referenced_name(const char* p, const char* close) {
    return {p + kReferenceStart.size(), close};
}

// `p` is at a digit. A "0x" without digits is no number, but its "0" has to be consumed.
const char* digits_end(const char* p) {
    return std::max(number_end(p), p + 1);
}

const char* operator_end(const char* p) {
    const bool assigns = std::strchr("%*/^&+-|", p[0]) && p[1] == '=';
    const bool doubled = std::strchr("&+-|", p[0]) && p[1] == p[0];
    return p + (assigns || doubled ? 2 : 1);
}

}  // namespace

void source_reader::push_text(const char* name, const char* text) {
    const UTString copy = text;
    pending_.push_back({name, copy, copy.c_str(), std::strrchr(copy.c_str(), '}')});
}

bool source_reader::has_more_text() {
    while (withinLimits() && !aborted_) {
        if (pending_.empty() && (peek_only_ || !next_line())) break;
        position() = skip_blanks(position());
        if (*position() != '\0' && *position() != kCommentStart) return true;
        pop_text();
    }
    return false;
}

bool source_reader::at_end_of_line() {
    const ScopedValue peeking(peek_only_, true);
    return !has_more_text();
}

const char* source_reader::keepToken(std::string token) {
    if (pending_.size() > 1) preprocessor_->limits().spend(InputLimits::kStepCost);
    // A violation may have left macros in the token unexpanded.
    return withinLimits() ? tokens_.emplace_back(std::move(token)).c_str() : nullptr;
}

const char* source_reader::takeToken(const char* end) {
    return keepToken({std::exchange(position(), end), end});
}

// Null unless a complete "${name}" starts at `p`, a position in the topmost pending text.
const char* source_reader::closingBrace(const char* p) const {
    const char* last = pending_.back().last_brace;
    return starts_reference(p) && last && last > p ? std::strchr(p, '}') : nullptr;
}

const char* source_reader::next_token() {
    while (has_more_text()) {
        const char* p = position();
        if (const char* close = closingBrace(p)) {
            position() = close + 1;
            const std::string_view name = referenced_name(p, close);
            if (expand_macro(nullptr, name, true)) continue;
            return keepToken(std::string(name));
        }
        if (is_quote(*p)) return keepToken(takeQuoted());
        if (word_tokens_ && is_identifier_char(*p)) return takeToken(path_token_end(p));
        if (is_identifier_start(*p)) return takeToken(identifier_end(p));
        return takeToken(is_digit(*p) ? digits_end(p) : operator_end(p));
    }
    return nullptr;
}

std::string source_reader::takeQuoted() {
    const char* p = position();
    std::string token(1, *p++);
    while (*p && !is_quote(*p)) {
        if (*p == '$') {
            p = expandDollar(token, p);
            continue;
        }
        const int length = *p == '\\' && p[1] ? 2 : gen_mblen(p);
        token.append(p, static_cast<size_t>(length));
        p += length;
    }
    if (*p) token += *p++;
    position() = p;
    return token;
}

// Appends what the '$' at `p` stands for in a quoted text; returns the position behind that.
const char* source_reader::expandDollar(std::string& token, const char* p) {
    if (const char* close = closingBrace(p)) {
        const std::string_view name = referenced_name(p, close);
        if (!expand_macro(&token, name, true)) token += name;
        return close + 1;
    }
    const char* end = identifier_end(p + 1);
    if (end == p + 1 || !expand_macro(&token, {p + 1, end}, false)) token.append(p, end);
    return end;
}

bool source_reader::expand_macro(std::string* token, std::string_view name, bool report) {
    const UTString key(name);
    const char* value = preprocessor_->lookup_string(key, report);
    InputLimits& limits = preprocessor_->limits();
    if (!value || !limits.allowNesting(pending_.size()) || !limits.spend(pending_.size())) {
        return false;
    }
    const auto from_this_macro = [&key](const pending_text& text) {
        return !text.name.isNull() && text.name == key;
    };
    if (std::any_of(pending_.begin(), pending_.end(), from_this_macro)) {
        error("macro recursion detected for: \"%s\"", key.c_str());
        return false;
    }

    push_text(key.c_str(), value);
    if (token) {
        appendMacroValue(*token);
        pop_text();
    }
    return true;
}

// Inside a value that is expanded between quotes, even a bare name refers to a macro.
void source_reader::appendMacroValue(std::string& token) {
    for (const char* p = position(); *p;) {
        const char* start = p;
        std::string_view name;
        if (const char* close = closingBrace(p)) {
            name = referenced_name(p, close);
            p = close + 1;
        } else if (is_identifier_start(*p)) {
            p = identifier_end(p);
            name = {start, p};
        } else if (is_digit(*p)) {
            p = digits_end(p);
        } else {
            p = append_escaped(token, p);
            continue;
        }
        if (name.empty() || !expand_macro(&token, name, false)) token.append(start, p);
    }
}

const char* source_reader::unquote_token(const char* token) {
    if (tokens_.empty() || token != tokens_.back().c_str() || !is_quote(*token)) return nullptr;
    unescape_string(tokens_.back().data(), token);
    return token;
}

bool source_reader::comesNext(const char* text) {
    return has_more_text() && gen_strprefix(position(), text);
}

bool source_reader::accept(const char* text) {
    if (!comesNext(text)) return false;
    position() += std::strlen(text);
    return true;
}

int source_reader::accept_either(const char* a, const char* b) {
    if (accept(a)) return 1;
    return accept(b) ? 2 : 0;
}

bool source_reader::expect(const char* text) {
    const char* token = next_token();
    if (gen_streq(token, text)) return true;
    error("expected \"%s\", got \"%s\"", text, gen_or_empty(token));
    return false;
}

uint64_t source_reader::expect_number() {
    const char* token = gen_or_empty(next_token());
    if (is_digit(*token)) return parse_number(token, nullptr);
    error("expected a number, got \"%s\"", token);
    return 0;
}

const char* source_reader::rest_of_text() {
    return read_until(nullptr);
}

const char* source_reader::read_until(const char* text) {
    if (!has_more_text()) return nullptr;
    const char* found = gen_strstr(position(), text);
    return takeToken(found ? found : position() + std::strlen(position()));
}

const char* source_reader::read_until_unless(const char* text, const char* prefix) {
    return comesNext(prefix) ? nullptr : read_until(text);
}

const char* source_reader::next_token_unless(const char* prefix) {
    return comesNext(prefix) ? nullptr : next_token();
}

const char* source_reader::next_token_unless_either(const char* a, const char* b) {
    return comesNext(a) ? nullptr : next_token_unless(b);
}
