#include "shared/libcxxutil/ut_textbuffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "shared/indgen/strings.h"

namespace {

constexpr int kDefaultCapacity = 8;

std::string_view head(const char* s, int n) {
    if (!s || n < 1) return "";
    return {s, strnlen(s, static_cast<size_t>(n))};
}

}  // namespace

UTTextBuffer::UTTextBuffer() : UTTextBuffer(kDefaultCapacity) {}

UTTextBuffer::UTTextBuffer(int capacity) : capacity_(static_cast<size_t>(std::max(capacity, 1))) {
    buffer_ = hook_allocate<char>(capacity_);
}

UTTextBuffer::UTTextBuffer(const char* s) {
    assign(gen_or_empty(s));
}

UTTextBuffer::UTTextBuffer(const char* s, int n) {
    assign(head(s, n));
}

UTTextBuffer::UTTextBuffer(const UTString& text) {
    assign(text.view());
}

UTTextBuffer::UTTextBuffer(const UTTextBuffer& other) {
    assign(other.view());
}

UTTextBuffer& UTTextBuffer::operator=(const UTTextBuffer& other) {
    assign(other.view());
    return *this;
}

UTTextBuffer& UTTextBuffer::operator=(const char* s) {
    assign(gen_or_empty(s));
    return *this;
}

void UTTextBuffer::assign(std::string_view text) {
    buffer_ = hook_text(text);
    capacity_ = text.size() + 1;
    read_ = 0;
    write_ = text.size();
}

HookText UTTextBuffer::release(bool delete_this) {
    std::memmove(buffer_.get(), c_str(), view().size() + 1);
    HookText block = std::move(buffer_);
    if (delete_this) delete this;
    return block;
}

void UTTextBuffer::clear() {
    read_ = 0;
    truncate(0);
}

void UTTextBuffer::truncate(size_t length) {
    const size_t end = read_ + length;
    std::memset(buffer_.get() + end, 0, write_ - end);
    write_ = end;
}

void UTTextBuffer::grow(int n) {
    capacity_ = 2 * capacity_ + static_cast<size_t>(n);
    buffer_.reset(static_cast<char*>(gen_realloc_array(buffer_.release(), capacity_, 1)));
    std::memset(buffer_.get() + write_, 0, capacity_ - write_);
}

void UTTextBuffer::reserve(int n) {
    if (n >= capacity()) grow(n - capacity() + 1);
}

void UTTextBuffer::put(char c) {
    if (write_ + 1 == capacity_) grow(1);
    buffer_.get()[write_++] = c;
}

void UTTextBuffer::append(char c) {
    if (c != '\0') put(c);
}

void UTTextBuffer::appendNul() {
    put('\0');
}

void UTTextBuffer::append(const char* s, int n) {
    if (!s || n < 1) return;
    std::string_view text = head(s, n);
    std::string saved;
    if (write_ + static_cast<size_t>(n) >= capacity_) {
        text = saved = text;  // `s` may lie in the block that is about to move
        grow(n);
    }
    write_ += text.copy(buffer_.get() + write_, text.size());
}

void UTTextBuffer::append(const char* s) {
    append(s, gen_strlen32(s));
}

void UTTextBuffer::append(const UTString& text) {
    append(text.c_str(), text.length());
}

void UTTextBuffer::appendQuoted(const char* s) {
    appendQuoted(s, gen_strlen32(s));
}

void UTTextBuffer::appendQuoted(const char* s, int n) {
    if (!s) return;
    UTString quoted;
    quoted.assignQuoted(s, static_cast<int>(head(s, n).size()));
    append(quoted.empty() ? "\"\"" : quoted.c_str());
}

void UTTextBuffer::appendQuotedIfNeeded(const char* s) {
    appendQuotedIfNeeded(s, gen_strlen32(s));
}

void UTTextBuffer::appendQuotedIfNeeded(const char* s, int n) {
    if (s && needsQuoting(s, n)) {
        appendQuoted(s, n);
    } else {
        append(s, n);
    }
}

void UTTextBuffer::skip(int n) {
    read_ += static_cast<size_t>(std::clamp(n, 0, length()));
}

void UTTextBuffer::chop() {
    if (!empty()) truncate(view().size() - 1);
}

void UTTextBuffer::trimFront() {
    while (gen_is_space_or_tab(peek())) skipOne();
}

void UTTextBuffer::trimBack() {
    while (gen_is_space_or_tab(lastChar())) chop();
}

std::string_view UTTextBuffer::slice(int pos, int n) const {
    if (pos < 0 || pos >= length() || n < kToEnd) return "";
    return view().substr(static_cast<size_t>(pos), static_cast<size_t>(n));
}

void UTTextBuffer::erase(int pos, int n) {
    const size_t removed = slice(pos, n).size();
    if (removed == 0) return;
    char* gap = buffer_.get() + read_ + pos;
    std::copy(gap + removed, buffer_.get() + write_, gap);
    truncate(view().size() - removed);
}

UTTextBuffer UTTextBuffer::substr(int pos, int n) const {
    UTTextBuffer piece;
    piece.assign(slice(pos, n));
    return piece;
}

int UTTextBuffer::copyTo(char* buffer, int n, int pos) const {
    const std::string_view piece = slice(pos, n);
    return static_cast<int>(piece.copy(buffer, piece.size()));
}

int UTTextBuffer::find(char c, int pos) const {
    return static_cast<int>(view().find(c, static_cast<size_t>(pos)));
}

int UTTextBuffer::find(const char* s) const {
    return static_cast<int>(view().find(s));
}
