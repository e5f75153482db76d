// The lists and records that ServiceRouter messages carry.
//
// Encode writes, and decode reads, the inside of a structure field that the caller has opened.
// `peer` is the connection end whose negotiation tells the tags that the router writes.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/gen_alloc.h"

class STPLog;
class STPMessage;
class STPSpecClass;

inline constexpr int32_t kNoPlugin = -1;

struct ConnectedPluginInfo {
    bool _persistent = false;
    HookText _exec;
    int32_t _pid = -1;
    int32_t _pluginID = kNoPlugin;
    bool _onSameHostAsCaller = false;
};

void ServiceRouter_ConnectedPluginInfo_encode(const ConnectedPluginInfo& info, STPMessage& message);
void ServiceRouter_ConnectedPluginInfo_decode(ConnectedPluginInfo& info, STPMessage& message,
                                              const STPSpecClass& peer);
void ServiceRouter_ConnectedPluginInfo_print(const ConnectedPluginInfo& info, STPLog& log);

// ---- Counted lists of uint32_t, of texts (which may be null) and of ConnectedPluginInfo

template <class T>
struct ServiceRouter_array {
    int32_t count() const { return static_cast<int32_t>(data.size()); }

    std::vector<T> data;
};

template <class T>
void ServiceRouter_array_free(ServiceRouter_array<T>& array) {
    array = {};
}

template <class T>
void ServiceRouter_array_encode(const ServiceRouter_array<T>& array, STPMessage& message);
// Gives no more elements than the message announces, and no more than it holds.
template <class T>
void ServiceRouter_array_decode(ServiceRouter_array<T>& array, STPMessage& message,
                                const STPSpecClass& peer);
template <class T>
void ServiceRouter_array_print(const ServiceRouter_array<T>& array, STPLog& log);

using ServiceRouter_u32_array = ServiceRouter_array<uint32_t>;
inline constexpr auto ServiceRouter_u32_array_init = ServiceRouter_array_free<uint32_t>;
inline constexpr auto ServiceRouter_u32_array_free = ServiceRouter_array_free<uint32_t>;
inline constexpr auto ServiceRouter_u32_array_encode = ServiceRouter_array_encode<uint32_t>;
inline constexpr auto ServiceRouter_u32_array_decode = ServiceRouter_array_decode<uint32_t>;
inline constexpr auto ServiceRouter_u32_array_print = ServiceRouter_array_print<uint32_t>;

using ServiceRouter_string_array = ServiceRouter_array<HookText>;
inline constexpr auto ServiceRouter_string_array_init = ServiceRouter_array_free<HookText>;
inline constexpr auto ServiceRouter_string_array_free = ServiceRouter_array_free<HookText>;
inline constexpr auto ServiceRouter_string_array_encode = ServiceRouter_array_encode<HookText>;
inline constexpr auto ServiceRouter_string_array_decode = ServiceRouter_array_decode<HookText>;
inline constexpr auto ServiceRouter_string_array_print = ServiceRouter_array_print<HookText>;

using ConnectedPluginInfoList = ServiceRouter_array<ConnectedPluginInfo>;
inline constexpr auto ServiceRouter_ConnectedPluginInfoList_encode =
    ServiceRouter_array_encode<ConnectedPluginInfo>;
inline constexpr auto ServiceRouter_ConnectedPluginInfoList_decode =
    ServiceRouter_array_decode<ConnectedPluginInfo>;
inline constexpr auto ServiceRouter_ConnectedPluginInfoList_print =
    ServiceRouter_array_print<ConnectedPluginInfo>;
