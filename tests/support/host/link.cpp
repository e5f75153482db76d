#include "support/host/link.h"

#include <atomic>
#include <map>
#include <stdexcept>
#include <utility>

namespace test {
namespace {

// The library's callbacks carry one integer, which is the key here.
std::map<int32_t, Link*>& links() {
    static std::map<int32_t, Link*> all;
    return all;
}

// Far from the library's own ids, so that one that hands back the wrong id reaches nobody.
int32_t last_key = 7000;

}  // namespace

template <void (Link::*Method)()>
void Link::callback(int32_t key) {
    Link& link = *links().at(key);
    try {
        (link.*Method)();
    } catch (...) {
        if (!link.failure_) link.failure_ = std::current_exception();
        link.drop();
    }
}

Link::Link(Library library, const std::string& service_name)
    : library_(std::move(library)), key_(++last_key) {
    links()[key_] = this;
    id_ = library_.entryPoints().initializeService(
        service_name.c_str(), &own_.offset, &own_.pending, &own_.capacity, &own_.data,
        &callback<&Link::dataAvailable>, key_, &peer_.offset, &peer_.pending, &peer_.capacity,
        &peer_.data, &wake_, &peer_id_, &callback<&Link::hostFunction>, key_,
        library_.path().c_str());
    running_ = id_ != -1;
}

Link::~Link() {
    shutdown();
    links().erase(key_);
}

void Link::dataAvailable() {
    if (on_data) on_data();
}

void Link::hostFunction() {
    if (on_host_function) on_host_function();
}

void Link::rethrow() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool Link::negotiate() {
    const bool negotiated = library_.entryPoints().negotiate(id_) != 0;
    rethrow();
    return negotiated;
}

void Link::driveIdle() {
    library_.entryPoints().driveIdle(id_);
    rethrow();
}

void Link::wake() {
    if (id_ != -1) wake_(static_cast<int32_t>(peer_id_));
    rethrow();
}

void Link::shutdown() {
    late_write_.reset();
    if (std::exchange(running_, false)) library_.entryPoints().shutdownService(id_);
}

void Link::write(std::string_view bytes) {
    late_write_.reset();
    if (dropped_) return;
    storage_.resize(own_.pending);
    storage_ += bytes;
    own_.data = storage_.data();
    own_.capacity = static_cast<int32_t>(storage_.capacity());
    own_.pending = static_cast<uint32_t>(storage_.size());
}

void Link::writeLater(std::string bytes, uint32_t delay_ms) {
    late_write_.reset();
    if (dropped_) return;
    if (own_.pending != 0) throw std::logic_error("writeLater behind unread bytes");
    storage_ = std::move(bytes);
    own_.data = storage_.data();
    own_.capacity = static_cast<int32_t>(storage_.capacity());
    // The library looks at nothing else until the count is set, so the count is all that is shared.
    late_write_ = std::make_unique<os::DelayedWork>(delay_ms, [this] {
        std::atomic_ref(own_.pending).store(static_cast<uint32_t>(storage_.size()));
    });
}

std::string Link::read() {
    if (!running_ || *peer_.pending == 0) return {};
    std::string bytes(*peer_.data + *peer_.offset, *peer_.pending);
    *peer_.pending = 0;
    *peer_.offset = 0;
    return bytes;
}

void Link::drop() {
    constexpr size_t kLengthWords = 2 * sizeof(uint32_t);
    write(std::string(kLengthWords, '\0'));
    dropped_ = true;
}

}  // namespace test
