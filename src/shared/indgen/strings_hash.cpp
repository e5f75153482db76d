#include "shared/indgen/strings.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int32_t kSampleSize = 9;

constexpr uint32_t kMasks[] = {
    0x96696996, 0x3CC3C33C, 0x5AA5A55A, 0xF00F0FF0, 0x66999966, 0xCC3333CC, 0xAA5555AA, 0x00FFFF00,
    0x69699696, 0xC3C33C3C, 0xA5A55A5A, 0x0F0FF0F0, 0x99999999, 0x33333333, 0x55555555, 0xFFFFFFFF,
};

class Hasher {
public:
    void add(char c) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): the sign extension is part of the hash.
        const auto widened = static_cast<uint32_t>(static_cast<signed char>(c));
        sum_ += widened ^ kMasks[hash_ % std::size(kMasks)];
        hash_ += sum_;
    }
    int32_t result() const { return static_cast<int32_t>(hash_ & INT32_MAX); }

private:
    uint32_t hash_ = 0;
    uint32_t sum_ = 0;
};

}  // namespace

int32_t gen_string_hash(const char* s, int32_t n) {
    Hasher hasher;
    if (n <= kSampleSize) {
        for (int32_t i = 0; i < n; ++i) hasher.add(s[i]);
    } else {
        const int32_t mid = n / 2;
        for (const int32_t i : {0, 1, 2, mid - 1, mid, mid + 1, n - 3, n - 2, n - 1}) {
            hasher.add(s[i]);
        }
    }
    return hasher.result();
}

int32_t gen_string_hash_padded(const char* s, int32_t n) {
    Hasher hasher;
    for (int32_t i = 0; i < std::max(n, kSampleSize); ++i) hasher.add(i < n ? s[i] : ' ');
    return hasher.result();
}
