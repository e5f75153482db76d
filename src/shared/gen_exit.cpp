#include "shared/gen_exit.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/error_stream.h"
#include "shared/gen_alloc.h"
#include "shared/gen_format.h"
#include "shared/gen_locale.h"
#include "shared/genout.h"
#include "shared/indgensys/temp_files.h"
#include "shared/program_name.h"

constinit GenProcessHooks gen_process_hooks = {
    .temporary_directory = [] { return gen_tmpdir(nullptr); },
    .exit = gen_exit,
    .time = [](time_t* result) { return std::time(result); },
};

constinit bool gen_exiting = false;

namespace {

[[noreturn]] void leave(int code) {
    gen_process_hooks.exit(code);
    std::_Exit(code);
}

}  // namespace

void gen_exit(int code) {
    if (gen_exiting) std::_Exit(code);
    gen_exiting = true;
    gen_alloc_hooks.free = gen_free_noop;
    std::exit(code);
}

void gen_exit_success() {
    leave(0);
}

void gen_error_exit(int code, const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(code != 0 ? kMessageFatal : kMessagePlain, format, arguments);
    leave(code);
}

void gen_perror_exit(int code, const char* format, ...) {
    gen_debug_tag("PERROR_EXIT");
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(kMessageFatal + kMessageWithErrno, format, arguments);
    leave(code);
}

void gen_out_of_memory(size_t size) {
    if (const char* name = gen_getprogname()) {
        platform::write_error_stream(name);
        platform::write_error_stream(": ");
    }
    char digits[2 * sizeof size];
    for (size_t i = sizeof digits; i-- > 0; size /= 16) digits[i] = "0123456789ABCDEF"[size % 16];
    platform::write_error_stream("fatal: Out of memory (0x");
    platform::write_error_stream({digits, sizeof digits});
    platform::write_error_stream(" bytes requested)\n");
    gen_debug_tag("OUT_OF_MEM");
    leave(kExitOutOfMemory);
}

void gen_assertion_failed(const char* expression, const char* file, int line, int id) {
    const char* name = gen_getprogname() ? gen_getprogname() : "";
    const char* in = *name ? " in " : "";
    gen_debug_tag("ASSERT");
    gen_assert_hook(nullptr, expression);
    char id_text[16] = "";
    if (id != 0) gen_snprintf(id_text, sizeof id_text, "[%d] ", id);
    // A bare "x" is the parameter of an assertion macro that did not pass on its expression.
    if (expression && std::string_view(expression) != "x") {
        gen_raw_message("Assertion (%s) %sfailed in '%s' on line %d%s%s", expression, id_text, file,
                        line, in, name);
    } else {
        gen_raw_message("Assertion %sfailed in '%s' on line %d%s%s", id_text, file, line, in, name);
    }
    leave(kExitFatal);
}

void gen_assert(bool condition, const char* expression, const char* file, int line, int id) {
    if (!condition) gen_assertion_failed(expression, file, line, id);
}

void gen_assert_msg(bool condition, const char* format, ...) {
    if (condition) return;
    gen_debug_tag("GEN_ASSERT");
    gen_assert_hook(nullptr, format);
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(
        kMessagePlain, std::string("assertion: ").append(format ? format : "").c_str(), arguments);
    leave(kExitFatal);
}

[[gnu::noinline]] int gen_debug_tag(const char* tag) {
    asm volatile("" : : "r"(tag));  // keeps the calls from being optimised away
    return 0;
}
