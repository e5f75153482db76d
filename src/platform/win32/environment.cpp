#include "platform/environment.h"

#include <cstdlib>
#include <string>

namespace platform {

bool set_environment_variable(const char* name, const char* value) {
    return _putenv((std::string(name) + '=' + value).c_str()) == 0;
}

}  // namespace platform
