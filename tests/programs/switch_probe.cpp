// Goes through the switches' once-only steps, as the variable SWITCH_PROBE says, and prints the
// outcome: the arguments left, each switch that is not at its default, and what children get.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "shared/gen_alloc.h"
#include "shared/gen_switch.h"
#include "shared/indgeninit.h"
#include "shared/indgensys/environment.h"

int main(int argc, char** argv) {
    const std::string scenario = gen_getenv_default("SWITCH_PROBE", "");
    GSwitch* sample = &gswitch::SampleGSwitch;
    GSwitch twin = {.name = "samplegswitch", .file = sample->file, .line = sample->line};
    GSwitch late = {.name = "Late"};
    if (scenario == "other file") twin.file = "other.cpp";
    if (scenario == "other line") twin.line = 1;
    GSwitch_IsOn(&twin);
    if (scenario == "setters") GSwitch_SetByName("SampleGSwitch", true, false);

    gen_init(false, &argc, argv, 0, 0);
    GSwitch_Init(&argc, argv);

    if (scenario == "late") GSwitch_Register(&late);
    if (scenario == "setters") {
        GSwitch_Set(&twin, GSwitch_IsOn(&late));
        GSwitch_Set(&late, true);
        const bool known = GSwitch_SetByName("ReportQVXLogStats", false, false);
        const bool unknown = GSwitch_SetByName("Loud", true, false);
        std::printf("%d%d%d ", known, unknown, GSwitch_SetByName("Quiet", true, true));
    }

    const int added = GSwitch_AddChildArgs(&argc, &argv, false);
    const GSwitchArg* listed = GSwitch_GetArgList();
    for (const char* argument : std::span(argv + 1, added)) {
        if (!listed || std::strcmp(listed->text, argument) != 0) std::printf("(not listed) ");
        listed = listed ? listed->next : nullptr;
    }
    if (listed) std::printf("(listed but not added) ");
    for (const char* argument : std::span(argv + 1, argc - 1)) std::printf("%s ", argument);
    for (char* copy : std::span(argv + 1, added)) gen_free(copy);
    gen_free(argv);

    int count = 0;
    GSwitch** all = nullptr;
    GSwitch_GetAll(&count, &all);
    for (GSwitch* record : std::span(all, count)) {
        if (record->source == GSwitchSource::CompiledIn) continue;
        std::printf("%s=%d (%s) ", record->name, GSwitch_IsOn(record), GSwitch_SourceName(record));
    }
    gen_free(all);
    std::printf("of %d, env %s", count, gen_getenv_default("QVX_GSW_SampleGSwitch", "unset"));
}
