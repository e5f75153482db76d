// The statements and values of attribute files.
#include "shared/configfile/config_file.h"

#include <optional>
#include <string>
#include <utility>

#include "shared/configfile/input_limits.h"
#include "shared/configfile/lexical.h"
#include "shared/configfile/source_reader.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/strings.h"

namespace {

constexpr char kUnexpectedEndOfLine[] = "unexpected end of line";
constexpr char kExpectedClosingBrace[] = "expected '}'";
constexpr char kNoReason[] = "";

// All but "false" are recognised by their beginning, which existing files may rely on.
std::optional<bool> keyword_value(const char* token) {
    const auto begins = [token](const char* word) { return gen_strprefix_nocase(token, word); };
    if (begins("no") || begins("off") || gen_strequal(token, "false")) return false;
    if (begins("yes") || begins("on") || begins("true")) return true;
    return std::nullopt;
}

uint32_t size_suffix_factor(char suffix) {
    constexpr uint32_t kKilo = 1024;
    switch (gen_toupper(suffix)) {
        case 'K': return kKilo;
        case 'M': return kKilo * kKilo;
        default: return 1;
    }
}

// Appending adds a second attribute of that name.
void store(config_node& node, const char* name, bool append, int32_t value) {
    append ? node.add_int32(name, value) : void(node.set_int32(name, value));
}

void store(config_node& node, const char* name, bool append, int64_t value) {
    append ? node.add_int64(name, value) : void(node.set_int64(name, value));
}

std::optional<int32_t> read_list_integer(source_reader& reader, const char* token) {
    const bool negative = gen_streq(token, "-");
    if (negative) token = reader.next_token();
    const char* end = token;
    const uint32_t magnitude = gen_strtoul(token, &end, 0);
    if (end == token) return std::nullopt;
    return static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
}

}  // namespace

// A node, and how many others lie above it.
struct config_file::Place {
    config_node* node = nullptr;
    size_t depth = 0;

    void markIncomplete() const {
        for (config_node* at = node; at; at = at->parent_) at->flags_.incomplete = true;
    }
};

bool config_file::parse_statements(config_node* node) {
    const bool began_inside_block = node->flags_.block_open;
    Place block{node};
    for (const config_node* above = node->parent_; above; above = above->parent_) ++block.depth;

    // "a.b" redirects the attributes for the rest of its line.
    Place target = block;
    uint64_t line = 0;
    while (const char* token = reader_->next_token()) {
        if (std::exchange(line, reader_->lines_begun()) != reader_->lines_begun()) target = block;
        if (parseStatement(token, block, target)) continue;
        target.markIncomplete();
        if (!continue_after_errors_) return false;
        reader_->skip_line();
    }
    if (block.node->flags_.block_open && !began_inside_block) {
        block.markIncomplete();
        return parse_error(kExpectedClosingBrace);
    }
    return true;
}

bool config_file::parseStatement(const char* token, Place& block, Place& target) {
    if (*token == ';') return true;

    std::string name;
    if (is_path_token_start(*token)) {
        name = is_quote(*token) ? reader_->unquote_token(token) : token;
        token = reader_->at_end_of_line() ? nullptr : reader_->next_token();
        if (!token) return parse_error(kUnexpectedEndOfLine);
    }

    switch (*token) {
        case '.':
        case '{':
            if (target.depth >= kMaxNesting) return parse_error("nested too deeply");
            target = {target.node->child(name.c_str()), target.depth + 1};
            target.node->flags_.block_open = *token == '{';
            if (*token == '{') block = target;
            return true;
        case '}':
            if (!block.node->parent_) return parse_error("unexpected '}'");
            block.node->flags_.block_open = false;
            while (block.node->parent_ && !block.node->flags_.block_open) {
                block = {block.node->parent_, block.depth - 1};
            }
            target = block;
            return true;
        case '=': return parse_value(*target.node, name.c_str(), false);
        case '\0': return parse_error(kNoReason);
        default:
            if (gen_strprefix(token, "+=")) return parse_value(*target.node, name.c_str(), true);
            return parse_error("unknown operator sequence \"%c%c\" ", token[0], token[1]);
    }
}

bool config_file::parse_value(config_node& node, const char* name, bool append) {
    const char* token = reader_->next_token();
    if (*name == '\0') return parse_error("empty attribute name");
    if (!token) return parse_error("empty attribute value");

    if (reader_->unquote_token(token) || flat_) {
        append ? node.append_str(name, token) : void(node.set_str(name, token));
        return true;
    }
    if (*token == '{') return parseList(node, name, append);
    if (const std::optional<bool> truth = keyword_value(token)) {
        store(node, name, append, int32_t{*truth});
        return true;
    }
    return parseNumber(node, name, append, token);
}

bool config_file::parseList(config_node& node, const char* name, bool append) {
    bool integers = false;
    for (bool first = true;; first = false, append = true) {
        if (reader_->at_end_of_line()) return parse_error(kUnexpectedEndOfLine);
        const char* token = gen_or_empty(reader_->next_token());
        if (first) integers = int_lists_ && !is_quote(*token);

        if (!integers) {
            if (!reader_->unquote_token(token)) return parse_error("expected a string");
            append ? node.append_str_list(name, token) : void(node.set_str_list(name, token));
        } else if (const std::optional<int32_t> value = read_list_integer(*reader_, token)) {
            append ? node.append_int32_list(name, *value) : void(node.set_int32_list(name, *value));
        } else {
            return parse_error(first ? "expected an integer or string" : "expected an integer");
        }

        token = reader_->next_token();
        if (gen_streq(token, "}")) return true;
        if (!gen_streq(token, ",")) return parse_error(kExpectedClosingBrace);
    }
}

// Whatever follows the digits in the token is ignored, which existing files may rely on.
bool config_file::parseNumber(config_node& node, const char* name, bool append, const char* token) {
    const bool negative = gen_streq(token, "-");
    if (negative) {
        token = reader_->at_end_of_line() ? nullptr : reader_->next_token();
        if (!token) return parse_error(kUnexpectedEndOfLine);
    }

    const char* end = token;
    uint64_t value = parse_number(token, &end);
    if (end == token) return parse_error(kNoReason);
    const uint64_t factor = size_suffixes_ ? size_suffix_factor(*end) : 1;
    // A number that scales past 64 bits is as wide as it was meant to be, whatever is left of it.
    const bool wide = value > UINT64_MAX / factor || value * factor > UINT32_MAX;
    value *= factor;
    if (negative) value = 0 - value;
    if (wide) {
        store(node, name, append, static_cast<int64_t>(value));
    } else {
        store(node, name, append, static_cast<int32_t>(value));
    }
    return true;
}
