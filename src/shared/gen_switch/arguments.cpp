// Switches on the command line, and how their settings reach children and other libraries.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/shared_library.h"
#include "shared/gen_exit.h"
#include "shared/gen_switch/registry.h"
#include "shared/genout.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"

namespace {

struct ArgumentForm {
    std::string_view prefix;
    bool value = false;
    GSwitchSource source = GSwitchSource::CommandLine;
};

// A parent passes its settings on in the "Arg" forms, which may name switches unknown here.
constexpr ArgumentForm kPassedOn = {"-QVXArgX", true, GSwitchSource::CommandLineArg};
constexpr ArgumentForm kPassedOff = {"-QVXArgZ", false, GSwitchSource::CommandLineArg};
constexpr ArgumentForm kForms[] = {{"-QVXX", true}, {"-QVXZ", false}, kPassedOn, kPassedOff};

struct RecordedArgument {
    std::string text;
    GSwitchArg link;
};

constinit std::vector<std::unique_ptr<RecordedArgument>> recorded;

void record_for_children(const char* name, bool value) {
    auto argument = std::make_unique<RecordedArgument>();
    argument->text.append((value ? kPassedOn : kPassedOff).prefix).append(name);
    argument->link.text = argument->text.c_str();
    if (!recorded.empty()) recorded.back()->link.next = &argument->link;
    recorded.push_back(std::move(argument));
    gen_setenv(gen_concat(kSwitchVariablePrefix, name).get(), value ? "1" : "0");
}

// False for an argument that is not a switch's.
bool apply_argument(const char* argument) {
    const auto* form = std::ranges::find_if(
        kForms, [&](const ArgumentForm& f) { return gen_strprefix(argument, f.prefix.data()); });
    if (form == std::end(kForms)) return false;
    const char* name = argument + form->prefix.size();
    if (*name == '\0') {
        gen_warning("No QVX XSwitch name specified, ignoring argument.\n");
        return true;
    }
    GSwitch* holder = GSwitch_Find(name);
    if (holder) assign_switch(holder, form->value, form->source);
    record_for_children(name, form->value);
    if (!holder && form->source == GSwitchSource::CommandLine) {
        gen_warning("No QVX switch found for %s, ignoring\n", name);
    }
    return true;
}

}  // namespace

void GSwitch_Init(int* argc, char** argv) {
    if (!begin_switch_initialisation()) return;
    for (int i = 0; i < *argc && !gen_streq(argv[i], "--");) {
        if (apply_argument(argv[i])) {
            std::copy(argv + i + 1, argv + *argc, argv + i);
            argv[--*argc] = nullptr;
        } else {
            ++i;
        }
    }
    complete_switch_initialisation();
}

PLATFORM_EXPORT void GSwitch_SORegistrationCallback(const char* program_name, int argc,
                                                    const char* const* argv) {
    // Initialisation rearranges the vector but leaves the texts alone.
    std::vector<char*> copy = {const_cast<char*>(program_name)};
    for (int i = 1; argv && i < argc; ++i) copy.push_back(const_cast<char*>(argv[i]));
    auto count = static_cast<int>(copy.size());
    GSwitch_Init(&count, copy.data());
}

void GSwitch_RegisterSharedLibrary(const char* library_path, void* module_handle) {
    if (!module_handle) {
        gen_error("GSwitch_RegisterSharedLibrary:No shared object handle passed in.\n");
        return;
    }
    auto* callback = reinterpret_cast<decltype(GSwitch_SORegistrationCallback)*>(
        platform::library_function(module_handle, "GSwitch_SORegistrationCallback"));
    if (!callback) return;
    std::vector<const char*> argv = {switch_module_file()};
    for (const auto& argument : recorded) argv.push_back(argument->link.text);
    const auto argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    callback(library_path, argc, argv.data());
}

const GSwitchArg* GSwitch_GetArgList() {
    return recorded.empty() ? nullptr : &recorded.front()->link;
}

int GSwitch_AddChildArgs(int* argc, char*** argv, bool free_old) {
    GEN_ASSERT(*argc >= 1);
    char** old = *argv;
    GEN_ASSERT(old[0] != nullptr);
    const auto added = static_cast<int>(recorded.size());
    char** next = *argv = hook_allocate<char*>(*argc + added + 1).release();
    *next++ = old[0];
    for (const auto& argument : recorded) *next++ = hook_text(argument->text).release();
    std::copy(old + 1, old + *argc, next);
    if (free_old) gen_free_and_clear(&old);
    *argc += added;
    return added;
}

bool GSwitch_SetByName(const char* name, bool value, bool quiet) {
    if (!switch_initialisation_complete()) {
        gen_error("Attempted to modify switch by name before initialization is done.\n");
        return false;
    }
    if (!name || *name == '\0') return false;
    GSwitch* holder = GSwitch_Find(name);
    if (!holder && !quiet) {
        gen_warning("Unknown switch name %s, ignoring.\n", name);
        return false;
    }
    if (holder && holder->value != value) {
        warn_of_past_use(holder);
        assign_switch(holder, value, GSwitchSource::Runtime);
    }
    record_for_children(name, value);
    return true;
}
