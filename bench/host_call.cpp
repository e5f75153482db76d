// One target access, from the driver's call to its decoded result, and what it is measured against.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "figures.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "services/flash/jedec_service.h"
#include "services/host/service_host.h"
#include "shared/scoped.h"
#include "support/host/service.h"
#include "support/linked_library.h"

namespace {

// A host that answers every call with the same bytes, changing only what ties them to the call.
class CannedHost {
public:
    CannedHost() {
        const auto answer = test::Fields()
                                .record("einfo", test::Fields().num("id", 0).str("str", ""))
                                .lnum("val", kValue);
        // The whole packet is built once; for each call only the fields copied below change, which
        // keeps the host's own share of the measured time small.
        reply_ = service_.replyTo({}, answer).bytes();
        service_.offer("target_read", {});
        if (!service_.negotiate()) throw std::runtime_error("the library did not negotiate");
        // Set after negotiate(), since this handler answers whatever arrives with the canned
        // reply. It keeps this, so the object must not be moved.
        service_.link().on_data = [this] {
            const std::string call = service_.link().read();
            std::memcpy(&reply_[kReplyToOffset], &call[kSequenceOffset], sizeof(uint32_t));
            std::memcpy(&reply_[kStampOffset], &call[kStampOffset], 2 * sizeof(uint32_t));
            service_.link().write(reply_);
        };
    }

    void read() const {
        einfo error;
        // No host is passed: serving_ has pointed current_server at this one's connection.
        if (fd_target_read(1, 0x1000'0000, 16, &error) != kValue || failed(&error)) {
            throw std::runtime_error("the host call failed");
        }
    }

private:
    static constexpr uint64_t kValue = 0x8080;
    static constexpr size_t kSequenceOffset = 16;
    static constexpr size_t kReplyToOffset = 20;
    static constexpr size_t kStampOffset = 36;

    test::Service service_{test::linked_library(), "jedecFlash_so"};
    // Declared after service_, whose link it needs to find the connection; it is also destroyed
    // first.
    const ScopedValue<JEDECFlash_Server*> serving_{
        current_server, static_cast<JEDECFlash_Server*>(
                            ServiceHost::current()->getConnection(service_.link().id()))};
    std::string reply_;
};

void host_call(benchmark::State& state) {
    const CannedHost host;
    for ([[maybe_unused]] auto _ : state) host.read();
}
BENCHMARK(host_call)->UseRealTime();

constexpr ssize_t kMessageBytes = 128;

bool send_message(int socket, const char* message) {
    return send(socket, message, kMessageBytes, MSG_NOSIGNAL) == kMessageBytes;
}

bool receive_message(int socket, char* message) {
    // TCP may deliver a message in pieces, so this waits for all of it. A closed peer gives 0,
    // which counts as failure and ends the echo loop.
    return recv(socket, message, kMessageBytes, MSG_WAITALL) == kMessageBytes;
}

void tcp_round_trip(benchmark::State& state) {
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    auto* name = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so bind picks a free one and getsockname writes it into address,
    // where connect finds it. The steps must run in this order.
    if (bind(listener, name, size) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, name, &size) != 0 || connect(client, name, size) != 0) {
        throw std::runtime_error("no loopback connection");
    }
    const int server = accept(listener, nullptr, nullptr);
    const int on = 1;
    // Otherwise TCP could hold a small message back to join it with the next.
    for (const int end : {client, server})
        setsockopt(end, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    std::thread echo([server] {
        char message[kMessageBytes];
        while (receive_message(server, message) && send_message(server, message)) continue;
    });
    char message[kMessageBytes] = {};
    for ([[maybe_unused]] auto _ : state) {
        if (!send_message(client, message) || !receive_message(client, message)) {
            throw std::runtime_error("the loopback connection broke");
        }
    }
    // Closing the client ends the echo thread's recv, so it must come before join, which would
    // otherwise wait for ever. The thread uses server until it is joined.
    close(client);
    echo.join();
    close(server);
    close(listener);
}
BENCHMARK(tcp_round_trip)->UseRealTime();

size_t heap_in_use() {
    const auto heap = mallinfo2();
    // Large blocks can be mapped outside the heap and are then counted in hblkhd alone, so the sum
    // covers both.
    return heap.uordblks + heap.hblkhd;
}

}  // namespace

HeapInUse measure_heap_over_host_calls() {
    const CannedHost host;
    HeapInUse heap;
    for (int call = 1; call <= 1'000'000; ++call) {
        host.read();
        // Not taken at the start, so that what the first calls allocate for good is in both
        // figures.
        if (call == 1000) heap.after_a_thousand = heap_in_use();
    }
    heap.after_a_million = heap_in_use();
    return heap;
}
