#include "shared/configfile/config_file_hooks.h"

#include <cstring>

#include "shared/libvp.h"

config_file_hooks::~config_file_hooks() {
    if (callbacks_.destroy) callbacks_.destroy(callbacks_.context);
}

bool config_file_hooks::is_defined(const char* name) const {
    return callbacks_.is_defined && callbacks_.is_defined(callbacks_.context, name);
}

const char* config_file_hooks::get_value(const char* name) const {
    return callbacks_.get_value ? callbacks_.get_value(callbacks_.context, name) : nullptr;
}

HookText config_file_hooks::eval_cmd(const char* command) const {
    return HookText(callbacks_.eval_cmd ? callbacks_.eval_cmd(callbacks_.context, command)
                                        : nullptr);
}

bool config_file_hooks::may_open(const char* current, const char* path, int depth) const {
    return !callbacks_.may_open || callbacks_.may_open(callbacks_.context, current, path, depth);
}

FILE* config_file_hooks::open(const char* path, const char* mode) const {
    if (callbacks_.open) return callbacks_.open(callbacks_.context, path, mode);
    // What is read is acted on, and a pipe or a device at its name could keep the reader waiting.
    const bool reads_only = mode && *mode == 'r' && !std::strchr(mode, '+');
    return reads_only ? V_fopen_data(path, mode, false) : V_fopen(path, mode);
}

void config_file_hooks::on_write(FILE* stream, const char* prefix, bool flat) const {
    if (callbacks_.on_write) callbacks_.on_write(callbacks_.context, stream, prefix, flat);
}

const config_file_hooks& hooks_or_defaults(const config_file_hooks* hooks) {
    static const config_file_hooks defaults;
    return hooks ? *hooks : defaults;
}
