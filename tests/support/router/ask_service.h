// A service of one request, for connections through the router: a text goes out, another comes
// back. Both ends are alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/host/service_factory.h"
#include "support/scripted_connection.h"

namespace test {

inline Ref<ScriptedConnection> make_ask_end() {
    // One table serves both directions, so the request is number 0 at either end, which is the
    // number that ask() opens its call with.
    static constexpr STPMessageEntry kTable[] = {{"ask", "", 0, stp_flag::kRequest}};
    return make_ref<ScriptedConnection>(STPInterface{
        .groupName = "Ask", .role = "peer", .receiveTable = kTable, .sendTable = kTable});
}

// The answer, or why there is none.
inline std::string ask(STPSpecClass& end, const std::string& question, RetryHandler* retry) {
    // Declared before the call, which is given its address.
    STPError error;
    STPCall call(end, 0, {.retry = retry, .error = &error});
    // An error comes back in the same string as an answer would, so a caller can tell them apart
    // by the text alone.
    if (!call.accepted()) return error.text;
    call.logRequest([&](STPLog& log) { log.append(question.c_str()); });
    call.request().printNamedString("text", question.c_str());
    return call.send() ? call.reply().parseNamedString("text").get() : error.text;
}

class AskFactory : public ServiceFactory {
public:
    explicit AskFactory(const char* name) : ServiceFactory(name, kUnlimited, true) {}
    AskFactory(ServiceRouter_Proxy& proxy, const char* name, int32_t limit = kUnlimited)
        : ServiceFactory(proxy, name, limit) {}

    Ref<STPSpecClass> create(STPTransport* transport, RN local, RN remote) override {
        const Ref<ScriptedConnection> server = make_ask_end();
        server->setTransport(transport, local, remote, 0);
        // The handler is stored in the connection itself, so it captures a plain pointer: a Ref
        // there would keep the connection alive. It also uses the factory, which must outlive it.
        server->handler = [this, end = server.get()](STPMessage& in, STPMessage* out, int32_t) {
            const HookText question = in.parseNamedString("text");
            if (question && out)
                out->printNamedString("text", answer(*end, question.get()).c_str());
        };
        // Runs once the handler is in place, so a test can replace it here.
        on_created(*server);
        return server;
    }
    void negotiationFinished(STPSpecClass* connection) override {
        outcomes.emplace_back(connection->isDown() ? "down" : "up");
        on_finished(*connection);
    }

    // Looked up for each question, so a test can swap it between two. By default a factory named
    // Echo answers "hi" with "Echo: hi".
    std::function<std::string(STPSpecClass& server, const std::string& question)> answer =
        [this](STPSpecClass&, const std::string& question) {
            return getName() + (": " + question);
        };
    std::function<void(STPSpecClass& server)> on_created = [](STPSpecClass&) {};
    std::function<void(STPSpecClass& server)> on_finished = [](STPSpecClass&) {};
    std::vector<std::string> outcomes;
};

}  // namespace test
