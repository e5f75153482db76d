// The values that programs publish to one another, and paths as another program means them.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <algorithm>
#include <utility>

#include "shared/indgen/paths.h"
#include "shared/indgensys/full_paths.h"

void ServiceRouter_Proxy::addNameValueResolver(std::unique_ptr<NameValueResolver> resolver) {
    _nameValueResolvers.push_back(std::move(resolver));
}

int32_t ServiceRouter_Proxy::countPublishedResolvers() const {
    return static_cast<int32_t>(
        std::ranges::count_if(_nameValueResolvers, &NameValueResolver::isPublished));
}

void ServiceRouter_Proxy::msg_ForwardedRequestValueOfNameOnPlugin(int32_t requesting_plugin_id,
                                                                  int32_t my_plugin_id,
                                                                  const char* name) {
    const char* value = nullptr;
    for (const auto& resolver : _nameValueResolvers) {
        if (name && gen_streq(name, resolver->getName())) value = resolver->resolve(name);
    }
    sendValueOfNameOnPluginResponseEvent(requesting_plugin_id, my_plugin_id, name, value);
}

void ServiceRouter_Proxy::msg_ValueOfNameOnPluginEvent(int32_t plugin_id, const char* name,
                                                       const char* value) {
    _nameValueCache[{plugin_id, name}] = gen_strdup(value);
    _nameValueReplies[{plugin_id, name}] = gen_strdup(value);
}

const char* ServiceRouter_Proxy::getValueOfNameOnPlugin(int32_t pluginId, const char* name,
                                                        RetryHandler* rt) {
    const Ref keepAlive(this);
    const PluginNameKey key{pluginId, name};
    if (!_nameValueCache.contains(key)) {
        STPError error;
        sendRequestValueOfNameOnPlugin(pluginId, name, false, rt, &error);
        // The cache is watched, since a nested question for the same name may take the reply.
        if (!error.failed()) awaitReply(rt, [&] { return _nameValueCache.contains(key); });
        _nameValueReplies.erase(key);
    }
    const auto cached = _nameValueCache.find(key);
    return cached == _nameValueCache.end() ? nullptr : cached->second.get();
}

HookText ServiceRouter_Proxy::awaitValueOfNameOnPlugin(int32_t pluginId, const char* name,
                                                       RetryHandler* rt) {
    return awaitEntry(_nameValueReplies, {pluginId, name}, rt).value_or(nullptr);
}

const char* ServiceRouter_Proxy::getCwdOfPlugin(int32_t pluginId, RetryHandler* rt) {
    return _proxyDisabled ? nullptr : getValueOfNameOnPlugin(pluginId, kWorkingDirectoryName, rt);
}

HookText ServiceRouter_Proxy::resolvePathForPlugin(int32_t pluginId, const char* path,
                                                   RetryHandler* rt) {
    if (_proxyDisabled || !path) return nullptr;
    if (gen_is_url(path)) return gen_strdup(path);
    if (gen_is_absolute_path(path) || pluginId == kNoPlugin) return gen_abspath(path);

    const Ref asked(_globalProxy ? _globalProxy : this);
    const char* directory = asked->getCwdOfPlugin(pluginId, rt);
    if (!directory) return gen_abspath(path);
    HookText resolved = gen_path_resolve(directory, path);
    if (resolved) gen_canonicalize_path(resolved.get());
    return resolved;
}

HookText ServiceRouter_Proxy::resolvePathForConnection(STPSpecClass* connection, const char* path,
                                                       RetryHandler* rt) {
    if (_proxyDisabled) return nullptr;
    const int32_t pluginId = getPluginIdOfConnection(connection);
    return pluginId == kNoPlugin ? gen_strdup(path) : resolvePathForPlugin(pluginId, path, rt);
}
