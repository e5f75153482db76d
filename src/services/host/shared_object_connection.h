// This library as the host of another service library: loads it, links a transport to it and
// negotiates a connection end over that link, exactly as a debugger would.
#pragma once

#include <cstdint>
#include <string>

#include "jedecflash.h"
#include "services/host/link_numbers.h"
#include "shared/libcxxutil/ut_ref.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

class SharedObjectConnection {
public:
    SharedObjectConnection() = default;
    SharedObjectConnection(const SharedObjectConnection&) = delete;
    SharedObjectConnection& operator=(const SharedObjectConnection&) = delete;
    // Shuts the service down. The library stays loaded.
    ~SharedObjectConnection();

    // Once for each object. The library is tried under its name, then with ".dll" and with ".so".
    // True when `connection` is attached and negotiated; after a failure, delete this object.
    bool connect(const char* libraryName, const char* serviceName, STPSpecClass* connection);

    STPTransport* getTransport() const { return transport_.get(); }
    const std::string& getLibraryName() const { return libraryName_; }

    // The host function that the loaded library is given.
    static void wakeByServiceId(int32_t localId) noexcept;

private:
    bool loadLibrary(const char* name);
    bool startService(const char* serviceName);
    bool negotiateWithService();

    Ref<STPTransport> transport_;
    Ref<STPSpecClass> connection_;
    std::string libraryName_;
    int32_t localId_ = 0;
    int32_t remoteId_ = kNoService;

    decltype(&::initializeService) initializeService_ = nullptr;
    decltype(&::shutdownService) shutdownService_ = nullptr;
    decltype(&::negotiate) negotiate_ = nullptr;
    decltype(&::driveIdle) driveIdle_ = nullptr;
};
