// What the switches' registry offers to the code that applies and passes on a command line.
#pragma once

#include "shared/gen_switch.h"

inline constexpr const char* kSwitchVariablePrefix = "QVX_GSW_";

// The file of the library or program that holds these switches.
const char* switch_module_file();

// Registers every record and warns of what the switch file names in vain. False when
// initialisation was begun before.
bool begin_switch_initialisation();
void complete_switch_initialisation();
bool switch_initialisation_complete();

// The source changes only together with the value.
void assign_switch(GSwitch* record, bool value, GSwitchSource source);
void warn_of_past_use(const GSwitch* record);
