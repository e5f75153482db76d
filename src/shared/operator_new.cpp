// The library's private operator new and delete, which go through the allocation hooks.
#include <cstddef>
#include <new>

#include "shared/gen_alloc.h"

void* operator new(size_t size) {
    return gen_alloc_hooks.allocate_zeroed(1, size);
}

void* operator new[](size_t size) {
    return gen_alloc_hooks.allocate_zeroed(1, size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return gen_alloc_hooks.allocate_zeroed(1, size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return gen_alloc_hooks.allocate_zeroed(1, size);
}

void operator delete(void* block) noexcept {
    gen_alloc_hooks.free(block);
}

void operator delete[](void* block) noexcept {
    gen_alloc_hooks.free(block);
}

void operator delete(void* block, size_t) noexcept {
    gen_alloc_hooks.free(block);
}

void operator delete[](void* block, size_t) noexcept {
    gen_alloc_hooks.free(block);
}
