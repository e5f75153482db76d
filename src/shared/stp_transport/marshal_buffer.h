// The growable byte buffer under every packet: little-endian values at aligned positions.
//
// 16-bit values stand at even offsets, wider ones at offsets divisible by four. No reader goes
// past the write position, whatever the content claims.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "shared/gen_alloc.h"

class MarshalBuffer {
public:
    static constexpr size_t kWordSize = 4;
    static constexpr size_t wordAligned(size_t offset) {
        return (offset + kWordSize - 1) & ~(kWordSize - 1);
    }

    MarshalBuffer() = default;
    explicit MarshalBuffer(int32_t capacity);
    MarshalBuffer(const void* bytes, size_t size);

    // Null while the capacity is 0. A zero byte always follows the last byte of the capacity,
    // so the storage can be scanned as a C string.
    const char* data() const { return storage_.get(); }
    size_t capacity() const { return capacity_; }
    size_t readOffset() const { return read_; }
    size_t size() const { return write_; }
    size_t remaining() const { return write_ - read_; }
    std::string_view content() const { return {data(), write_}; }

    // When set, 64-bit values are stored low word first and arrays begin with their element size.
    void setLowWordFirst(bool on) { lowWordFirst_ = on; }
    bool isLowWordFirst() const { return lowWordFirst_; }

    // Adds at least `need` zeroed bytes; returns the write position.
    char* grow(size_t need);
    // Drops what has been read; returns how many bytes that was.
    size_t compact();

    // Both return the old offset.
    size_t seekRead(size_t offset);
    size_t seekWrite(size_t offset);
    void skip(ptrdiff_t distance);
    // Ends the content `length` bytes after the read position.
    void limit(size_t length);
    void seekFromEnd(size_t distance);

    void putU8(uint8_t value);
    void putU16(uint16_t value);
    void putU32(uint32_t value);
    void putU64(uint64_t value);
    void putF32(float value) { putU32(std::bit_cast<uint32_t>(value)); }
    void putF64(double value) { putU64(std::bit_cast<uint64_t>(value)); }
    void putText(std::string_view text);
    // A length word that counts the terminator, then the bytes; length 0 for null.
    void putString(const char* text);
    // Elements of a size other than 1, 2, 4 or 8 are written as zeros.
    void putArray(const void* elements, size_t count, size_t elementSize);
    void putCountedArray(const void* elements, size_t count, size_t elementSize);

    // These write at `offset`, advance it, and leave the write position alone.
    void putArrayAt(size_t& offset, const void* elements, size_t count, size_t elementSize);
    void patchU32(size_t& offset, uint32_t value);
    void patchU64(size_t& offset, uint64_t value);

    // With too few bytes left, a narrower value is read if one fits exactly; otherwise 0.
    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    uint64_t getU64();
    float getF32() { return std::bit_cast<float>(getU32()); }
    double getF64() { return std::bit_cast<double>(getU64()); }
    // Null for length 0 and for a string that is not all there.
    HookText getString();
    // Points into the buffer; also null when the string lacks its terminator.
    const char* getStringRef();
    // LF and NUL both end a line. Null when there is no complete one.
    HookText readLine(bool allowUnterminated);
    // Elements that are not there come out as zeros.
    void getArray(void* elements, size_t count, size_t elementSize);
    // `count` receives the stored count, or fewer when the content ends before that many.
    template <class T>
    HookPtr<T> getCountedArray(size_t& count) {
        return HookPtr<T>(static_cast<T*>(allocateCountedArray(count, sizeof(T))));
    }

    // The same readers at an offset that the caller keeps.
    uint8_t getU8At(size_t& offset) { return ReadAt(*this, offset)->getU8(); }
    uint16_t getU16At(size_t& offset) { return ReadAt(*this, offset)->getU16(); }
    uint32_t getU32At(size_t& offset) { return ReadAt(*this, offset)->getU32(); }
    uint64_t getU64At(size_t& offset) { return ReadAt(*this, offset)->getU64(); }
    float getF32At(size_t& offset) { return ReadAt(*this, offset)->getF32(); }
    double getF64At(size_t& offset) { return ReadAt(*this, offset)->getF64(); }
    HookText getStringAt(size_t& offset) { return ReadAt(*this, offset)->getString(); }
    const char* getStringRefAt(size_t& offset) { return ReadAt(*this, offset)->getStringRef(); }
    void getArrayAt(size_t& offset, void* elements, size_t count, size_t elementSize) {
        ReadAt(*this, offset)->getArray(elements, count, elementSize);
    }
    template <class T>
    HookPtr<T> getCountedArrayAt(size_t& offset, size_t& count) {
        return ReadAt(*this, offset)->getCountedArray<T>(count);
    }

    // Line-end conversion of the content from an offset on; each returns the new size. A CR LF
    // pair counts as one even when it is split between two chunks.
    size_t crlfToLf(size_t from);
    size_t lfToCrlf(size_t from);
    void appendText(const char* bytes, size_t size);

protected:
    // Room for `size` bytes at the write position; commit() says where the writing ended.
    char* reserve(size_t size) {
        return capacity_ - write_ > size ? storage_.get() + write_ : grow(size);
    }
    void commit(const char* end) { write_ = static_cast<size_t>(end - data()); }

private:
    // Lends the read position to a caller's offset for one expression.
    class ReadAt {
    public:
        ReadAt(MarshalBuffer& buffer, size_t& offset)
            : buffer_(buffer), offset_(offset), saved_(buffer.seekRead(offset)) {}
        ~ReadAt() { offset_ = buffer_.seekRead(saved_); }
        MarshalBuffer* operator->() const { return &buffer_; }

    private:
        MarshalBuffer& buffer_;
        size_t& offset_;
        size_t saved_;
    };

    char* append(size_t size, size_t alignment);
    void alignRead(size_t alignment);
    template <class Write>
    void writeAt(size_t& offset, Write write);
    std::string_view takeStringBytes();
    void* allocateCountedArray(size_t& count, size_t elementSize);

    HookPtr<char> storage_;
    size_t read_ = 0;
    size_t write_ = 0;
    size_t capacity_ = 0;
    bool lowWordFirst_ = false;
    bool pendingCr_ = false;
};
