// A connection end whose handler the test supplies, and transports to put it on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shared/stp_transport/stp_binding.h"

namespace test {

class ScriptedConnection : public STPSpecClass {
public:
    explicit ScriptedConnection(const STPInterface& description) : STPSpecClass(description) {}

    // For ascii and binary messages; the name of an ascii one has been read.
    std::function<void(STPMessage& message, STPMessage* reply, int32_t index)> handler;
    int32_t times_marked_down = 0;

    RN getDefaultLocalRN() override { return 2; }
    RN getDefaultRemoteRN() override { return 1; }
    void onConnectionDown() override { ++times_marked_down; }
    void handleAsciiMessage(STPMessage& message, STPMessage* reply, int32_t index) override {
        message.parseWord();
        handleBinaryMessage(message, reply, index);
    }
    void handleBinaryMessage(STPMessage& message, STPMessage* reply, int32_t index) override {
        if (handler) handler(message, reply, index);
    }
};

// Waits by running an action, which stands for the peer getting its turn.
class ActingRetryHandler : public RetryHandler {
public:
    explicit ActingRetryHandler(std::function<void()> pass, uint32_t limit_ms = 30'000)
        : pass_(std::move(pass)) {
        setTimeout(limit_ms);
    }
    void waitOnce() override { pass_(); }

private:
    std::function<void()> pass_;
};

// The far side of a loopback link, as bare bytes.
class RawPeer {
public:
    RawPeer() {
        transport->linkSharedObject({&offset_, &pending_, &capacity_, &data_}, nullptr, 0);
    }

    void write(std::string_view bytes);
    // Also lets the transport read.
    void send(std::string_view bytes);
    // What the transport has written since the last time.
    std::string take();

    const Ref<STPTransport> transport = make_ref<STPTransport>();

private:
    std::string storage_;
    int32_t offset_ = 0;
    uint32_t pending_ = 0;
    int32_t capacity_ = 0;
    char* data_ = nullptr;
};

// Two transports joined by TCP over 127.0.0.1.
struct SocketPair {
    SocketPair();

    const Ref<STPTransport> client = make_ref<STPTransport>();
    const Ref<STPTransport> server = make_ref<STPTransport>();
};

// Little-endian words as bytes.
std::string words(std::initializer_list<uint32_t> values);

// As "code: text".
std::string describe(const STPError& error);

}  // namespace test
