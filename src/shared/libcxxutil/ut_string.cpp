/*
 * Implements a string that is a single pointer to its characters, with a reference count and, for
 * growable texts, the end and capacity in a header just before them. Copies share one block.
 * Changes go through extend(), which works in place only on a growable block with one holder and
 * otherwise moves the text to a new one. Assignments build the new text aside and then swap it in,
 * so their source may lie in the old text.
 */
#include "shared/libcxxutil/ut_string.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "shared/gen_alloc.h"
#include "shared/gen_format.h"
#include "shared/indgen/strings.h"

namespace {

// The characters follow one of these two headers. Both end with the reference word, which is
// holders * kOneHolder + the size of the header.
struct PlainHeader {
    // With 8-byte pointers the sizes are 8 and 24, both below kOneHolder, so holders and header
    // size share the word without mixing: a growable text with two holders has 2 * 32 + 24 = 88.
    int64_t word = 0;
};

struct GrowableHeader {
    char* end = nullptr;  // the terminator
    char* capacity_end = nullptr;
    int64_t word = 0;
};

constexpr int64_t kOneHolder = 32;
constexpr int64_t kUniquePlain = kOneHolder + sizeof(PlainHeader);
constexpr int64_t kUniqueGrowable = kOneHolder + sizeof(GrowableHeader);
constexpr size_t kSpareRoom = 7;
// The opening and the closing double quote of a quoted text.
constexpr int kQuoteMarks = 2;

// Starts with a reference that nobody holds, so it is never freed.
struct StaticText {
    PlainHeader header{kUniquePlain};
    char text[1] = "";
};

// Null and empty texts differ only in which of these two objects they point to.
constinit StaticText null_text;
constinit StaticText empty_text;

template <typename Header>
Header& header_of(char* text) {
    return *reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(text) - sizeof(Header));
}

// Works for both kinds of header, since the word directly precedes the characters in either.
int64_t& word_of(char* text) {
    return header_of<PlainHeader>(text).word;
}

char* allocate_behind(size_t header_size, size_t room) {
    return hook_allocate<char>(header_size + room).release() + header_size;
}

char* share(char* text) {
    word_of(text) += kOneHolder;
    return text;
}

bool needs_escape(char c) {
    return c == '\\' || c == '"';
}

}  // namespace

// Once the last holder is gone, the word that remains is the header size, which leads back to the
// start of the block. A growable text goes from 56 to 24, and text - 24 is freed.
void UTString::releaseRep(char* text) {
    const int64_t word = word_of(text) -= kOneHolder;
    if (word < kOneHolder) gen_alloc_hooks.free(text - word);
}

// Lets go of the old text before the caller fills in the new one, so the source must not lie in
// the old text. The callers here use it on strings they have just built.
char* UTString::allocPlain(size_t length) {
    releaseRep(std::exchange(text_, allocate_behind(sizeof(PlainHeader), length + 1)));
    word_of(text_) = kUniquePlain;
    return text_;
}

// `size` includes the terminator. The old text is not released here; that is left to the caller of
// extend().
char* UTString::allocGrowable(size_t size) {
    const size_t room = 2 * size + kSpareRoom;
    text_ = allocate_behind(sizeof(GrowableHeader), room);
    header_of<GrowableHeader>(text_) = {text_ + size - 1, text_ + room, kUniqueGrowable};
    return text_;
}

// Makes room for `count` more characters and returns the place to write them. The caller saves
// text_ first, copies, and then releases the saved text, so the source may be part of it. Adding 3
// to a plain "hello" gives size 9 and room 25; up to 16 more characters then fit in place.
char* UTString::extend(size_t count) {
    if (word_of(text_) == kUniqueGrowable) {
        auto& header = header_of<GrowableHeader>(text_);
        // Strictly less, because the terminator needs a place as well.
        if (count < static_cast<size_t>(header.capacity_end - header.end)) {
            share(text_);  // for the caller's release of the "previous" text
            header.end[count] = '\0';
            return std::exchange(header.end, header.end + count);
        }
    }
    const std::string_view old = view();
    return std::copy(old.begin(), old.end(), allocGrowable(old.size() + count + 1));
}

// Drops the old text before anything is written, so it suits only sources that lie elsewhere.
char* UTString::extendAndRelease(int count) {
    char* previous = text_;
    char* place = extend(static_cast<size_t>(count));
    releaseRep(previous);
    return place;
}

// Afterwards the text has one holder and a growable header, even if it was null or empty before.
// truncate() depends on that.
char* UTString::makeUnique() {
    extendAndRelease(0);
    return text_;
}

// Needs a growable text with one holder: a plain one has no end field to set.
void UTString::truncate(int length) {
    text_[length] = '\0';
    header_of<GrowableHeader>(text_).end = text_ + length;
}

UTString::UTString() : text_(share(null_text.text)) {}

UTString::UTString(const char* s) : UTString(s, gen_strlen32(s)) {}

// A null pointer gives the null text; a count below 1 or a source that starts with a terminator
// gives the empty one. Otherwise exactly n characters are copied, with no search for a terminator.
UTString::UTString(const char* s, int n) : text_(share(s ? empty_text.text : null_text.text)) {
    if (s && n > 0 && *s) std::copy_n(s, n, allocPlain(static_cast<size_t>(n)));
}

UTString::UTString(std::string_view s) : UTString(s.data(), static_cast<int>(s.size())) {}

UTString::UTString(const UTString& other) noexcept : text_(share(other.text_)) {}

UTString::~UTString() {
    releaseRep(text_);
}

UTString& UTString::operator=(const UTString& other) {
    // The new text is shared before the old one is released, so two strings with the same block
    // never drop it to zero holders.
    if (&other != this) releaseRep(std::exchange(text_, share(other.text_)));
    return *this;
}

UTString& UTString::operator=(const char* s) {
    if (s != text_) assign(s, gen_strlen32(s));
    return *this;
}

void UTString::clear() {
    *this = UTString();
}

void UTString::assign(const char* s, int n) {
    *this = UTString(s, n);
}

void UTString::assignQuoted(const char* s, int n) {
    UTString quoted;
    if (s && n > 0) {
        // From here on the result is empty rather than null, and an empty source stays without
        // quotes.
        quoted = "";
        if (*s) writeQuoted(quoted.allocPlain(static_cast<size_t>(quotedLength(s, n))), s, n);
    }
    *this = quoted;
}

void UTString::assignQuoted(const char* s) {
    // The minimum of 1 lets "" pass the length test and become an empty text instead of a null
    // one. A null pointer leaves the string as it was.
    if (s) assignQuoted(s, std::max(gen_strlen32(s), 1));
}

void UTString::assignConcat(const char* a, const char* b) {
    assignConcat(a, b, nullptr);
}

void UTString::assignConcat(const char* a, const char* b, const char* c) {
    const std::string_view parts[] = {gen_or_empty(a), gen_or_empty(b), gen_or_empty(c)};
    // The result is null only if all three parts are; otherwise it is at least empty.
    UTString joined(a || b || c ? "" : nullptr);
    if (const size_t total = parts[0].size() + parts[1].size() + parts[2].size()) {
        char* out = joined.allocPlain(total);
        for (const std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
    }
    *this = joined;
}

// A plain text is scanned for its terminator each time, while a growable one knows its end.
int UTString::length() const {
    if (word_of(text_) % kOneHolder == sizeof(PlainHeader)) return gen_strlen32(text_);
    return static_cast<int>(header_of<GrowableHeader>(text_).end - text_);
}

bool UTString::isNull() const {
    return text_ == null_text.text;
}

// `previous` keeps the old characters alive during the copy, so a string can be appended to
// itself. With nothing to add, a null text stays null.
void UTString::append(const char* s, int n) {
    if (!s || n < 1) return;
    char* previous = text_;
    std::copy_n(s, n, extend(static_cast<size_t>(n)));
    releaseRep(previous);
}

void UTString::append(const char* s) {
    append(s, gen_strlen32(s));
}

void UTString::append(char c) {
    if (c != '\0') append(&c, 1);
}

void UTString::append(const UTString& other) {
    append(other.text_, other.length());
}

void UTString::appendQuoted(const char* s, int n) {
    if (!s || n < 1) return;
    char* previous = text_;
    writeQuoted(extend(static_cast<size_t>(quotedLength(s, n))), s, n);
    releaseRep(previous);
}

void UTString::appendQuoted(const char* s) {
    appendQuoted(s, gen_strlen32(s));
}

// Text that needs no quotes is added unchanged, so a backslash in it is not doubled.
void UTString::appendQuotedIfNeeded(const char* s, int n) {
    if (s && needsQuoting(s, n)) {
        appendQuoted(s, n);
    } else {
        append(s, n);
    }
}

void UTString::appendQuotedIfNeeded(const char* s) {
    appendQuotedIfNeeded(s, gen_strlen32(s));
}

void UTString::putFormattedChar(char c, void* output) {
    static_cast<std::string*>(output)->push_back(c);
}

void UTString::vappendf(const char* format, va_list args) {
    // Formatted aside: the format or an argument may be this very text.
    std::string output;
    // On a formatting error the text stays as it was.
    if (gen_vcprintf(&output, putFormattedChar, format, args) < 0) return;
    std::copy(output.begin(), output.end(), extendAndRelease(static_cast<int>(output.size())));
}

void UTString::appendf(const char* format, ...) {
    GEN_VARARGS(args, format);
    vappendf(format, args);
}

// A formatting error leaves the string null, whereas a successful but empty result is empty and
// not null.
void UTString::vformat(const char* format, va_list args) {
    UTString formatted;
    formatted.vappendf(format, args);
    *this = formatted;
}

void UTString::format(const char* format, ...) {
    GEN_VARARGS(args, format);
    vformat(format, args);
}

void UTString::setAt(int i, char c) {
    replaceAt(i, c);
}

char UTString::replaceAt(int i, char c) {
    // Other holders must not see the change. This runs before the range test, so even a rejected
    // index turns a null text into an empty one.
    makeUnique();
    if (i < 0 || i >= length()) return '\0';
    const char old = std::exchange(text_[i], c);
    // Writing a terminator shortens the text, and the stored end has to follow.
    if (c == '\0') truncate(i);
    return old;
}

void UTString::erase(int pos, int n) {
    // The whole length may exceed what follows pos; replace() cuts it down.
    replace(pos, n == kToEnd ? length() : n, "");
}

// For "hello", replace(1, 3, "XY") removes 3 and has growth -1: the tail "o" moves from 4 to 3,
// "XY" goes to 1, and the cut at 4 leaves "hXYo".
void UTString::replace(int pos, int n, const char* s) {
    const std::string replacement = s;  // `s` may lie in the text that is about to move
    makeUnique();
    const int old_length = length();
    if (pos < 0 || pos > old_length || n < 0) return;
    const int removed = std::min(n, old_length - pos);
    const int growth = static_cast<int>(replacement.size()) - removed;
    // Room must exist before the tail moves up. This may change text_, so positions are kept as
    // offsets.
    if (growth > 0) extendAndRelease(growth);
    const int tail = pos + removed;
    std::memmove(text_ + tail + growth, text_ + tail, static_cast<size_t>(old_length - tail));
    std::copy(replacement.begin(), replacement.end(), text_ + pos);
    truncate(old_length + growth);
}

// The searches rely on string_view::npos narrowing to kNotFound, and on a negative position
// widening to one beyond every text.
int UTString::find(char c, int pos) const {
    return static_cast<int>(view().find(c, static_cast<size_t>(pos)));
}

int UTString::find(const char* s, int pos) const {
    return static_cast<int>(view().find(s, static_cast<size_t>(pos)));
}

// `pos` bounds the end of a match, not its start: in "abab", a search for "ab" with pos 3 sees
// only "aba" and finds 0.
int UTString::rfind(const char* s, int pos) const {
    if (pos < kToEnd || pos > length()) return kNotFound;
    return static_cast<int>(view().substr(0, static_cast<size_t>(pos)).rfind(s));
}

UTString UTString::substr(int pos, int n) const {
    const int total = length();
    if (pos < 0 || pos >= total || n == 0 || n < kToEnd) return {};
    // The whole text is shared instead of copied.
    if (pos == 0 && n >= total) return *this;
    return UTString(view().substr(static_cast<size_t>(pos), static_cast<size_t>(n)));
}

int UTString::copyTo(char* buffer, int n, int pos) const {
    // The terminator counts as available. From "abc" at 1, kToEnd copies 'b', 'c' and the
    // terminator and returns 3, while n = 2 copies no terminator.
    const int available = length() + 1 - pos;
    if (pos < 0 || available <= 0 || n < kToEnd) return 0;
    const int count = n == kToEnd ? available : std::min(n, available);
    std::copy_n(text_ + pos, count, buffer);
    return count;
}

// Breaks the text at blanks, each of which is replaced by a newline and `next`. With width 9 and
// empty prefixes, "aaa bbb ccc" has room 8, takes the blank at 7 and becomes "aaa bbb" and "ccc".
// `lines` receives the number of breaks, here 1.
void UTString::wordWrap(UTString& out, uint32_t width, const char* first, const char* next,
                        uint32_t* lines) const {
    const int64_t columns = std::max<int64_t>(width, 1) - 1;
    // Signed, so a prefix wider than the line gives negative room instead of wrapping around.
    int64_t room = columns - gen_strlen32(first);
    UTString result(first);
    uint32_t breaks = 0;
    for (std::string_view rest = view(); !rest.empty();) {
        // The last break point that fits, or else the first one at all. A text never breaks at its
        // very last character.
        int gap = kNotFound;
        bool forced = false;
        // Beyond the room the scan goes on only until a first blank turns up, so an overlong word
        // stays whole.
        for (int i = 0; i < std::ssize(rest) - 1 && !forced && (i < room || gap < 0); ++i) {
            const char c = rest[static_cast<size_t>(i)];
            if (gen_isblank(c)) gap = i;
            forced = c == '\n';
        }
        if (gap < 0 || (!forced && std::ssize(rest) <= room)) {
            result.append(rest.data(), static_cast<int>(rest.size()));
            break;
        }
        result.append(rest.data(), gap);
        result.append('\n');
        result.append(next);
        rest.remove_prefix(static_cast<size_t>(gap) + 1);
        room = columns - gen_strlen32(next);
        ++breaks;
    }
    if (lines) *lines = breaks;
    // Assigned last, because wrap() passes this very string as `out` and `rest` still views its
    // text.
    out = result;
}

void UTString::wrap(uint32_t width, const char* first, const char* next, uint32_t* lines) {
    wordWrap(*this, width, first, next, lines);
}

// The first characters compare as signed, the others as strcmp() does, unsigned. A leading byte
// 0xE9 therefore sorts before 'a', but after it in later places.
int UTString::compareText(const char* a, const char* b) {
    const int difference = static_cast<signed char>(*a) - static_cast<signed char>(*b);
    return difference != 0 || *a == '\0' ? difference : std::strcmp(a + 1, b + 1);
}

uint32_t UTString::hash(const char* s, uint32_t buckets) {
    constexpr uint32_t kTopNibble = 0xF0000000;
    uint32_t h = 0;
    for (; *s; ++s) {
        h = (h << 4) + static_cast<unsigned char>(*s);
        // Folds the top four bits into bits 4 to 7 and clears them, which keeps h below 2^28. "ab"
        // gives 97 * 16 + 98 = 1650, or 50 with 100 buckets; `buckets` must not be 0.
        h = (h ^ ((h & kTopNibble) >> 24)) & ~kTopNibble;
    }
    return h % buckets;
}

// A single quote calls for quoting although writeQuoted() does not escape it.
bool UTString::needsQuoting(const char* s, int n) {
    for (int i = 0; i < n && s[i]; ++i) {
        if (s[i] == ' ' || s[i] == '"' || s[i] == '\'') return true;
    }
    return false;
}

// Must agree with writeQuoted(), since its callers reserve exactly this much: a"b takes 3 + 1 + 2
// = 6.
int UTString::quotedLength(const char* s, int n) {
    return n + static_cast<int>(std::count_if(s, s + n, needs_escape)) + kQuoteMarks;
}

char* UTString::writeQuoted(char* destination, const char* s, int n) {
    *destination++ = '"';
    for (int i = 0; i < n; ++i) {
        if (needs_escape(s[i])) *destination++ = '\\';
        *destination++ = s[i];
    }
    *destination++ = '"';
    // One past the closing quote; no terminator is written.
    return destination;
}

UTString operator+(const UTString& a, const UTString& b) {
    // c_str() selects the overload below; a plain a + b would call this one again.
    return a.c_str() + b;
}

UTString operator+(const char* a, const UTString& b) {
    UTString sum;
    sum.assignConcat(a, b.c_str());
    return sum;
}

UTString operator+(const UTString& a, const char* b) {
    UTString sum;
    sum.assignConcat(a.c_str(), b);
    return sum;
}
