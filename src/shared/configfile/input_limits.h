// Bounds on what an attribute file can make its reader do. They keep the stack shallow and the time
// linear in the size of the input, even when macros or includes multiply each other. No sensible
// file comes near them.
#pragma once

#include <cstddef>

// Of blocks, of expressions, and of macros inside macros.
inline constexpr size_t kMaxNesting = 500;
inline constexpr size_t kMaxIncludeDepth = 100;

// The account of one top-level file. Text that is read for the first time earns credit; text that
// is produced or read again spends it. A violation is final.
class InputLimits {
public:
    // What a macro lookup or a token from a macro costs beside its bytes, and what an include does.
    static constexpr size_t kStepCost = 16;
    static constexpr size_t kIncludeCost = 1024;

    void earn(size_t bytes) { credit_ += bytes * kCreditPerByte; }

    // These three answer false once any limit has been violated.
    bool spend(size_t bytes) {
        if (!require(bytes <= credit_, "macros and includes expand to too much text")) return false;
        credit_ -= bytes;
        return true;
    }
    bool allowNesting(size_t depth) { return require(depth <= kMaxNesting, "nested too deeply"); }
    bool allowIncludeDepth(size_t depth) {
        return require(depth <= kMaxIncludeDepth, "includes nested too deeply");
    }

    // The reason for the parse error, or null.
    const char* violation() const { return violation_; }

private:
    static constexpr size_t kInitialCredit = 2 * 1024 * 1024;
    static constexpr size_t kCreditPerByte = 256;

    bool require(bool condition, const char* reason) {
        if (!condition && !violation_) violation_ = reason;
        return !violation_;
    }

    size_t credit_ = kInitialCredit;
    const char* violation_ = nullptr;
};
