// The log that a router asks for with StartLogging: each line goes to it as a LogMessageEvent.
#pragma once

#include "shared/stp_transport/stp_log.h"

class ServiceRouter_Proxy;

// Never for the router connection itself, where each line would cause another.
class ForwardingSTPLog : public STPLog {
public:
    explicit ForwardingSTPLog(ServiceRouter_Proxy* proxy) : proxy_(proxy) {}

protected:
    void writePrefix(const STPSpecClass* originator) override;
    void emitLine(const char* line) override;

private:
    ServiceRouter_Proxy* proxy_ = nullptr;
};
