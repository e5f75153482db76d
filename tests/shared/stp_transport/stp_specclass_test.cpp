/*
 * Drives one end of a connection against a raw peer, which writes packets byte by byte and hands
 * back whatever the end wrote in answer. The shared fixture binds the end to the peer's transport,
 * and most tests then settle the message tables, either with a control packet from the peer or
 * with the end's own tables, because sends are refused before that. Replies, log lines and error
 * texts are compared literally. The message depth is process-wide, so tests that wait or fail also
 * check that nothing stays counted.
 */
#include "shared/stp_transport/stp_specclass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/captured_log.h"
#include "support/captured_messages.h"
#include "support/host/packet.h"
#include "support/scripted_connection.h"

namespace {

using test::describe;
using test::Packet;
using testing::ElementsAre;

constexpr const char* kTags[] = {"x", "y", "z"};
// The fields are name, format, id and flags. Ids equal row numbers here, so a handler's index can
// be compared with either. The 0x4 bit in the flags of "bound" is what lets it be held back.
constexpr STPMessageEntry kReceived[] = {{"bound", "n:%num% ", 0, 0x5}, {"detect", "", 1, 0x1}};
// The ids of this table are only a starting point: a table from the peer overwrites them, and a
// row the peer does not list ends up with -1.
constexpr STPMessageEntry kSent[] = {{"a", "", 0, 1}, {"c", "", 1, 1}, {"e", "", 2, 1}};
constexpr STPInterface kInterface{"Test", "server", "1", 0, kTags, kReceived, kSent};
// Bound to a conversation, always deliverable, neither.
constexpr STPMessageEntry kClassed[] = {
    {"bound", "", 0, 0x5}, {"free", "", 1, 0x11}, {"plain", "", 2, 0x1}};
constexpr STPInterface kClassedInterface{"Classed", "server", "1", 0, kTags, kClassed, kSent};
// A request and a one-way message.
constexpr STPMessageEntry kMixed[] = {{"ask", "", 0, stp_flag::kRequest},
                                      {"tell", "", 1, stp_flag::kOneWay}};

// One-way by default, so that a control packet provokes no reply unless the test passes other
// flags.
std::string control(int32_t id, std::string body = "", uint32_t flags = Packet::kOneWay) {
    return Packet{.type = Packet::kControl, .id = id, .flags = flags, .body = std::move(body)}
        .bytes();
}

class Connection : public testing::Test {
protected:
    // With zeros for the ids the end takes its defaults, local 2 and remote 1, which is why the
    // log prefix in these tests reads "[2,1]".
    Connection() { end->setTransport(peer.transport.get(), 0, 0, 0); }

    // The body of the one packet that the bytes provoke.
    std::string answerTo(const std::string& bytes) {
        peer.send(bytes);
        const std::string written = peer.take();
        std::string_view stream = written;
        const std::optional<Packet> reply = Packet::take(stream);
        // "(none)" keeps a missing reply apart from a reply with an empty body, which several
        // tests have to distinguish.
        return reply ? reply->body : "(none)";
    }

    // Only opens a call for the given row and never sends it. Acceptance and a clean error must
    // agree, so an accepted call yields "0: ". The call ends on return, and with it the hold it
    // has on the connection.
    std::string refusal(size_t row) {
        STPError error;
        const STPCall call(*end, row, {.error = &error});
        EXPECT_EQ(call.accepted(), !error.failed());
        return describe(error);
    }

    test::RawPeer peer;
    const Ref<test::ScriptedConnection> end = make_ref<test::ScriptedConnection>(kInterface);
};

// Matching goes by name and not by position, for messages as well as for tags.
TEST_F(Connection, AdoptsThePeersIdsAndTags) {
    test::CapturedLog log;
    peer.send(control(1,
                      "name:host vstamp:\"7\" flags:0 tags:(3)[ w y z ] msgs:(3)[ "
                      "{ id:9 name:b flags:1 } { id:4 name:c flags:0x11 } { id:2 name:e } ]"));
    ASSERT_TRUE(end->isNegotiated());
    const auto id = [&](const char* name) { return end->findSendEntry(name)->id; };
    // The peer does not list "a", so its id becomes -1. It does list "b", which the own table
    // lacks, and that entry can be found afterwards all the same.
    EXPECT_THAT((std::array{id("a"), id("b"), id("c"), id("e")}), ElementsAre(-1, 9, 4, 2));
    EXPECT_EQ(end->findSendEntry("c")->flags, 0x11U);
    // The own tags are x, y, z and the peer's are w, y, z: x has no counterpart, y sits at 1 and z
    // at 2.
    EXPECT_THAT((std::array{end->peerTag(0), end->peerTag(1), end->peerTag(2)}),
                ElementsAre(-1, 1, 2));
    EXPECT_THAT(log.takeTexts("STP__Test [2,1]"),
                ElementsAre("RECV: CTL_MID_NEGOTIATE from service Test. localRN: 0x2, remoteRN: "
                            "0x1: name: \"host\", vstamp: \"7\", flags: 0"));

    // A later table replaces the earlier, even one that cannot be read.
    peer.send(control(1, "tags:(0x7fffffff)[ y ] msgs:(0x7fffffff)[ { id:"));
    // The announced count of 0x7fffffff is not believed. The one tag that is there counts, so y
    // moves to 0 and z is lost, and the broken message list leaves "c" without an id.
    EXPECT_THAT((std::array{id("c"), end->peerTag(1), end->peerTag(2)}), ElementsAre(-1, 0, -1));
}

TEST_F(Connection, TakesUpTablesThatCameBeforeItListened) {
    // The table goes from 7 to 8, where nobody listens yet, so the transport has to keep it until
    // the end is bound to that pair.
    peer.send(Packet{.source = 7, .destination = 8, .type = Packet::kControl, .id = 1}.bytes());
    EXPECT_FALSE(end->isNegotiated());
    end->setTransport(peer.transport.get(), 8, 7, 0);
    STPError error;
    end->awaitTags(nullptr, &error);
    EXPECT_TRUE(end->isNegotiated());
    // The request still uses the default pair of ids, which the end gave up when it was bound to 8
    // and 7, so nobody answers.
    EXPECT_EQ(answerTo(control(2, "", Packet::kWantsReply)), "(none)");
}

// Each kind of wait has to pass on the reason it failed: the time limit, bytes that are no packet,
// and then a link that is already gone.
TEST_F(Connection, AFailedWaitTellsTheCallerWhy) {
    STPError error;
    TimeoutSTPRetryHandler brief(peer.transport.get(), 20);
    end->negotiate(&brief, &error);
    EXPECT_EQ(describe(error), "7: awaitNegotiate: timed out waiting for reply.");

    end->negotiateLocal(nullptr, nullptr);
    // The bytes are sent from within the wait. Their first four letters, read as a header length,
    // give a number far above the 128 that a header may have, so the link is dropped.
    test::ActingRetryHandler rubbish([&] { peer.send("not a header"); });
    end->synchronize(&rubbish, &error);
    EXPECT_EQ(describe(error), "1: [handleRead]: remote host sent invalid packet");

    // A second end on the same, now dead, transport: its waits must return at once with an error
    // instead of waiting for a peer.
    const auto late = make_ref<test::ScriptedConnection>(kInterface);
    late->setTransport(peer.transport.get(), 0, 0, 0);
    late->awaitTags(nullptr, &error);
    EXPECT_EQ(describe(error), "1: [serviceOnce]: not bound and not listening.");
    late->requestInterface(nullptr, &error);
    EXPECT_TRUE(error.failed());
    // A wait that fails must give back its hold on the connection and its message depth, or later
    // deliveries would be held back for good.
    EXPECT_EQ(end->getBusyCount() + late->getBusyCount() + STPTransport::getMessageDepth(), 0);
}

TEST_F(Connection, ExchangesFormats) {
    // The answer lists the receive table, since the peer needs the formats of what it may send
    // here.
    EXPECT_EQ(answerTo(control(2, "", Packet::kWantsReply)),
              "msgs:(0x2 )[ { name:bound fmt:\"n:%num% \"  } { name:detect fmt:\"\"  }  ] ");
    // A control id that the end does not know still gets an empty reply, so a peer waiting for one
    // is released.
    EXPECT_EQ(answerTo(control(7, "", Packet::kWantsReply)), "");

    peer.send(control(1, "tags:[ ] msgs:(1)[ { id:9 name:b } ]"));
    // The reply must name the request's number. Own packets are numbered from 2 and the two
    // answers above took 2 and 3, so the request goes out as 4.
    const Packet formats{
        .reply_to = 4,
        .type = Packet::kReply,
        .body = "msgs:(3)[ { name:b fmt:\"B\" } { name:c fmt:\"C\" } { name:d } ]"};
    test::ActingRetryHandler answering([&] { peer.send(formats.bytes()); });
    end->requestInterface(&answering, nullptr);
    ASSERT_TRUE(end->isInterfaceKnown());
    EXPECT_STREQ(end->findSendEntry("b")->format, "B");
    // "c" was absent from the negotiated table but is a row of the own send table, so its format
    // is stored too.
    EXPECT_STREQ(end->findSendEntry("c")->format, "C");
}

// At most one sync of the peer is remembered. Two arrive, the second only causes a warning, and so
// the first synchronize succeeds while the next finds nothing and times out.
TEST_F(Connection, SynchronizeUsesUpOneSyncOfThePeer) {
    test::CapturedMessages messages;
    end->useOwnTables();
    TimeoutSTPRetryHandler brief(peer.transport.get(), 20);
    STPError error;
    peer.send(control(3) + control(3));
    EXPECT_THAT(messages.take(), ElementsAre("warning: Received synchronize when we already have a "
                                             "pending unhandled synchronize."));
    end->synchronize(&brief, &error);
    EXPECT_FALSE(error.failed());
    // Bytes 24 to 35 are the seventh to ninth header words: type 12, id 3 and flags 2. The end
    // announces its own sync even though the peer's is already there.
    EXPECT_EQ(peer.take().substr(24, 12), test::words({12, 3, 2}));
    end->synchronize(&brief, &error);
    EXPECT_EQ(error.code, STPErrorCode::Timeout);
}

TEST_F(Connection, DispatchesByIdOrByNameAndAlwaysAnswers) {
    test::CapturedMessages messages;
    // The handler puts the index it was given into the reply, so each answer shows how the message
    // was looked up.
    end->handler = [](STPMessage&, STPMessage* reply, int32_t index) {
        reply->printText(std::to_string(index).c_str());
    };
    const auto request = [&](int32_t type, int32_t id, const char* body) {
        return answerTo(Packet{.type = type, .id = id, .flags = 1, .body = body}.bytes());
    };
    // An id of 0 or more decides alone: the body names "detect", which is row 1, yet row 0 is
    // reported.
    EXPECT_EQ(request(Packet::kAscii, 0, "detect "), "0");
    // With id -1 the first word of an ascii body is looked up instead. The word has to match in
    // full, so "det" below gives -1, and the handler is still called and answers.
    EXPECT_EQ(request(Packet::kAscii, -1, "detect a:1 "), "1");
    EXPECT_EQ(request(Packet::kAscii, -1, "det "), "-1");
    // A binary body is not searched for a name, so the same text that works for ascii gives -1
    // here.
    EXPECT_EQ(request(Packet::kBinary, -1, "detect "), "-1");
    EXPECT_EQ(request(Packet::kCommand, -1, "detect __action:0x2 "), "__ret:0x0 ");
    EXPECT_THAT(messages.take(), ElementsAre("warning: unexpected stp command message"));
    // Once the sending side is down the answer is no longer written, although the message still
    // arrives.
    end->markSendDown();
    EXPECT_EQ(request(Packet::kAscii, 0, ""), "(none)");
}

TEST(ConnectionEnd, WithoutItsOwnHandlersWarnsOfEachMessageAndStillAnswers) {
    // Routes both message kinds past the overrides of the scripted connection to the base class,
    // whose default behaviour is under test.
    struct Unhandled : test::ScriptedConnection {
        using ScriptedConnection::ScriptedConnection;
        void handleAsciiMessage(STPMessage& message, STPMessage* reply, int32_t index) override {
            STPSpecClass::handleAsciiMessage(message, reply, index);
        }
        void handleBinaryMessage(STPMessage& message, STPMessage* reply, int32_t index) override {
            STPSpecClass::handleBinaryMessage(message, reply, index);
        }
    };
    test::RawPeer peer;
    const auto end = make_ref<Unhandled>(kInterface);
    end->setTransport(peer.transport.get(), 0, 0, 0);
    test::CapturedMessages messages;
    for (const int32_t type : {Packet::kAscii, Packet::kBinary}) {
        peer.send(Packet{.type = type, .id = 1, .flags = 1, .body = "detect "}.bytes());
        const std::string written = peer.take();
        std::string_view stream = written;
        const std::optional<Packet> reply = Packet::take(stream);
        // The reply has to exist even though no handler filled it, or the sender would wait until
        // its time limit.
        ASSERT_TRUE(reply) << type;
        EXPECT_EQ(reply->body, "");
    }
    EXPECT_THAT(messages.take(), ElementsAre("warning: unexpected stp ascii message",
                                             "warning: unexpected stp binary message"));
}

TEST_F(Connection, FindsReceivedMessagesOnlyByTheirWholeName) {
    EXPECT_EQ(end->receiveId("detect"), 1);
    EXPECT_EQ(end->receiveId("bound"), 0);
    // A prefix, a trailing blank, another case, an empty name and a null pointer must each miss
    // instead of matching loosely or crashing.
    for (const char* other : {"det", "detect ", "Detect", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(end->receiveId(other), -1) << (other ? other : "null");
    }
}

// Obstacles are added one after another without removing the earlier ones, so each expected text
// also shows which check comes first.
TEST_F(Connection, RefusesToSendForTheFirstReasonThatApplies) {
    test::CapturedLog log;
    EXPECT_EQ(refusal(0), "3: Attempted send before negotiation is complete.");
    EXPECT_THAT(log.takeTexts("STP__Test [2,1]"),
                ElementsAre("SEND FAILED: a (Attempted send before negotiation is complete.)"));
    // No messages are listed in either packet. With flags 1 an unlisted message may still go, with
    // flags 0 it is refused.
    peer.send(control(1, "flags:1 "));
    EXPECT_EQ(refusal(0), "0: ");
    peer.send(control(1, "flags:0 "));
    EXPECT_EQ(refusal(0), "8: [send]: sending a message the other side does not support");
    peer.transport->disconnect();
    // "a" is still unsupported by the peer, but the dead link is reported first. In the same way
    // the virtual connection outranks the link in the next step.
    EXPECT_EQ(refusal(0), "5: [send]: physical connection is down");
    end->markReceiveDown();
    EXPECT_EQ(refusal(0), "1: [send]: virtual connection is down");
    end->setTransport(nullptr, 0, 0, 0);
    EXPECT_EQ(refusal(0), "3: Attempted send on NULL transport.");
    // Only the peer's own reference may remain once the end has let go of the transport.
    EXPECT_EQ(peer.transport->getRefCount(), 1);
    EXPECT_EQ(end->getBusyCount(), 0);
}

// A peer that no longer hears what this end says is still told what needs no answer.
TEST(ConnectionSend, WhileOnlyReceivingIsDownOneWayMessagesGoAndRequestsAreRefused) {
    test::RawPeer peer;
    const auto end = make_ref<test::ScriptedConnection>(STPInterface{.sendTable = kMixed});
    end->setTransport(peer.transport.get(), 0, 0, 0);
    // Takes the place of the negotiation, without which both sends would be refused for another
    // reason.
    end->useOwnTables();
    end->markReceiveDown();

    STPError error;
    // The answer to a request could not come in while receiving is down, so the call is refused
    // before anything is written.
    EXPECT_FALSE(STPCall(*end, 0, {.error = &error}).accepted());
    EXPECT_EQ(describe(error), "1: [send]: virtual connection is down");
    for (const bool blocking : {true, false}) {
        STPCall call(*end, 1, {.flags = Packet::kOneWay, .blocking = blocking, .error = &error});
        ASSERT_TRUE(call.accepted()) << describe(error);
        EXPECT_TRUE(call.send()) << describe(error);
    }
    const std::string written = peer.take();
    std::string_view stream = written;
    for (int sent = 0; sent < 2; ++sent) {
        const std::optional<Packet> packet = Packet::take(stream);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->id, 1);
        // The body is the message name followed by a blank, as no parameters were added. Exactly
        // two such packets may be there, one for each way of sending.
        EXPECT_EQ(packet->body, "tell ");
    }
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(end->getBusyCount(), 0);
}

// The link goes down after the checks let the send through, so only the transport can tell.
TEST(ConnectionSend, EverySendThatTheTransportDropsIsLoggedAsNotSent) {
    struct Case {
        bool blocking;
        uint32_t flags;
    };
    for (const Case sent : {Case{true, stp_flag::kRequest}, Case{true, stp_flag::kOneWay},
                            Case{false, stp_flag::kOneWay}}) {
        test::RawPeer peer;
        const auto end = make_ref<test::ScriptedConnection>(kInterface);
        end->setTransport(peer.transport.get(), 0, 0, 0);
        end->useOwnTables();
        test::CapturedLog log;
        STPError error;
        // The call is opened while the link is still up, so that it is accepted. Disconnecting
        // only afterwards makes the failure appear in send itself.
        STPCall call(*end, 0, {.flags = sent.flags, .blocking = sent.blocking, .error = &error});
        ASSERT_TRUE(call.accepted());
        peer.transport->disconnect();
        EXPECT_FALSE(call.send());
        EXPECT_EQ(describe(error), "1: [enqueueMessage]: not bound and not listening.");
        EXPECT_THAT(log.takeTexts("STP__Test [2,1]"),
                    testing::Contains("\tFAILED TO SEND: a, transport indicates error"))
            << sent.blocking << " " << sent.flags;
        EXPECT_EQ(end->getBusyCount(), 0);
    }
}

TEST_F(Connection, AWaitEndsWhenAHandlerTakesTheConnectionDownOrAway) {
    end->useOwnTables();
    end->handler = [&](STPMessage&, STPMessage*, int32_t) {
        // Two holds are open at this point, one for the send that is still waiting and one for the
        // message being handled inside that wait.
        EXPECT_EQ(end->getBusyCount(), 2);
        end->markDown();
        // Marking the connection down again must have no effect; the counter at the end of the
        // test has to read 1.
        end->markDown();
        end->setTransport(nullptr, 0, 0, 0);
    };
    // The bytes are only written here, so that the wait of the send below is what reads them and
    // runs the handler.
    peer.write(Packet{.id = 1}.bytes());
    STPError error;
    EXPECT_FALSE(STPCall(*end, 0, {.error = &error}).send());
    EXPECT_EQ(error.code, STPErrorCode::Timeout);
    EXPECT_EQ(end->times_marked_down, 1);
}

// While messages are held back, the transport keeps a reference to the end they are meant for, so
// it cannot vanish before they are delivered or dropped.
TEST_F(Connection, HeldBackMessagesKeepItAliveUntilDeliveredOrDiscarded) {
    test::CapturedLog log;
    int delivered = 0;
    end->handler = [&](STPMessage&, STPMessage*, int32_t) { ++delivered; };
    const auto hold_back_two = [&] {
        // Raises the message depth for this block only. The messages carry the bound class of row
        // 0 and therefore cannot be delivered until the guard is gone.
        const STPMessageDepthGuard inside(true);
        peer.send(Packet{.sequence = 5, .id = 0}.bytes() + Packet{.sequence = 6, .id = 0}.bytes());
        // One reference belongs to the test and one covers both held messages together, so the
        // count is 2 and not 3.
        EXPECT_EQ(end->getNumRefs(), 2);
    };

    hold_back_two();
    peer.transport->processReadBuffer();
    EXPECT_EQ(end->getNumRefs(), 1);
    EXPECT_THAT(log.takeTexts("STP__Test [2,1]"),
                ElementsAre("Note: Delaying delivery of bound (5,0)",
                            "Note: Delaying delivery of bound (6,0)",
                            "Note: Delivered delayed message bound (5,0)",
                            "Note: Delivered delayed message bound (6,0)",
                            "Note: Finished delivering all delayed messages on connection"));

    hold_back_two();
    // Letting go of the transport discards what was held for this end: the count of deliveries
    // stays at the 2 from the first round.
    end->setTransport(nullptr, 0, 0, 0);
    EXPECT_EQ(end->getNumRefs(), 1);
    EXPECT_FALSE(peer.transport->hasDelayedMessages());
    EXPECT_EQ(delivered, 2);
}

// The delivery class of each message comes from its control id or its entry's flags.
TEST(ConnectionEnd, DeliversWhileAStrictHostCallIsAwaitedOnlyWhatIsNotBoundToAConversation) {
    test::RawPeer peer;
    const auto end = make_ref<test::ScriptedConnection>(kClassedInterface);
    end->setTransport(peer.transport.get(), 0, 0, 0);
    end->useOwnTables();
    std::vector<std::pair<int32_t, uint32_t>> handled;
    end->handler = [&](STPMessage& message, STPMessage*, int32_t index) {
        handled.emplace_back(index, message.header.flags);
    };
    const auto numbered = [](uint32_t sequence, int32_t type, int32_t id, uint32_t flags,
                             std::string body = "") {
        return Packet{
            .sequence = sequence, .type = type, .id = id, .flags = flags, .body = std::move(body)}
            .bytes();
    };
    test::ActingRetryHandler host([&] {
        // The host needs the number of the call to address its reply, so it takes the packet from
        // the stream first.
        const std::string written = peer.take();
        std::string_view stream = written;
        const std::optional<Packet> call = Packet::take(stream);
        ASSERT_TRUE(call);
        // The reply comes last in the same batch, so everything before it is judged while the call
        // is still waiting.
        peer.send(numbered(11, Packet::kControl, 9, 0) + numbered(12, Packet::kControl, 12, 0) +
                  numbered(13, Packet::kControl, -1, 0) + numbered(14, Packet::kControl, 8, 0) +
                  numbered(15, Packet::kControl, 1, 0, "tags:[ ] msgs:(1)[ { id:9 name:c } ]") +
                  numbered(16, Packet::kControl, 2, Packet::kWantsReply) +
                  numbered(17, Packet::kControl, 3, 0) + numbered(18, Packet::kAscii, 0, 0) +
                  numbered(19, Packet::kAscii, 1, 0) + numbered(20, Packet::kAscii, 2, 0) +
                  Packet{.reply_to = call->sequence, .type = Packet::kReply}.bytes());
    });
    test::CapturedLog log;
    ASSERT_TRUE(STPCall(*end, 0, {.flags = 0x41, .retry = &host}).send());

    const auto notes = [&] {
        std::vector<std::string> delays;
        for (const std::string& text : log.takeTexts("STP__Classed [2,1]")) {
            if (text.starts_with("Note: Delaying")) delays.push_back(text);
        }
        return delays;
    };
    // Control packets 11 and 12 are held and have no entry to take a name from. Control ids -1, 8,
    // 1, 2 and 3 pass, and of the ascii messages only "free" does.
    EXPECT_THAT(notes(), ElementsAre("Note: Delaying delivery of N/A (11,0)",
                                     "Note: Delaying delivery of N/A (12,0)",
                                     "Note: Delaying delivery of bound (18,0)",
                                     "Note: Delaying delivery of plain (20,0)"));
    // The packet carried flags 0. Its entry has 0x11, of which only the class bit 0x10 was added;
    // likewise 0x5 gives 0x4 and 0x1 gives 0 further down.
    EXPECT_THAT(handled, ElementsAre(std::pair(1, 0x10U)));
    EXPECT_EQ(end->findSendEntry("c")->id, 9);
    const std::string written = peer.take();
    std::string_view stream = written;
    const std::optional<Packet> formats = Packet::take(stream);
    ASSERT_TRUE(formats);
    // The formats were asked for by packet 16 and answered although the call was still open.
    EXPECT_EQ(formats->reply_to, 16U);
    EXPECT_TRUE(formats->body.starts_with("msgs:(0x3 )[ { name:bound ")) << formats->body;

    peer.transport->processReadBuffer();
    // After the call has ended the rest follows in the order of arrival, 18 before 20. The held
    // control packets do not reach this handler.
    EXPECT_THAT(handled, ElementsAre(std::pair(1, 0x10U), std::pair(0, 0x4U), std::pair(2, 0U)));
    EXPECT_FALSE(peer.transport->hasDelayedMessages());
}

}  // namespace
