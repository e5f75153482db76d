#include "shared/gen_switch/switch_file.h"

#include <optional>

#include "shared/genout.h"
#include "shared/indgen/char_class.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/line_input.h"
#include "shared/indgen/numbers.h"
#include "shared/libvp.h"

namespace {

const char* skip_space(const char* text) {
    while (gen_isspace(*text)) ++text;
    return text;
}

std::optional<SwitchSetting> parse_line(const char* line, int number) {
    const char* start = skip_space(line);
    if (*start == '\0' || *start == '#') return std::nullopt;
    const char* name_end = start;
    while (*name_end > ' ' && *name_end <= '~') ++name_end;
    const std::string name(start, name_end);
    if (!gen_isspace(*name_end)) {
        gen_warning("Invalid switch format on line %d: %s\n", number, line);
        return std::nullopt;
    }

    const char* rest = nullptr;
    const int64_t value = gen_strtoll(name_end, &rest, 10);
    if (rest == name_end) {
        gen_warning("Invalid switch value format on line %d for switch %s\n", number, name.c_str());
    } else if (value != 0 && value != 1) {
        // In full: cut to 32 bits, 4294967297 would read as the valid 1.
        gen_warning("Invalid switch value %I64d on line %d for switch %s\n", value, number,
                    name.c_str());
    } else if (*skip_space(rest) != '\0') {
        gen_warning("Trailing garbage after switch on line %d for switch %s\n", number,
                    name.c_str());
    } else {
        return SwitchSetting{name, value == 1};
    }
    return std::nullopt;
}

}  // namespace

std::vector<SwitchSetting> read_switch_file(const char* path) {
    std::vector<SwitchSetting> settings;
    const OwnedStream file(V_fopen(path, "rt"));
    if (!file) return settings;
    HookText buffer;
    int32_t size = 0;
    for (int number = 1; const char* line = gen_getline(file.get(), &buffer, &size); ++number) {
        if (auto setting = parse_line(line, number)) settings.push_back(*std::move(setting));
    }
    return settings;
}
