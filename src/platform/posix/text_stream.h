// Text-mode reading, which the Linux runtime does not have.
#pragma once

#include <cstdio>

namespace platform {

// Takes over a stream and gives one that reads it with CR LF as LF. Positions in the result count
// the characters delivered. Null on failure, with the stream closed.
FILE* read_as_text(FILE* stream);

}  // namespace platform
