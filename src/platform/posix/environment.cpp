#include "platform/environment.h"

#include <cstdlib>

namespace platform {

bool set_environment_variable(const char* name, const char* value) {
    return (*value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

}  // namespace platform
