/*
 * Splits a command line by taking words off the front of one shared view, so that each step starts
 * where the last stopped. The program name and the arguments go through different functions, since
 * only in the latter do backslashes escape quotes.
 */
#include "platform/posix/command_line.h"

#include <algorithm>

namespace platform {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool skip_to_word(std::string_view& text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    return !text.empty();
}

// Quotes are dropped and only switch whether blanks end the word; an unclosed one runs to the end
// of the text.
std::string take_program(std::string_view& text) {
    std::string word;
    for (bool quoted = false; !text.empty() && (quoted || !is_blank(text.front()));
         text.remove_prefix(1)) {
        if (text.front() == '"') {
            quoted = !quoted;
        } else {
            word += text.front();
        }
    }
    return word;
}

}  // namespace

std::string take_argument(std::string_view& text) {
    std::string word;
    for (bool quoted = false; !text.empty() && (quoted || !is_blank(text.front()));) {
        // The search gives npos when only backslashes are left, hence the min.
        const size_t backslashes = std::min(text.find_first_not_of('\\'), text.size());
        if (!text.substr(backslashes).starts_with('"')) {
            // With no quote after them backslashes are literal; with no backslash at all, one
            // ordinary character is taken.
            const size_t plain = std::max<size_t>(backslashes, 1);
            word += text.substr(0, plain);
            text.remove_prefix(plain);
            continue;
        }
        // Three backslashes and a quote give one backslash and a literal quote; two and a quote
        // give one backslash, and the quote then opens or closes.
        word.append(backslashes / 2, '\\');
        text.remove_prefix(backslashes + 1);
        if (backslashes % 2 != 0) {
            word += '"';
        } else if (quoted && text.starts_with('"')) {
            // A doubled quote inside quotes gives one quote and leaves the quoting on.
            word += '"';
            text.remove_prefix(1);
        } else {
            quoted = !quoted;
        }
    }
    return word;
}

std::vector<std::string> split_command_line(std::string_view line) {
    std::vector<std::string> words;
    if (skip_to_word(line)) words.push_back(take_program(line));
    while (skip_to_word(line)) words.push_back(take_argument(line));
    return words;
}

}  // namespace platform
