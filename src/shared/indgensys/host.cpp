/*
 * Answers questions about the machine, its user and its Windows version from the platform layer,
 * with environment variables and fallbacks around it. Most texts sit in KeptText objects, which
 * the first successful call fills, while the full host name has a fixed buffer that can be
 * rewritten. The tests for a minimum version share is_at_least. The application-data directory has
 * the longest search, which may end by using the program directory and the user name.
 */
#include "shared/indgensys/host.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/directory.h"
#include "platform/volume.h"
#include "shared/gen_format.h"
#include "shared/gen_switch.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/kept_text.h"
#include "shared/indgensys/programs.h"

namespace {

using platform::WindowsVersion;

constexpr size_t kHostNameSize = 1024;
// Matches every minor version, so the row for exactly 4.0 has to stand before the one with this
// value: 4.0 gives "95", while 4.10 passes that row and gives "98".
constexpr uint32_t kAnyMinor = UINT32_MAX;

// The first row that fits gives the name.
constexpr struct {
    uint32_t family;
    uint32_t major;
    uint32_t minor;
    const char* name;
} kWindowsNames[] = {
    {WindowsVersion::kFamily9x, 4, 0, "95"},
    {WindowsVersion::kFamily9x, 4, kAnyMinor, "98"},
    {WindowsVersion::kFamilyNt, 4, kAnyMinor, "NT"},
    {WindowsVersion::kFamilyNt, 5, 0, "2000"},
    {WindowsVersion::kFamilyNt, 5, 1, "XP"},
    {WindowsVersion::kFamilyNt, 5, 2, "Server2003"},
    {WindowsVersion::kFamilyNt, 6, 0, "Vista"},
    {WindowsVersion::kFamilyNt, 6, 1, "7"},
};

using Release = std::pair<uint32_t, uint32_t>;
// Pairs compare the major number first and the minor one only on a tie, so 6.0 counts as later
// than 5.1.
constexpr Release kXp{5, 1};
constexpr Release kVista{6, 0};
constexpr Release kWindows8{6, 2};

// Constant initialization makes these usable from the constructors of other static objects,
// whatever the order of those.
constinit KeptText home_directory;
constinit KeptText application_data;
constinit KeptText user;
constinit KeptText system_host_name;
constinit KeptText version_name;
constinit char full_host_name[kHostNameSize] = {};

bool is_at_least(Release release) {
    const auto version = platform::windows_version();
    // An unknown version and the 9x family are never late enough, whatever their numbers.
    if (!version || version->family < WindowsVersion::kFamilyNt) return false;
    return version->family > WindowsVersion::kFamilyNt ||
           Release{version->major, version->minor} >= release;
}

HookText text_of(const std::optional<std::string>& text) {
    // Empty text becomes null, which KeptText takes as not found, so the next call asks again.
    return text && !text->empty() ? hook_text(*text) : nullptr;
}

HookText directory_in_variable(const char* name) {
    const char* value = gen_getenv(name);
    // A variable counts only if it names an existing directory. A stale value lets the search go
    // on.
    return gen_isdir(value) > 0 ? hook_text(value) : nullptr;
}

HookText user_directory_beside_program() {
    if (!gen_getprogdir()) return nullptr;
    const HookText users = gen_path_resolve(gen_getprogdir(), "..\\Users");
    const HookText name = gen_getusername();
    HookText own = gen_path_join(users.get(), name ? name.get() : "default");
    // The shared directory has to exist before the user's own can be made in it, and && stops at
    // the first failure. For a program in "C:\vp\bin" and the user "ann" this makes "C:\vp\Users"
    // and then "C:\vp\Users\ann".
    const bool made = gen_mkdir(users.get(), kDefaultDirectoryMode) == 0 &&
                      gen_mkdir(own.get(), kDefaultDirectoryMode) == 0;
    return made ? std::move(own) : nullptr;
}

HookText find_application_data() {
    // Only a version known to be older than XP passes over APPDATA. An unknown version, as on
    // other systems, still reads it.
    const bool before_xp = platform::windows_version() && !gen_is_winxp_or_later();
    HookText directory = before_xp ? nullptr : directory_in_variable("APPDATA");
    if (!directory) directory = text_of(platform::application_data_directory());
    if (!directory) directory = directory_in_variable("USERPROFILE");
    return directory ? std::move(directory) : user_directory_beside_program();
}

// "C:\" or "\\server\share\" of a full path, or nothing.
std::string volume_root(const std::string& path) {
    if (has_drive_letter(path.c_str())) return path.substr(0, kDriveLength) + '\\';
    // Position 2 is just behind the leading separators. In "\\srv\share\f" the server ends at 5
    // and the share at 11, so the first 12 characters are the root. Without a separator after the
    // share there is no root.
    const size_t server_end = path.starts_with("\\\\") ? path.find('\\', 2) : std::string::npos;
    if (server_end == std::string::npos) return {};
    const size_t share_end = path.find('\\', server_end + 1);
    return share_end == std::string::npos ? std::string() : path.substr(0, share_end + 1);
}

}  // namespace

const char* gen_gethomedir() {
    // Once found, later changes to HOME have no effect. While it is unset, each call looks again.
    return home_directory.get([] { return gen_strdup(gen_getenv("HOME")); });
}

const char* gen_getappdatadir() {
    return application_data.get(find_application_data);
}

HookText gen_getusername() {
    return gen_strdup(user.get([] { return text_of(platform::user_name()); }));
}

const char* gen_gethostname(bool reuse) {
    // An empty buffer means that no name has been found yet, so `reuse` cannot skip the first
    // search.
    if (reuse && *full_host_name) return full_host_name;
    const char* name =
        gen_or_empty(system_host_name.get([] { return text_of(platform::host_name()); }));
    // A name with a dot already carries its domain, which saves asking name resolution.
    const auto official =
        std::strchr(name, '.') ? std::nullopt : platform::official_host_name(name);
    // Rewrites the buffer in place, and so also changes the text behind pointers from earlier
    // calls.
    gen_snprintf(full_host_name, sizeof full_host_name, "%s", official ? official->c_str() : name);
    return full_host_name;
}

const char* gen_os_version_name(int slot) {
    if (slot != 0 && slot != 1) return nullptr;
    return version_name.get([] { return hook_text(os_version_name(platform::windows_version())); });
}

std::string os_version_name(const std::optional<WindowsVersion>& version) {
    std::string name = "Windows";
    if (!version) return name;
    // A version that fits no row adds nothing: 10.0 stays plain "Windows", followed by its service
    // pack if there is one.
    for (const auto& row : kWindowsNames) {
        if (row.family == version->family && row.major == version->major &&
            (row.minor == kAnyMinor || row.minor == version->minor)) {
            name.append(" ").append(row.name);
            break;
        }
    }
    if (!version->service_pack.empty()) name.append(" ").append(version->service_pack);
    return name;
}

bool gen_is_win98() {
    const auto version = platform::windows_version();
    // Minor 0 of this family is Windows 95, as in the table of names.
    return version && version->family == WindowsVersion::kFamily9x && version->major == 4 &&
           version->minor > 0;
}

bool gen_is_winxp_or_later() {
    return is_at_least(kXp);
}

bool gen_is_vista_or_later() {
    return is_at_least(kVista);
}

bool gen_is_win8_or_later() {
    return is_at_least(kWindows8);
}

int32_t gen_num_host_processors() {
    if (GSwitch_IsOn(&gswitch::HostProcessorsEnvVariable)) {
        const int64_t wanted =
            gen_strtoll(gen_getenv_default("QVX_NUM_HOST_PROCESSORS", ""), nullptr, 0);
        // Zero and negative values fall through to the system's count. The upper bound comes
        // before the cast, so 5000000000 gives 2147483647 and not a wrapped number.
        if (wanted > 0) return static_cast<int32_t>(std::min<int64_t>(wanted, INT32_MAX));
    }
    return platform::processor_count();
}

uint64_t gen_physical_memory() {
    return platform::physical_memory();
}

uint64_t gen_disk_free(const char* path) {
    return path ? platform::volume_free_bytes(path).value_or(0) : 0;
}

bool gen_is_mvfs(const char* path) {
    const auto full = path ? platform::full_path(path) : std::nullopt;
    // A full path without a last component, such as a bare root, gives false before its volume is
    // asked.
    if (!full || !*gen_path_tail(full->c_str())) return false;
    const std::string root = volume_root(*full);
    return !root.empty() && platform::volume_type(root.c_str()) == "MVFS";
}
