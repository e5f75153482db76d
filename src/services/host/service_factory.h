// The factories through which a service library offers its services, and their registry.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/libcxxutil/ut_ref.h"
#include "shared/stp_transport/stp_specclass.h"

class ServiceFactoryList;
class ServiceRouter_Proxy;

// Defined by each service library, and run once while it loads: builds the library's factories,
// as function-local statics.
void register_library_factories();

class ServiceFactory {
public:
    static constexpr int32_t kUnlimited = -1;

    // The first factory also builds the process-wide router proxy. `registered` enters the factory
    // in the list in which hosts look services up.
    ServiceFactory(const char* name, int32_t instanceLimit, bool registered);
    // A factory that is offered through this proxy only.
    ServiceFactory(ServiceRouter_Proxy& proxy, const char* name, int32_t instanceLimit);
    ServiceFactory(const ServiceFactory&) = delete;
    ServiceFactory& operator=(const ServiceFactory&) = delete;
    virtual ~ServiceFactory();

    virtual bool canCreate(STPTransport* transport, RN local, RN remote);
    // A new server attached to the transport, or null.
    virtual Ref<STPSpecClass> create(STPTransport* transport, RN local, RN remote) = 0;
    // A server accepted through the router has negotiated, or went down before it could.
    virtual void negotiationFinished(STPSpecClass* /*connection*/) {}

    Ref<STPSpecClass> createService(STPTransport* transport, RN local, RN remote);

    const char* getName() const { return name_.c_str(); }
    // The servers of this factory that still live, which is what the instance limit bounds.
    int32_t getCreatedCount() const { return static_cast<int32_t>(token_.use_count() - 1); }
    bool hasCreated() const { return hasCreated_; }
    static bool anyServiceCreated();

private:
    std::string name_;
    int32_t instanceLimit_ = kUnlimited;
    // Taken at construction, so that the list is built first and destroyed last.
    ServiceFactoryList& list_;
    bool hasCreated_ = false;
    // Every living server holds a copy.
    std::shared_ptr<const void> token_ = std::make_shared<char>();
};

// The registered factories, in the order in which they were built.
class ServiceFactoryList {
public:
    static ServiceFactoryList& instance();

    void append(ServiceFactory* factory) { factories_.push_back(factory); }
    void remove(ServiceFactory* factory) { std::erase(factories_, factory); }
    std::span<ServiceFactory* const> items() const { return factories_; }
    size_t count() const { return factories_.size(); }
    ServiceFactory* findByName(std::string_view name) const;

private:
    std::vector<ServiceFactory*> factories_;
};
