#include "support/host/fields.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace test {
namespace {

constexpr int kHex = 16;

std::string wide_number(uint64_t value) {
    char text[sizeof "0x0123456789abcdef "];
    std::snprintf(text, sizeof text, "0x%" PRIx32 "%08" PRIx32 " ",
                  static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value));
    return text;
}

}  // namespace

Fields& Fields::raw(std::string_view text) {
    text_ += text;
    return *this;
}

Fields& Fields::label(std::string_view name) {
    return raw(name).raw(":");
}

Fields& Fields::hex(uint32_t value) {
    char digits[2 * sizeof value];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value, kHex).ptr;
    return raw("0x").raw({digits, end}).raw(" ");
}

Fields& Fields::num(std::string_view name, uint32_t value) {
    return label(name).hex(value);
}

Fields& Fields::lnum(std::string_view name, uint64_t value) {
    return label(name).raw(wide_number(value));
}

Fields& Fields::word(std::string_view name, std::string_view value) {
    return label(name).raw(value).raw(" ");
}

Fields& Fields::str(std::string_view name, std::string_view value) {
    label(name).raw("\"");
    for (const char c : value) {
        if (c == '\\' || c == '"' || c == '\n') text_ += '\\';
        text_ += c == '\n' ? 'n' : c;
    }
    return raw("\" ");
}

Fields& Fields::null(std::string_view name) {
    return word(name, "null");
}

Fields& Fields::record(std::string_view name, const Fields& members) {
    return label(name).raw("{ ").raw(members.text_).raw(" } ");
}

Fields& Fields::records(std::string_view name, std::span<const Fields> elements) {
    label(name).raw("(").hex(static_cast<uint32_t>(elements.size())).raw(")[ ");
    for (const Fields& element : elements) raw("{ ").raw(element.text_).raw(" } ");
    return raw(" ] ");
}

Fields& Fields::address(std::string_view name, uint64_t value) {
    return record(name, Fields().raw(wide_number(value)));
}

template <typename T>
Fields& Fields::countedArray(std::string_view name, std::span<const T> elements) {
    const auto count = static_cast<uint32_t>(elements.size());
    label(name).raw("{ ").num("count", count).raw("data:(").hex(count).raw(")[ ");
    for (const T element : elements) hex(element);
    return raw(" ]  } ");
}

Fields& Fields::counted(std::string_view name, std::span<const uint8_t> elements) {
    return countedArray(name, elements);
}

Fields& Fields::counted(std::string_view name, std::span<const uint32_t> elements) {
    return countedArray(name, elements);
}

class Value::Parser {
public:
    explicit Parser(std::string_view text) : rest_(text) {}

    Value body() {
        Value record;
        while (!skipBlanks().empty()) record.items_.push_back(item());
        return record;
    }

private:
    void require(bool holds) const {
        constexpr size_t kShown = 40;
        if (!holds) throw ProtocolError("malformed body at: " + std::string(rest_, 0, kShown));
    }

    std::string_view skipBlanks() {
        while (rest_.starts_with(' ')) rest_.remove_prefix(1);
        return rest_;
    }

    bool take(char c) {
        if (!skipBlanks().starts_with(c)) return false;
        rest_.remove_prefix(1);
        return true;
    }

    std::string_view peekWord() {
        const auto ends_word = [](char c) {
            return c == ' ' || c == ':' || c == '"' || c == '(' || c == '{' || c == '[';
        };
        skipBlanks();
        return {rest_.begin(), std::find_if(rest_.begin(), rest_.end(), ends_word)};
    }

    Value item() {
        std::string_view name = peekWord();
        if (rest_.substr(name.size()).starts_with(':')) {
            rest_.remove_prefix(name.size() + 1);
        } else {
            name = {};
        }
        // A blank right after the colon ends an empty word.
        Value result = rest_.starts_with(' ') ? bare() : value();
        result.name_ = name;
        return result;
    }

    Value value() {
        if (take('"')) return quoted();
        if (take('{')) return sequence(Kind::Record, '}');
        if (take('[')) return sequence(Kind::Array, ']');
        if (!take('(')) {
            require(!peekWord().empty());
            return bare();
        }
        const uint64_t count = bare().lnum();
        require(take(')') && take('['));
        Value array = sequence(Kind::Array, ']');
        require(array.items_.size() == count);
        return array;
    }

    Value sequence(Kind kind, char closer) {
        Value result;
        result.kind_ = kind;
        while (!take(closer)) result.items_.push_back(item());
        return result;
    }

    Value quoted() {
        Value result;
        result.kind_ = Kind::Quoted;
        for (char c = next(); c != '"'; c = next()) {
            const bool escaped = c == '\\';
            if (escaped) c = next();
            result.text_ += escaped && c == 'n' ? '\n' : c;
        }
        return result;
    }

    Value bare() {
        const size_t length = rest_.find(' ');
        require(length != std::string_view::npos);
        const std::string_view word = rest_.substr(0, length);
        Value result;
        if (word.starts_with("0x")) {
            result.kind_ = Kind::Number;
            const char* end = word.data() + word.size();
            const auto read = std::from_chars(word.data() + 2, end, result.number_, kHex);
            require(read.ec == std::errc() && read.ptr == end);
        } else {
            result.kind_ = Kind::Word;
            result.text_ = word;
        }
        rest_.remove_prefix(length);
        return result;
    }

    char next() {
        require(!rest_.empty());
        const char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }

    std::string_view rest_;
};

Value Value::parse(std::string_view text) {
    return Parser(text).body();
}

void Value::expect(bool holds, std::string_view what) const {
    if (!holds) throw ProtocolError("field \"" + name_ + "\" is not " + std::string(what));
}

const std::vector<Value>& Value::items() const {
    expect(kind_ == Kind::Record || kind_ == Kind::Array, "a record or an array");
    return items_;
}

bool Value::has(std::string_view name) const {
    return std::any_of(items().begin(), items().end(),
                       [&](const Value& item) { return item.name_ == name; });
}

const Value& Value::operator[](std::string_view name) const {
    for (const Value& item : items()) {
        if (item.name_ == name) return item;
    }
    throw ProtocolError("field \"" + std::string(name) + "\" is missing");
}

uint64_t Value::lnum() const {
    expect(kind_ == Kind::Number, "a number");
    return number_;
}

uint32_t Value::num() const {
    expect(lnum() <= UINT32_MAX, "a 32-bit number");
    return static_cast<uint32_t>(number_);
}

const std::string& Value::word() const {
    expect(kind_ == Kind::Word, "a word");
    return text_;
}

std::string Value::str() const {
    if (isNull()) return {};
    expect(kind_ == Kind::Quoted, "a text");
    return text_;
}

uint64_t Value::address() const {
    expect(items().size() == 1, "an address");
    return items_.front().lnum();
}

std::vector<uint32_t> Value::counted() const {
    std::vector<uint32_t> elements;
    for (const Value& element : (*this)["data"].items()) elements.push_back(element.num());
    expect(elements.size() == (*this)["count"].num(), "as long as its count says");
    return elements;
}

}  // namespace test
