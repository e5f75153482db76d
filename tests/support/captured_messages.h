// Collects the library's messages for the user in place of standard error.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/genout.h"
#include "shared/scoped.h"

namespace test {

class CapturedMessages {
public:
    CapturedMessages();

    // The messages since the last call, each as "warning: text" without its line end.
    std::vector<std::string> take();

private:
    static void receive(uint32_t code, const char* format, va_list arguments);

    std::vector<std::string> messages_;
    ScopedValue<CapturedMessages*> current_;
    ScopedValue<GenMessageHooks> hooks_;
};

}  // namespace test
