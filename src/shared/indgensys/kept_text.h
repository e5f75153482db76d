// A process-wide answer that is worked out when it is first needed.
#pragma once

#include <utility>

#include "shared/gen_alloc.h"

// For static objects only. Has no destructor: exit handlers may still ask.
class KeptText {
public:
    // Calls `find`, which gives a HookText, until that has found something.
    template <typename Find>
    const char* get(Find find) {
        if (!text_) set(find());
        return text_;
    }

    const char* peek() const { return text_; }
    void set(HookText text) {
        if (!std::exchange(listed_, true)) next_ = std::exchange(first_, this);
        HookFree{}(std::exchange(text_, text.release()));
    }
    void drop() { set(nullptr); }

    // For when the library is unloaded.
    static void dropAll() {
        for (KeptText* kept = first_; kept; kept = kept->next_) kept->drop();
    }

private:
    static inline constinit KeptText* first_ = nullptr;

    char* text_ = nullptr;
    KeptText* next_ = nullptr;
    bool listed_ = false;
};
