#include "shared/stp_transport/stp_stream_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr size_t kLargestCapacity = std::numeric_limits<int32_t>::max();
constexpr int32_t kLargestCapacityKept = 4 * 1024 * 1024 + 128;

}  // namespace

STPStreamBuffer::STPStreamBuffer(int32_t initialSize) : initialSize_(std::max(initialSize, 1)) {
    reset();
}

STPStreamBuffer::~STPStreamBuffer() {
    std::free(data_);
}

bool STPStreamBuffer::regrow(size_t size) {
    if (size > kLargestCapacity - count_) return false;
    return moveToNewBlock(std::min(2 * size_t{count_} + size + initialSize_, kLargestCapacity));
}

// Bypasses the allocation hooks: a lack of memory must cost the link, not the process.
bool STPStreamBuffer::moveToNewBlock(size_t capacity) {
    char* block = static_cast<char*>(std::malloc(capacity));
    if (!block) return false;
    std::copy_n(begin(), count_, block);
    std::free(data_);
    data_ = block;
    offset_ = 0;
    capacity_ = static_cast<int32_t>(capacity);
    return true;
}

void STPStreamBuffer::consume(size_t size) {
    offset_ += static_cast<int32_t>(size);
    count_ -= static_cast<uint32_t>(size);
    if (count_ > 0) return;
    offset_ = 0;
    if (capacity_ > kLargestCapacityKept) moveToNewBlock(kLargestCapacityKept);
}

void STPStreamBuffer::reset() {
    offset_ = 0;
    count_ = 0;
    if (capacity_ != initialSize_) moveToNewBlock(initialSize_);
}
