// A process-wide answer that is worked out when it is first needed.
#pragma once

#include <utility>

#include "shared/gen_alloc.h"

// Has no destructor: exit handlers may still ask.
class KeptText {
public:
    // Calls `find`, which gives a HookText, until that has found something.
    template <typename Find>
    const char* get(Find find) {
        if (!text_) set(find());
        return text_;
    }

    const char* peek() const { return text_; }
    void set(HookText text) { HookFree{}(std::exchange(text_, text.release())); }
    void drop() { set(nullptr); }

private:
    char* text_ = nullptr;
};
