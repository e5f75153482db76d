#include "shared/stp_transport/marshal_buffer.h"

#include <algorithm>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "values go to the wire as they are");

namespace {

constexpr size_t kFirstGrowthSlack = 14;
constexpr size_t kLongWordSize = sizeof(uint64_t);
constexpr int kWordBits = 32;

constexpr bool is_scalar_size(size_t size) {
    return std::has_single_bit(size) && size <= kLongWordSize;
}

constexpr size_t alignment_of(size_t element_size) {
    return is_scalar_size(element_size) ? std::min(element_size, MarshalBuffer::kWordSize) : 1;
}

constexpr size_t aligned(size_t offset, size_t alignment) {
    return (offset + alignment - 1) & ~(alignment - 1);
}

template <class T>
T load(const char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Between the memory's order of a 64-bit value's words and the wire's.
uint64_t in_word_order(uint64_t value, bool low_word_first) {
    return low_word_first ? value : std::rotl(value, kWordBits);
}

void copy_elements(char* to, const char* from, size_t count, size_t size, bool low_word_first) {
    if (size != kLongWordSize) {
        std::copy_n(from, count * size, to);
        return;
    }
    for (size_t at = 0; at < count * size; at += size) {
        const uint64_t value = in_word_order(load<uint64_t>(from + at), low_word_first);
        std::memcpy(to + at, &value, size);
    }
}

}  // namespace

MarshalBuffer::MarshalBuffer(int32_t capacity) : capacity_(std::max(capacity, 0)) {
    if (capacity_ > 0) storage_ = hook_allocate<char>(capacity_ + 1);
}

MarshalBuffer::MarshalBuffer(const void* bytes, size_t size)
    : storage_(hook_text({static_cast<const char*>(bytes), size})), write_(size), capacity_(size) {}

char* MarshalBuffer::grow(size_t need) {
    const size_t capacity = capacity_ == 0 ? need + kFirstGrowthSlack : 2 * capacity_ + need;
    void* block =
        gen_alloc_hooks.reallocate(storage_.release(), static_cast<int64_t>(capacity + 1));
    storage_.reset(static_cast<char*>(block));
    std::fill_n(storage_.get() + capacity_, capacity + 1 - capacity_, '\0');
    capacity_ = capacity;
    return storage_.get() + write_;
}

size_t MarshalBuffer::compact() {
    const size_t dropped = std::exchange(read_, 0);
    if (dropped == 0) return 0;
    char* begin = storage_.get();
    std::fill_n(std::copy(begin + dropped, begin + capacity_, begin), dropped, '\0');
    write_ -= dropped;
    return dropped;
}

size_t MarshalBuffer::seekRead(size_t offset) {
    return std::exchange(read_, std::min(offset, write_));
}

size_t MarshalBuffer::seekWrite(size_t offset) {
    if (offset > capacity_) grow(offset - capacity_);
    read_ = std::min(read_, offset);
    return std::exchange(write_, offset);
}

void MarshalBuffer::skip(ptrdiff_t distance) {
    read_ +=
        std::clamp(distance, -static_cast<ptrdiff_t>(read_), static_cast<ptrdiff_t>(remaining()));
}

void MarshalBuffer::limit(size_t length) {
    write_ = read_ + std::min(length, capacity_ - read_);
}

void MarshalBuffer::seekFromEnd(size_t distance) {
    read_ = write_ - std::min(distance, write_);
}

char* MarshalBuffer::append(size_t size, size_t alignment) {
    const size_t padding = aligned(write_, alignment) - write_;
    char* place = reserve(padding + size) + padding;
    write_ += padding + size;
    return place;
}

void MarshalBuffer::putU8(uint8_t value) {
    std::memcpy(append(sizeof value, sizeof value), &value, sizeof value);
}

void MarshalBuffer::putU16(uint16_t value) {
    std::memcpy(append(sizeof value, sizeof value), &value, sizeof value);
}

void MarshalBuffer::putU32(uint32_t value) {
    std::memcpy(append(sizeof value, sizeof value), &value, sizeof value);
}

void MarshalBuffer::putU64(uint64_t value) {
    value = in_word_order(value, lowWordFirst_);
    std::memcpy(append(sizeof value, kWordSize), &value, sizeof value);
}

void MarshalBuffer::putText(std::string_view text) {
    commit(std::copy(text.begin(), text.end(), reserve(text.size())));
}

void MarshalBuffer::putString(const char* text) {
    const size_t size = text ? std::strlen(text) + 1 : 0;
    putU32(static_cast<uint32_t>(size));
    putText({text, size});
}

void MarshalBuffer::putArray(const void* elements, size_t count, size_t elementSize) {
    if (lowWordFirst_) putU8(static_cast<uint8_t>(elementSize));
    char* place = append(count * elementSize, alignment_of(elementSize));
    if (is_scalar_size(elementSize)) {
        copy_elements(place, static_cast<const char*>(elements), count, elementSize, lowWordFirst_);
    } else {
        std::fill_n(place, count * elementSize, '\0');
    }
}

void MarshalBuffer::putCountedArray(const void* elements, size_t count, size_t elementSize) {
    putU32(static_cast<uint32_t>(count));
    putArray(elements, count, elementSize);
}

template <class Write>
void MarshalBuffer::writeAt(size_t& offset, Write write) {
    if (offset > capacity_) grow(offset - capacity_);
    const size_t end = std::exchange(write_, offset);
    write();
    offset = std::exchange(write_, end);
}

void MarshalBuffer::putArrayAt(size_t& offset, const void* elements, size_t count,
                               size_t elementSize) {
    writeAt(offset, [&] { putArray(elements, count, elementSize); });
}

void MarshalBuffer::patchU32(size_t& offset, uint32_t value) {
    writeAt(offset, [&] { putU32(value); });
}

void MarshalBuffer::patchU64(size_t& offset, uint64_t value) {
    writeAt(offset, [&] { putU64(value); });
}

void MarshalBuffer::alignRead(size_t alignment) {
    seekRead(aligned(read_, alignment));
}

uint8_t MarshalBuffer::getU8() {
    return remaining() > 0 ? load<uint8_t>(data() + read_++) : 0;
}

uint16_t MarshalBuffer::getU16() {
    alignRead(sizeof(uint16_t));
    if (remaining() < sizeof(uint16_t)) return getU8();
    return load<uint16_t>(data() + seekRead(read_ + sizeof(uint16_t)));
}

uint32_t MarshalBuffer::getU32() {
    alignRead(kWordSize);
    if (remaining() <= sizeof(uint16_t)) return getU16();
    const bool whole = remaining() >= kWordSize;
    const size_t at = seekRead(read_ + kWordSize);
    return whole ? load<uint32_t>(data() + at) : 0;
}

uint64_t MarshalBuffer::getU64() {
    const uint64_t first = getU32();
    const uint64_t second = getU32();
    return in_word_order(second << kWordBits | first, lowWordFirst_);
}

std::string_view MarshalBuffer::takeStringBytes() {
    const size_t size = getU32();
    const bool whole = size <= remaining();
    const size_t at = seekRead(read_ + size);
    return whole ? content().substr(at, size) : std::string_view();
}

HookText MarshalBuffer::getString() {
    const std::string_view bytes = takeStringBytes();
    return bytes.empty() ? nullptr : hook_text(bytes);
}

const char* MarshalBuffer::getStringRef() {
    const std::string_view bytes = takeStringBytes();
    return bytes.find('\0') == std::string_view::npos ? nullptr : bytes.data();
}

HookText MarshalBuffer::readLine(bool allowUnterminated) {
    using namespace std::string_view_literals;
    const std::string_view rest = content().substr(read_);
    const std::string_view line = rest.substr(0, rest.find_first_of("\n\0"sv));
    const bool terminated = line.size() < rest.size();
    if (!terminated && (!allowUnterminated || line.empty())) return nullptr;
    seekRead(read_ + line.size() + 1);
    return hook_text(line);
}

void MarshalBuffer::getArray(void* elements, size_t count, size_t elementSize) {
    char* to = static_cast<char*>(elements);
    std::fill_n(to, count * elementSize, '\0');

    const size_t storedSize = lowWordFirst_ ? getU8() : elementSize;
    if (storedSize == 0) return;
    alignRead(alignment_of(storedSize));
    const size_t present = std::min(count, remaining() / storedSize);
    const char* from = data() + seekRead(read_ + count * storedSize);

    // An element keeps its low-order bytes, which come first.
    const size_t kept = std::min(storedSize, elementSize);
    if (storedSize == elementSize) {
        copy_elements(to, from, present, elementSize, lowWordFirst_);
    } else if (is_scalar_size(kept) && kept <= kWordSize) {
        for (size_t i = 0; i < present; ++i) {
            std::copy_n(from + i * storedSize, kept, to + i * elementSize);
        }
    }
}

void* MarshalBuffer::allocateCountedArray(size_t& count, size_t elementSize) {
    count = getU32();

    size_t first = read_;
    const size_t storedSize = lowWordFirst_ ? getU8At(first) : elementSize;
    first = std::min(aligned(first, alignment_of(storedSize)), write_);
    count = storedSize == 0 ? 0 : std::min(count, (write_ - first) / storedSize);

    void* elements = gen_alloc_hooks.allocate_zeroed(count, elementSize);
    getArray(elements, count, elementSize);
    return elements;
}

size_t MarshalBuffer::crlfToLf(size_t from) {
    if (from >= write_) return write_;
    char* text = storage_.get();
    if (pendingCr_ && from > 0) --from;

    size_t end = from;
    for (size_t at = from; at < write_; ++at) {
        if (text[at] != '\r' || at + 1 == write_ || text[at + 1] != '\n') text[end++] = text[at];
    }
    pendingCr_ = text[end - 1] == '\r';
    std::fill(text + end, text + write_, '\0');
    seekWrite(end);
    return write_;
}

size_t MarshalBuffer::lfToCrlf(size_t from) {
    if (from >= write_) return write_;
    size_t at = write_;
    append(std::count(data() + from, data() + write_, '\n'), 1);

    char* text = storage_.get();
    for (size_t end = write_; end > at;) {
        const char character = text[--at];
        text[--end] = character;
        if (character == '\n') text[--end] = '\r';
    }
    return write_;
}

void MarshalBuffer::appendText(const char* bytes, size_t size) {
    const size_t from = write_;
    putText({bytes, size});
    crlfToLf(from);
}
