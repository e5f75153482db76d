// Lets a test call the driver's own functions, with a board as their host.
#pragma once

#include <string>
#include <vector>

#include "jedecflash.h"
#include "services/flash/jedec_service.h"
#include "support/flash_fixture.h"

namespace test {

// Serves from the code that is linked into the test program, and stays the current server.
class LinkedDriver : public Board {
public:
    explicit LinkedDriver(const BoardSetup& setup = {},
                          const std::vector<std::string>& withheld = {})
        : Board(Library({initializeService, ::negotiate, driveIdle, shutdownService},
                        built_library("jedecflash")),
                setup, withheld) {
        JEDECFlash_Server* server = nullptr;
        on_call = [&](const HostCall&) { server = current_server; };
        reset(0);
        on_call = nullptr;
        calls.clear();
        current_server = server;
    }
    ~LinkedDriver() { current_server = nullptr; }
};

}  // namespace test
