#include "shared/indgen/version.h"

#include <cstring>

#include "shared/gen_format.h"
#include "shared/indconfig.h"
#include "shared/indgen/file_contents.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/strings.h"

namespace {

constexpr const char* kVersionText = JEDECFLASH_VERSION_TEXT;
constexpr int32_t kDefaultMajor = 7;
constexpr const char* kLongPrefix = "Version ";
constexpr size_t kShortFormSize = sizeof "V" + 120;

constexpr struct {
    const char* name;
    int32_t sequence;
} kSequences[] = {{"v50", 149}, {"v54", 219}};
constexpr int32_t kLatestSequence = 1000000;

constinit Version version;
constinit char printed[kShortFormSize] = {};
constinit int32_t sequence_number = -1;

bool has_content(const char* text) {
    return text && !gen_is_all_blank(text);
}

}  // namespace

Version parse_version_text(const char* text) {
    const char* next = text ? std::strpbrk(text, "0123456789") : nullptr;
    Version parsed{.major = gen_strtoi(next, &next, 0), .well_formed = true};
    if (parsed.major < 1) return {.major = kDefaultMajor};
    if (*next != '.') return parsed;
    parsed.minor = gen_strtoi(next + 1, &next, 0);
    if (*next != '.') return parsed;
    parsed.patch = gen_strtoi(next + 1, nullptr, 0);
    return parsed.patch < 0 ? Version{parsed.major, parsed.minor} : parsed;
}

std::string format_version_text(const char* text, bool short_form) {
    if (has_content(text) && !short_form) return text;
    if (gen_strprefix_nocase(text, kLongPrefix)) {
        std::string form = format_text("V%-0.120s", text + std::strlen(kLongPrefix));
        while (gen_is_space_or_tab(form.back())) form.pop_back();
        return form;
    }
    const Version parsed = parse_version_text(text);
    return format_text(parsed.patch != 0 ? "%s%d.%d.%d" : "%s%d.%d", short_form ? "V" : kLongPrefix,
                       parsed.major, parsed.minor, parsed.patch);
}

bool gen_parse_version() {
    if (version.major >= 1) return true;
    version = parse_version_text(kVersionText);
    return version.well_formed;
}

int32_t gen_version_numbers(int32_t* minor, int32_t* patch) {
    gen_parse_version();
    if (minor) *minor = version.minor;
    if (patch) *patch = version.patch;
    return version.major;
}

int32_t gen_version_major() {
    return gen_version_numbers(nullptr, nullptr);
}

const char* gen_version_string(bool short_form) {
    if (!short_form && has_content(kVersionText)) return kVersionText;
    gen_snprintf(printed, sizeof printed, "%s",
                 format_version_text(kVersionText, short_form).c_str());
    return printed;
}

int32_t gen_sequence_number() {
    if (sequence_number > 0) return sequence_number;
    const char* defaults = gen_getsitedefaultsdir(kInstallTools);
    HookText line = gen_marker_file_line(defaults, nullptr, ".comp_sequence", nullptr);
    if (!line) line = gen_marker_file_line(defaults, nullptr, ".sequence", nullptr);
    sequence_number = gen_strtoi(line.get(), nullptr, 10);
    if (sequence_number < 1) sequence_number = gen_version_sequence("v50");
    return sequence_number;
}

int32_t gen_version_sequence(const char* name) {
    for (const auto& known : kSequences) {
        if (gen_streq(name, known.name)) return known.sequence;
    }
    return kLatestSequence;
}
