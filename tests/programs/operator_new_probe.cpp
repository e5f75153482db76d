// Linked with the library's operator new. Exits with 0 when every form goes through the hooks.
#include <cstdlib>
#include <new>

#include "shared/gen_alloc.h"

namespace {

volatile int allocations = 0;
volatile int frees = 0;

}  // namespace

int main() {
    gen_alloc_hooks.allocate_zeroed = [](size_t count, size_t size) {
        allocations = allocations + 1;
        return gen_calloc(count, size);
    };
    gen_alloc_hooks.free = [](void* block) {
        frees = frees + 1;
        gen_free(block);
    };
    operator delete(operator new(8));
    operator delete[](operator new[](8));
    operator delete(operator new(8, std::nothrow));
    operator delete[](operator new[](8, std::nothrow));
    return allocations == 4 && frees == 4 ? EXIT_SUCCESS : EXIT_FAILURE;
}
