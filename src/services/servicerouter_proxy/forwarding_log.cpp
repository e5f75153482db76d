#include "services/servicerouter_proxy/forwarding_log.h"

#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/process.h"
#include "shared/program_name.h"

void ForwardingSTPLog::writePrefix(const STPSpecClass* originator) {
    if (!originator) originator = proxy_;
    appendf("%s: %s(%d): %s(%d,%d): ", newTimestamp().get(), gen_or_empty(gen_getprogname()),
            gen_getpid(), gen_or_empty(originator->getGroupName()), originator->getLocalRN(),
            originator->getRemoteRN());
}

void ForwardingSTPLog::emitLine(const char* line) {
    proxy_->send_LogMessageEvent(line, false, nullptr, nullptr);
}
