#include "support/host_window.h"

namespace test {

HostWindow::HostWindow() = default;
HostWindow::~HostWindow() = default;
void HostWindow::post(platform::WindowMessage /*message*/) {}

bool HostWindow::take(platform::WindowMessage /*message*/) {
    return false;
}

WindowRefusal::WindowRefusal() = default;
WindowRefusal::~WindowRefusal() = default;

}  // namespace test
