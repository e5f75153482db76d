// Hostile requests and replies on the loopback link, through the exports.
//
// The first byte of the first line chooses the board, which answers as a sound host would unless a
// later line says otherwise:
//
//     >name fields                 a request
//     @name fields                 a request nested in the next host call
//     ~name fields                 an unrelated request during the next host call
//     =name fields                 the reply to that host call from now on
//     #type id flags reply-to stamp counter source destination body        any packet
//     $...                         the same during the next host call
//     !                            the rest of the input as raw bytes
//     ^                            the same during a host call
#include <charconv>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "support/linked_library.h"

namespace {

using test::Fields;
using test::Packet;

std::string take_word(std::string_view& text) {
    const std::string word(text.substr(0, text.find(' ')));
    text.remove_prefix(std::min(word.size() + 1, text.size()));
    return word;
}

int32_t take_number(std::string_view& text) {
    const std::string word = take_word(text);
    int32_t number = 0;
    std::from_chars(word.data(), word.data() + word.size(), number);
    return number;
}

Packet packet_from(std::string_view text) {
    Packet packet{.sequence = 1};
    packet.type = take_number(text);
    packet.id = take_number(text);
    for (uint32_t* word : {&packet.flags, &packet.reply_to, &packet.stamp, &packet.counter,
                           &packet.source, &packet.destination}) {
        *word = take_number(text);
    }
    packet.body = text;
    return packet;
}

class Session {
public:
    explicit Session(uint8_t choice) : board_(test::linked_library(), board_for(choice)) {
        constexpr size_t kOddPiece = 37;
        board_.recording = false;
        board_.instruction_limit = 2000;
        if (choice & 0x20) service_.answer = test::Service::Answer::InCallback;
        if (choice & 0x80) service_.split = kOddPiece;
        // Loaded now, so that no request decides which database all later inputs get.
        board_.findChipInDb({}, example_database());
        service_.intercept = [this](const Packet& packet) { return intercept(packet); };
    }

    void run(FuzzInput& input) {
        while (!input.empty()) {
            std::string_view line = input.line();
            if (line.empty()) continue;
            const char action = line.front();
            line.remove_prefix(1);
            if (action == '>') send(line, nullptr);
            if (action == '#') service_.send(packet_from(line));
            if (action == '!') sendUnframed(input.rest());
            if (action == '=') {
                const std::string name = take_word(line);
                replies_[name] = line;
            }
            if (action == '@' || action == '~' || action == '$')
                waiting_.emplace_back(action, line);
            if (action == '^') {
                waiting_.emplace_back(action, input.rest());
                send("detect", nullptr);
            }
        }
    }

private:
    void send(std::string_view line, const Packet* nested_in) {
        const std::string name = take_word(line);
        Packet request = service_.composeUnrelated(name, Fields().raw(line));
        if (nested_in) {
            request.stamp = nested_in->stamp;
            request.counter = nested_in->counter + 1;
        }
        service_.send(request);
    }

    void sendUnframed(std::string_view bytes) {
        unframed_ = true;
        service_.sendBytes(bytes);
    }

    bool intercept(const Packet& call) {
        if (call.type != Packet::kAscii) return true;
        for (const auto& [action, text] : std::exchange(waiting_, {})) {
            if (action == '@' || action == '~') send(text, action == '@' ? &call : nullptr);
            if (action == '$') service_.send(packet_from(text));
            if (action == '^') sendUnframed(text);
        }
        // After raw bytes a reply may not be seen as one, and the service would wait for ever.
        if (unframed_ || ++calls_ > kMostHostCalls) {
            service_.link().shutdown();
            return true;
        }
        std::string_view body = call.body;
        const auto reply = replies_.find(take_word(body));
        if (reply == replies_.end()) return false;
        service_.link().write(service_.replyTo(call, Fields().raw(reply->second)).bytes());
        return true;
    }

    test::Board board_;
    test::Service& service_ = board_.service;
    std::map<std::string, std::string_view> replies_;
    std::vector<std::pair<char, std::string_view>> waiting_;
    size_t calls_ = 0;
    bool unframed_ = false;
};

}  // namespace

void run_input(FuzzInput input) {
    Session session(FuzzInput(input.line()).number(1));
    until_the_link_ends([&] { session.run(input); });
}
