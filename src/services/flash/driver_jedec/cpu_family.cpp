#include "services/flash/driver_jedec/cpu_family.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "services/flash/driver_jedec/host_calls.h"
#include "shared/indgen/char_class.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/strings.h"

namespace {

using namespace std::string_view_literals;
using Family = cpu_family;
using Subtype = cpu_subtype;

constexpr size_t kCpuStringSize = 64;

// The architecture field of an Arm core's ID register.
constexpr unsigned kIdArchitectureShift = 16;
constexpr uint64_t kIdArchitectureMask = 0xF;
constexpr uint64_t kIdArchitecture5 = 5;

struct NumericId {
    uint32_t major;
    std::string_view minors;  // one byte each; empty for any minor id
    TargetCpu cpu;
};

// The first row that fits holds.
constexpr NumericId kNumericIds[] = {
    {0x03, "\x00\x01\x02\x03\x04\x05\x06\x07"sv, {Family::Unknown}},
    {0x03, {}, {Family::ColdFire}},
    {0x0A, "\x02\x26\x29\x2A\x35\x38\x42\x43\x44", {Family::MipsVariant}},
    {0x0A, {}, {Family::Mips}},
    {0x10, "\x80\x81\x82\x83\xCC\xE3\xE4\xE6\xE7\xE9\xEA", {Family::PowerPCVle}},
    {0x10, "\x48", {Family::PowerPC, Subtype::PowerPCMinor48}},
    {0x10,
     "\x0D\x0E\x1D\x23\x24\x25\x26\x34\x35\x3D\x3E\x3F\x4F\x50\x51\x52",
     {Family::PowerPC, Subtype::PowerPCWithFpu}},
    {0x10, {}, {Family::PowerPC}},
    {0x11, {}, {Family::SuperH}},
    {0x18, "\x00\x01\x03\x04\x05"sv, {Family::Unknown}},
    {0x18, "\x02", {Family::Arm, Subtype::ArmMovableChipSelects}},
    {0x18, "\x0F", {Family::Arm, Subtype::ArmMinor0F}},
    {0x18, "\x12", {Family::Arm, Subtype::ArmMinor12}},
    {0x18, "\x19\x1A\x1B\x1C\x1D\x2A", {Family::Arm, Subtype::Arm7Tdmi}},
    {0x18, "\x21", {Family::Arm, Subtype::ArmFixedChipSelects}},
    {0x18, "\x25", {Family::Arm, Subtype::ThumbOnlyLateStop}},
    {0x18, "\x2D\x45", {Family::Arm, Subtype::ArmMinor2D}},
    {0x18, "\x31\x43", {Family::Arm, Subtype::ArmCpsrUntouched}},
    {0x18, "\x36\x44", {Family::Arm, Subtype::ThumbOnly}},
    {0x18, {}, {Family::Arm}},
    {0x24, {}, {Family::Blackfin}},
    {0x32, {}, {Family::Arm64}},
};

enum class Match { Whole, Prefix };

struct CpuName {
    const char* text;
    Match match;
    TargetCpu cpu;
};

// Letter case is ignored. The first row that fits holds.
constexpr CpuName kCpuNames[] = {
    {"mips32", Match::Prefix, {Family::Mips}},
    {"bcm7115", Match::Whole, {Family::Mips}},
    {"ppc755", Match::Whole, {Family::PowerPC}},
    {"PowerPC", Match::Whole, {Family::PowerPC}},
    {"powerpc32", Match::Whole, {Family::PowerPC}},
    {"MCF5", Match::Prefix, {Family::ColdFire}},
    {"coldfire", Match::Whole, {Family::ColdFire}},
    {"ARM7TDMI-S", Match::Whole, {Family::Arm, Subtype::Arm7Tdmi}},
    {"ARM920T", Match::Prefix, {Family::Arm}},
    {"ARM7T", Match::Prefix, {Family::Arm}},
    {"ARM1136JF", Match::Prefix, {Family::Arm}},
    {"thumb", Match::Whole, {Family::Arm}},
    {"blackfin", Match::Prefix, {Family::Blackfin}},
};

// The hexadecimal number that follows the first `key` in `text`, if one does.
std::optional<uint32_t> hex_after(const char* text, const char* key) {
    const char* digits = std::strstr(text, key);
    if (digits == nullptr) return std::nullopt;
    digits += std::strlen(key);
    if (!gen_isxdigit(*digits)) return std::nullopt;
    return gen_strtoul(digits, nullptr, 16);
}

bool lists_minor(const NumericId& row, uint32_t minor) {
    return row.minors.empty() ||
           (minor <= UINT8_MAX && row.minors.find(static_cast<char>(minor)) != row.minors.npos);
}

TargetCpu cpu_by_id(const char* text, uint32_t id) {
    const uint32_t major = hex_after(text, ",maj").value_or(id >> 8 & 0xFF);
    const uint32_t minor = hex_after(text, ",min").value_or(id & 0xFF);
    for (const NumericId& row : kNumericIds) {
        if (row.major == major && lists_minor(row, minor)) return row.cpu;
    }
    return {};
}

TargetCpu cpu_by_name(const char* text) {
    for (const CpuName& row : kCpuNames) {
        const bool fits = row.match == Match::Whole ? gen_strequal(text, row.text)
                                                    : gen_strprefix_nocase(text, row.text);
        if (fits) return row.cpu;
    }
    return {};
}

}  // namespace

TargetCpu get_cpu_family(uint64_t ti) {
    char text[kCpuStringSize];
    fd_get_cpu_string(ti, text);
    const auto id = gen_strprefix(text, "id") ? hex_after(text, "id") : std::nullopt;
    TargetCpu cpu = id ? cpu_by_id(text, *id) : cpu_by_name(text);

    if (cpu.subtype == Subtype::ArmMinor12) {
        const uint64_t architecture =
            fd_target_regread(ti, "ID", nullptr) >> kIdArchitectureShift & kIdArchitectureMask;
        if (architecture == kIdArchitecture5) cpu.subtype = Subtype::ArmMinor12Id5;
    }
    if (cpu.family == Family::PowerPC && fd_target_regread(ti, "RAM_VLE", nullptr) != 0) {
        cpu.family = Family::PowerPCVle;
    }
    return cpu;
}
