#include "shared/gen_switch/registry.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/module.h"
#include "shared/gen_exit.h"
#include "shared/gen_switch/switch_file.h"
#include "shared/genout.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"

namespace {

constexpr uint64_t kBucketCount = 8419;
// Switch names are keyed case-blind, as a number in base 37.
constexpr uint64_t kKeyBase = 37;

struct SwitchEntry {
    uint64_t key = 0;
    GSwitch* gsw = nullptr;
};

// The holders, by bucket and then by registration.
constinit std::vector<SwitchEntry> db;

// What the switch file has set for names that no record has claimed yet.
constinit std::vector<SwitchSetting> pending_gsw_list;

constinit bool section_walked = false;
constinit bool switch_file_read = false;
constinit bool initialisation_begun = false;
constinit bool initialisation_complete = false;

uint64_t key_of(const char* name) {
    uint64_t key = 0;
    for (; *name; ++name) key = key * kKeyBase + gen_tolower(*name);
    return key;
}

void insert(GSwitch* record) {
    const SwitchEntry entry{key_of(record->name), record};
    GEN_ASSERT(std::ranges::find(db, entry.key, &SwitchEntry::key) == db.end());
    const auto bucket = [](const SwitchEntry& e) { return e.key % kBucketCount; };
    db.insert(std::ranges::upper_bound(db, bucket(entry), {}, bucket), entry);
}

void walk_section() {
    if (std::exchange(section_walked, true)) return;
    // Naming a switch keeps the linker from leaving the section out of a program.
    static_cast<void>(*static_cast<const volatile bool*>(&gswitch::SampleGSwitch.value));
    const std::span<std::byte> section = platform::switch_section();
    auto* records = reinterpret_cast<GSwitch*>(section.data());
    for (GSwitch& record : std::span(records, section.size() / sizeof(GSwitch))) {
        if (record.name) GSwitch_Register(&record);
    }
}

void read_switch_file_once() {
    if (std::exchange(switch_file_read, true)) return;
    pending_gsw_list = read_switch_file(gen_replace_extension(switch_module_file(), ".gsw").get());
}

bool same_file(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, path_characters_match);
}

// One definition may be compiled more than once; two definitions must not share a name.
void check_same_definition(const GSwitch& record, const GSwitch& first) {
    if (!same_file(gen_or_empty(record.file), gen_or_empty(first.file))) {
        gen_error_exit(kExitFatal, "Error: GSwitch %s is defined in multiple files (%s, %s)\n",
                       record.name, record.file, first.file);
    }
    if (record.line != first.line) {
        gen_error_exit(
            kExitFatal,
            "Error: GSwitch %s is defined on multiple lines of the same file: %s#(%d,%d)\n",
            record.name, first.file, record.line, first.line);
    }
}

void apply_environment(GSwitch* record) {
    const char* text = gen_getenv(gen_concat(kSwitchVariablePrefix, record->name).get());
    if (gen_streq(text, "0") || gen_streq(text, "1")) {
        assign_switch(record, *text == '1', GSwitchSource::Environment);
    }
}

void apply_switch_file(GSwitch* record) {
    read_switch_file_once();
    const auto names_record = [&](const SwitchSetting& setting) {
        return gen_strequal(setting.name.c_str(), record->name);
    };
    for (const SwitchSetting& setting : pending_gsw_list) {
        if (names_record(setting)) assign_switch(record, setting.value, GSwitchSource::File);
    }
    std::erase_if(pending_gsw_list, names_record);
}

// The record's holder, or null for a record that came too late to be registered.
GSwitch* holder_of(GSwitch* record) {
    walk_section();
    if (!initialisation_complete) GSwitch_Register(record);
    return record->real_switch_ptr;
}

void report(platform::ModuleFile::Failure failure) {
    using Failure = platform::ModuleFile::Failure;
    switch (failure) {
        case Failure::None: break;
        case Failure::NoModuleList: gen_error("Unable to enumerate modules.\n"); break;
        case Failure::NoFileName: gen_error("Unable to determine module filename.\n"); break;
        case Failure::TooManyModules: gen_error("Number of modules larger than expected.\n"); break;
    }
}

}  // namespace

const char* switch_module_file() {
    static std::string path;
    if (path.empty()) {
        const platform::ModuleFile file = platform::this_module_file();
        report(file.failure);
        path = file.path.empty() ? "UNABLE_TO_LOAD_MODULE_FILENAME" : file.path;
    }
    return path.c_str();
}

bool begin_switch_initialisation() {
    if (std::exchange(initialisation_begun, true)) return false;
    walk_section();
    read_switch_file_once();
    for (const SwitchSetting& setting : std::exchange(pending_gsw_list, {})) {
        gen_warning("Unknown switch specified in .gsw file: %s\n", setting.name.c_str());
    }
    return true;
}

void complete_switch_initialisation() {
    initialisation_complete = true;
}

bool switch_initialisation_complete() {
    return initialisation_complete;
}

void assign_switch(GSwitch* record, bool value, GSwitchSource source) {
    if (std::exchange(record->value, value) != value) record->source = source;
}

void warn_of_past_use(const GSwitch* record) {
    if (record->used) {
        gen_warning("Changing switch %s which has been used in the past.\n", record->name);
    }
}

void GSwitch_Register(GSwitch* record) {
    if (record->registered) return;
    if (initialisation_complete) {
        gen_error_exit(kExitFatal, "Switch %s being registered after initialization is complete.\n",
                       record->name);
    }
    record->registered = true;
    if (GSwitch* first = GSwitch_Find(record->name)) {
        check_same_definition(*record, *first);
        record->real_switch_ptr = first;
        return;
    }
    insert(record);
    record->real_switch_ptr = record;
    apply_environment(record);
    apply_switch_file(record);
}

bool GSwitch_IsOn(GSwitch* record) {
    GSwitch* holder = holder_of(record);
    if (!holder) {
        gen_error("Unregistered switch %s is being used after switch initialization is complete.\n",
                  record->name);
        return true;
    }
    if (!initialisation_complete) holder->used_before_init = true;
    holder->used = true;
    return holder->value;
}

void GSwitch_Set(GSwitch* record, bool value) {
    GSwitch* holder = holder_of(record);
    if (!holder) {
        gen_error(
            "Unregistered switch %s is being modified after switch initialization is complete.\n",
            record->name);
        return;
    }
    if (holder->used_before_init) {
        gen_warning("Attempting to modify switch %s that was used before being initialized.\n",
                    holder->name);
    }
    warn_of_past_use(holder);
    assign_switch(holder, value, GSwitchSource::Runtime);
}

GSwitch* GSwitch_Find(const char* name) {
    const auto found = std::ranges::find_if(
        db, [&](const SwitchEntry& entry) { return gen_strequal(entry.gsw->name, name); });
    return found != db.end() ? found->gsw : nullptr;
}

void GSwitch_GetAll(int* num_switches, GSwitch*** gsw_array) {
    GEN_ASSERT(*num_switches == 0);
    *num_switches = static_cast<int>(db.size());
    *gsw_array = hook_allocate<GSwitch*>(db.size()).release();
    std::ranges::transform(db, *gsw_array, &SwitchEntry::gsw);
}

const char* GSwitch_SourceName(const GSwitch* record) {
    switch ((record->real_switch_ptr ? record->real_switch_ptr : record)->source) {
        case GSwitchSource::CompiledIn: return "Compiled In";
        case GSwitchSource::Environment: return "Environment Variable";
        case GSwitchSource::File: return "GSW File";
        case GSwitchSource::CommandLine: return "Command Line";
        case GSwitchSource::CommandLineArg: return "Command Line Arg";
        case GSwitchSource::Runtime: return "Runtime";
    }
    return "Unknown";
}
