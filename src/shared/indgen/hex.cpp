#include "shared/indgen/hex.h"

#include <span>
#include <string_view>

namespace {

constexpr std::string_view kDigits = "0123456789abcdef";
constexpr int kRadix = 16;

}  // namespace

HookText gen_hex_encode(const void* bytes, size_t size) {
    HookText text = hook_allocate<char>(2 * size + 1);
    char* out = text.get();
    for (const uint8_t byte : std::span(static_cast<const uint8_t*>(bytes), size)) {
        *out++ = kDigits[byte % kRadix];
        *out++ = kDigits[byte / kRadix];
    }
    return text;
}

HookPtr<uint8_t[]> gen_hex_decode(const char* text, size_t* length) {
    const std::string_view digits = text ? text : "";
    const size_t pairs = digits.size() / 2;
    if (length) *length = pairs;
    auto bytes = hook_allocate<uint8_t[]>(digits.size());
    for (size_t i = 0; i < pairs; ++i) {
        const int low = gen_hex_digit_value(digits[2 * i]);
        const int high = gen_hex_digit_value(digits[2 * i + 1]);
        if (low < 0 || high < 0) return nullptr;
        bytes[i] = static_cast<uint8_t>(low + kRadix * high);
    }
    return bytes;
}

int gen_hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
