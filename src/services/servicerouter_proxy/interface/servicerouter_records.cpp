#include "services/servicerouter_proxy/interface/servicerouter_records.h"

#include <algorithm>
#include <type_traits>

#include "services/servicerouter_proxy/interface/servicerouter_fields.h"

namespace {

// Both ends use these two tags as they stand, whatever names they negotiate for the numbers.
constexpr int32_t kElementCountTag = 22;
constexpr int32_t kElementTag = 23;

// A tag word and a length word.
constexpr size_t kSmallestElement = 8;

void for_each_plugin_field(auto& info, auto visitor) {
    visitor("_persistent", info._persistent);
    visitor("_exec", info._exec);
    visitor("_pid", info._pid);
    visitor("_pluginID", info._pluginID);
    visitor("_onSameHostAsCaller", info._onSameHostAsCaller);
}

size_t at_most(size_t limit, int32_t count) {
    return std::min<size_t>(limit, std::max(count, 0));
}

}  // namespace

void ServiceRouter_ConnectedPluginInfo_encode(const ConnectedPluginInfo& info,
                                              STPMessage& message) {
    for_each_plugin_field(info, TagWriter{message});
}

void ServiceRouter_ConnectedPluginInfo_decode(ConnectedPluginInfo& info, STPMessage& message,
                                              const STPSpecClass& peer) {
    for_each_plugin_field(info, TagReader{message, peer});
}

void ServiceRouter_ConnectedPluginInfo_print(const ConnectedPluginInfo& info, STPLog& log) {
    log.append("{");
    for_each_plugin_field(info, TagPrinter(log, " "));
    log.append("}");
}

template <class T>
void ServiceRouter_array_encode(const ServiceRouter_array<T>& array, STPMessage& message) {
    TagWriter{message}("count", array.count());
    if constexpr (std::is_integral_v<T>) {
        message.putTagCountedArray(router_tag("data"), array.data.data(), array.data.size(),
                                   sizeof(T));
    } else {
        TagCodec<int32_t>::write(message, kElementCountTag, array.count());
        for (const T& element : array.data) TagCodec<T>::write(message, kElementTag, element);
    }
}

template <class T>
void ServiceRouter_array_decode(ServiceRouter_array<T>& array, STPMessage& message,
                                const STPSpecClass& peer) {
    const size_t bytes = message.remaining();
    int32_t count = 0;
    TagReader{message, peer}("count", count);

    array = {};
    if constexpr (std::is_integral_v<T>) {
        size_t present = 0;
        const HookPtr<T> values =
            message.getTagCountedArray<T>(peer.peerTag(router_tag("data")), present);
        array.data.assign(values.get(), values.get() + at_most(present, count));
    } else {
        count = std::min(count, static_cast<int32_t>(message.getTagU32(kElementCountTag)));
        const size_t limit = at_most(bytes / kSmallestElement, count);
        while (array.data.size() < limit && message.hasTag(kElementTag)) {
            TagCodec<T>::read(message, peer, kElementTag, array.data.emplace_back());
        }
    }
}

template <class T>
void ServiceRouter_array_print(const ServiceRouter_array<T>& array, STPLog& log) {
    log.append("{");
    TagPrinter{log}("count", array.count());
    log.append(" data:");
    for (const T& element : array.data) {
        TagCodec<T>::print(log, element);
        log.append(", ");
    }
    log.append("}");
}

template void ServiceRouter_array_encode(const ServiceRouter_u32_array&, STPMessage&);
template void ServiceRouter_array_encode(const ServiceRouter_string_array&, STPMessage&);
template void ServiceRouter_array_encode(const ConnectedPluginInfoList&, STPMessage&);
template void ServiceRouter_array_decode(ServiceRouter_u32_array&, STPMessage&,
                                         const STPSpecClass&);
template void ServiceRouter_array_decode(ServiceRouter_string_array&, STPMessage&,
                                         const STPSpecClass&);
template void ServiceRouter_array_decode(ConnectedPluginInfoList&, STPMessage&,
                                         const STPSpecClass&);
template void ServiceRouter_array_print(const ServiceRouter_u32_array&, STPLog&);
template void ServiceRouter_array_print(const ServiceRouter_string_array&, STPLog&);
template void ServiceRouter_array_print(const ConnectedPluginInfoList&, STPLog&);
