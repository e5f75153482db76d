// The replaceable hooks through which the library obtains and releases all of its memory.
// Allocation does not fail: when memory runs out, the process ends with kExitOutOfMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

struct GenAllocHooks {
    void* (*allocate_zeroed)(size_t count, size_t size) = nullptr;
    void* (*reallocate)(void* block, int64_t size) = nullptr;
    void (*free)(void* block) = nullptr;
};

extern constinit GenAllocHooks gen_alloc_hooks;

// The hooks' defaults. gen_calloc gives null only for a count of 0. gen_realloc frees the block
// and gives null for a size below 1, and does not clear what it adds to an existing block.
void* gen_calloc(size_t count, size_t size);
void* gen_realloc(void* block, int64_t size);
void gen_free(void* block);

// Takes the free hook's place while the process ends.
void gen_free_noop(void* block);

struct HookFree {
    void operator()(const void* block) const { gen_alloc_hooks.free(const_cast<void*>(block)); }
};

// Owns a block from the allocation hooks. No destructor runs on its contents.
template <typename T>
using HookPtr = std::unique_ptr<T, HookFree>;

// Owns a NUL-terminated text from the allocation hooks.
using HookText = HookPtr<char>;

// A block of `count` zeroed elements; null for a count of 0.
template <typename T>
HookPtr<T> hook_allocate(size_t count = 1) {
    using Element = std::remove_extent_t<T>;
    static_assert(std::is_trivially_destructible_v<Element>);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the elements may well be pointers.
    void* block = gen_alloc_hooks.allocate_zeroed(count, sizeof(Element));
    return HookPtr<T>(static_cast<Element*>(block));
}

// A terminated copy of the text.
HookText hook_text(std::string_view text);

void* gen_realloc_array(void* block, size_t count, size_t size);

template <typename T>
void gen_free_and_clear(T** block) {
    if (!block) return;
    HookFree{}(*block);
    *block = nullptr;
}

// Null for a null source.
HookPtr<void> gen_memdup(const void* source, size_t size);

// Short-lived buffers from one process-wide ring, which is as long as the largest ring_size asked
// for so far. A buffer stays valid until the ring comes round to it. A size of 0 or a null text
// gives null.
char* gen_scratch_buffer(int ring_size, size_t size);
char* gen_scratch_zeroed(int ring_size, size_t size);
char* gen_scratch_strdup(int ring_size, const char* text);
