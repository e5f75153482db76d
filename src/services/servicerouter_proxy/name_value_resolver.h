// The named values that programs publish to one another.
#pragma once

#include <cstdint>

#include "shared/gen_alloc.h"
#include "shared/indgen/strings.h"
#include "shared/libcxxutil/ut_string.h"

inline constexpr char kWorkingDirectoryName[] = "cwd";

// Answers for one name. A published value also travels with every connection request.
class NameValueResolver {
public:
    NameValueResolver(const char* name, const char* value, bool published)
        : published_(published), name_(gen_strdup(name)), value_(gen_strdup(value)) {}
    virtual ~NameValueResolver() = default;

    virtual const char* getName() { return name_.get(); }
    virtual bool matches(const char* name) { return name && gen_streq(name, name_.get()); }
    // Null for another name. The text stays the resolver's.
    virtual const char* resolve(const char* name) { return matches(name) ? value_.get() : nullptr; }

    bool isPublished() const { return published_; }

private:
    bool published_ = false;
    HookText name_;
    HookText value_;
};

struct PluginNameKey {
    bool operator<(const PluginNameKey& other) const {
        return pluginId != other.pluginId ? pluginId < other.pluginId
                                          : name.view() < other.name.view();
    }

    int32_t pluginId = 0;
    UTString name;
};
