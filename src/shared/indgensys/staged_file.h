// New contents for a file that the user asked for: a copy, a command's output, an attribute file.
// They are staged in a private file first, so that a writer that fails keeps the old file and
// leaves nothing new behind. Then they take the old file's place as the user's own tools would
// put them there: by a rename only where nobody could tell the difference, and elsewhere by being
// written into the file itself, through a link, so that it keeps its links, owner and mode.
#pragma once

#include <cstdint>

#include "shared/gen_alloc.h"
#include "shared/indgen/file_open.h"

// Opens the destination itself, emptied, as its writer creates a new file; -1 with errno.
using OpenInPlace = int (*)(const char* path);

// Whether the destination leads through what another user put in a shared folder, which no writer
// writes through (platform::planted_entry). Such a one is refused with an error that names it, and
// errno EACCES.
bool refuse_planted_entry(const char* destination);

// What a new file gets from its writer's create: only the owner's read and write permissions,
// or all that the umask allows.
enum class NewFileMode { OwnerOnly, Public };

class StagedFile {
public:
    // In the destination's folder, or in the temporary directory where no file can be made there
    // or the destination is a device or a pipe.
    explicit StagedFile(const char* destination);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the staged file unless it has taken the destination's place.
    ~StagedFile();

    // Open for writing, and kept from children; closed when no file could be made. Its writer
    // closes it once the contents are complete.
    OwnedDescriptor& file() { return file_; }

    // Puts the complete contents at `destination`, the real path; `path` is the one that `open`
    // takes. False with errno. A file that has to be written where it is first gets the room for
    // the new contents, so that one for which there is none keeps its old ones whole; a new file
    // that could not be written is removed.
    bool place(const char* destination, NewFileMode mode, OpenInPlace open, const char* path);

private:
    bool writeInPlace(int target) const;

    HookText name_;
    OwnedDescriptor file_;
    bool beside_ = false;
};
