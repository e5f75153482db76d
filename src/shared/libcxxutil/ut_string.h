// UTString: reference-counted text that is copied only when a holder changes what others share.
//
// Positions and counts are byte indexes; out of range they change and find nothing. A source may
// point into the string that it is assigned or appended to. Not for sharing between threads.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

class UTString {
public:
    // As a count: up to the end. As a result: not found.
    static constexpr int kToEnd = -1;
    static constexpr int kNotFound = -1;

    // The null text: it reads as "" and equals it, but isNull() tells them apart.
    UTString();
    UTString(const char* s);
    // Exactly `n` bytes of `s`.
    UTString(const char* s, int n);
    explicit UTString(std::string_view s);
    UTString(const UTString& other) noexcept;
    ~UTString();

    UTString& operator=(const UTString& other);
    UTString& operator=(const char* s);
    void clear();
    void assign(const char* s, int n);
    void assignQuoted(const char* s, int n);
    // Null changes nothing.
    void assignQuoted(const char* s);
    // The null text only when every part is null.
    void assignConcat(const char* a, const char* b);
    void assignConcat(const char* a, const char* b, const char* c);

    // Never null.
    const char* c_str() const { return text_; }
    std::string_view view() const { return {text_, static_cast<size_t>(length())}; }
    int length() const;
    bool empty() const { return *text_ == '\0'; }
    bool isNull() const;

    // Appending takes amortised constant time per character. Null and '\0' append nothing.
    void append(const char* s, int n);
    void append(const char* s);
    void append(char c);
    void append(const UTString& other);
    void appendQuoted(const char* s, int n);
    void appendQuoted(const char* s);
    void appendQuotedIfNeeded(const char* s, int n);
    void appendQuotedIfNeeded(const char* s);
    // Lengthens the text by `count` characters, which the caller writes at the place returned.
    char* extendAndRelease(int count);

    // In the format language of gen_doprint. A format that fails produces nothing.
    void appendf(const char* format, ...);
    void vappendf(const char* format, va_list args);
    void format(const char* format, ...);
    void vformat(const char* format, va_list args);

    // Storing '\0' ends the text there.
    void setAt(int i, char c);
    // As setAt; returns the character that was there.
    char replaceAt(int i, char c);
    void erase(int pos, int n);
    void replace(int pos, int n, const char* s);

    int find(char c, int pos = 0) const;
    int find(const char* s, int pos = 0) const;
    // The last occurrence that ends at or before `pos`.
    int rfind(const char* s, int pos = kToEnd) const;
    // The null text when the range holds nothing.
    UTString substr(int pos, int n = kToEnd) const;
    // Copies at most `n` bytes, the terminator being one of them, and returns how many.
    int copyTo(char* buffer, int n, int pos = 0) const;

    // Breaks at blanks and line feeds so that lines stay shorter than `width`; a longer word stays
    // whole. `first` and `next` lead the lines. `*lines` (optional) counts the breaks.
    void wordWrap(UTString& out, uint32_t width, const char* first, const char* next,
                  uint32_t* lines) const;
    void wrap(uint32_t width, const char* first, const char* next, uint32_t* lines);

    // As strcmp, except that the first byte is signed. Containers iterate in this order.
    static int compareText(const char* a, const char* b);
    int compare(const UTString& other) const { return compareText(text_, other.text_); }
    int compare(const char* s) const { return compareText(text_, s ? s : ""); }
    bool operator<(const UTString& other) const { return compare(other) < 0; }
    bool operator<(const char* s) const { return s && compare(s) < 0; }
    bool operator==(const UTString& other) const { return *this == other.text_; }
    bool operator==(const char* s) const { return s == text_ || compare(s) == 0; }

    // The ELF hash of `s`, modulo `buckets`.
    static uint32_t hash(const char* s, uint32_t buckets);

    // The quoted form is the text in double quotes, with '\\' and '"' escaped by a backslash.
    static bool needsQuoting(const char* s, int n);
    static int quotedLength(const char* s, int n);
    // Writes no terminator; returns the address behind the closing quote.
    static char* writeQuoted(char* destination, const char* s, int n);

private:
    static void releaseRep(char* text);
    static void putFormattedChar(char c, void* output);

    // Replaces the text by room for `length` characters.
    char* allocPlain(size_t length);
    // These two leave it to the caller to release the previous text, which may still be needed.
    char* allocGrowable(size_t size);
    char* extend(size_t count);
    char* makeUnique();
    void truncate(int length);

    char* text_ = nullptr;
};

UTString operator+(const UTString& a, const UTString& b);
UTString operator+(const char* a, const UTString& b);
UTString operator+(const UTString& a, const char* b);
