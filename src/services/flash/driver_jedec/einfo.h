// The record in which a driver operation reports its failure.
//
// Operations take an `einfo*` that is null when the host wants no report; failures then go
// unnoticed. A record keeps its first error: nothing later in the operation replaces or clears it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/gen_format.h"

// The host may answer a host call with other ids; they are passed on unchanged.
inline constexpr int32_t EINFO_FAILED = -1;
inline constexpr int32_t EINFO_LOCKED = 2;
inline constexpr int32_t EINFO_BAD_STATUS = 3;
inline constexpr int32_t EINFO_ASSERT = 4;
inline constexpr int32_t EINFO_UNIMPLEMENTED = 5;

struct einfo {
    static constexpr size_t kTextSize = 256;

    int32_t id = 0;  // 0: no error
    char str[kTextSize] = {};
};

inline bool failed(const einfo* e) {
    return e != nullptr && e->id != 0;
}

// Fills the record, unless there is none or it holds an error already. Long texts are cut.
template <class... Args>
void report(einfo* e, int32_t id, const char* format, Args... args) {
    if (e == nullptr || failed(e)) return;
    e->id = id;
    gen_snprintf(e->str, sizeof e->str, format, args...);
}

inline void report_unimplemented(einfo* e, const char* function) {
    report(e, EINFO_UNIMPLEMENTED, "Unimplemented driver function %s", function);
}
