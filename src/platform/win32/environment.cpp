#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace platform {

bool set_environment_variable(const char* name, const char* value) {
    return _putenv((std::string(name) + '=' + value).c_str()) == 0;
}

void restore_environment_variable(const char* name, const char* value) {
    set_environment_variable(name, value ? value : "");
    // The C library cannot make an empty variable, but children can still inherit one.
    if (value && !*value) SetEnvironmentVariableA(name, "");
}

std::string environment_block() {
    std::string block;
    char* variables = GetEnvironmentStringsA();
    while (variables && variables[block.size()]) block.append(variables + block.size()) += '\0';
    if (variables) FreeEnvironmentStringsA(variables);
    return block;
}

}  // namespace platform
