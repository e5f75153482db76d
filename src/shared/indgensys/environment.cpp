#include "shared/indgensys/environment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/programs.h"

const char* gen_getenv(const char* name) {
    return gen_getenv_default(name, nullptr);
}

const char* gen_getenv_default(const char* name, const char* fallback) {
    const char* value = name && *name ? std::getenv(name) : nullptr;
    return value && *value ? value : fallback;
}

bool gen_setenv(const char* name, const char* value) {
    return name && *name && platform::set_environment_variable(name, gen_or_empty(value));
}

const char* gen_next_path_token(const char* text, char* out, size_t max) {
    text = gen_or_empty(text);
    text += std::strspn(text, ";");
    const size_t length = std::strcspn(text, ";");
    *std::copy_n(text, std::min(length, max), out) = '\0';
    return *out ? text + length : nullptr;
}

void gen_prepend_progdir_to_path() {
    const HookText path =
        gen_concat_sep(gen_getprogdir(), platform::kSearchPathSeparator, gen_getenv("PATH"));
    gen_setenv("PATH", path.get());
}
