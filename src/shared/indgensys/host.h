// The machine and its user. An answer of type const char* belongs to the library; it is kept once
// it has been found, and looked for again until then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host.h"
#include "shared/gen_alloc.h"

const char* gen_gethomedir();
// As a last resort this makes "../Users/<user>" beside the program directory.
const char* gen_getappdatadir();
HookText gen_getusername();
// With its domain, if name resolution knows one. That is asked again unless `reuse` is set.
const char* gen_gethostname(bool reuse);

// Such as "Windows XP Service Pack 3". Slots 0 and 1 answer alike; any other gives null.
const char* gen_os_version_name(int slot);
std::string os_version_name(const std::optional<platform::WindowsVersion>& version);

// All false on a system that is not Windows.
bool gen_is_win98();
bool gen_is_winxp_or_later();
bool gen_is_vista_or_later();
bool gen_is_win8_or_later();

// QVX_NUM_HOST_PROCESSORS overrides the system's count while HostProcessorsEnvVariable is on.
int32_t gen_num_host_processors();
uint64_t gen_physical_memory();

// 0 when the volume cannot be asked.
uint64_t gen_disk_free(const char* path);
bool gen_is_mvfs(const char* path);
