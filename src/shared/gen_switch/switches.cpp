// The library's switches and their defaults.
#include <cstddef>

#include "shared/gen_switch.h"

static_assert(sizeof(GSwitch) == 64);
static_assert(offsetof(GSwitch, real_switch_ptr) == 16 && offsetof(GSwitch, used) == 24);
static_assert(offsetof(GSwitch, source) == 28 && offsetof(GSwitch, line) == 40);

namespace gswitch {

GSWITCH_DEFINE(DelaySvcRouterEnvVarPassing, true);
GSWITCH_DEFINE(FixOutOfOrderSTPTagFinding, true);
GSWITCH_DEFINE(RefTransportForDeliver, true);
GSWITCH_DEFINE(FixSocketActivityStarvation, true);
GSWITCH_DEFINE(FixNotifySocketActivityObjectSignal, true);
GSWITCH_DEFINE(ReportQVXLogStats, true);
GSWITCH_DEFINE(HostProcessorsEnvVariable, true);
GSWITCH_DEFINE(VarnoLogArgsOnStartup, true);
GSWITCH_DEFINE(SampleGSwitch, false);

}  // namespace gswitch
