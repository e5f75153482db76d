// Files that the library reads by name and then acts on, such as attribute files and the chip
// database, whose geometry erases and programs follow. Opening one never waits: a pipe or a device
// at the name could hold the open or the reads for ever, so only a regular file is opened.
#pragma once

namespace platform {

enum class DataFileState {
    Opened,
    Unopened,  // missing or out of reach, with errno set by the system
    NotAFile,  // a pipe, a device or a directory has the name
    OpenToAll,
    MadeByAnother,  // another account's, or on a way through one, where anybody may make files
};

struct DataFileOpen {
    DataFileState state = DataFileState::Unopened;
    int descriptor = -1;  // the caller's to close; only when Opened
};

// For reading; a link is followed. With `guarded`, a file that any account of the machine could
// change, or put another file in the place of, is not opened either (OpenToAll): one that all may
// write, or one reached through a directory that all may write without the sticky bit, which
// keeps them from renaming and removing its entries. Nor is one (MadeByAnother) that an account
// other than this user and root made in a directory that all may write, sticky or not, or that
// is reached through a directory or a link that such an account made there: its owner chose
// what it holds. Every directory on the way counts: those that hold the name's entries, a link's
// own included, and those that a link leads through.
// Windows guards files and folders by their own lists of who may change them, so there only the
// kind of file counts.
DataFileOpen open_data_file(const char* path, bool guarded);

}  // namespace platform
