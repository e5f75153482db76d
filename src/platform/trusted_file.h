// Opening a file that sits where other accounts of the machine may write, as in the shared
// temporary directory, and that is believed only when the current account alone can have made it.
#pragma once

namespace platform {

// A descriptor open for reading, or -1. The test is made on the open file, so a name that is
// swapped meanwhile changes nothing: on POSIX it must be a regular file, not reached through a
// link, that the current user owns and that others may not write; its group may, only when that
// is the user's own group, which no other account is in or has as its own. A FIFO or a device is
// not waited for. Windows keeps each account's temporary directory to itself, so there
// only the kind of file counts. *distrusted tells a file that is there but fails the test from
// one that cannot be opened.
int open_trusted_file(const char* path, bool* distrusted);

}  // namespace platform
