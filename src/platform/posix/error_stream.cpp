/*
 * Writes straight to the descriptor, again if a signal interrupts; other errors are ignored.
 */
#include "platform/error_stream.h"

#include <unistd.h>
#include <cerrno>

namespace platform {

void write_error_stream(std::string_view text) {
    while (write(STDERR_FILENO, text.data(), text.size()) < 0 && errno == EINTR) continue;
}

}  // namespace platform
