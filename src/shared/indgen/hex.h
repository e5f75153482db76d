// Bytes as pairs of hexadecimal digits. Low nibble first: existing files hold them in this order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/gen_alloc.h"

HookText gen_hex_encode(const void* bytes, size_t size);

// An odd last digit is ignored. Null for an empty text or one with any other character.
HookPtr<uint8_t[]> gen_hex_decode(const char* text, size_t* length);

// -1 for a character that is no hexadecimal digit.
int gen_hex_digit_value(char c);
