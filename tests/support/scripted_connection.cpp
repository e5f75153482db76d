#include "support/scripted_connection.h"

#include <stdexcept>

namespace test {

void RawPeer::write(std::string_view bytes) {
    storage_ = bytes;
    data_ = storage_.data();
    pending_ = static_cast<uint32_t>(storage_.size());
}

void RawPeer::send(std::string_view bytes) {
    write(bytes);
    transport->handleRead();
}

std::string RawPeer::take() {
    const STPSharedFields fields = transport->exportSharedObjectFields();
    std::string bytes(*fields.data + *fields.offset, *fields.pending);
    *fields.offset = 0;
    *fields.pending = 0;
    return bytes;
}

SocketPair::SocketPair() {
    STPError error;
    int32_t port = 0;
    const platform::Socket listener = STPTransport::getListenSocket(&port, &error, true);
    if (!error.failed()) client->connect("127.0.0.1", port, &error);
    if (!error.failed()) server->listenOnFD(listener, true, nullptr, &error);
    if (error.failed()) throw std::runtime_error(error.text);
}

std::string words(std::initializer_list<uint32_t> values) {
    std::string bytes;
    for (const uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift);
    }
    return bytes;
}

std::string describe(const STPError& error) {
    return std::to_string(static_cast<int>(error.code)) + ": " + error.text;
}

}  // namespace test
