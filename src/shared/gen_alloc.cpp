#include "shared/gen_alloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "shared/gen_exit.h"

constinit GenAllocHooks gen_alloc_hooks = {gen_calloc, gen_realloc, gen_free};

namespace {

struct ScratchSlot {
    size_t capacity = 0;
    char* buffer = nullptr;
};

struct ScratchRing {
    ScratchSlot* slots = nullptr;
    int count = 0;
    int current = -1;
};

constinit ScratchRing scratch;

size_t checked_product(size_t count, size_t size) {
    if (count != 0 && size > std::numeric_limits<size_t>::max() / count) {
        gen_error_exit(kExitOutOfMemory, "Attempt to allocate %#zx * %#zx bytes\n", count, size);
    }
    return count * size;
}

}  // namespace

void* gen_calloc(size_t count, size_t size) {
    if (count == 0) return nullptr;
    const size_t total = checked_product(count, size);
    void* block = std::calloc(count, size);
    if (!block) gen_out_of_memory(total);
    return block;
}

void* gen_realloc(void* block, int64_t size) {
    if (size < 1) {
        gen_alloc_hooks.free(block);
        return nullptr;
    }
    if (!block) return gen_alloc_hooks.allocate_zeroed(1, size);
    void* moved = std::realloc(block, size);
    if (!moved) gen_out_of_memory(size);
    return moved;
}

void gen_free(void* block) {
    std::free(block);
}

void gen_free_noop(void*) {}

HookText hook_text(std::string_view text) {
    HookText copy = hook_allocate<char>(text.size() + 1);
    std::copy(text.begin(), text.end(), copy.get());
    return copy;
}

void* gen_realloc_array(void* block, size_t count, size_t size) {
    const size_t total = checked_product(count, size);
    // The hook would take such a size for a negative one and free the block.
    if (total > size_t{std::numeric_limits<int64_t>::max()}) gen_out_of_memory(total);
    return gen_alloc_hooks.reallocate(block, static_cast<int64_t>(total));
}

HookPtr<void> gen_memdup(const void* source, size_t size) {
    if (!source) return nullptr;
    HookPtr<void> copy(gen_alloc_hooks.allocate_zeroed(1, size));
    std::memcpy(copy.get(), source, size);
    return copy;
}

char* gen_scratch_buffer(int ring_size, size_t size) {
    if (size == 0) return nullptr;
    ring_size = std::max(ring_size, 1);
    if (scratch.count < ring_size) {
        scratch.slots = static_cast<ScratchSlot*>(
            gen_realloc_array(scratch.slots, ring_size, sizeof(ScratchSlot)));
        std::fill(scratch.slots + scratch.count, scratch.slots + ring_size, ScratchSlot{});
        scratch.count = ring_size;
    }
    scratch.current = (scratch.current + 1) % scratch.count;
    ScratchSlot& slot = scratch.slots[scratch.current];
    if (slot.capacity < size) {
        slot.buffer = static_cast<char*>(gen_realloc_array(slot.buffer, size, 1));
        slot.capacity = size;
    }
    return slot.buffer;
}

char* gen_scratch_zeroed(int ring_size, size_t size) {
    char* buffer = gen_scratch_buffer(ring_size, size);
    std::fill_n(buffer, size, '\0');
    return buffer;
}

char* gen_scratch_strdup(int ring_size, const char* text) {
    if (!text) return nullptr;
    const size_t size = std::strlen(text) + 1;
    // The text may lie in the very buffer whose turn it is.
    return static_cast<char*>(std::memmove(gen_scratch_buffer(ring_size, size), text, size));
}
