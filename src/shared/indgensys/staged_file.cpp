#include "shared/indgensys/staged_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/thread_state.h"
#include "shared/genout.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/safe_io.h"
#include "shared/indgensys/temp_files.h"

namespace {

constexpr const char* kStagedExtension = "tmp";

const char* kind_name(platform::PlantedKind kind) {
    switch (kind) {
        case platform::PlantedKind::Link: return "link";
        case platform::PlantedKind::File: return "file";
        case platform::PlantedKind::Pipe: return "pipe";
        case platform::PlantedKind::Socket: return "socket";
    }
    return "entry";
}

bool is_regular(const std::optional<platform::FileStatus>& status) {
    return status && (status->mode & kModeTypeMask) == kModeRegular;
}

// The staged bytes from `from` up to `to` go to the same place in the target.
bool copy_span(int staged, int target, int64_t from, int64_t to) {
    if (platform::seek_file(staged, from, SEEK_SET) != from ||
        platform::seek_file(target, from, SEEK_SET) != from) {
        return false;
    }
    char block[kFileBlockSize];
    for (int64_t at = from; at < to;) {
        const int64_t count = read_fully(staged, block, std::min<int64_t>(sizeof block, to - at));
        if (count <= 0) return false;
        if (!platform::write_into(target, block, static_cast<uint32_t>(count))) return false;
        at += count;
    }
    return true;
}

}  // namespace

bool refuse_planted_entry(const char* destination) {
    const std::optional<platform::Planted> planted = platform::planted_entry(destination);
    if (!planted) return false;
    gen_error("refused to write %s: %s is another user's %s in a shared folder", destination,
              planted->entry.c_str(), kind_name(planted->kind));
    errno = EACCES;
    return true;
}

StagedFile::StagedFile(const char* destination) {
    // A device or a pipe takes the bytes themselves, and its folder is no place for a file.
    const std::optional<platform::FileStatus> old = platform::file_status(destination);
    CreatedFile created =
        old && (old->mode & kModeTypeMask) != kModeRegular
            ? CreatedFile()
            : gen_create_tempfile(gen_dirname(destination).get(), kStagedExtension);
    beside_ = static_cast<bool>(created.file);
    if (!beside_) created = gen_create_tempfile(gen_tmpdir(nullptr), kStagedExtension);
    if (created.file) name_ = std::move(created.name);
    file_ = std::move(created.file);
}

StagedFile::~StagedFile() {
    // Windows removes no file that is open.
    if (file_) file_.close();
    if (name_) {
        const platform::PreservedErrors preserved;
        platform::remove_file(name_.get());
    }
}

bool StagedFile::place(const char* destination, NewFileMode mode, OpenInPlace open,
                       const char* path) {
    if (!name_) return false;
    const platform::Replacing how =
        platform::how_to_replace(beside_ ? name_.get() : nullptr, destination);
    const bool created = how == platform::Replacing::Nothing;
    // A new file made beside it has the mode that a copy's create would give.
    const bool renames = beside_ && (how == platform::Replacing::Renamed ||
                                     (created && mode == NewFileMode::OwnerOnly));
    if (renames && platform::rename_file(name_.get(), destination) == 0) {
        name_.reset();
        return true;
    }
    // A new file is made only where nothing is yet, and a file that is there is written without
    // being emptied first: its old contents stay until the new ones have their room. The writer's
    // own open is left for what cannot be opened so.
    OwnedDescriptor target(platform::open_file(
        destination, created ? kOpenWrite | kOpenCreate | kOpenExclusive : kOpenWrite,
        kDefaultFileMode));
    bool made = created && target;
    const bool appeared = created && !target && errno == EEXIST;
    if (appeared) target = OwnedDescriptor(platform::open_file(destination, kOpenWrite, 0));
    if (!target && !refuse_planted_entry(destination)) {
        target = OwnedDescriptor(open(path));
        made = created && !appeared && target;
    }
    // What was judged before may have been put in another's place since, while the contents were
    // made: the way to the file that is open is judged again, before anything is written into it.
    if (target && !refuse_planted_entry(destination) && writeInPlace(target.get()) &&
        target.close()) {
        return true;
    }
    const platform::PreservedErrors preserved;
    if (target) target.close();
    if (made) gen_remove_file(path);
    return false;
}

bool StagedFile::writeInPlace(int target) const {
    const OwnedDescriptor staged(gen_open_nvp(name_.get(), kOpenRead, 0));
    if (!staged) return false;
    const std::optional<platform::FileStatus> old = platform::file_status(target);
    if (!is_regular(old)) {
        // A device or a pipe takes the bytes as they come.
        char block[kFileBlockSize];
        for (;;) {
            const int64_t count = read_fully(staged.get(), block, sizeof block);
            if (count <= 0) return count == 0;
            if (!platform::write_into(target, block, static_cast<uint32_t>(count))) return false;
        }
    }
    const std::optional<platform::FileStatus> fresh = platform::file_status(staged.get());
    if (!fresh) return false;
    // The old contents are cut only once the new ones have their room.
    int64_t rest = fresh->size;
    switch (platform::reserve_room(target, fresh->size)) {
        case platform::Room::Lacking: return false;
        case platform::Room::Reserved: break;
        case platform::Room::Unsupported:
            // What goes beyond the old end is written first, and taken back when it does not fit:
            // a disk that fills then fails the write before the old contents are touched. That
            // holds where the file system writes a file's blocks where they are; one that writes
            // every block anew elsewhere can still run out later, and leave the file part new.
            if (fresh->size > old->size) {
                if (!copy_span(staged.get(), target, old->size, fresh->size)) {
                    const platform::PreservedErrors preserved;
                    platform::resize_file(target, old->size);
                    return false;
                }
                rest = old->size;
            }
            break;
    }
    return copy_span(staged.get(), target, 0, rest) &&
           platform::resize_file(target, fresh->size) == 0;
}
