// The library's switches and their defaults.
#include <cstddef>

#include "shared/gen_switch.h"

static_assert(sizeof(GSwitch) == 64);
static_assert(offsetof(GSwitch, real_switch_ptr) == 16 && offsetof(GSwitch, used) == 24);
static_assert(offsetof(GSwitch, source) == 28 && offsetof(GSwitch, line) == 40);

namespace {

// One object, so that the records lie in the section in the order written here, which is the
// order a debugger shows and registration follows. The compiler may lay out separate variables
// in any order.
struct LibrarySwitches {
    GSwitch DelaySvcRouterEnvVarPassing = GSWITCH_RECORD(DelaySvcRouterEnvVarPassing, true);
    GSwitch FixOutOfOrderSTPTagFinding = GSWITCH_RECORD(FixOutOfOrderSTPTagFinding, true);
    GSwitch RefTransportForDeliver = GSWITCH_RECORD(RefTransportForDeliver, true);
    GSwitch FixSocketActivityStarvation = GSWITCH_RECORD(FixSocketActivityStarvation, true);
    GSwitch FixNotifySocketActivityObjectSignal =
        GSWITCH_RECORD(FixNotifySocketActivityObjectSignal, true);
    GSwitch ReportQVXLogStats = GSWITCH_RECORD(ReportQVXLogStats, true);
    GSwitch HostProcessorsEnvVariable = GSWITCH_RECORD(HostProcessorsEnvVariable, true);
    GSwitch VarnoLogArgsOnStartup = GSWITCH_RECORD(VarnoLogArgsOnStartup, true);
    GSwitch SampleGSwitch = GSWITCH_RECORD(SampleGSwitch, false);
};

[[gnu::section("gswitch"), gnu::used]] constinit LibrarySwitches records;

}  // namespace

namespace gswitch {

constinit GSwitch& DelaySvcRouterEnvVarPassing = records.DelaySvcRouterEnvVarPassing;
constinit GSwitch& FixOutOfOrderSTPTagFinding = records.FixOutOfOrderSTPTagFinding;
constinit GSwitch& RefTransportForDeliver = records.RefTransportForDeliver;
constinit GSwitch& FixSocketActivityStarvation = records.FixSocketActivityStarvation;
constinit GSwitch& FixNotifySocketActivityObjectSignal =
    records.FixNotifySocketActivityObjectSignal;
constinit GSwitch& ReportQVXLogStats = records.ReportQVXLogStats;
constinit GSwitch& HostProcessorsEnvVariable = records.HostProcessorsEnvVariable;
constinit GSwitch& VarnoLogArgsOnStartup = records.VarnoLogArgsOnStartup;
constinit GSwitch& SampleGSwitch = records.SampleGSwitch;

}  // namespace gswitch
