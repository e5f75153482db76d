#include "shared/gen_asprintf.h"

#include <algorithm>
#include <array>
#include <string>

#include "shared/gen_format.h"
#include "shared/genout.h"

namespace {

constexpr size_t kInlineSize = 1024;

// Output gathers on the stack; only what does not fit there touches the heap.
struct Accumulator {
    std::array<char, kInlineSize> start{};
    size_t used = 0;
    std::string overflow;
};

size_t gen_asprintf_append(Accumulator& output, const char* bytes, size_t n) {
    const size_t fitting = std::min(n, kInlineSize - output.used);
    std::copy_n(bytes, fitting, output.start.data() + output.used);
    output.used += fitting;
    if (fitting < n) output.overflow.append(bytes + fitting, n - fitting);
    return n;
}

void gen_asprintf_putc(char c, void* output) {
    gen_asprintf_append(*static_cast<Accumulator*>(output), &c, 1);
}

bool gen_asprintf_format(Accumulator& output, const char* name, GenSink sink, const char* format,
                         va_list args) {
    if (!format) {
        gen_error("[%s]: Format was NULL (illegal).", name);
        return false;
    }
    gen_vcprintf(&output, sink, format, args);
    return true;
}

}  // namespace

HookText gen_vasprintf(const char* format, va_list args) {
    Accumulator output;
    if (!gen_asprintf_format(output, "gen_asprintf", gen_asprintf_putc, format, args)) {
        return nullptr;
    }
    HookText text = hook_allocate<char>(output.used + output.overflow.size() + 1);
    std::copy(output.overflow.begin(), output.overflow.end(),
              std::copy_n(output.start.data(), output.used, text.get()));
    return text;
}

HookText gen_asprintf(const char* format, ...) {
    GEN_VARARGS(args, format);
    return gen_vasprintf(format, args);
}
