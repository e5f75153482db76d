// The hosting layer as a debugger meets it: through the exports of a loaded library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

#include "support/build_output.h"
#include "support/captured_log.h"
#include "support/host/service.h"
#include "support/scripted_connection.h"
#include "support/temp_dir.h"
#include "support/waitable.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using test::Fields;
using test::Library;
using test::Link;
using test::Packet;
using test::Service;
using test::Value;
using test::words;
using testing::ElementsAre;

Library echo_library() {
    return Library(test::built_library("echo_service"));
}

Fields ten_times_index_plus_one(const Value& in) {
    return Fields().num("value", 10 * in["index"].num() + 1);
}

std::unique_ptr<Service> start_echo(const Library& library) {
    auto service = std::make_unique<Service>(library, "echo");
    service->offer("fetch", ten_times_index_plus_one);
    EXPECT_TRUE(service->negotiate());
    return service;
}

std::string echo(Service& service, const std::string& text) {
    return service.request("echo", Fields().str("text", text))["text"].str();
}

uint32_t relay(Service& service, uint32_t calls) {
    return service.request("relay", Fields().num("calls", calls))["sum"].num();
}

class HostedEcho : public testing::Test {
protected:
    Value replyTo(const Packet& request) {
        return Value::parse(service.takeReply(request).value().body);
    }

    const Library library = echo_library();
    const std::unique_ptr<Service> owner = start_echo(library);
    Service& service = *owner;
};

TEST(Exports, AMissingNameOrResultPointerStartsNoService) {
    const Library library = echo_library();
    int32_t offset = 0, capacity = 0;
    uint32_t pending = 0, transport_id = 0;
    char* data = nullptr;
    int32_t *own_offset = nullptr, *own_capacity = nullptr;
    uint32_t* own_pending = nullptr;
    char** own_data = nullptr;
    test::EntryPoints::Callback wake = nullptr;
    for (int missing = 0; missing < 7; ++missing) {
        const auto given = [&](int which, auto* value) {
            return which == missing ? nullptr : value;
        };
        EXPECT_EQ(library.entryPoints().initializeService(
                      given(0, "echo"), &offset, &pending, &capacity, &data, [](int32_t) {}, 1,
                      given(1, &own_offset), given(2, &own_pending), given(3, &own_capacity),
                      given(4, &own_data), given(5, &wake), given(6, &transport_id), nullptr, 0,
                      library.path().c_str()),
                  -1)
            << missing;
    }
    EXPECT_EQ(Link(library, "echo").id(), 1);
}

TEST(Exports, IdsCountUpAndStartOverWhenNoServiceIsLeft) {
    const Library library = echo_library();
    EXPECT_EQ(library.entryPoints().negotiate(1), 0);
    for (const char* name : {"Echo", "ech", "refusing"}) EXPECT_EQ(Link(library, name).id(), -1);

    Link first(library, "echo");
    Link second(library, "echo");
    EXPECT_THAT((std::array{first.id(), second.id()}), ElementsAre(1, 2));
    first.shutdown();
    library.entryPoints().shutdownService(1);
    library.entryPoints().driveIdle(1);
    first.wake();
    EXPECT_FALSE(first.negotiate());
    EXPECT_EQ(Link(library, "echo").id(), 3);
    second.shutdown();
    EXPECT_EQ(Link(library, "echo").id(), 1);
}

TEST(Exports, AnInstanceLimitCountsLivingServices) {
    const Library library = echo_library();
    Link only(library, "single");
    EXPECT_NE(only.id(), -1);
    EXPECT_EQ(Link(library, "single").id(), -1);
    only.shutdown();
    EXPECT_NE(Link(library, "single").id(), -1);
}

TEST(Exports, EveryByteOnTheWireIsAsPeersExpect) {
    Link link(echo_library(), "echo");
    const std::string host_table =
        "name:h vstamp:\"1\" flags:0x0 tags:(0x0 )[  ] "
        "msgs:(0x1 )[ { id:0x2a name:fetch flags:0x1  }  ] \0\0"s;
    link.write(words({44, 100, 1, 2, 2, 0, 12, 1, 2, 1, 1}) + host_table + words({0}));
    ASSERT_TRUE(link.negotiate());
    EXPECT_EQ(link.read(), words({44, 200, 2, 1, 2, 0, 12, 1, 2, 1, 1}) +
                               "name:server vstamp:\"1\" flags:0x0 tags:(0x0 )[  ] msgs:(0x4 )[ "
                               "{ id:0x0 name:echo flags:0x1  } { id:0x1 name:heap flags:0x1  } "
                               "{ id:0x2 name:pump flags:0x1  } { id:0x3 name:relay flags:0x1  } "
                               " ] \0\0"s +
                               words({0}));

    std::vector<std::string> written;
    link.on_data = [&] {
        written.push_back(link.read());
        if (written.size() > 1) return;
        link.write(words({44, 12, 1, 2, 10, 3, ~0U, ~0U, 0, 0x70005, 2}) + "value:17" + words({0}));
    };
    link.write(words({44, 20, 1, 2, 9, 0, 14, 3, 1, 0x70005, 1}) + "relay calls:0x1 " + words({0}));
    link.driveIdle();
    EXPECT_THAT(written, ElementsAre(words({44, 20, 2, 1, 3, 0, 14, 0x2a, 0x41, 0x70005, 2}) +
                                         "fetch index:0x0 " + words({0}),
                                     words({44, 24, 2, 1, 4, 9, ~0U, ~0U, 0, 0x70005, 1}) +
                                         "sum:0x11 error:\"\" \0\0"s + words({0})));
}

TEST(Exports, TheHostMayAnswerTheNegotiationFromItsCallback) {
    Service service(echo_library(), "echo");
    service.offer("fetch", ten_times_index_plus_one);
    service.intercept = [&](const Packet& packet) {
        if (packet.type == Packet::kControl) service.link().write(service.negotiation().bytes());
        return false;
    };
    ASSERT_TRUE(service.link().negotiate());
    EXPECT_EQ(relay(service, 2), 12U);
}

TEST(Exports, NegotiationGivesUpAfterTenSilentSecondsAndCanBeTriedAgain) {
    Service service(echo_library(), "echo");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(service.link().negotiate());
    EXPECT_GT(std::chrono::steady_clock::now() - start, 9900ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    ASSERT_TRUE(service.negotiate());
    EXPECT_EQ(service.request("relay", Fields().num("calls", 1))["error"].str(),
              "[send]: sending a message the other side does not support");
}

TEST_F(HostedEcho, HostCallsAreAnsweredAtAnyTimeAndInAnyPieces) {
    using enum Service::Answer;
    for (const Service::Answer answer : {InCallback, NextPass, Later}) {
        service.answer = answer;
        EXPECT_EQ(relay(service, 3), 33U);
    }
    for (service.split = 1; service.split < 70; ++service.split) {
        EXPECT_EQ(relay(service, 2), 12U) << service.split;
    }
    service.split = 0;
    const std::string larger_than_the_buffers(300'000, 'x');
    EXPECT_EQ(echo(service, larger_than_the_buffers), larger_than_the_buffers);
}

TEST_F(HostedEcho, TheHostFunctionIsCalledOnlyAfterAReadThatLeftOutput) {
    int calls = 0;
    service.link().on_data = nullptr;
    service.link().on_host_function = [&] { ++calls; };
    service.send(service.compose("echo"));
    EXPECT_EQ(calls, 1);
    service.link().driveIdle();
    EXPECT_EQ(calls, 1);

    service.link().on_data = [&] { service.receive(); };
    service.request("echo");
    EXPECT_EQ(calls, 1);
    // The library's own event loop gives the host its turn as well.
    service.request("pump");
    EXPECT_EQ(calls, 2);
}

TEST_F(HostedEcho, ARequestNestedInAHostCallIsHandledAtOnce) {
    service.offer("fetch", [&](const Value&) {
        return Fields().num("value", service.request("echo")["relays"].num() + 6);
    });
    EXPECT_EQ(relay(service, 2), 14U);
}

TEST_F(HostedEcho, UnrelatedRequestsWaitUntilTheHandlerHasReturned) {
    const std::unique_ptr<Service> other = start_echo(library);
    for (const auto answer : {Service::Answer::InCallback, Service::Answer::NextPass}) {
        service.answer = answer;
        const Packet first = service.compose("echo");
        const Packet second = service.compose("echo");
        const Packet elsewhere = other->compose("echo");
        service.offer("fetch", [&](const Value& in) {
            if (in["index"].num() == 0) {
                service.link().write(first.bytes() + second.bytes());
                other->send(elsewhere);
            }
            return Fields().num("value", 1);
        });
        std::vector<uint32_t> answered;
        service.intercept = [&](const Packet& packet) {
            if (packet.type == Packet::kReply) answered.push_back(packet.reply_to);
            return false;
        };

        const Packet outer = service.compose("relay", Fields().num("calls", 3));
        service.send(outer);
        EXPECT_THAT(answered, ElementsAre(outer.sequence, first.sequence, second.sequence));
        EXPECT_EQ(replyTo(first)["relays"].num(), 0U);
        EXPECT_EQ(Value::parse(other->takeReply(elsewhere).value().body)["relays"].num(), 0U);
    }
}

TEST_F(HostedEcho, EndlessNestingDoesNotExhaustTheStack) {
    // Each request claims to be nested in the host call of the one before.
    constexpr uint32_t kRequests = 20'000;
    std::string chain;
    Packet request = service.compose("relay", Fields().num("calls", 1));
    for (uint32_t i = 0; i < kRequests; ++i, request.counter += 2, ++request.sequence) {
        chain += request.bytes();
    }
    uint32_t replies = 0;
    service.intercept = [&](const Packet& packet) {
        return packet.type == Packet::kReply && ++replies > 0;
    };
    service.sendBytes(chain);
    EXPECT_EQ(replies, kRequests);
}

TEST_F(HostedEcho, RequestsChainedFromTheCallbackLeaveRoomForNestedOnes) {
    constexpr uint32_t kRequests = 200;
    service.offer("fetch", [&](const Value&) {
        return Fields().num("value", service.request("echo")["relays"].num());
    });
    uint32_t latest = 0;
    const auto send_next = [&] {
        const Packet request = service.compose("relay", Fields().num("calls", 1));
        latest = request.sequence;
        service.send(request);
    };
    uint32_t replies = 0;
    service.intercept = [&](const Packet& packet) {
        if (packet.reply_to != latest) return false;
        if (++replies < kRequests) send_next();
        return true;
    };
    send_next();
    EXPECT_EQ(replies, kRequests);
}

TEST_F(HostedEcho, AnInvalidHeaderEndsTheWaitAndTheLinkButNotTheLibrary) {
    const std::unique_ptr<Service> other = start_echo(library);
    service.offer("fetch", [&](const Value&) {
        service.link().drop();
        return Fields();
    });
    EXPECT_FALSE(service.tryRequest("relay", Fields().num("calls", 5)));
    EXPECT_EQ(service.callCount(), 1U);
    EXPECT_FALSE(service.link().negotiate());
    EXPECT_EQ(relay(*other, 2), 12U);
}

TEST_F(HostedEcho, DamagedPacketsNeverHarmTheProcess) {
    std::mt19937 random(1);
    const std::string intact = service.negotiation().bytes() +
                               service.compose("echo", Fields().str("text", "a\\\"b")).bytes();
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = intact;
        for (int i = 0; i < 4; ++i) {
            bytes[random() % bytes.size()] = "\0\1\2\xff\"\\{}[]():x "[random() % 15];
        }
        Link link(library, "echo");
        link.write(bytes);
        link.driveIdle();
    }
    EXPECT_EQ(echo(service, "alive"), "alive");
}

TEST_F(HostedEcho, ShuttingDownLeavesNothingBehindEvenInTheMiddleOfARequest) {
    const auto cycle = [&] {
        const std::unique_ptr<Service> victim = start_echo(library);
        EXPECT_EQ(relay(*victim, 2), 12U);
        bool called_back = false;
        victim->offer("fetch", [&](const Value&) {
            victim->send(victim->composeUnrelated("echo"));
            victim->link().shutdown();
            victim->link().on_data = victim->link().on_host_function = [&] { called_back = true; };
            return Fields();
        });
        EXPECT_FALSE(victim->tryRequest("relay", Fields().num("calls", 2)));
        EXPECT_FALSE(called_back);
        EXPECT_NE(victim->link().unread(), 0U);
        return service.request("heap")["blocks"].num();
    };
    const uint32_t blocks = cycle();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cycle(), blocks);
}

TEST_F(HostedEcho, TheLastServiceMayBeShutDownFromItsOwnCallback) {
    service.link().on_data = [&] { service.link().shutdown(); };
    EXPECT_FALSE(service.tryRequest("relay", Fields().num("calls", 1)));
    EXPECT_EQ(start_echo(library)->link().id(), 1);
}

TEST_F(HostedEcho, TrafficReachesTheHostLog) {
    test::CapturedLog log(library.function<void(const QVXLogHookTable*)>(
        "VARNO_SharedLibraryRegistrationCallbackV2"));
    relay(service, 1);

    std::vector<std::string> records;
    for (const test::LogRecord& record : log.take()) {
        records.push_back(std::to_string(record.type) + "|" + record.name + "|" + record.text);
    }
    EXPECT_THAT(
        records,
        ElementsAre("20||", "18|Stack|Echo[2,1]::msg_relay", "4|STP__Echo [2,1]|RECV: relay: in",
                    "21||", "18|Stack|Echo[2,1]::send_fetch", "4|STP__Echo [2,1]|SEND: fetch: 0x0",
                    "20||", "19|Stack|", "4|STP__Echo [2,1]|RECV: fetch: 0x1",
                    "4|STP__Echo [2,1]|REPLY: relay: out", "19|Stack|", "21||"));
}

TEST(Exports, TwoCopiesRunSideBySideAndUnloadInEitherOrder) {
    const test::TempDir folder;
    const std::string image = test::read_file(test::built_library("echo_service"));
    const std::string paths[] = {folder.write("a.dll", image), folder.write("b.dll", image)};

    for (const size_t first_to_go : {0, 1}) {
        std::unique_ptr<Service> services[] = {start_echo(Library(paths[0])),
                                               start_echo(Library(paths[1]))};
        for (const auto& service : services) {
            EXPECT_EQ(service->link().id(), 1);
            service->request("pump");
            // Only a library that was really unloaded starts its conversations over.
            service->intercept = [](const Packet& packet) {
                EXPECT_EQ(packet.stamp, 2U);
                return true;
            };
            EXPECT_TRUE(service->link().negotiate());
            service->intercept = nullptr;
        }
        services[first_to_go].reset();
        EXPECT_EQ(test::poke_socket_windows().value_or(1), 1);
        services[1 - first_to_go]->request("pump");
        EXPECT_EQ(relay(*services[1 - first_to_go], 2), 12U);
    }
    EXPECT_EQ(test::poke_socket_windows().value_or(0), 0);
}

}  // namespace
