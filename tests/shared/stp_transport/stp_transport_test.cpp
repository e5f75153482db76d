/*
 * Checks the transport below the connections: how packets are framed and numbered, when a broken
 * stream ends the link, and which messages may be delivered while another is being handled or
 * awaited. Raw bytes go in through a peer, and listeners record what comes out. A listener that
 * returns false makes the transport keep the message and offer it again later, which is the basis
 * of the ordering tests. Nesting depth, current stamp and counts of waits are shared by the whole
 * process, so each test has to undo what it raises.
 */
#include "shared/stp_transport/stp_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <list>
#include <map>
#include <numeric>
#include <random>

#include "shared/scoped.h"
#include "shared/stp_transport/stp_retryhandler.h"
#include "support/captured_messages.h"
#include "support/held_back_requests.h"
#include "support/host/packet.h"
#include "support/scripted_connection.h"

namespace {

using namespace std::string_literals;
using test::describe;
using test::Packet;
using test::words;
using testing::ElementsAre;
using testing::IsEmpty;
constexpr STPPacketType kAscii = STPPacketType::Ascii;

// Keeps the bodies of the ascii messages from RN 1 to RN 2.
struct Recorder final : ResponseListener {
    explicit Recorder(STPTransport& transport) { transport.addListener(1, 2, this, kAscii); }

    bool handleMessage(STPMessage& message, bool /*sole*/) override {
        // Returning false leaves the message with the transport, so a refused one must not be
        // recorded here.
        if (refuse || (gate && !gate->canDeliver(message))) return false;
        bodies.emplace_back(message.getBody());
        header = message.header;
        // Runs after the message is recorded and while the transport is still handing it round,
        // which lets a test change the listeners in mid-delivery.
        if (then) then();
        return true;
    }
    const char* getName() override { return "recorder"; }
    const char* getMessageName(const STPMessage& /*message*/) override { return nullptr; }

    bool refuse = false;
    // Refuses what the transport may not deliver now, as a connection end does.
    const STPTransport* gate = nullptr;
    std::function<void()> then;
    std::vector<std::string> bodies;
    STPPacketHeader header;
};

class Transport : public testing::Test {
protected:
    test::RawPeer peer;
    STPTransport& transport = *peer.transport;
};

TEST_F(Transport, NumbersPadsAndClosesWhatItSends) {
    STPMessage untyped = STPMessage::named("x");
    STPError error;
    // The message has no type yet, so it is refused. A refusal is reported as number 0 and uses up
    // no number: the next message gets 2, the first one given out.
    EXPECT_EQ(transport.sendAndFlush(untyped, 1, &error), 0);
    EXPECT_EQ(describe(error), "3: [enqueueMessage]: invalid message header");

    STPMessage text(5, 6, kAscii, 7, 8, 0x200, 9, 10);
    text.printText("hello");
    STPMessage empty(5, 6, STPPacketType::Control, 3, 0, 2, 0, 0);
    EXPECT_EQ(transport.enqueueMessage(text), 2);
    EXPECT_EQ(transport.enqueueMessage(empty), 3);
    // The header has 11 words, 44 bytes. "hello" has 5 bytes, 3 zeros fill its word and one more
    // zero word closes the packet, giving a length of 12. An empty body has just the closing word,
    // length 4.
    EXPECT_EQ(peer.take(), words({44, 12, 5, 6, 2, 8, 14, 7, 0x200, 9, 10}) +
                               "hello\0\0\0\0\0\0\0"s +
                               words({44, 4, 5, 6, 3, 0, 12, 3, 2, 0, 0, 0}));
    int32_t id = 0;
    EXPECT_TRUE(transport.getLastEnqueued(nullptr, &id));
    EXPECT_EQ(id, 3);

    // Sent again, the same message goes out as it did, under a number of its own.
    EXPECT_EQ(transport.enqueueMessage(text), 4);
    // Only the number differs from the first time. The padding must not be counted as body, or the
    // length would grow with each sending.
    EXPECT_EQ(peer.take(),
              words({44, 12, 5, 6, 4, 8, 14, 7, 0x200, 9, 10}) + "hello\0\0\0\0\0\0\0"s);
}

TEST(TransportNumbers, NoPacketIsNumbered0) {
    EXPECT_EQ(STPTransport::nextSequence(1), 2U);
    EXPECT_EQ(STPTransport::nextSequence(0x7FFFFFFF), 0x80000000U);
    EXPECT_EQ(STPTransport::nextSequence(0xFFFFFFFE), 0xFFFFFFFFU);
    // Adding 1 to the highest number would give 0, which stands for a refused send, so the count
    // goes on at 1.
    EXPECT_EQ(STPTransport::nextSequence(0xFFFFFFFF), 1U);
}

// A buffer that grew beyond this much gives the rest back once it runs empty.
TEST(StreamBuffer, AnEmptiedBufferKeepsAtMost4MiBAnd128Bytes) {
    constexpr size_t kKept = 4 * 1024 * 1024 + 128;
    constexpr int32_t kInitial = 32768;
    struct Case {
        size_t grown_by;
        size_t room_after;
        bool same_block;
    };
    // Growing by 6 MiB passes the limit, so the buffer shrinks into a new block. The second row
    // reaches the limit exactly and the third gives 1 MiB plus 32768 bytes; both keep their block.
    const Case cases[] = {
        {6 << 20, kKept, false},
        {kKept - kInitial, kKept, true},
        {1 << 20, (1 << 20) + kInitial, true},
    };
    for (const Case& c : cases) {
        STPStreamBuffer buffer(kInitial);
        ASSERT_TRUE(buffer.reserve(c.grown_by));
        const char* block = *buffer.sharedFields().data;
        const size_t room = buffer.room();
        buffer.commit(room);
        // While unread bytes remain, the consumed front half is not offered as room again. Only
        // the second consume empties the buffer and sets the offset back to 0.
        buffer.consume(room / 2);
        EXPECT_EQ(buffer.room(), 0U);
        buffer.consume(room - room / 2);
        EXPECT_EQ(buffer.room(), c.room_after) << c.grown_by;
        EXPECT_EQ(*buffer.sharedFields().data == block, c.same_block) << c.grown_by;
        EXPECT_EQ(*buffer.sharedFields().offset, 0);
    }
}

TEST_F(Transport, AcceptsShortAndLongHeadersAndWaitsForThePadding) {
    Recorder recorder(transport);
    // An 8-word header and a body of 1 byte make 33 bytes, but the packet ends on a word boundary
    // at 36. Nothing is delivered until the 3 bytes of padding have come.
    peer.send(words({32, 1, 1, 2, 0, 0, 14, 5}) + "a");
    EXPECT_THAT(recorder.bodies, IsEmpty());
    peer.send("???");
    EXPECT_EQ(recorder.header.id, 5);
    // The short header stops before the flags, so they have to read as 0 and not as leftover
    // bytes.
    EXPECT_EQ(recorder.header.flags, 0U);

    // 128 bytes is the longest header allowed: 11 known words make 44 bytes, and the 84 after them
    // are skipped to find the body.
    peer.send(words({128, 4, 1, 2, 0, 0, 14, 5, 1, 2, 3}) + std::string(84, '?') + "long");
    EXPECT_EQ(recorder.header.counter, 3U);
    EXPECT_THAT(recorder.bodies, ElementsAre("a", "long"));

    // The sum of these lengths wraps in 32 bits.
    peer.send(words({44, 0x7FFFFFFF, 1, 2, 0, 0, 14, 5, 0, 0, 0, 0}));
    // The length itself is allowed, so the transport just waits for the rest of the packet. A
    // wrapped sum would look like a complete one.
    EXPECT_EQ(recorder.bodies.size(), 2U);
    EXPECT_TRUE(transport.isConnected());
}

TEST(TransportFailure, AnInvalidHeaderDropsTheConnection) {
    // A header that is no whole number of words, with a body that ends the packet on one: the
    // next packet would be found where it begins, but the link goes all the same.
    const auto unaligned = [](uint32_t header_length) {
        // With 6 bytes of body the totals are 34 + 6 = 40 and 46 + 6 = 52, both multiples of 4, so
        // only the header length can be the reason for the refusal.
        const std::string body("body\0\0", 6);
        std::string packet =
            words({header_length, static_cast<uint32_t>(body.size()), 1, 2, 0, 0, 14, 5});
        packet.resize(header_length, '\0');
        return packet + body;
    };
    // Below the minimum of 32, not a multiple of 4 in two places, above the maximum of 128, and a
    // body length that is negative as a signed number.
    for (const std::string& header :
         {words({28, 4}), unaligned(34), unaligned(46), words({132, 4}), words({44, 0x80000000})}) {
        test::RawPeer peer;
        Recorder recorder(*peer.transport);
        // All three parts arrive in one go: what precedes the bad header is still delivered, what
        // follows it is not.
        peer.send(Packet{.body = "before"}.bytes() + header + Packet{.body = "after"}.bytes());
        EXPECT_THAT(recorder.bodies, ElementsAre("before"));
        EXPECT_TRUE(peer.transport->isDead());
        EXPECT_EQ(describe(peer.transport->getError()),
                  "1: [handleRead]: remote host sent invalid packet");
    }
}

// After the link has died, each way of sending must return 0 with a reason, write nothing and
// leave the nesting depth alone.
TEST(TransportFailure, ADeadTransportTakesNothingMoreAndSaysWhy) {
    struct Way {
        const char* name;
        std::function<void(test::RawPeer&)> kill;
        const char* reason;
    };
    const Way ways[] = {
        {"invalid packet",
         [](test::RawPeer& peer) {
             peer.send(words({28, 4}));
         },
         "1: [handleRead]: remote host sent invalid packet"},
        {"disconnect", [](test::RawPeer& peer) { peer.transport->disconnect(); },
         "1: [enqueueMessage]: not bound and not listening."},
    };
    for (const Way& way : ways) {
        test::RawPeer peer;
        STPTransport& transport = *peer.transport;
        STPMessage before(2, 1, kAscii, 0, 0, 0, 0, 0);
        // Queued while the link is alive but never flushed. The empty output at the end shows that
        // dying discards it as well.
        EXPECT_EQ(transport.enqueueMessage(before), 2);
        way.kill(peer);
        ASSERT_TRUE(transport.isDead()) << way.name;

        STPError error;
        STPMessage message(2, 1, kAscii, 0, 0, 0, 0, 0);
        EXPECT_EQ(transport.enqueueMessage(message), 0) << way.name;
        // After an invalid packet the first cause is kept. After a plain disconnect there was no
        // error yet, so the text comes from the attempt just made.
        EXPECT_EQ(describe(transport.getError()), way.reason);
        EXPECT_EQ(transport.sendAndFlush(message, 2, &error), 0) << way.name;
        EXPECT_EQ(describe(error), way.reason);
        EXPECT_EQ(transport.sendMessage(message, nullptr, &error), 0) << way.name;
        EXPECT_EQ(describe(error), way.reason);
        transport.sendSyncPacket(2, 1);
        // sendMessage must not leave the depth raised when it fails, since no wait will follow to
        // lower it.
        EXPECT_EQ(STPTransport::getMessageDepth(), 0);
        EXPECT_EQ(peer.take(), "") << way.name;
    }
}

TEST(TransportFailure, MoreInputThanABufferCanHoldDropsTheConnection) {
    int32_t offset = 0;
    // This is 2 GiB, one more than a signed 32-bit count can hold.
    uint32_t pending = 0x80000000;
    char* data = nullptr;
    const auto transport = make_ref<STPTransport>();
    // The transport works on buffer fields that belong to the test. The data pointer is null, so
    // the size has to be rejected before any byte is touched.
    transport->linkSharedObject({&offset, &pending, nullptr, &data}, nullptr, 0);
    STPError error;
    transport->handleRead(&error);
    EXPECT_EQ(error.code, STPErrorCode::Failed);
    EXPECT_TRUE(transport->isDead());
    EXPECT_FALSE(transport->wantsRead());
}

TEST_F(Transport, KeepsWhatNobodyTakesAndOffersRefusedMessagesAgain) {
    test::CapturedMessages messages;
    // Nobody listens yet, so the ascii message and the reply are kept. The packets of type 4 and 6
    // cause one warning between them.
    peer.send(Packet{.body = "early"}.bytes() + Packet{.type = 4}.bytes() +
              Packet{.type = 6}.bytes() + Packet{.reply_to = 9, .type = -1}.bytes());
    EXPECT_THAT(messages.take(), ElementsAre("warning: Channels are not supported."));
    EXPECT_EQ(transport.takeResponse(8), nullptr);
    EXPECT_NE(transport.takeResponse(9), nullptr);

    Recorder first(transport);
    first.refuse = true;
    // Offers the unclaimed message to the new listener, which refuses it. It now counts as held
    // back and no longer as unclaimed, so the second call finds nothing.
    EXPECT_TRUE(transport.redispatchUnclaimed(1, 2, kAscii));
    EXPECT_FALSE(transport.redispatchUnclaimed(1, 2, kAscii));
    transport.processReadBuffer();
    EXPECT_TRUE(transport.hasBufferedWork());
    first.refuse = false;
    // The older message has to go first even though it is a new arrival that sets off the reading.
    peer.send(Packet{.body = "late"}.bytes());

    Recorder second(transport);
    peer.send(Packet{.body = "both"}.bytes());
    // The first listener removes the second while "one" is being handed round. The removal must
    // count at once, so the second gets "both" but not "one".
    first.then = [&] { transport.removeListener(&second); };
    peer.send(Packet{.body = "one"}.bytes());
    EXPECT_THAT(first.bodies, ElementsAre("early", "late", "both", "one"));
    EXPECT_THAT(second.bodies, ElementsAre("both"));
}

TEST_F(Transport, DeliversInsideAMessageOnlyWhatTheNestingRulesAllow) {
    struct Case {
        uint32_t flags, stamp, counter;
        bool while_handling, while_awaiting_strictly;
    };
    // Judged with stamp 0x10005 and counter 3 current. Unbound messages pass while handling. Bound
    // ones need the same stamp and a higher counter: 3 fails and 4 passes. The strict send raises
    // the counter to 4, so during its wait 4 fails and 5 passes. 0x10001 is refused in both
    // columns, large as it is.
    const Case cases[] = {
        {0, 0x10009, 1, true, false},      {0x10, 0x10009, 1, true, true},
        {0x4, 0x10009, 9, false, false},   {0x4, 0x20005, 9, false, false},
        {0x4, 0x10005, 3, false, false},   {0x4, 0x10005, 4, true, false},
        {0x4, 0x10005, 5, true, true},     {0x4, 0x10005, 0x10001, false, false},
        {0x10, 0x10005, 77, false, false},  // behind a reply that has not been taken
    };
    // Takes the column as a pointer to member, so the same rows can be checked in either state. A
    // failure prints the row number.
    const auto expect_column = [&](bool Case::*allowed) {
        for (const Case& c : cases) {
            const STPMessage message(1, 2, kAscii, 0, 0, c.flags, c.stamp, c.counter);
            EXPECT_EQ(transport.canDeliver(message), c.*allowed) << &c - cases;
        }
    };
    // Nobody takes this reply during the test, so the last row, which shares its counter of 77,
    // stays blocked even though its class is always deliverable.
    peer.send(Packet{.reply_to = 99, .type = -1, .counter = 77}.bytes());

    STPTransport::enterMessage({.stamp = 0x10005, .counter = 3});
    expect_column(&Case::while_handling);
    // The 0 permits no further tries, so the wait runs the check once and then ends with a
    // timeout.
    test::ActingRetryHandler one_pass([&] { expect_column(&Case::while_awaiting_strictly); }, 0);
    const int32_t sequence =
        transport.sendMessage(*transport.createMessage(2, 1, kAscii, 0, 0x41), nullptr);
    STPError error;
    EXPECT_EQ(transport.awaitResponse(sequence, &one_pass, nullptr, &error), nullptr);
    EXPECT_EQ(describe(error),
              "7: [awaitResponse]: reached timeout while waiting to receive response");
    // The end of the wait must bring back the looser rules of plain handling, even though it
    // failed.
    expect_column(&Case::while_handling);
    STPTransport::leaveMessage();
    EXPECT_EQ(STPTransport::getMessageDepth(), 0);
}

TEST_F(Transport, LetsHeldBackMessagesGoInTheOrderTheyCameAsSoonAsEachMay) {
    Recorder recorder(transport);
    recorder.gate = &transport;
    const auto packet = [](const char* body, uint32_t flags, uint32_t stamp, uint32_t counter) {
        return Packet{.flags = flags, .stamp = stamp, .counter = counter, .body = body}.bytes();
    };
    peer.send(Packet{.reply_to = 99, .type = -1, .counter = 77}.bytes());

    STPTransport::enterMessage({.stamp = 0x10005, .counter = 3});
    test::ActingRetryHandler one_pass(
        [&] {
            // In order of arrival, with a different obstacle for each of the first four. Only
            // "nested" has the right stamp and a counter above the 4 of the waiting send.
            peer.send(packet("other conversation", 0x4, 0x20005, 9) +
                      packet("not deeper", 0x4, 0x10005, 4) +
                      packet("behind the reply", 0x10, 0x30001, 77) +
                      packet("unbound", 0, 0x30001, 1) + packet("nested", 0x4, 0x10005, 5));
        },
        0);
    const int32_t sequence =
        transport.sendMessage(*transport.createMessage(2, 1, kAscii, 0, 0x41), nullptr);
    EXPECT_EQ(transport.awaitResponse(sequence, &one_pass, nullptr), nullptr);
    EXPECT_THAT(recorder.bodies, ElementsAre("nested"));

    // Handling a message, no longer awaiting strictly.
    EXPECT_TRUE(transport.hasBufferedWork());
    transport.processReadBuffer();
    // The counter is back at 3, so "not deeper" with 4 may go, followed by "unbound", which only
    // the strict wait had stopped.
    EXPECT_THAT(recorder.bodies, ElementsAre("nested", "not deeper", "unbound"));
    // Two messages are still held, but neither may go now. Reporting work here would make a caller
    // spin without progress.
    EXPECT_FALSE(transport.hasBufferedWork());
    // Taking the reply removes the obstacle for the message behind it, which the next pass
    // delivers.
    EXPECT_NE(transport.takeResponse(99), nullptr);
    transport.processReadBuffer();
    EXPECT_EQ(recorder.bodies.back(), "behind the reply");

    // Outside any message no conversation has precedence, so the one with the foreign stamp can go
    // at last.
    STPTransport::leaveMessage();
    transport.processReadBuffer();
    EXPECT_EQ(recorder.bodies.back(), "other conversation");
    EXPECT_FALSE(transport.hasDelayedMessages());
}

// Sets the process-wide counts that canDeliver reads, as sends and waits further up would.
struct Nesting : STPConversationState {
    static int32_t& strictAwaits() { return strictAwaits_; }
    static int32_t& blockingSends() { return blockingSendDepth_; }
};

// Refuses what the transport may not deliver now, and a few messages also for reasons of its own,
// each a given number of times.
struct Judged final : ResponseListener {
    explicit Judged(STPTransport& served) : transport(served) {
        transport.addListener(1, 2, this, kAscii);
    }
    Judged(const Judged&) = delete;
    Judged& operator=(const Judged&) = delete;
    // The transport belongs to the fixture and lives longer than the listener, so the registration
    // has to be withdrawn here.
    ~Judged() { transport.removeListener(this); }

    bool handleMessage(STPMessage& message, bool /*sole*/) override {
        // holdAll comes before everything else, so that a refusal forced by the test does not use
        // up one of the counted ones.
        if (holdAll || !transport.canDeliver(message)) return false;
        const int number = std::stoi(std::string(message.getBody()));
        if (ownRefusals[number] > 0) {
            --ownRefusals[number];
            return false;
        }
        taken.push_back(number);
        return true;
    }
    const char* getName() override { return "judged"; }
    const char* getMessageName(const STPMessage& /*message*/) override { return nullptr; }

    STPTransport& transport;
    bool holdAll = false;
    std::map<int, int> ownRefusals;
    std::vector<int> taken;
};

// The held-back messages against a walk from the head of a list in the order of arrival, which
// offers the first that canDeliver admits, as long as the listener takes one of every so many.
TEST_F(Transport, HeldBackMessagesGoAsAWalkFromTheHeadWouldLetThem) {
    Judged listener(transport);
    // A fixed seed makes each run take the same steps, so the step number in a failure can be
    // reproduced.
    std::mt19937 random(20261229);
    const auto pick = [&](int below) { return static_cast<int>(random() % below); };
    constexpr uint32_t kStamps[] = {0x10005, 0x20005, 0x30001};
    constexpr uint32_t kFlags[] = {0, stp_flag::kConversationBound, stp_flag::kAlwaysDeliverable,
                                   stp_flag::kConversationBound | stp_flag::kAlwaysDeliverable};

    struct Held {
        int number;
        STPPacketHeader header;
    };
    // The model: a plain list in order of arrival, with its own copy of the refusals still due and
    // the numbers it expects the listener to take.
    std::list<Held> walk;
    std::vector<int> expected;
    std::map<int, int> refusals;
    size_t insideMessage = 0;
    // Asks the real transport whether the message may go. The test therefore compares order and
    // completeness; the rules themselves are checked further up.
    const auto admits = [&](const Held& held) {
        STPMessage probe(held.header.source, held.header.destination, kAscii, 0,
                         held.header.replyTo, held.header.flags, held.header.stamp,
                         held.header.counter);
        return transport.canDeliver(probe);
    };
    // Goes back to the head after each message. A refused one moves to the tail, and the pass ends
    // after as many refusals since the last success as the list then had entries. Two messages
    // that each refuse once use up both, so they stay for the next pass.
    const auto walk_once = [&] {
        for (size_t refusalsLeft = walk.size(); refusalsLeft > 0;) {
            const auto due = std::ranges::find_if(walk, admits);
            if (due == walk.end()) return;
            const Held held = *due;
            walk.erase(due);
            if (refusals[held.number] > 0) {
                --refusals[held.number];
                walk.push_back(held);
                --refusalsLeft;
            } else {
                expected.push_back(held.number);
                if (STPTransport::inMessage()) ++insideMessage;
                // A success gives every remaining message another chance, as the listener may
                // judge differently now.
                refusalsLeft = walk.size();
            }
        }
    };
    // processReadBuffer makes one pass and, outside any message, more while they shrink.
    const auto read_buffer = [&] {
        walk_once();
        for (size_t before = walk.size(); !STPTransport::inMessage() && before > 0;
             before = walk.size()) {
            walk_once();
            if (walk.size() == before) break;
        }
        // The model goes first, because both have to see the same nesting and the same untaken
        // replies. The listener changes neither.
        transport.processReadBuffer();
    };

    int depthRaised = 0;
    int entered = 0;
    int replies = 0;
    // Brings the process-wide state back to zero. It runs at the end of the test and again on
    // leaving the scope, which does no harm, since both loops count down to 0 and then have
    // nothing to do.
    const auto settle = [&] {
        Nesting::strictAwaits() = 0;
        Nesting::blockingSends() = 0;
        for (; depthRaised > 0; --depthRaised) STPTransport::decMessageDepth();
        for (; entered > 0; --entered) STPTransport::leaveMessage();
        transport.clearResponses();
    };
    // Also when an assertion ends the test early.
    const ScopeExit settled(settle);
    for (int step = 0, number = 0; step < 8000; ++step) {
        // Arrivals take 8 of 20 draws and reading the buffer 4. A branch whose condition fails
        // falls through: with 6 messages entered, a draw of 8 or 9 leaves one instead.
        const int what = pick(20);
        if (what < 8) {
            const uint32_t replyTo = pick(4) == 0 ? 0x100 + pick(50) : 0;
            auto message = std::make_unique<STPMessage>(1, 2, kAscii, 0, replyTo, kFlags[pick(4)],
                                                        kStamps[pick(3)], pick(6));
            message->printText(std::to_string(number).c_str());
            walk.push_back({number, message->header});
            // Model and listener get the same number of refusals, 1 or 2, or they would drift
            // apart without any error in the transport.
            if (pick(6) == 0) refusals[number] = listener.ownRefusals[number] = 1 + pick(2);
            // Refusing everything during dispatch forces each message into the held-back store,
            // even one that could go right away.
            listener.holdAll = true;
            transport.dispatchMessage(std::move(message));
            listener.holdAll = false;
            ++number;
        } else if (what < 10 && entered < 6) {
            STPTransport::enterMessage({.stamp = kStamps[pick(3)], .counter = uint32_t(pick(5))});
            ++entered;
        } else if (what < 11 && entered > 0) {
            STPTransport::leaveMessage();
            --entered;
        } else if (what < 12) {
            // Across the bounds at which other conversations, and then all, have to wait.
            const int target = std::array{0, 0, 30, 31, 62, 63, 70}[pick(7)];
            for (; depthRaised < target; ++depthRaised) STPTransport::incMessageDepth();
            for (; depthRaised > target; --depthRaised) STPTransport::decMessageDepth();
        } else if (what < 13) {
            Nesting::strictAwaits() = pick(2);
        } else if (what < 14) {
            Nesting::blockingSends() = pick(5) == 0 ? 1 : 0;
        } else if (what < 15) {
            // A reply nobody has taken yet holds back what its sender sent after it.
            auto reply = std::make_unique<STPMessage>(
                1, 2, STPPacketType::Reply, -1, 0x1000 + replies++, 0, kStamps[pick(3)], pick(6));
            transport.dispatchMessage(std::move(reply));
        } else if (what < 16 && replies > 0) {
            // The chosen reply may have been taken or cleared before, so the result is not looked
            // at.
            transport.takeResponse(0x1000 + pick(replies));
        } else {
            read_buffer();
            ASSERT_EQ(listener.taken, expected) << "step " << step;
            ASSERT_EQ(transport.hasDelayedMessages(), !walk.empty()) << "step " << step;
        }
    }
    // Guards against a run that proves little: enough messages must go while inside another, and
    // more than that outside.
    EXPECT_GT(insideMessage, 200U);
    EXPECT_GT(expected.size(), 2 * insideMessage);

    settle();
    // With nothing nested and no reply outstanding all the rest can go, so both sides must end up
    // empty.
    read_buffer();
    EXPECT_EQ(listener.taken, expected);
    EXPECT_FALSE(transport.hasDelayedMessages());
}

TEST_F(Transport, EachConversationGetsANumberOtherThanZero) {
    STPTransport::setStampOrigin(0xAB);
    // Uses up the 16-bit conversation numbers to the last one. The next would be 0, is skipped and
    // becomes 1, so with the origin in the upper half the stamp reads 0xAB0001.
    while (STPTransport::newStamp().conversation != 0xFFFF) {
    }
    const STPMessagePtr one_way = transport.createMessage(2, 1, kAscii, 0, stp_flag::kOneWay);
    // The origin is shared by the process and has to be put back before other tests draw stamps.
    STPTransport::setStampOrigin(0);
    EXPECT_EQ(one_way->header.stamp, 0xAB0001U);
    EXPECT_EQ(one_way->header.counter, 1U);

    const STPMessageDepthGuard guard(true);
    EXPECT_NE(transport.sendMessage(*one_way, nullptr), 0);
    // A one-way send has no reply to wait for, so the depth stays at the 1 of the guard and no
    // conversation becomes current.
    EXPECT_EQ(STPTransport::getMessageDepth(), 1);
    EXPECT_EQ(STPTransport::currentStamp().word(), 0U);
}

TEST_F(Transport, AWaitEndsWhenTheLinkIsClosedUnderIt) {
    const int32_t sequence =
        transport.sendMessage(*transport.createMessage(2, 1, kAscii, 0, 1), nullptr);
    // The link is closed from inside the wait, which must notice it and report the closing instead
    // of running into a timeout.
    test::ActingRetryHandler closing([&] { transport.disconnect(); });
    STPError error;
    EXPECT_EQ(transport.awaitResponse(sequence, &closing, nullptr, &error), nullptr);
    EXPECT_EQ(describe(error),
              "5: [awaitResponse]: connection closed while waiting to receive response");
    transport.serviceOnce(0, &error);
    EXPECT_EQ(describe(error), "1: [serviceOnce]: not bound and not listening.");
    // The check runs in a child process, so neither the exit nor the negative depth reaches the
    // tests that follow.
    EXPECT_EXIT(STPTransport::decMessageDepth(), testing::ExitedWithCode(1),
                "Decrement with negative message depth! -1");
}

TEST(TransportPair, SyncPacketsMeet) {
    Ref<STPTransport> near;
    Ref<STPTransport> far;
    STPTransport::createLoopbackPair(near, far);
    STPError error;
    TimeoutSTPRetryHandler brief(near.get(), 20);
    // The far side has sent nothing, so this times out, but the near side's own sync packet is
    // already on its way. That is why the far side succeeds next without a time limit.
    near->awaitSync(1, 2, &brief, &error);
    EXPECT_EQ(describe(error),
              "7: [awaitSync]: reached timeout while waiting to receive sync packet");
    far->awaitSync(2, 1, nullptr, &error);
    EXPECT_EQ(describe(error), "0: ");
}

TEST(TransportPair, ForwardsPacketsUnchangedAndStopsReadingUnderABacklog) {
    struct ToTarget final : STPForwarder {
        // Destination 2 goes on to the second link. For others the null result means that the
        // packet is handled where it arrived, as the sync packet for 3 shows.
        STPTransport* transportFor(RN destination) override {
            return destination == 2 ? target : nullptr;
        }
        STPTransport* target = nullptr;
    } forwarder;
    const test::SocketPair in;
    const test::SocketPair out;
    forwarder.target = out.client.get();
    in.server->setForwarder(&forwarder);
    Recorder recorder(*out.server);

    // 11 MiB is large enough for unsent output to pile up on the second link as long as nobody
    // reads there.
    const std::string body(11 << 20, 'x');
    const STPMessagePtr message = in.client->createMessage(1, 2, kAscii, 0, 0);
    message->printText(body.c_str());
    in.client->sendSyncPacket(1, 3);
    in.client->enqueueMessage(*message);
    // Only the first link is serviced, so the forwarded bytes cannot drain and the receiving side
    // has to stop reading.
    while (!out.client->hasPendingOutput()) {
        STPTransport::serviceFirst(1000, {in.client.get(), in.server.get()});
    }
    EXPECT_TRUE(in.server->takeSyncRecord(1, 3));
    EXPECT_FALSE(in.server->wantsRead());

    while (recorder.bodies.empty()) {
        STPTransport::serviceFirst(1000, {out.client.get(), out.server.get()});
    }
    EXPECT_TRUE(recorder.bodies[0] == body);
    // The sync packet took number 2 and the message 3. The second link must pass this on instead
    // of giving the packet a number of its own.
    EXPECT_EQ(recorder.header.sequence, 3);
    // Once the backlog is gone the first link has to read again, or it would stand still for good.
    EXPECT_TRUE(in.server->wantsRead());
}

}  // namespace

namespace {

TEST(HeldBackRequests, GoInTheOrderTheyCameInTimeInProportionToTheirNumber) {
    // The fastest of a few runs, which other work on the machine has disturbed least.
    const auto seconds = [](uint32_t count) {
        // The chain yields one number more than the count, 0 up to and including count.
        std::vector<uint32_t> expected(count + 1);
        std::iota(expected.begin(), expected.end(), 0);
        double fastest = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<uint32_t> order = test::chain_held_back_requests(count);
            const std::chrono::duration<double> time = std::chrono::steady_clock::now() - start;
            EXPECT_TRUE(order == expected) << count;
            fastest = std::min(fastest, time.count());
        }
        return fastest;
    };
    // Time in proportion gives a ratio near 4, so the limit of 8 leaves a factor of two for noise
    // and lies as far below the 16 of quadratic growth.
    const double few = seconds(4000);
    const double many = seconds(16000);
    // Four times as many would take sixteen times as long if each had to pass all the others.
    EXPECT_LT(many, 8 * few);
}

}  // namespace
