/*
 * Changes and lists this process's environment variables.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

bool set_environment_variable(const char* name, const char* value) {
    // An empty value removes the variable.
    return (*value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

// Here only null removes it; an empty value is set as such.
void restore_environment_variable(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

std::string environment_block() {
    std::string block;
    for (char** variable = environ; variable && *variable; ++variable) {
        // A=1 and B=2 become eight bytes, each variable with its own terminator.
        block.append(*variable) += '\0';
    }
    return block;
}

}  // namespace platform
