// Finds what the build has put beside the running program.
#pragma once

#include <string>
#include <string_view>

namespace test {

std::string built_file(std::string_view name);

// These two take the target's name and add what the platform adds to it.
std::string built_program(std::string_view name);
std::string built_library(std::string_view name);

}  // namespace test
