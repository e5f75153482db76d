// UTTextBuffer: a growing character buffer that is appended to at one end and read at the other.
//
// Its text is what has not been read yet, and positions count from there. Every byte behind the
// text is zero, so it is always terminated.
#pragma once

#include <cstddef>
#include <string_view>

#include "shared/gen_alloc.h"
#include "shared/libcxxutil/ut_string.h"

class UTTextBuffer {
public:
    static constexpr int kToEnd = UTString::kToEnd;

    UTTextBuffer();
    explicit UTTextBuffer(int capacity);
    explicit UTTextBuffer(const char* s);
    // Here and below, `s` and `n` mean at most `n` characters of `s`, and null means none.
    UTTextBuffer(const char* s, int n);
    explicit UTTextBuffer(const UTString& text);
    UTTextBuffer(const UTTextBuffer& other);

    UTTextBuffer& operator=(const UTTextBuffer& other);
    UTTextBuffer& operator=(const char* s);

    // Hands the text over; the buffer may only be destroyed afterwards. `delete_this` does that at
    // once, for a buffer that came from `new`.
    HookText release(bool delete_this = false);

    const char* c_str() const { return buffer_.get() + read_; }
    std::string_view view() const { return {c_str(), write_ - read_}; }
    int length() const { return static_cast<int>(write_ - read_); }
    bool empty() const { return write_ == read_; }
    int capacity() const { return static_cast<int>(capacity_); }

    void clear();
    // Doubles the capacity and adds `n`.
    void grow(int n);
    void reserve(int n);

    // '\0' is ignored; appendNul makes it a character of the text.
    void append(char c);
    void appendNul();
    void append(const char* s, int n);
    void append(const char* s);
    void append(const UTString& text);
    // Quoted as by UTString, except that an empty text gives the two quotes.
    void appendQuoted(const char* s);
    void appendQuoted(const char* s, int n);
    void appendQuotedIfNeeded(const char* s);
    void appendQuotedIfNeeded(const char* s, int n);
    static bool needsQuoting(const char* s, int n) { return UTString::needsQuoting(s, n); }

    // '\0' when the text is empty.
    char peek() const { return *c_str(); }
    char lastChar() const { return empty() ? '\0' : view().back(); }

    void skipOne() { skip(1); }
    void skip(int n);
    // Drops the last character.
    void chop();
    // These drop blanks and TABs.
    void trimFront();
    void trimBack();
    void erase(int pos, int n);

    UTTextBuffer substr(int pos, int n = kToEnd) const;
    // Writes no terminator; returns the number of characters.
    int copyTo(char* buffer, int n, int pos = 0) const;
    // -1 when not found.
    int find(char c, int pos = 0) const;
    int find(const char* s) const;

private:
    void assign(std::string_view text);
    void put(char c);
    void truncate(size_t length);
    // Empty when the range is not valid.
    std::string_view slice(int pos, int n) const;

    HookText buffer_;
    size_t capacity_ = 0;
    size_t read_ = 0;
    size_t write_ = 0;
};
