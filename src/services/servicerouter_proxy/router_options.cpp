/*
 * Reads the router client's options from the command line into the settings that
 * ServiceRouter_Proxy carries. The table kOptions says for each option how many words it takes,
 * which function stores its value and which switch it turns on as well; option_at is the single
 * lookup, so parsing and the queries agree on what an option is. parseOptions works from left to
 * right and takes what it recognises out of argv, so the program sees only its own arguments.
 * checkOptions then warns of combinations without effect but changes nothing.
 */
#include "services/servicerouter_proxy/router_options.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/genout.h"
#include "shared/indgen/char_class.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/full_paths.h"
#include "shared/libcxxutil/ut_system/launchers.h"

namespace {

using Options = RouterOptions;

// Value and Logging take two words, the others one. FlagButNotLast takes no value, yet counts as
// an option only when another word follows it.
enum class Form {
    Flag,
    FlagButNotLast,
    Value,
    Logging,  // with a value; only the first of these on a command line counts
};

struct Option {
    int32_t words() const { return form == Form::Value || form == Form::Logging ? 2 : 1; }

    const char* name = nullptr;
    Form form = Form::Flag;
    // Null for the option that opens the proxy's own log.
    void (*take)(Options& options, const char* value) = nullptr;
    // A switch that is set to true after take has run, or null. It is not set for an ignored
    // logging option, nor for one without a take function.
    bool Options::*turns_on = nullptr;
};

// The member is a template argument, so each instance is a plain function that fits the take
// pointer of the table.
template <HookText Options::*Member>
void copy(Options& options, const char* value) {
    options.*Member = gen_strdup(value);
}

template <HookText Options::*Member>
void absolute(Options& options, const char* value) {
    // A relative path is resolved against the directory of the moment, so it still names the same
    // file after a change of directory.
    options.*Member =
        gen_is_absolute_path(value) ? gen_fullpath(value) : gen_path_resolve(gen_getcwd(), value);
}

template <int32_t Options::*Member>
void number(Options& options, const char* value) {
    options.*Member = gen_strtoi(value, nullptr, 0);
}

template <bool Options::*Member, bool On>
void turn(Options& options, const char* /*value*/) {
    options.*Member = On;
}

void router_dir(Options& options, const char* value) {
    options._routerDir = gen_fullpath(value);
}

// Every whitespace character ends a word, so words can be empty.
void debug_formats(Options& options, const char* value) {
    // Starts afresh, so a repeated option replaces the earlier list and does not add to it.
    options._debugFormats = {};
    for (std::string_view rest = gen_or_empty(value);;) {
        const size_t length = std::ranges::find_if(rest, gen_isspace) - rest.begin();
        // "a  b" with two spaces gives "a", "" and "b"; an empty value gives one empty word.
        options._debugFormats.data.push_back(hook_text(rest.substr(0, length)));
        if (length == rest.size()) return;
        rest.remove_prefix(length + 1);
    }
}

// More than a shorthand: hasConnectOption recognises the connect options by this switch, so
// another option that turned it on would count as one of them.
constexpr auto kLaunched = &Options::_launchedByRouter;
constexpr auto kPrivate = &Options::_privateRouter;

// Options that share a setting take effect in the order of the command line. With "-sr_debug p
// -sr_shared" the router ends up shared, as the later option clears _privateRouter; the other way
// round it ends up private.
constexpr Option kOptions[] = {
    {"-connect_servicerouter", Form::Value, number<&Options::_routerPort>, kLaunched},
    {"-sr_connect_servicerouter_host", Form::Value, copy<&Options::_routerHost>, kLaunched},
    {"-sr_connect_servicerouter_port", Form::Value, number<&Options::_routerPort>, kLaunched},
    {"-sr_log", Form::Logging},
    {"-sr_log_router", Form::Logging, absolute<&Options::_routerLogFile>, kPrivate},
    {"-sr_log_all", Form::Logging, absolute<&Options::_routerLogFile>, kPrivate},
    {"-sr_log_full_message", Form::FlagButNotLast, turn<&Options::_logFullMessages, true>},
    {"-sr_log_router_internal", Form::Value, absolute<&Options::_routerInternalLogFile>, kPrivate},
    {"-sr_zone", Form::Value, copy<&Options::_zone>},
    {"-sr_client_start_cookie", Form::Value, number<&Options::_clientStartCookie>,
     &Options::_hasClientStartCookie},
    {"-sr_shared", Form::Flag, turn<kPrivate, false>},
    {"-sr_private", Form::Flag, turn<kPrivate, true>},
    {"-sr_reuse", Form::Flag, turn<&Options::_newRouter, false>},
    {"-sr_new", Form::Flag, turn<&Options::_newRouter, true>},
    {"-sr_debug", Form::Value, copy<&Options::_debugPluginName>, kPrivate},
    {"-sr_stop_debug", Form::Value, copy<&Options::_debugPluginName>, &Options::_stopDebug},
    {"-sr_debugger", Form::Value, copy<&Options::_debugger>},
    {"-sr_debugger_opts", Form::Value, copy<&Options::_debuggerOptions>},
    {"-sr_debug_startup", Form::Flag, turn<&Options::_debugStartup, true>},
    {"-sr_debug_debugger", Form::Value, copy<&Options::_selfDebugger>},
    {"-sr_debug_debugger_opts", Form::Value, copy<&Options::_selfDebuggerOptions>},
    {"-sr_dir", Form::Value, router_dir},
    {"-sr_debug_format", Form::Value, debug_formats},
};

// Null when the word is no option, or lacks the word that must follow it.
const Option* option_at(int argc, const char* const* argv, int i) {
    if (!argv || i < 0 || i >= argc) return nullptr;
    for (const Option& option : kOptions) {
        if (!gen_streq(argv[i], option.name)) continue;
        // An option without its following word is treated as no option at all, so parseOptions
        // leaves it in argv for the program.
        return option.form == Form::Flag || i + 1 < argc ? &option : nullptr;
    }
    return nullptr;
}

}  // namespace

// Only looks. On the same argv it must be asked before parseOptions, which removes the options.
bool ServiceRouter_Proxy::hasConnectOption(int argc, const char* const* argv) {
    for (int i = 0; i < argc && !_proxyDisabled; ++i) {
        const Option* option = option_at(argc, argv, i);
        if (option && option->turns_on == kLaunched) return true;
    }
    return false;
}

bool ServiceRouter_Proxy::isRouterOption(int argc, const char* const* argv, int i, int* words) {
    const Option* option = option_at(argc, argv, i);
    // Set to 1 or 2 for an option, and left as it was for another word.
    if (option && words) *words = option->words();
    return option != nullptr;
}

void ServiceRouter_Proxy::parseOptions(int* argc, char** argv) {
    if (_proxyDisabled || !argc || !argv) return;
    bool logging = false;
    // Starts after the program's name. The index stays put after a removal, because the next word
    // has moved into its place.
    for (int i = 1; i < *argc;) {
        const Option* option = option_at(*argc, argv, i);
        if (!option) {
            ++i;
            continue;
        }
        // For an option of two words this is the second; for a flag it is the option itself, which
        // turn ignores.
        const char* value = argv[i + option->words() - 1];
        // The exchange runs only for logging options and marks the first as seen. A later one is
        // not applied, but it still leaves argv together with its value.
        if (option->form == Form::Logging && std::exchange(logging, true)) {
            gen_warning(
                "Not legal to specify multiple types of servicerouter logging. Ignoring %s\n",
                option->name);
        } else if (!option->take) {
            openLog(value);
        } else {
            option->take(*this, value);
            if (option->turns_on) this->*option->turns_on = true;
        }
        // Closes the gap by copying to the left, which std::copy allows when the ranges overlap.
        // From {p, -sr_zone, z, x} with i = 1, x moves to index 1, the count drops from 4 to 2 and
        // argv[2] becomes null, as the end of argv should be.
        std::copy(argv + i + option->words(), argv + *argc, argv + i);
        *argc -= option->words();
        argv[*argc] = nullptr;
    }
    checkOptions();
}

void ServiceRouter_Proxy::openLog(const char* name) {
    if (gen_streq(name, "-")) {
        setLog(std::make_unique<TimestampedSTPStdErrLog>());
    } else if (OwnedStream file{name ? gen_fopen(gen_abspath(name).get(), "wt") : nullptr}) {
        // The log uses the stream and _logFile owns it. The new log is set first, so a former log
        // is replaced before its stream is closed. A file that cannot be opened leaves the current
        // log in place.
        setLog(std::make_unique<TimestampedSTPFileLog>(file.get(), false));
        _logFile = std::move(file);
    }
}

// The rules are worked out from the final settings, so the order of the options does not matter.
// Several warnings can come from one call, and the settings stay as they are even when the result
// is false.
bool ServiceRouter_Proxy::checkOptions() const {
    const std::pair<bool, const char*> rules[] = {
        {_debugger && !_debugPluginName,
         "Must specify -sr_debug for -sr_debugger to have meaning."},
        {_debuggerOptions && !_debugPluginName,
         "Must specify -sr_debug for -sr_debugger_opts to have meaning."},
        {_debugStartup && !(_selfDebugger && _selfDebuggerOptions),
         "Must specify both -sr_debug_debugger and -sr_debug_debugger_opts when "
         "-sr_debug_startup is passed."},
        {!_debugStartup && (_selfDebugger || _selfDebuggerOptions),
         "Must specify -sr_debug_startup with -sr_debug_debugger and -sr_debug_debugger_opts."},
    };
    bool consistent = true;
    for (const auto& [broken, warning] : rules) {
        if (!broken) continue;
        gen_warning("%s", warning);
        consistent = false;
    }
    return consistent;
}

void ServiceRouter_Proxy::startSelfDebugger() const {
    // The same condition that checkOptions warns about: with a part missing, nothing is started.
    if (_debugStartup && _selfDebugger && _selfDebuggerOptions) {
        ut_debug_self(_selfDebugger.get(), _selfDebuggerOptions.get());
    }
}
