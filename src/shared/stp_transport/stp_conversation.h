// What the process is in the middle of: how deeply messages are nested, and which conversation
// each level belongs to. All transports share this state, and decide by it whether a message that
// arrives may be handled at once.
#pragma once

#include <cstdint>
#include <optional>

#include "shared/stp_transport/stp_packet.h"

struct STPStamp {
    uint16_t origin = 0;
    uint16_t conversation = 0;
    uint16_t counter = 0;
    uint32_t flags = 0;

    uint32_t word() const { return uint32_t{origin} << 16 | conversation; }
};

class STPConversationState {
public:
    // Requests nested deeper than this wait their turn, so a peer cannot exhaust the stack.
    static constexpr int32_t kMaxMessageDepth = 64;
    // Requests of other conversations wait sooner. A peer that sends each one while it is told of
    // the last reply piles them up, and must be left room for those it nests and then waits for.
    static constexpr int32_t kMaxUnrelatedDepth = kMaxMessageDepth / 2;

    // How deeply handlers and waits for a reply are nested. Taking it below zero is fatal.
    static void incMessageDepth();
    static void decMessageDepth();
    static int32_t getMessageDepth() { return messageDepth_; }
    static bool inMessage() { return messageDepth_ > 0; }

    static STPStamp currentStamp();
    // The current stamp; outside any message, that of a new conversation.
    static STPStamp newStamp();
    static void pushStamp(uint32_t stampWord, uint32_t counter, uint32_t flags);
    static void popStamp();
    static void setStampOrigin(uint16_t origin);

    // Depth and stamp together, for the time a message is handled or its reply is awaited.
    static void enterMessage(const STPPacketHeader& header);
    static void leaveMessage();

protected:
    // The message belongs to the current conversation and is nested deeper in it.
    static bool continuesConversation(const STPPacketHeader& header);
    // That of the innermost message being handled or awaited; none outside a conversation.
    static std::optional<STPStamp> innermostStamp();
    static void freeStamps();

    // Counts the blocking sends on the stack.
    static inline constinit int32_t blockingSendDepth_ = 0;
    // The number of requests with strict nesting whose reply is outstanding.
    static inline constinit int32_t strictAwaits_ = 0;

private:
    static inline constinit int32_t messageDepth_ = 0;
};

// While it lives, the process counts as being inside a message, provided a transport exists.
class STPMessageDepthGuard {
public:
    explicit STPMessageDepthGuard(bool enabled);
    STPMessageDepthGuard(const STPMessageDepthGuard&) = delete;
    STPMessageDepthGuard& operator=(const STPMessageDepthGuard&) = delete;
    ~STPMessageDepthGuard();

private:
    bool raised_ = false;
};
