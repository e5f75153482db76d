// What a direct requester makes of the clients that come to its port before it knows its server.
#include <optional>
#include <string>
#include <string_view>

#include "router_fixture.h"
#include "services/servicerouter_proxy/service_connection.h"
#include "support/host/packet.h"

namespace {

using namespace std::chrono_literals;

constexpr RN kServiceRN = 10;
constexpr RN kLocalRN = 11;
constexpr const char* kAccepted = "Accepted direct connection.\n";
constexpr const char* kClosed =
    "Failed to accept direct connection: Error code 1: [DirectConnect]: Closed a client that the "
    "router did not announce.\n";

// One who comes to the requester's port, on a socket of this user.
class Client {
public:
    explicit Client(int32_t port) {
        platform::connect_socket(socket_, {platform::kLoopbackHost, static_cast<uint16_t>(port)});
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { hangUp(); }

    void say(std::string_view bytes) {
        platform::send_to_socket(socket_, bytes.data(), bytes.size());
    }
    void hangUp() {
        if (socket_ == platform::kNoSocket) return;
        platform::close_socket(socket_);
        socket_ = platform::kNoSocket;
    }

private:
    platform::Socket socket_ = platform::create_socket();
};

// What the socket brings, up to `size` bytes, with a wait of at most 10 s for each piece. Closes
// the socket.
std::string received_on(platform::Socket socket, size_t size) {
    std::string heard(size, '\0');
    size_t count = 0;
    platform::SocketWatch watch{socket, platform::kSocketReadable};
    while (count < size && platform::wait_for_sockets({&watch, 1}, 10s) == 1) {
        const int64_t received =
            platform::receive_from_socket(socket, heard.data() + count, size - count);
        if (received <= 0) break;
        count += static_cast<size_t>(received);
    }
    STPTransport::closeSocket(socket, false);
    heard.resize(count);
    return heard;
}

class DirectWait : public WithRouter {
protected:
    DirectWait() { proxy->setLog(std::make_unique<CollectingLog>(log)); }

    // What the server that the router announced says first.
    const std::string negotiate = test::Packet{.source = kServiceRN,
                                               .destination = kLocalRN,
                                               .type = test::Packet::kControl,
                                               .id = test::Packet::kNegotiateId,
                                               .flags = test::Packet::kOneWay,
                                               .body = "name:plugin vstamp:\"1\" flags:0"}
                                      .bytes();
    Lines log;
    const Ref<Proxy> proxy = makeProxy();
    int32_t port = 0;
    const std::unique_ptr<DirectConnectWait> wait = DirectConnectWait::listen(&port, true);
};

TEST_F(DirectWait, TakesAServerWhoseFirstPacketComesInPieces) {
    ASSERT_NE(wait, nullptr);
    Client server(port);
    // Each pass of the wait brings one more piece: three of the header, then the rest.
    const size_t ends[] = {1, 20, 43, negotiate.size()};
    size_t pieces = 0;
    test::ActingRetryHandler slowly([&] {
        if (pieces == std::size(ends)) {
            slowly.setTimeout(0);
            return;
        }
        const size_t begin = pieces == 0 ? 0 : ends[pieces - 1];
        server.say(std::string_view(negotiate).substr(begin, ends[pieces++] - begin));
    });
    const platform::Socket taken = wait->awaitServer(kServiceRN, kLocalRN, &slowly, *proxy);
    EXPECT_EQ(log, Lines({kAccepted}));
    ASSERT_NE(taken, platform::kNoSocket);
    EXPECT_TRUE(received_on(taken, negotiate.size()) == negotiate)
        << "looking at the header leaves it to be read";
}

TEST_F(DirectWait, ClosesAndLogsAClientThatHangsUpWithoutAWord) {
    ASSERT_NE(wait, nullptr);
    Client silent(port);
    silent.hangUp();
    std::optional<Client> server;
    // The server comes only once the wait has begun, so the one who hung up is judged alone first.
    test::ActingRetryHandler once([&] {
        if (server) {
            once.setTimeout(0);
            return;
        }
        server.emplace(port);
        server->say(negotiate);
    });
    const platform::Socket taken = wait->awaitServer(kServiceRN, kLocalRN, &once, *proxy);
    EXPECT_EQ(log, Lines({kClosed, kAccepted}));
    ASSERT_NE(taken, platform::kNoSocket);
    EXPECT_TRUE(received_on(taken, negotiate.size()) == negotiate);
}

}  // namespace
