#include "shared/stp_transport/stp_conversation.h"

#include <utility>
#include <vector>

#include "shared/gen_exit.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr int kOriginShift = 16;

constinit uint16_t last_conversation = 0;
constinit STPStamp root_stamp;
// Freed with the last transport.
constinit std::vector<STPStamp>* stamp_stack = nullptr;

bool has_stamps() {
    return stamp_stack && !stamp_stack->empty();
}

}  // namespace

void STPConversationState::incMessageDepth() {
    if (messageDepth_ < 0) {
        gen_error_exit(kExitFatal, "Incrementing with negative message depth! %d", messageDepth_);
    }
    ++messageDepth_;
}

void STPConversationState::decMessageDepth() {
    if (--messageDepth_ < 0) {
        gen_error_exit(kExitFatal, "Decrement with negative message depth! %d", messageDepth_);
    }
}

STPStamp STPConversationState::currentStamp() {
    return has_stamps() ? stamp_stack->back() : root_stamp;
}

STPStamp STPConversationState::newStamp() {
    if (!has_stamps()) {
        // 0 means that there is no conversation.
        if (++last_conversation == 0) ++last_conversation;
        root_stamp.conversation = last_conversation;
    }
    return currentStamp();
}

void STPConversationState::pushStamp(uint32_t stampWord, uint32_t counter, uint32_t flags) {
    if (!stamp_stack) stamp_stack = new std::vector<STPStamp>;
    stamp_stack->push_back({.origin = static_cast<uint16_t>(stampWord >> kOriginShift),
                            .conversation = static_cast<uint16_t>(stampWord),
                            .counter = static_cast<uint16_t>(counter),
                            .flags = flags});
}

void STPConversationState::popStamp() {
    if (has_stamps()) stamp_stack->pop_back();
    if (!has_stamps()) root_stamp.conversation = 0;
}

void STPConversationState::setStampOrigin(uint16_t origin) {
    root_stamp.origin = origin;
}

void STPConversationState::enterMessage(const STPPacketHeader& header) {
    incMessageDepth();
    pushStamp(header.stamp, header.counter, header.flags);
}

void STPConversationState::leaveMessage() {
    popStamp();
    decMessageDepth();
}

bool STPConversationState::continuesConversation(const STPPacketHeader& header) {
    const std::optional<STPStamp> current = innermostStamp();
    return current && current->word() == header.stamp &&
           current->counter < static_cast<uint16_t>(header.counter);
}

std::optional<STPStamp> STPConversationState::innermostStamp() {
    if (!has_stamps()) return std::nullopt;
    return stamp_stack->back();
}

void STPConversationState::freeStamps() {
    delete std::exchange(stamp_stack, nullptr);
}

STPMessageDepthGuard::STPMessageDepthGuard(bool enabled)
    : raised_(enabled && STPTransport::anyExists()) {
    if (raised_) STPConversationState::incMessageDepth();
}

STPMessageDepthGuard::~STPMessageDepthGuard() {
    if (raised_) STPConversationState::decMessageDepth();
}
