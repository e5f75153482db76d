/*
 * Condenses paths into a short file name or into a signature of three 32-bit hashes. gen_shortname
 * works on the text as given, while a signature is taken from gen_fullpath. The latest signature
 * sits in one shared static object, so a caller that compares two paths has to take a
 * gen_copy_signature of the first before asking for the second.
 */
#include "shared/indgensys/path_digest.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "shared/gen_format.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/full_paths.h"

namespace {

constexpr int kHashRotation = 7;
// Eight hexadecimal digits and the terminating zero.
constexpr int32_t kHashAndTerminator = 9;
constexpr int32_t kUsualShortNameSize = 64;
constexpr size_t kSignatureHeadLength = 15;

constinit PathSignature last_signature = {};

uint32_t polynomial_hash(std::string_view text, uint32_t factor) {
    uint32_t hash = 0;
    // Unsigned overflow simply wraps and is part of the result. With factor 53, "ab" gives 97 * 53
    // + 98 = 5239.
    for (const uint8_t byte : text) hash = hash * factor + byte;
    return hash;
}

}  // namespace

uint32_t gen_strhash_rot7(const char* text) {
    uint32_t hash = 0;
    for (const uint8_t byte : std::string_view(gen_or_empty(text))) {
        // The rotation makes the order of the characters count. For "ab", 97 turns into 12416, and
        // XOR with 98 gives 12514.
        hash = std::rotl(hash, kHashRotation) ^ byte;
    }
    return hash;
}

HookText gen_shortname(const char* path, int32_t max, bool hash_tail) {
    if (!path || max <= kHashAndTerminator) return nullptr;
    const size_t length = std::strlen(path);
    // A `max` of 64 leaves 55 characters for the tail, and a shorter path is kept whole.
    const char* tail = path + length - std::min<size_t>(length, max - kHashAndTerminator);
    HookText name = hook_allocate<char>(max);
    gen_snprintf(name.get(), max, "%08x%s", gen_strhash_rot7(hash_tail ? tail : path), tail);
    // The hash has been taken by now, so it still reflects the real separators. The tail "C:\a.v"
    // becomes "C@@a.v", which can stand as one file name.
    std::replace_if(
        name.get(), name.get() + max, [](char c) { return gen_is_path_separator(c) || c == ':'; },
        '@');
    return name;
}

HookText gen_shortname64(const char* path) {
    return gen_shortname(path, kUsualShortNameSize, true);
}

const PathSignature* gen_path_signature(const char* path) {
    const HookText full = gen_fullpath(path);
    if (!full) return nullptr;
    const std::string_view text = full.get();
    // The first value covers only the first 15 characters, so paths with the same beginning share
    // it. The other two cover the whole path with different factors.
    last_signature = {polynomial_hash(text.substr(0, kSignatureHeadLength), 47),
                      polynomial_hash(text, 53), polynomial_hash(text, 97)};
    return &last_signature;
}

const PathSignature* gen_file_signature(const char* path) {
    return gen_path_signature(path);
}

HookPtr<PathSignature> gen_copy_signature(const PathSignature* signature) {
    if (!signature) return nullptr;
    auto copy = hook_allocate<PathSignature>();
    *copy = *signature;
    return copy;
}

bool gen_same_signature(const PathSignature* a, const PathSignature* b) {
    return a && b && *a == *b;
}
