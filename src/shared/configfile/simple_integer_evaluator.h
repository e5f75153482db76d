// The expressions of %if, %elif and %eval, computed in unsigned 64-bit arithmetic.
//
// The operators are C's, without '/', '%' and '~'. All are right-associative: 9-3-1 gives 7,
// which existing files may rely on. An error is reported, and makes its sub-expression 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "shared/configfile/input_limits.h"
#include "shared/libcxxutil/ut_stringlist.h"

// Knows the macros and functions. `skipping` is set where the value does not matter.
class ut_simple_integer_evaluator_client_interface {
public:
    // Null when the macro is not defined.
    virtual const char* get_macro_value(const char* name, bool skipping) = 0;
    virtual uint64_t call_function(const char* name, int count, const char* const* arguments,
                                   bool skipping) = 0;

protected:
    ~ut_simple_integer_evaluator_client_interface() = default;
};

struct evaluator_token;

class simple_integer_evaluator {
public:
    simple_integer_evaluator(ut_simple_integer_evaluator_client_interface& client,
                             InputLimits& limits)
        : client_(client), limits_(limits) {}

    // While `skipping`, macros count as 0 and are not looked up.
    uint64_t evaluate_text(const char* text, bool skipping);

    // Advances `p` up to the first operator that binds less tightly than `minimum`. `guard` holds
    // the texts of the macros that are being evaluated.
    uint64_t evaluate(const char*& p, int minimum, UTStringList& guard, bool skipping);

private:
    static evaluator_token next_token(const char*& p);
    static evaluator_token peek_token(const char* p);

    // These give nothing after an error.
    std::optional<uint64_t> evaluateOperand(const char*& p, UTStringList& guard, bool skipping);
    std::optional<uint64_t> evaluateCall(const char* name, const char* start, const char*& p,
                                         bool skipping);
    std::optional<uint64_t> evaluateMacro(const char* name, UTStringList& guard);
    std::nullopt_t failNear(const char* text);

    ut_simple_integer_evaluator_client_interface& client_;
    InputLimits& limits_;
    size_t depth_ = 0;
};
