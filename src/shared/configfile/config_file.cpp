#include "shared/configfile/config_file.h"

#include <cstring>
#include <string>

#include "shared/configfile/source_reader.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/indgen/strings.h"
#include "shared/scoped.h"

config_file::config_file(const char* description, config_file_hooks* hooks, bool owns_hooks)
    : config_node(nullptr),
      description_(description),
      hooks_(hooks_or_defaults(hooks)),
      owned_hooks_(owns_hooks ? hooks : nullptr) {
    flags_.file_root = true;
    source_files_ = &files_read_;

    define_macro("_TAVIK_DIR", gen_getinstalldir(kInstallIde));
    define_macro("__TAVIK_DIR__", gen_getinstalldir(kInstallIde));
    define_macro("__TAVIK_DEFAULTS_DIR__", gen_getsitedefaultsdir(kInstallIde));
    define_macro("__TAVIK_TARGET_DIR__", gen_gettargetdir());
    define_macro("__TOOLS_DIR__", gen_getinstalldir(kInstallTools));
    define_macro("__TARGET_DIR__", gen_gettargetdir());
    define_macro("__TOOLS_DEFAULTS_DIR__", gen_getsitedefaultsdir(kInstallTools));
    define_macro("__TAVIK_HOST__", gen_host_platform());
    // Set whenever the program runs from a source tree, on any system: existing files test for
    // the macro by this name.
    if (gen_in_source_tree()) define_macro("__TAVIK_WIN32_DEV_HOST__", "1");
}

bool config_file::parse_into(config_node* node, const char* path) {
    if (!hooks_.may_open(nullptr, path, 0)) return true;

    source_reader reader(/*fatal=*/false, /*word_tokens=*/true, &macros_, &hooks_);
    const ScopedValue current(reader_, &reader);
    if (!reader.open(path)) {
        open_failed_ = true;
        return false;
    }

    const bool parsed = parse_statements(node);
    if (reader.aborted()) parse_failed_ = true;
    files_read_.append(&reader.files_opened());
    if (import_macros_) macros_.merge(reader.macros());
    return parsed && !reader.aborted();
}

bool config_file::parse_error(const char* format, ...) {
    parse_failed_ = true;
    // Whatever is missing from an input that was cut short, the cause has been reported.
    if (reader_ && reader_->aborted()) return false;
    GEN_VARARGS(arguments, format);
    gen_error("%s: parse error: %s", reader_ ? reader_->position_text() : "",
              vformat_text(gen_or_empty(format), arguments).c_str());
    return false;
}

void config_file::define_macro_assignment(const char* text) {
    const char* equals = std::strchr(text, '=');
    if (equals) {
        define_macro(std::string(text, equals).c_str(), equals + 1);
    } else {
        define_macro(text, "");
    }
}

void config_file::define_macro_int(const char* name, int32_t value) {
    define_macro(name, std::to_string(value).c_str());
}

void config_file::define_macros_from(const config_node* node) {
    for (const config_attribute& record : node->attributes()) {
        define_macro(record.name(), attribute_str(&record));
    }
}

const char* config_file::macro_value(const char* name, bool report) const {
    const char* value = macros_.lookup(name);
    if (!value && report) gen_error("macro not defined(%s) ...", gen_or_empty(name));
    return value;
}
