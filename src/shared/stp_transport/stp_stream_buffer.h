// One direction of a transport's byte stream: a block with a run of waiting bytes in it.
#pragma once

#include <cstddef>
#include <cstdint>

// The addresses through which the other side of a loopback link reads a write buffer.
struct STPSharedFields {
    int32_t* offset = nullptr;
    uint32_t* pending = nullptr;
    int32_t* capacity = nullptr;
    char** data = nullptr;
};

class STPStreamBuffer {
public:
    explicit STPStreamBuffer(int32_t initialSize);
    STPStreamBuffer(const STPStreamBuffer&) = delete;
    STPStreamBuffer& operator=(const STPStreamBuffer&) = delete;
    ~STPStreamBuffer();

    const char* begin() const { return data_ + offset_; }
    char* end() { return data_ + offset_ + count_; }
    size_t size() const { return count_; }
    size_t room() const { return static_cast<size_t>(capacity_ - offset_) - count_; }

    // Makes room for `size` more bytes. False, with nothing changed, when the block would pass
    // 2 GiB or memory is short: how much arrives is the peer's choice, so that must not be fatal.
    [[nodiscard]] bool reserve(size_t size) { return size <= room() || regrow(size); }
    // Counts bytes written at end().
    void commit(size_t size) { count_ += static_cast<uint32_t>(size); }
    // A buffer that runs empty starts over at the front and gives up an oversized block.
    void consume(size_t size);
    void reset();

    STPSharedFields sharedFields() { return {&offset_, &count_, &capacity_, &data_}; }

private:
    bool regrow(size_t size);
    bool moveToNewBlock(size_t capacity);

    int32_t offset_ = 0;
    uint32_t count_ = 0;
    int32_t initialSize_ = 0;
    int32_t capacity_ = 0;
    char* data_ = nullptr;
};
