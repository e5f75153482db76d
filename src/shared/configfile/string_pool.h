// A set of texts from the allocation hooks that are freed together, so that a newly made text can
// be passed straight on.
#pragma once

#include <cstdint>

#include "shared/gen_alloc.h"
#include "shared/libcxxutil/ut_splaytree.h"

class string_pool {
public:
    static constexpr uint32_t kUpToNull = UINT32_MAX;

    ~string_pool();

    // Each returns its argument. What is kept twice is freed once.
    char* keep(char* text);
    char* keep(HookText text) { return keep(text.release()); }
    // Keeps the array itself and its first `count` texts.
    char** keep_array(char** array, uint32_t count);

    // These give up ownership without freeing.
    void forget(char* text) { blocks_.erase(text); }
    void clear() { blocks_.clear(); }

private:
    UTSplayTree<void*> blocks_;
};
