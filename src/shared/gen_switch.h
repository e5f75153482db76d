// Named on/off switches that a user can set without rebuilding. In rising precedence a switch
// takes its value from: its compiled-in default, the variable QVX_GSW_<name>, the .gsw file beside
// the library, the command line, and the setters below. Names ignore case.
#pragma once

#include <cstdint>

#include "jedecflash.h"

enum class GSwitchSource : uint32_t {
    CompiledIn,
    Environment,
    File,
    CommandLine,
    CommandLineArg,
    Runtime,
};

// The records lie back to back in the section "gswitch", where registration finds them.
struct alignas(64) GSwitch {
    const char* name = nullptr;
    bool value = false;
    // The record that holds the effective value: the first one registered under the name.
    GSwitch* real_switch_ptr = nullptr;
    bool used = false;
    bool registered = false;
    bool used_before_init = false;
    GSwitchSource source = GSwitchSource::CompiledIn;
    const char* file = nullptr;
    uint32_t line = 0;
};

// The compiled-in record of a switch, for an object placed in that section.
#define GSWITCH_RECORD(switch_name, default_value)                                         \
    GSwitch {                                                                              \
        .name = #switch_name, .value = (default_value), .file = __FILE__, .line = __LINE__ \
    }

namespace gswitch {

extern constinit GSwitch& DelaySvcRouterEnvVarPassing;
extern constinit GSwitch& FixOutOfOrderSTPTagFinding;
extern constinit GSwitch& RefTransportForDeliver;
extern constinit GSwitch& FixSocketActivityStarvation;
extern constinit GSwitch& FixNotifySocketActivityObjectSignal;
extern constinit GSwitch& ReportQVXLogStats;
extern constinit GSwitch& HostProcessorsEnvVariable;
extern constinit GSwitch& VarnoLogArgsOnStartup;
extern constinit GSwitch& SampleGSwitch;

}  // namespace gswitch

// May be asked before GSwitch_Init, and then knows nothing of the command line yet.
bool GSwitch_IsOn(GSwitch* record);

// Fatal once initialisation is complete, and for a second definition of a name.
void GSwitch_Register(GSwitch* record);

// Applies the switch arguments, takes them out of argv without freeing them, and closes
// registration. Only the first call does anything.
void GSwitch_Init(int* argc, char** argv);

// Passes the command line's settings on to a library that was just loaded, if it has switches.
void GSwitch_RegisterSharedLibrary(const char* library_path, void* module_handle);

// The arguments that repeat the command line's settings to a child or a library.
struct GSwitchArg {
    const char* text = nullptr;
    GSwitchArg* next = nullptr;
};

const GSwitchArg* GSwitch_GetArgList();

// Replaces *argv by a new vector with copies of those arguments after element 0, and gives their
// number. The caller owns the vector and the copies; free_old frees the old vector alone.
int GSwitch_AddChildArgs(int* argc, char*** argv, bool free_old);

void GSwitch_Set(GSwitch* record, bool value);

// The setting also reaches children; with `quiet`, even for a name that is unknown here.
bool GSwitch_SetByName(const char* name, bool value, bool quiet);

GSwitch* GSwitch_Find(const char* name);

// One record for each name, in a new array that the caller frees. *num_switches must be 0.
void GSwitch_GetAll(int* num_switches, GSwitch*** gsw_array);

const char* GSwitch_SourceName(const GSwitch* record);
