#include "platform/host.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/file.h"

namespace platform {
namespace {

constexpr size_t kAccountRecordSize = 16384;

std::optional<std::string> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || *value != '/') return std::nullopt;
    return value;
}

}  // namespace

std::optional<WindowsVersion> windows_version() {
    return std::nullopt;
}

int32_t processor_count() {
    return static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
}

uint64_t physical_memory() {
    return static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE));
}

std::optional<std::string> user_name() {
    return account_name(geteuid());
}

std::optional<std::string> account_name(int64_t user) {
    std::string storage(kAccountRecordSize, '\0');
    passwd account{};
    passwd* found = nullptr;
    getpwuid_r(static_cast<uid_t>(user), &account, storage.data(), storage.size(), &found);
    if (!found) return std::nullopt;
    return found->pw_name;
}

std::optional<std::string> application_data_directory() {
    auto directory = absolute_variable("XDG_CONFIG_HOME");
    if (const auto home = absolute_variable("HOME"); home && !directory) {
        directory = *home + "/.config";
    }
    if (!directory) return std::nullopt;
    mkdir(directory->c_str(), S_IRWXU);
    return file_kind(directory->c_str()) == FileKind::Directory ? directory : std::nullopt;
}

std::optional<std::string> host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name) != 0) return std::nullopt;
    return name;
}

std::optional<std::string> official_host_name(const char* name) {
    const addrinfo wanted{.ai_flags = AI_CANONNAME, .ai_family = AF_INET};
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &wanted, &found) != 0) return std::nullopt;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    if (!found->ai_canonname) return std::nullopt;
    return found->ai_canonname;
}

}  // namespace platform
