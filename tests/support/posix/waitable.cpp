/*
 * Signals through a non-blocking eventfd: they add up in its counter until one clear takes them
 * all, and clearing an idle one returns at once.
 */
#include "support/waitable.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace test {

Waitable::Waitable() : handle_(eventfd(0, EFD_NONBLOCK)) {}

Waitable::~Waitable() {
    close(static_cast<int>(handle_));
}

void Waitable::signal() {
    eventfd_write(static_cast<int>(handle_), 1);
}

void Waitable::clear() {
    eventfd_t count = 0;
    eventfd_read(static_cast<int>(handle_), &count);
}

std::optional<int> poke_socket_windows() {
    return std::nullopt;
}

}  // namespace test
