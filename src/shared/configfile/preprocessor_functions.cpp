// The functions that the expressions of directives can call.
#include "shared/configfile/simple_preprocessor.h"

#include <span>

#include "shared/configfile/lexical.h"
#include "shared/indgen/strings.h"
#include "shared/libvp.h"

namespace {

struct Call {
    simple_preprocessor& preprocessor;
    const config_file_hooks& hooks;
    std::span<const char* const> arguments;
    bool skipping = false;

    // The text of the macro that the first argument names, or null.
    const char* macro() const { return preprocessor.lookup(arguments[0], false); }
};

uint64_t to_number(const char* text) {
    return parse_number(gen_or_empty(text), nullptr);
}

uint64_t is_defined(const Call& call) {
    return call.macro() != nullptr;
}

uint64_t is_defined_to_value(const Call& call) {
    const char* text = call.macro();
    return text && to_number(text) == to_number(call.arguments[1]);
}

uint64_t value_from_hooks(const Call& call) {
    return to_number(call.hooks.get_value(call.arguments[0]));
}

uint64_t command_result(const Call& call) {
    return to_number(call.hooks.eval_cmd(call.arguments[0]).get());
}

uint64_t file_exists(const Call& call) {
    const HookText path = call.preprocessor.expand_dir_macros(hook_text(call.arguments[0]));
    return V_access(path.get(), kAccessRead) == 0;
}

uint64_t is_true(const Call& call) {
    return to_number(call.macro()) != 0;
}

uint64_t is_not_empty(const Call& call) {
    return *gen_or_empty(call.macro()) != '\0';
}

// A candidate stands for the macro of that name, or else for itself.
template <bool (*Matches)(const char* text, const char* candidate)>
uint64_t matches_any(const Call& call) {
    const HookText text = gen_strdup(call.preprocessor.lookup(call.arguments[0], !call.skipping));
    if (!text) return 0;
    for (const char* candidate : call.arguments.subspan(1)) {
        const char* value = call.preprocessor.lookup(candidate, false);
        if (Matches(text.get(), value ? value : candidate)) return 1;
    }
    return 0;
}

struct Function {
    const char* name;
    const char* alias;
    int arguments;
    bool takes_more;
    uint64_t (*compute)(const Call&);
};

constexpr Function kFunctions[] = {
    {"defined", nullptr, 1, false, is_defined},
    {"definedtoval", "defined_to_val", 2, false, is_defined_to_value},
    {"env", nullptr, 1, false, value_from_hooks},
    {"eval_cmd", nullptr, 1, false, command_result},
    {"fileexists", "file_exists", 1, false, file_exists},
    {"istrue", "is_true", 1, false, is_true},
    {"notempty", nullptr, 1, false, is_not_empty},
    {"streq", nullptr, 2, true, matches_any<gen_streq>},
    {"strpref", "strprefix", 2, true, matches_any<gen_strprefix>},
};

}  // namespace

uint64_t simple_preprocessor::call_function(const char* name, int count,
                                            const char* const* arguments, bool skipping) {
    for (const Function& function : kFunctions) {
        if (!gen_streq(name, function.name) && !gen_streq(name, function.alias)) continue;
        if (function.takes_more ? count >= function.arguments : count == function.arguments) {
            return function.compute({*this, hooks_, {arguments, arguments + count}, skipping});
        }
        // A fixed count that is missed has the one message, on whichever side it is missed.
        error(function.takes_more ? "too few arguments %s" : "too many arguments %s", name);
        return 0;
    }
    error("unknown function: %s", name);
    return 0;
}
