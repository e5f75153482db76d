// What a Windows program's runtime does for it: turning the command line into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The first word is a program name, in which a backslash escapes nothing.
std::vector<std::string> split_command_line(std::string_view line);

// Takes one word, by the rules for arguments, off the front of the text.
std::string take_argument(std::string_view& text);

}  // namespace platform
