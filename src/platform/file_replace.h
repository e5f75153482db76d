// Putting new contents where a file is. The new bytes are staged in a private file first; that
// file is renamed over the old one only where nobody could tell the two apart, and elsewhere the
// bytes are written into the old file itself.
#pragma once

#include <cstdint>

namespace platform {

enum class Replacing {
    Nothing,  // not even a link is there
    Renamed,  // the staged file now has the old one's permissions, and may be renamed over it
    InPlace,  // the bytes have to go into the file itself
};

// What putting the file `staged`, which this process has just made in the destination's folder,
// in the place of `destination` takes. A rename changes nothing else only for this user's regular
// file with one link, no set-id bits, no extended attributes (an access list, say) and the group
// that the staged file got. A null staged file asks only whether anything is there.
Replacing how_to_replace(const char* staged, const char* destination);

// A pipe or socket of another user's, where the path leads through any links, in a folder that
// anyone may write and that has the sticky bit, unless the folder is that user's: the system's own
// rule keeps others from writing into what a stranger put there.
bool is_planted_pipe(const char* path);

// How long a pipe may take none of what is written into it.
inline constexpr int32_t kStalledPipeLimitMs = 5000;

// Writes all of the bytes into a file open for writing. A pipe or socket that takes none of them
// for kStalledPipeLimitMs fails the write with ETIMEDOUT, so that a reader that never reads keeps
// nobody waiting.
bool write_into(int descriptor, const void* data, uint32_t count);

}  // namespace platform
