/*
 * Publishes, finds and locks the file through which programs agree on a shared router. A zone
 * becomes a name in zoneNameToFileName and a path in routerFileName, and readers, writers and
 * lockers go through both, so they meet at the same file. RouterLocationFile writes the port and
 * its own process ID; readRouterPort believes the port only while that process is alive. Reading,
 * writing and removing take no lock themselves: a caller that needs several steps to hold together
 * must lock around them.
 */
#include "services/servicerouter_proxy/router_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/trusted_file.h"
#include "shared/configfile/config_file.h"
#include "shared/gen_exit.h"
#include "shared/genout.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/process.h"
#include "shared/libvp.h"

namespace {

constexpr const char* kDescription = "Service Router";
constexpr const char* kPort = "Port";
constexpr const char* kPid = "Pid";
// Returned in place of an attribute that the file lacks, so a port or process ID of -1 counts as
// absent.
constexpr int32_t kMissing = -1;

// The free functions wait this long for a lock, while RouterLocationFile::lock tries once. Both
// pass the same stale limit.
constexpr int kLockSeconds = 20;
constexpr int kStaleSeconds = 60;
constexpr uint32_t kDirectoryMode = 0750;

// The caller's zone arguments, from which the paths are worked out. It only borrows the strings,
// so it must not outlive the call that it is made in.
struct Zone {
    HookText first() const { return path(true); }
    // Null when it is the same as the first.
    HookText second(const HookText& first_path) const {
        HookText second_path = path(false);
        // The move must be written out: a local variable inside a conditional expression is not
        // moved by the return on its own.
        return gen_streq(first_path.get(), second_path.get()) ? nullptr : std::move(second_path);
    }
    HookText path(bool primary) const {
        return routerFileName(zoneNameToFileName(name, qualifier, dir, primary).get());
    }

    const char* name = nullptr;
    const char* qualifier = nullptr;
    const char* dir = nullptr;
};

// The temporary directory is shared with every account of the machine: a file that somebody else
// could have put there, or changed, must not decide which router this program talks to.
struct TrustedRead {
    // Stands in for the plain open of config_file, which passes the context back. Null makes the
    // read fail, and the flag lets the caller tell a refused file from a missing one.
    static FILE* open(void* context, const char* path, const char* mode) {
        bool distrusted = false;
        const int descriptor = platform::open_trusted_file(path, &distrusted);
        // Or-ed in, so a later open through the same object cannot clear an earlier refusal.
        static_cast<TrustedRead*>(context)->distrusted |= distrusted;
        if (descriptor < 0) return nullptr;
        FILE* stream = platform::open_stream(descriptor, mode);
        // The stream owns the descriptor only once it exists; until then it has to be closed here.
        if (!stream) platform::close_file(descriptor);
        return stream;
    }

    bool distrusted = false;
};

void warn_of_distrust(const char* path) {
    gen_warning(
        "Ignoring the service router file %s, which is not a file of this user that only this "
        "user may change.\n",
        path);
}

// Replaces what is there, a link included, by a new file that only its owner can read. The
// context counts the files that could not be made.
FILE* create_private(void* context, const char* path, const char* mode) {
    // The unlink removes a link and not its target. Exclusive creation then fails if something has
    // taken the name again in between, so nothing is written through a file or link that this call
    // did not make.
    V_unlink(path);
    const int descriptor =
        platform::open_file(path, kOpenWrite | kOpenCreate | kOpenExclusive, kPrivateFileMode);
    FILE* stream = descriptor < 0 ? nullptr : platform::open_stream(descriptor, mode);
    if (descriptor >= 0 && !stream) platform::close_file(descriptor);
    if (!stream) ++*static_cast<int*>(context);
    return stream;
}

}  // namespace

HookText routerTempDir() {
    return gen_strdup(gen_process_hooks.temporary_directory());
}

HookText routerFileName(const char* zonePart) {
    std::string path = gen_path_join(routerTempDir().get(), "svc").get();
    const std::string_view zone = gen_or_empty(zonePart);
    if (!zone.empty()) path += '_';
    // Zone "a/b:c" ends in "svc_a_b_c", and an empty zone in plain "svc".
    for (const char c : zone) path += c == '/' || c == '\\' || c == ':' ? '_' : c;
    return hook_text(path);
}

// The result depends on the zone alone, so the primary and the second name come out equal and
// Zone::second gives null.
HookText zoneNameToFileName(const char* zone, const char* /*qualifier*/, const char* /*dir*/,
                            bool /*primary*/) {
    if (!zone) gen_error("Non-IDE app attemp to call zoneNameToFileName");
    return gen_strdup(zone);
}

bool lockRouterFile(RouterFileLock* lock, const char* zone, const char* qualifier,
                    const char* dir) {
    const Zone names{zone, qualifier, dir};
    const HookText first = names.first();
    lock->locked = gen_lockfile_simple(first.get(), &lock->handle, kLockSeconds, kStaleSeconds);
    if (!lock->locked) return false;

    const HookText second = names.second(first);
    if (!second) return true;
    // If this one fails, the first lock is still held. The flags in the struct record that, which
    // is why the caller has to unlock after a failure too.
    lock->secondLocked =
        gen_lockfile_simple(second.get(), &lock->secondHandle, kLockSeconds, kStaleSeconds);
    return lock->secondLocked;
}

bool unlockRouterFile(RouterFileLock* lock) {
    // The struct is emptied before the release, so a second call finds nothing held and returns
    // true. Both results are computed before they are combined, so a failure on the first does not
    // skip the second.
    const RouterFileLock held = std::exchange(*lock, {});
    const bool first = !held.locked || gen_unlockfile(held.handle);
    const bool second = !held.secondLocked || gen_unlockfile(held.secondHandle);
    return first && second;
}

int32_t readRouterPort(const char* zone, const char* qualifier, const char* dir) {
    const Zone names{zone, qualifier, dir};
    TrustedRead trust;
    config_file_hooks hooks({.context = &trust, .open = &TrustedRead::open});
    const auto refused = [&](const HookText& path) {
        if (trust.distrusted) warn_of_distrust(path.get());
        return trust.distrusted;
    };

    const HookText first = names.first();
    std::optional<config_file> file(std::in_place, kDescription, &hooks);
    if (!file->read_file(first.get())) {
        // A refused first file ends the search; only one that could not be read for another reason
        // leads on to the second name.
        if (refused(first)) return 0;
        const HookText second = names.second(first);
        if (!second || !file.emplace(kDescription, &hooks).read_file(second.get())) return 0;
        if (refused(second)) return 0;
    }

    const int32_t port = file->get_required_int32(kPort, kMissing);
    if (port == kMissing) return 0;
    const int32_t pid = file->get_required_int32(kPid, kMissing);
    // A router that ended without removing its file leaves a dead process ID behind. Port 5000
    // with process 1234 gives 5000 while 1234 runs and 0 afterwards.
    return pid != kMissing && gen_process_alive(static_cast<uint32_t>(pid)) ? port : 0;
}

// The results of the unlinks are ignored, so a file that is already gone does no harm.
void removeRouterFile(const char* zone, const char* qualifier, const char* dir) {
    const Zone names{zone, qualifier, dir};
    const HookText first = names.first();
    V_unlink(first.get());
    if (const HookText second = names.second(first)) V_unlink(second.get());
}

RouterLocationFile::RouterLocationFile(int32_t port, const char* zone, const char* qualifier,
                                       const char* dir)
    : name_(zoneNameToFileName(zone, qualifier, dir, true)),
      secondName_(zoneNameToFileName(zone, qualifier, dir, false)) {
    if (gen_streq(name_.get(), secondName_.get())) secondName_.reset();
    // The directory has to exist before the files can be created in it.
    gen_mkdir_p(routerTempDir().get(), kDirectoryMode);

    int notCreated = 0;
    config_file_hooks hooks({.context = &notCreated, .open = &create_private});
    config_file file(kDescription, &hooks);
    file.add_int32(kPort, port);
    // Readers test this process, so the object belongs in the router itself and not in a program
    // that starts it.
    file.add_int32(kPid, static_cast<int32_t>(gen_getpid()));
    const auto write = [&](const char* zonePart) {
        const HookText path = routerFileName(zonePart);
        // The writer itself reports only a failure to write into a file that it could create.
        if (!file.write_file(path.get()) && std::exchange(notCreated, 0) > 0) {
            gen_error("failed when writing %s", path.get());
        }
    };
    write(name_.get());
    if (secondName_) write(secondName_.get());
}

bool RouterLocationFile::lock(bool* hardError) {
    if (hardError) *hardError = false;
    // The count goes up before the attempt, so that unlock can undo a failure. If the second file
    // is taken, the count goes from 0 to 1, and unlock brings it back to 0 and releases the first.
    // A nested call returns true without touching the files.
    if (lockCount_++ > 0) return true;

    const auto take = [&](const HookText& path, GenLock** handle) {
        return gen_lockfile(path.get(), handle, kLockSingleTry, kStaleSeconds, hardError);
    };
    const HookText first = routerFileName(name_.get());
    bool held = lock_.locked = take(first, &lock_.handle);
    if (held && secondName_) {
        const HookText second = routerFileName(secondName_.get());
        if (!gen_strequal(first.get(), second.get())) {
            held = lock_.secondLocked = take(second, &lock_.secondHandle);
        }
    }
    if (!held) unlock();
    return held;
}

bool RouterLocationFile::unlock() {
    // An unlock without a lock is ignored; a nested one only lowers the count. The files are
    // released when it reaches 0.
    if (lockCount_ == 0 || --lockCount_ > 0) return true;
    return unlockRouterFile(&lock_);
}

void RouterLocationFile::remove() {
    V_unlink(routerFileName(name_.get()).get());
    if (secondName_) V_unlink(routerFileName(secondName_.get()).get());
}
