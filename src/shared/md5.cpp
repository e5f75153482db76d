#include "shared/md5.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kStepsPerRound = 16;
constexpr uint32_t kWordsPerBlock = kMd5BlockSize / sizeof(uint32_t);

// The integer part of 2^32 * |sin(step + 1)|.
constexpr uint32_t kSines[] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

struct Round {
    uint32_t (*mix)(uint32_t x, uint32_t y, uint32_t z);
    // Step i takes the word first_word + i * word_stride, counted round the block.
    uint32_t first_word;
    uint32_t word_stride;
    int rotations[4];
};

constexpr Round kRounds[] = {
    {[](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }, 0, 1, {7, 12, 17, 22}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }, 1, 5, {5, 9, 14, 20}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }, 5, 3, {4, 11, 16, 23}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }, 0, 7, {6, 10, 15, 21}},
};

uint32_t load_word(const uint8_t* bytes, uint32_t index) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < sizeof word; ++i) {
        word |= uint32_t{bytes[index * sizeof word + i]} << (8 * i);
    }
    return word;
}

template <typename Word>
uint8_t* store_word(uint8_t* out, Word word) {
    for (size_t i = 0; i < sizeof word; ++i) *out++ = static_cast<uint8_t>(word >> (8 * i));
    return out;
}

uint32_t buffered_bytes(const Md5Context* context) {
    return static_cast<uint32_t>(context->bit_count / 8 % kMd5BlockSize);
}

}  // namespace

void md5_init(Md5Context* context) {
    *context = {.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}};
}

void md5_update(Md5Context* context, const void* bytes, uint32_t length) {
    for (const auto* in = static_cast<const uint8_t*>(bytes); length > 0;) {
        const uint32_t used = buffered_bytes(context);
        const uint32_t taken = std::min(length, kMd5BlockSize - used);
        std::copy_n(in, taken, context->block + used);
        context->bit_count += 8 * taken;
        in += taken;
        length -= taken;
        if (used + taken == kMd5BlockSize) md5_transform(context->state, context->block);
    }
}

void md5_final(uint8_t digest[kMd5DigestSize], Md5Context* context) {
    constexpr uint8_t kEndMark = 0x80;
    constexpr uint8_t kFiller = 0;
    uint8_t trailer[sizeof context->bit_count];
    store_word(trailer, context->bit_count);

    md5_update(context, &kEndMark, 1);
    while (buffered_bytes(context) + sizeof trailer != kMd5BlockSize) {
        md5_update(context, &kFiller, 1);
    }
    md5_update(context, trailer, sizeof trailer);

    for (const uint32_t word : context->state) digest = store_word(digest, word);
    *context = {};
}

void md5_transform(uint32_t state[4], const uint8_t block[kMd5BlockSize]) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    const uint32_t* sine = kSines;
    for (const Round& round : kRounds) {
        for (uint32_t step = 0; step < kStepsPerRound; ++step) {
            const uint32_t index = (round.first_word + step * round.word_stride) % kWordsPerBlock;
            const uint32_t sum = a + round.mix(b, c, d) + load_word(block, index) + *sine++;
            a = d;
            d = c;
            c = b;
            b += std::rotl(sum, round.rotations[step % 4]);
        }
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
