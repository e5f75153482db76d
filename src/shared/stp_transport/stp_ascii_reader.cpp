// The readers of the ascii encoding. The text comes from a peer: every scan here ends at a zero
// byte, of which the buffer always has one behind the packet, and none recurses.
#include "shared/stp_transport/stp_message.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/genout.h"

namespace {

constexpr uint32_t kDecimal = 10;
constexpr uint32_t kHexadecimal = 16;

// kHexadecimal for a character that is no digit.
constexpr auto kDigitValues = [] {
    std::array<uint8_t, 256> values{};
    values.fill(kHexadecimal);
    for (uint8_t digit = 0; digit < kHexadecimal; ++digit) {
        values["0123456789abcdef"[digit]] = values["0123456789ABCDEF"[digit]] = digit;
    }
    return values;
}();

uint32_t digit_value(char character) {
    return kDigitValues[static_cast<uint8_t>(character)];
}

bool ends_level(char character) {
    return character == '\0' || character == '}' || character == ']';
}

const char* skip_blanks(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

// To the next `stop`, or to the end of the level if that comes first.
const char* skip_until(char stop, const char* text) {
    while (*text != stop && !ends_level(*text)) ++text;
    return text;
}

const char* past(char expected, const char* text) {
    return *text == expected ? text + 1 : text;
}

// From just behind an opening quote to the closing one, or to the end of the text.
const char* find_closing_quote(const char* text) {
    while (*text && *text != '"') text += *text == '\\' && text[1] ? 2 : 1;
    return text;
}

const char* skip_string(const char* quote) {
    return past('"', find_closing_quote(quote + 1));
}

// From an opening bracket to behind its partner. A closing bracket of the wrong kind is ignored.
const char* skip_brackets(const char* text) {
    std::string closers;
    do {
        text += std::strcspn(text, "\"{}[]");
        if (*text == '\0') break;
        if (*text == '"') {
            text = skip_string(text);
            continue;
        }
        const char bracket = *text++;
        if (bracket == '{' || bracket == '[') {
            closers += bracket == '{' ? '}' : ']';
        } else if (bracket == closers.back()) {
            closers.pop_back();
        }
    } while (!closers.empty());
    return text;
}

const char* skip_count(const char* text) {
    return *text == '(' ? skip_blanks(past(')', skip_until(')', text))) : text;
}

// Past one value and the blanks behind it; stays put only at the end of the level.
const char* skip_value(const char* text) {
    text = skip_count(skip_blanks(text));
    if (*text == '"') return skip_blanks(skip_string(text));
    if (*text == '{' || *text == '[') return skip_blanks(skip_brackets(text));
    return skip_blanks(skip_until(' ', text));
}

const char* skip_field(const char* text) {
    return skip_value(past(':', skip_until(':', text)));
}

// Past whatever is left of a level, to behind `closer`; null when the text ends first.
const char* skip_rest(const char* text, char closer, const char* (*skip_item)(const char*)) {
    for (text = skip_blanks(text); *text != closer;) {
        if (*text == '\0') return nullptr;
        text = ends_level(*text) ? skip_blanks(text + 1) : skip_item(text);
    }
    return text + 1;
}

const char* value_if_named(const char* field, std::string_view name) {
    for (const char character : name) {
        if (*field != character || character == '\0') return nullptr;
        ++field;
    }
    return *field == ':' ? skip_blanks(field + 1) : nullptr;
}

template <uint32_t kBase>
uint64_t read_digits(const char*& text) {
    uint64_t value = 0;
    for (uint32_t digit = 0; (digit = digit_value(*text)) < kBase; ++text) {
        value = value * kBase + digit;
    }
    return value;
}

inline uint64_t read_number(const char*& text) {
    const bool negative = *text == '-';
    if (negative || *text == '+') ++text;
    const bool hexadecimal = text[0] == '0' && text[1] == 'x';
    if (hexadecimal) text += 2;
    const uint64_t value =
        hexadecimal ? read_digits<kHexadecimal>(text) : read_digits<kDecimal>(text);
    return negative ? 0 - value : value;
}

std::string_view word_at(const char* text) {
    return {text, skip_until(' ', text)};
}

HookText unescape(std::string_view escaped) {
    HookText text = hook_text(escaped);
    char* out = text.get();
    for (size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != '\\') {
            *out++ = escaped[at];
        } else if (++at == escaped.size()) {
            // Cut off in the middle of an escape: nothing of it is interpreted.
            return hook_text(escaped);
        } else {
            *out++ = escaped[at] == 'n' ? '\n' : escaped[at];
        }
    }
    *out = '\0';
    return text;
}

}  // namespace

void STPMessage::setCursor(const char* position) {
    seekRead(static_cast<size_t>(position - data()));
}

void STPMessage::setScanPosition(const char* position) {
    asciiScan_ = static_cast<size_t>(position - data());
}

void STPMessage::setCursorAndScanPosition(const char* position) {
    setCursor(position);
    setScanPosition(position);
}

// To the very end rather than to the closing zero word, which a peer may have left out.
void STPMessage::abandonAsciiLevel() {
    setCursorAndScanPosition(data() + size());
}

const char* STPMessage::findField(std::string_view name) {
    const char* field = skip_blanks(scanPosition());
    bool inSequence = field == skip_blanks(getCursor());
    setCursor(field);

    for (; !ends_level(*field); field = skip_field(field), inSequence = false) {
        if (const char* value = value_if_named(field, name)) {
            setCursor(value);
            if (inSequence) setScanPosition(skip_value(value));
            return value;
        }
    }
    return nullptr;
}

uint64_t STPMessage::parseLnum() {
    const char* text = skip_blanks(getCursor());
    const uint64_t value = read_number(text);
    setCursor(text);
    return value;
}

uint32_t STPMessage::parseNum() {
    return static_cast<uint32_t>(parseLnum());
}

template <class T>
size_t STPMessage::parseNumElements(std::span<T> elements) {
    const char* text = getCursor();
    size_t count = 0;
    for (; count < elements.size(); ++count) {
        const char* start = text = skip_blanks(text);
        elements[count] = static_cast<T>(read_number(text));
        if (text == start) break;
    }
    setCursor(text);
    std::fill(elements.begin() + count, elements.end(), 0);
    return count;
}

template size_t STPMessage::parseNumElements(std::span<uint8_t>);
template size_t STPMessage::parseNumElements(std::span<uint16_t>);
template size_t STPMessage::parseNumElements(std::span<uint32_t>);

uint64_t STPMessage::parseNamedLnum(std::string_view name) {
    return findField(name) ? parseLnum() : 0;
}

uint32_t STPMessage::parseNamedNum(std::string_view name) {
    return static_cast<uint32_t>(parseNamedLnum(name));
}

HookText STPMessage::parseString() {
    const char* start = skip_blanks(getCursor());
    if (*start != '"') {
        if (word_at(start) == "null") setCursor(skip_value(start));
        return nullptr;
    }
    const char* end = find_closing_quote(start + 1);
    setCursor(past('"', end));
    return unescape({start + 1, end});
}

HookText STPMessage::parseNamedString(std::string_view name) {
    return findField(name) ? parseString() : nullptr;
}

std::string_view STPMessage::peekWord() {
    const std::string_view word = word_at(skip_blanks(getCursor()));
    setScanPosition(skip_blanks(word.data() + word.size()));
    return word;
}

std::string_view STPMessage::parseWord() {
    const std::string_view word = peekWord();
    setCursor(scanPosition());
    return word;
}

std::string_view STPMessage::parseNamedWord(std::string_view name) {
    return findField(name) ? parseWord() : "";
}

std::string_view STPMessage::parseRawString() {
    const char* quote = skip_blanks(getCursor());
    if (*quote != '"') return "";
    const std::string_view text(quote + 1, std::strcspn(quote + 1, "\""));
    setCursorAndScanPosition(skip_blanks(past('"', text.data() + text.size())));
    return text;
}

std::string_view STPMessage::parseNamedRawString(std::string_view name) {
    return findField(name) ? parseRawString() : "";
}

bool STPMessage::enterStructAt(const char* value, STPAsciiScope& saved) {
    saved = asciiScan_;
    if (!value || *value != '{') {
        abandonAsciiLevel();
        return false;
    }
    setCursorAndScanPosition(value + 1);
    return true;
}

bool STPMessage::parseStructStart(STPAsciiScope& saved) {
    return enterStructAt(skip_blanks(getCursor()), saved);
}

bool STPMessage::parseNamedStructStart(STPAsciiScope& saved, std::string_view name) {
    return enterStructAt(findField(name), saved);
}

// The scan position comes back also after a failed start, here and for arrays: a reply that leaves
// out its error record must not have the value behind it read as 0.
void STPMessage::parseStructEnd(STPAsciiScope saved) {
    const char* end = skip_rest(getCursor(), '}', skip_field);
    setCursor(end ? end : data() + size());
    asciiScan_ = saved;
}

int32_t STPMessage::enterArrayAt(const char* value, STPAsciiScope& saved) {
    saved = asciiScan_;
    const char* bracket = value ? skip_count(value) : nullptr;
    if (!bracket || *bracket != '[') {
        abandonAsciiLevel();
        return 0;
    }
    setCursorAndScanPosition(bracket + 1);

    if (bracket == value) {
        if (*skip_blanks(bracket + 1) != ']') gen_warning("unspecified stp ascii array size");
        return 0;
    }
    const uint64_t announced = std::strtoull(value + 1, nullptr, 0);
    return static_cast<int32_t>(std::min<uint64_t>(announced, remaining()));
}

int32_t STPMessage::parseArrayStart(STPAsciiScope& saved) {
    return enterArrayAt(skip_blanks(getCursor()), saved);
}

int32_t STPMessage::parseNamedArrayStart(STPAsciiScope& saved, std::string_view name) {
    return enterArrayAt(findField(name), saved);
}

void STPMessage::parseArrayEnd(STPAsciiScope saved) {
    const char* end = skip_rest(getCursor(), ']', skip_value);
    setCursor(end ? end : data() + size());
    asciiScan_ = saved;
}

const char* STPMessage::nextNamedValue(std::string_view& name) {
    const char* field = skip_blanks(scanPosition());
    const char* colon = skip_until(':', field);
    if (*colon != ':') {
        name = {};
        return nullptr;
    }
    name = {field, colon};
    const char* value = skip_blanks(colon + 1);
    setCursor(value);
    setScanPosition(skip_value(value));
    return value;
}

const char* STPMessage::nextValue() {
    const char* value = skip_blanks(scanPosition());
    if (ends_level(*value)) return nullptr;
    setCursor(value);
    setScanPosition(skip_value(value));
    return value;
}

void STPMessage::enterAsciiStruct() {
    const char* value = skip_blanks(getCursor());
    if (*value == '{') setCursorAndScanPosition(value + 1);
}
