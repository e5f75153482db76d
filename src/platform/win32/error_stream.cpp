#include "platform/error_stream.h"

#include <io.h>
#include <cerrno>
#include <cstdio>

namespace platform {

void write_error_stream(std::string_view text) {
    const auto size = static_cast<unsigned>(text.size());
    while (_write(STDERR_FILENO, text.data(), size) < 0 && errno == EINTR) continue;
}

}  // namespace platform
