#include "shared/indgensys/staged_file.h"

#include "platform/file.h"
#include "platform/file_replace.h"
#include "platform/thread_state.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/safe_io.h"
#include "shared/indgensys/temp_files.h"

namespace {

constexpr const char* kStagedExtension = "tmp";

}  // namespace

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
    OwnedDescriptor target(open(path));
    const bool opened = static_cast<bool>(target);
    if (opened && writeInPlace(target.get()) && target.close()) return true;
    const platform::PreservedErrors preserved;
    if (target) target.close();
    if (created && opened) gen_remove_file(path);
    return false;
}

bool StagedFile::writeInPlace(int target) const {
    const OwnedDescriptor staged(gen_open_nvp(name_.get(), kOpenRead, 0));
    if (!staged) return false;
    char block[kFileBlockSize];
    for (;;) {
        const int64_t count = read_fully(staged.get(), block, sizeof block);
        if (count <= 0) return count == 0;
        if (!platform::write_into(target, block, static_cast<uint32_t>(count))) return false;
    }
}
