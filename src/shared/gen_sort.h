// In-place sorting and binary search over arrays of fixed-size elements.
#pragma once

#include <cstddef>

// Orders the elements at `a` and `b`; only the sign of the result counts.
using SortCompare = int (*)(void* context, const void* a, const void* b);
using SortSwap = void (*)(void* a, void* b, size_t size);

// A quicksort that neither recurses nor copies elements aside. A null `swap` is gen_sort_swap.
void gen_sort(void* context, void* base, size_t count, size_t size, SortCompare compare,
              SortSwap swap);
// The same, keeping equal elements in their order.
void gen_sort_stable(void* context, void* base, size_t count, size_t size, SortCompare compare,
                     SortSwap swap);

void gen_sort_swap(void* a, void* b, size_t size);

// Null when nothing matches; of several matches, any. `compare` gets the key before the element.
void* gen_bsearch(void* context, const void* key, const void* base, size_t count, size_t size,
                  SortCompare compare);

// Orders the elements of an array of string pointers by gen_strcmp.
int gen_sort_compare_strings(void* context, const void* a, const void* b);
