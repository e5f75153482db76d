// Standard error without the C library's buffering, for when the heap cannot be used.
#pragma once

#include <string_view>

namespace platform {

// An interrupted write is repeated; any other failure loses the text.
void write_error_stream(std::string_view text);

}  // namespace platform
