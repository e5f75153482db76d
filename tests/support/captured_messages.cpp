/*
 * Points the library's message hooks at receive(), which formats each message and adds it to the
 * current object's list until take() empties it.
 */
#include "support/captured_messages.h"

#include <utility>

#include "shared/gen_format.h"

namespace test {
namespace {

CapturedMessages* current = nullptr;

}  // namespace

CapturedMessages::CapturedMessages()
    : current_(current, this),
      hooks_(gen_message_hooks, {receive, receive, gen_message_hooks.print}) {}

std::vector<std::string> CapturedMessages::take() {
    return std::exchange(messages_, {});
}

void CapturedMessages::receive(uint32_t code, const char* format, va_list arguments) {
    constexpr const char* kPrefixes[] = {
        "", "disaster: ", "fatal: ", "error: ", "warning: ", "info: ", ""};
    // The remainder removes the errno part of the code and leaves the index of the prefix.
    std::string text = kPrefixes[code % kMessageWithErrno] + vformat_text(format, arguments);
    if (text.ends_with('\n')) text.pop_back();
    // A hook has no object of its own, so it goes through the global.
    current->messages_.push_back(text);
}

}  // namespace test
