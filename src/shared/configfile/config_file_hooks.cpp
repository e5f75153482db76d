#include "shared/configfile/config_file_hooks.h"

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
    return callbacks_.open ? callbacks_.open(callbacks_.context, path, mode) : V_fopen(path, mode);
}

void config_file_hooks::on_write(FILE* stream, const char* prefix, bool flat) const {
    if (callbacks_.on_write) callbacks_.on_write(callbacks_.context, stream, prefix, flat);
}

const config_file_hooks& hooks_or_defaults(const config_file_hooks* hooks) {
    static const config_file_hooks defaults;
    return hooks ? *hooks : defaults;
}
