#include "shared/libcxxutil/ut_ref.h"

// The flag must precede the delete, because destructors may still call unref().
void RefCounted::destroy() {
    destroying_ = true;
    delete this;
}
