// The .gsw file beside the library: one "name 0" or "name 1" on each line, and "#" comments.
#pragma once

#include <string>
#include <vector>

struct SwitchSetting {
    std::string name;
    bool value = false;
};

// In file order. A bad line gives a warning and is left out; a missing file has no settings.
std::vector<SwitchSetting> read_switch_file(const char* path);
