// The host's half of the loopback link to one service: bytes in, bytes out, and the four entry
// points. It knows nothing of messages.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/host/library.h"
#include "support/host/os.h"

namespace test {

class Link {
public:
    // Starts the service of that name; id() tells whether the library agreed.
    Link(Library library, const std::string& service_name);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Run when the library calls the data-available callback, and the host function. No exception
    // crosses the library: the link is dropped, and the call that entered the library throws it.
    std::function<void()> on_data;
    std::function<void()> on_host_function;

    // The service id, or -1.
    int32_t id() const { return id_; }
    bool negotiate();
    void driveIdle();
    void wake();
    void shutdown();

    // Puts bytes where the library will find them at its next read.
    void write(std::string_view bytes);
    // The same from another thread, after a delay, for a library that is waiting meanwhile. All
    // that was written before must have been read.
    void writeLater(std::string bytes, uint32_t delay_ms);
    // What the library has written since the last time.
    std::string read();
    // Bytes that the library has not taken yet.
    uint32_t unread() const { return own_.pending; }

    // Writes an invalid header, on which the library closes its end. Later writes are discarded.
    void drop();
    bool dropped() const { return dropped_; }

private:
    template <void (Link::*Method)()>
    static void callback(int32_t key);
    void dataAvailable();
    void hostFunction();
    void rethrow();

    struct OwnBuffer {
        int32_t offset = 0;
        uint32_t pending = 0;
        int32_t capacity = 0;
        char* data = nullptr;
    };
    struct PeerBuffer {
        int32_t* offset = nullptr;
        uint32_t* pending = nullptr;
        int32_t* capacity = nullptr;
        char** data = nullptr;
    };

    Library library_;
    int32_t key_ = 0;
    int32_t id_ = -1;
    bool running_ = false;
    bool dropped_ = false;
    std::string storage_;
    OwnBuffer own_;
    PeerBuffer peer_;
    EntryPoints::Callback wake_ = nullptr;
    uint32_t peer_id_ = 0;
    std::exception_ptr failure_;
    std::unique_ptr<os::DelayedWork> late_write_;
};

}  // namespace test
