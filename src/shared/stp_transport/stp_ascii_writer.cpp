// The writers of the ascii encoding. Peers rely on every blank that these put out.
#include "shared/stp_transport/stp_message.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int kDigitBits = 4;
constexpr int kWordDigits = 8;
constexpr int kWordBits = kWordDigits * kDigitBits;
// "0x" in front of a number's digits, and a blank behind.
constexpr size_t kNumberFrame = 3;

int hex_digit_count(uint32_t value) {
    return static_cast<int>(std::bit_width(value | 1U) + kDigitBits - 1) / kDigitBits;
}

char* write_number(char* out, uint64_t value, int digits) {
    *out++ = '0';
    *out++ = 'x';
    for (int i = digits - 1; i >= 0; --i, value >>= kDigitBits) {
        out[i] = "0123456789abcdef"[value & 0xF];
    }
    out[digits] = ' ';
    return out + digits + 1;
}

}  // namespace

void STPMessage::printName(std::string_view name) {
    char* out = std::copy(name.begin(), name.end(), reserve(name.size() + 1));
    *out++ = ':';
    commit(out);
}

void STPMessage::printText(const char* text) {
    if (text) putText(text);
}

void STPMessage::printBytes(const char* bytes, size_t size) {
    if (size > 0 && *bytes) putText({bytes, size});
}

void STPMessage::printWord(const char* word) {
    printText(word);
    putU8(' ');
}

void STPMessage::printNamedWord(std::string_view name, const char* word) {
    printName(name);
    printWord(word);
}

void STPMessage::printHex(uint32_t value) {
    commit(write_number(reserve(kNumberFrame + kWordDigits), value, hex_digit_count(value)));
}

template <class T>
void STPMessage::printHexElements(std::span<const T> elements) {
    char* out = reserve(elements.size() * (kNumberFrame + 2 * sizeof(T)));
    for (const T element : elements) out = write_number(out, element, hex_digit_count(element));
    commit(out);
}

template void STPMessage::printHexElements(std::span<const uint8_t>);
template void STPMessage::printHexElements(std::span<const uint16_t>);
template void STPMessage::printHexElements(std::span<const uint32_t>);

// The high word has at least one digit, the low word always eight.
void STPMessage::printLnum(uint64_t value) {
    const int digits = hex_digit_count(static_cast<uint32_t>(value >> kWordBits)) + kWordDigits;
    commit(write_number(reserve(kNumberFrame + digits), value, digits));
}

void STPMessage::printNamedNum(std::string_view name, uint32_t value) {
    printName(name);
    printHex(value);
}

void STPMessage::printNamedLnum(std::string_view name, uint64_t value) {
    printName(name);
    printLnum(value);
}

void STPMessage::printQuotedString(const char* text) {
    if (!text) {
        putText("null ");
        return;
    }
    putU8('"');
    const std::string_view characters = text;
    char* out = reserve(2 * characters.size());
    for (const char character : characters) {
        if (character == '\\' || character == '"' || character == '\n') *out++ = '\\';
        *out++ = character == '\n' ? 'n' : character;
    }
    commit(out);
    putText("\" ");
}

void STPMessage::printNamedString(std::string_view name, const char* text) {
    printName(name);
    printQuotedString(text);
}

void STPMessage::printRawString(const char* text) {
    putU8('"');
    printText(text);
    putText("\" ");
}

void STPMessage::printNamedRawString(std::string_view name, const char* text) {
    printName(name);
    printRawString(text);
}

void STPMessage::printStructStart() {
    putText("{ ");
}

void STPMessage::printNamedStructStart(std::string_view name) {
    printName(name);
    printStructStart();
}

void STPMessage::printStructEnd() {
    putText(" } ");
}

void STPMessage::printArrayStart(int32_t count) {
    if (count >= 0) {
        putU8('(');
        printHex(static_cast<uint32_t>(count));
        putU8(')');
    }
    putText("[ ");
}

void STPMessage::printNamedArrayStart(std::string_view name, int32_t count) {
    printName(name);
    printArrayStart(count);
}

void STPMessage::printArrayEnd() {
    putText(" ] ");
}
