// Putting new contents where a file is. The new bytes are staged in a private file first; that
// file is renamed over the old one only where nobody could tell the two apart, and elsewhere the
// bytes are written into the old file itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

enum class PlantedKind { Link, File, Pipe, Socket };

struct Planted {
    PlantedKind kind = PlantedKind::File;
    std::string entry;  // where it lies, after the links that lead there
};

// Anyone may put an entry in a folder that everybody may write and that has the sticky bit (as
// /tmp), and have it lead where they choose or read what is written into it. So a writer goes
// through none that is neither its own nor the folder owner's: a link on the way to `path`, nor
// the regular file, pipe or socket at its end. This is the rule that the system keeps when its
// protection of such folders is on, which it often is not. None where the path leads through no
// such entry; a path that cannot be followed to its end is left to the open that follows.
std::optional<Planted> planted_entry(const char* path);

enum class Room {
    Reserved,     // the file now has the blocks that the size needs, and the same length
    Unsupported,  // its file system reserves nothing; the file is as it was
    Lacking,      // errno tells why there is no room; the file is as it was
};

// Makes sure that the regular file open for writing on the descriptor has room for `size` bytes,
// so that writing them where its old contents are cannot run out of space half way.
Room reserve_room(int descriptor, int64_t size);

// How long a pipe may take none of what is written into it.
inline constexpr int32_t kStalledPipeLimitMs = 5000;

// Writes all of the bytes into a file open for writing. A pipe or socket that takes none of them
// for kStalledPipeLimitMs fails the write with ETIMEDOUT, so that a reader that never reads keeps
// nobody waiting.
bool write_into(int descriptor, const void* data, uint32_t count);

}  // namespace platform
