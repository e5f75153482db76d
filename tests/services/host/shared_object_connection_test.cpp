#include "services/host/shared_object_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/build_output.h"
#include "support/captured_messages.h"
#include "support/scripted_connection.h"

namespace {

using testing::ElementsAre;

constexpr STPMessageEntry kServed[] = {{"fetch", "", 0, stp_flag::kRequest}};
constexpr STPMessageEntry kSent[] = {{"relay", "", 0, stp_flag::kRequest}};

// Answers each of the service's calls with `value`.
Ref<test::ScriptedConnection> make_client(uint32_t value) {
    auto client = make_ref<test::ScriptedConnection>(
        STPInterface{.role = "client", .receiveTable = kServed, .sendTable = kSent});
    client->handler = [value](STPMessage&, STPMessage* reply, int32_t) {
        reply->printNamedNum("value", value);
    };
    return client;
}

std::string relay_three_calls(STPSpecClass& client) {
    STPError error;
    STPCall call(client, 0, {.error = &error});
    if (!call.accepted()) return error.text;
    call.request().printNamedNum("calls", 3);
    return call.send() ? std::to_string(call.reply().parseNamedNum("sum")) : error.text;
}

TEST(SharedObjectConnection, CompletesRequestsThroughALoadedLibrary) {
    const std::string path = test::built_library("echo_service");
    const auto first = make_client(5);
    const auto second = make_client(7);
    SharedObjectConnection lasting;
    {
        SharedObjectConnection passing;
        const std::string stem = path.substr(0, path.rfind('.'));
        ASSERT_TRUE(passing.connect(stem.c_str(), "echo", first.get()));
        ASSERT_TRUE(lasting.connect(path.c_str(), "echo", second.get()));
        // Windows's loader adds ".dll" itself, so there the name as given is found at once.
        EXPECT_EQ(passing.getLibraryName(), path.ends_with(".so") ? path : stem)
            << "kept under the name that was found";
        EXPECT_EQ(lasting.getLibraryName(), path);
        EXPECT_EQ(first->getPeerName(), "server");
        EXPECT_EQ(relay_three_calls(*first), "15");
    }
    EXPECT_EQ(relay_three_calls(*first), "[send]: physical connection is down");
    EXPECT_EQ(relay_three_calls(*second), "21");
    EXPECT_EQ(first->getNumRefs(), 1);
}

TEST(SharedObjectConnection, SaysWhyItCannotConnect) {
    test::CapturedMessages messages;
    const auto client = make_client(0);
    const auto fails = [&](const std::string& library, const char* service) {
        return !SharedObjectConnection().connect(library.c_str(), service, client.get());
    };
    const std::string echo = test::built_library("echo_service");

    EXPECT_TRUE(fails(test::built_file("no_such_library"), "echo"));
    EXPECT_TRUE(fails(test::built_library("incomplete_service"), "echo"));
    EXPECT_TRUE(fails(echo, "no such service"));
    client->markReceiveDown();
    EXPECT_TRUE(fails(echo, "echo"));
    client->markSendDown();
    EXPECT_TRUE(fails(echo, "echo"));
    EXPECT_THAT(
        messages.take(),
        ElementsAre("error: Failed to get pointer to driveIdle function.",
                    "error: Unable to get handle to shared object transport.",
                    "warning: failed to negotiate - [awaitTags]: virtual connection is down",
                    "warning: failed to negotiate - [sendNegotiate]: virtual connection is down"));
}

}  // namespace
