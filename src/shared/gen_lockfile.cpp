#include "shared/gen_lockfile.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/host.h"
#include "platform/lock_file.h"
#include "platform/pipe.h"
#include "platform/thread_state.h"
#include "shared/gen_alloc.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/byte_order.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/file_status.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/process.h"
#include "shared/libvp.h"
#include "shared/qvxlog.h"

struct GenLock {
    platform::Handle file = platform::kNoHandle;
    std::string name;
    GenLock* next = nullptr;
};

namespace {

constexpr const char* kLogChannel = "gen_lockfile";
constexpr uint32_t kRetryPauseMs = 100;
constexpr uint32_t kWordSize = 4;

constinit GenLock* held_locks = nullptr;

// Keeps two processes from both removing a dead owner's lock and both creating a new one.
struct GuardRelease {
    void operator()(GenLock* guard) const {
        if (!gen_unlockfile(guard)) gen_warning("gen_lockfile: Not able to remove lock's lock");
    }
};

using Guard = std::unique_ptr<GenLock, GuardRelease>;

// A lock file holds its owner's process id, the identity's size, and the identity with its NUL.
struct LockContent {
    std::optional<uint32_t> pid;
    std::optional<std::string> identity;  // none in a corrupt file
};

// Tells this machine from others that share the directory.
std::string machine_identity() {
    static constinit uint64_t serial = 0;
    if (serial == 0) gen_volume_serial(&serial);
    return format_text("Disk%I64x", serial);
}

std::string lock_file_name(std::string path) {
    if (!path.empty() && (gen_is_path_separator(path.back()) || path.back() == ':')) {
        path.back() = '_';
    }
    return gen_replace_extension(path.c_str(), ".lock").get();
}

// The lock is the open file, so it stands even when its content cannot be written.
void create_lock_file(platform::Handle file, const std::string& identity, uint32_t pid) {
    std::string content = std::string(2 * kWordSize, '\0') + identity + '\0';
    gen_put_u32(pid, &content[0], false);
    gen_put_u32(identity.size() + 1, &content[kWordSize], false);
    platform::write_pipe(file, content);
}

std::optional<uint32_t> read_word(int descriptor) {
    char bytes[kWordSize];
    uint32_t word = 0;
    if (platform::read_file(descriptor, bytes, kWordSize) != kWordSize) return std::nullopt;
    gen_get_u32(bytes, &word, false);
    return word;
}

std::optional<std::string> read_identity(int descriptor) {
    const uint32_t size = read_word(descriptor).value_or(0);
    gen_stat_record status;
    if (size == 0 || gen_fstat(descriptor, &status) != 0 || size > status.size - 2 * kWordSize) {
        return std::nullopt;
    }
    // One byte beyond the stored length, so that the text ends even when the file holds no NUL.
    const HookText identity = hook_allocate<char>(size_t{size} + 1);
    if (platform::read_file(descriptor, identity.get(), size) != size) return std::nullopt;
    return identity.get();
}

// None for a file that is missing or held, or that is not ours. What a file of ours that others
// may change says could be theirs, so it says nothing: only its age counts.
std::optional<LockContent> read_abandoned_lock(const char* lock_file) {
    const platform::LockFileOpen found = platform::open_lock_file(lock_file);
    const OwnedDescriptor file(found.descriptor);
    if (!file || platform::is_file_held(file.get())) return std::nullopt;
    if (found.state == platform::LockFileState::OpenToOthers) return LockContent{};
    LockContent content{read_word(file.get())};
    if (content.pid) content.identity = read_identity(file.get());
    if (!content.identity) gen_debug_tag_file("CORRUPT_LOCKFILE");
    return content;
}

bool break_if_too_old(const char* lock_file, int stale_seconds, std::optional<uint32_t> pid) {
    gen_stat_record status;
    if (stale_seconds == kLockNoAgeLimit || gen_stat(lock_file, &status) != 0) return true;
    const int64_t age = std::time(nullptr) - status.modification_time;
    if (age <= stale_seconds) return true;
    if (pid) {
        gen_warning("Breaking lock from pid %d%s, on %s. It is %I64d seconds old.\n", *pid, "",
                    lock_file, age);
    } else {
        gen_warning("Breaking lock on %s. It is more than %d seconds old.\n", lock_file,
                    stale_seconds);
    }
    return platform::remove_unless_held(lock_file);
}

// What the user has been told while one lock, its guard's included, is being taken.
struct Told {
    bool whose = false;
};

std::string account_of(int64_t owner) {
    return platform::account_name(owner).value_or(format_text("id %I64d", owner));
}

GenLock* take_lock(const char* path, int timeout_seconds, int stale_seconds, Told& told,
                   platform::LockAttempt& failed);

platform::LockAttempt unremovable(const char* lock_file) {
    const uint32_t error = platform::last_error();
    gen_warning("Unable to remove stale lock file: %s (errno=%d)", lock_file, error);
    QVXLog_Printf(kLogChannel, "remove_stale_lock failed (errno=%d)", error);
    return {.hopeless = true};
}

// A hopeless attempt when a stale file could not be removed, or when the guard can never be had,
// as when something other than a file has its name; none to go on. The guard, if it was taken, is
// to be kept until the attempt to create the file has been made.
std::optional<platform::LockAttempt> remove_stale_lock(const char* lock_file, int stale_seconds,
                                                       const std::string& identity, Guard& guard,
                                                       Told& told) {
    const std::optional<LockContent> found = read_abandoned_lock(lock_file);
    if (!found) return std::nullopt;
    if (found->identity && gen_strequal(found->identity->c_str(), identity.c_str()) &&
        !gen_process_alive(*found->pid)) {
        platform::LockAttempt failed;
        guard.reset(take_lock(gen_concat(lock_file, "._rlock").get(), kLockSingleTry,
                              kLockNoAgeLimit, told, failed));
        if (failed.hopeless) return failed;
        if (!guard) return std::nullopt;
        const std::optional<LockContent> again = read_abandoned_lock(lock_file);
        if (!again) return std::nullopt;
        if (again->pid == found->pid && again->identity) {
            if (platform::remove_unless_held(lock_file)) return std::nullopt;
            return unremovable(lock_file);
        }
    }
    if (break_if_too_old(lock_file, stale_seconds, found->pid)) return std::nullopt;
    return unremovable(lock_file);
}

// What stands at the name, without keeping it open.
platform::LockFileOpen look_at(const char* lock_file) {
    platform::LockFileOpen found = platform::open_lock_file(lock_file);
    const OwnedDescriptor unused(std::exchange(found.descriptor, -1));
    return found;
}

// Whatever stands at the name, it is never followed or waited on: another user could have put it
// there to have us wait or write.
platform::LockAttempt refuse_what_is_not_a_file(const char* lock_file) {
    gen_warning("Not a regular file, so no lock is taken with it: %s", lock_file);
    QVXLog_Message(kLogChannel, "not a regular file");
    return {.hopeless = true, .not_a_file = true};
}

platform::LockAttempt try_to_lock(const char* lock_file, int stale_seconds, Told& told) {
    const platform::LockFileOpen found = look_at(lock_file);
    if (found.state == platform::LockFileState::NotAFile) {
        return refuse_what_is_not_a_file(lock_file);
    }
    // Somebody else's lock, which may be held for as long as they like: the user has to know whom
    // to ask, or which file to remove, before a wait without end.
    if (found.state == platform::LockFileState::Foreign) {
        if (!std::exchange(told.whose, true)) {
            gen_warning(
                "Lock file %s of user %s is not one that only this user may change, so the lock "
                "is left to its owner",
                lock_file, account_of(found.owner).c_str());
        }
        return {};
    }
    // Our own file, which is then broken once it is old enough, whatever it says: a umask of 002,
    // or a volume that shows every file as writable by all, leaves the user's own locks so.
    if (found.state == platform::LockFileState::OpenToOthers && !std::exchange(told.whose, true)) {
        gen_warning(
            "Lock file %s of user %s is one that other users may change, so only its age tells "
            "whether it is stale",
            lock_file, account_of(found.owner).c_str());
    }
    const std::string identity = machine_identity();
    Guard guard;
    if (auto refused = remove_stale_lock(lock_file, stale_seconds, identity, guard, told)) {
        return *refused;
    }
    if (V_access(lock_file, kAccessExists) == 0) return {};
    platform::LockAttempt attempt = platform::hold_new_file(lock_file);
    if (attempt.not_a_file) return refuse_what_is_not_a_file(lock_file);
    if (attempt.file != platform::kNoHandle) create_lock_file(attempt.file, identity, gen_getpid());
    if (attempt.hopeless) QVXLog_Message(kLogChannel, "CreateFile failed");
    return attempt;
}

GenLock* register_file_lock(GenLock* lock) {
    static constinit bool exit_handler_registered = false;
    if (!std::exchange(exit_handler_registered, true)) std::atexit(gen_unlock_all_file_locks);
    lock->next = std::exchange(held_locks, lock);
    return lock;
}

// The lock of `path`, held and registered; null when the time ran out, or when `failed` tells that
// trying again is of no use. A guard is taken the same way, under the same `told`.
GenLock* take_lock(const char* path, int timeout_seconds, int stale_seconds, Told& told,
                   platform::LockAttempt& failed) {
    const std::string name = lock_file_name(path);
    QVXLog_Message(kLogChannel, path);
    const time_t start = std::time(nullptr);
    do {
        const platform::LockAttempt attempt = try_to_lock(name.c_str(), stale_seconds, told);
        if (attempt.hopeless) {
            failed = attempt;
            return nullptr;
        }
        if (attempt.file != platform::kNoHandle) {
            GenLock* lock = register_file_lock(new GenLock{attempt.file, name});
            QVXLog_Message(kLogChannel, "locked");
            return lock;
        }
        if (timeout_seconds == kLockSingleTry) break;
        QVXLog_Message(kLogChannel, "sleep");
        gen_sleep_ms(kRetryPauseMs);
    } while (timeout_seconds == kLockForever || std::time(nullptr) - start < timeout_seconds);
    QVXLog_Message(kLogChannel, "lock failed");
    return nullptr;
}

bool unregister_file_lock(const GenLock* lock) {
    GenLock** link = &held_locks;
    while (*link && *link != lock) link = &(*link)->next;
    if (!*link) return false;
    *link = lock->next;
    return true;
}

}  // namespace

bool gen_lockfile(const char* path, GenLock** lock, int timeout_seconds, int stale_seconds,
                  bool* hard_error) {
    Told told;
    platform::LockAttempt failed;
    GenLock* taken = take_lock(path, timeout_seconds, stale_seconds, told, failed);
    if (hard_error) *hard_error = failed.hopeless;
    if (failed.hopeless) return false;
    *lock = taken;
    return taken != nullptr;
}

bool gen_lockfile_simple(const char* path, GenLock** lock, int timeout_seconds, int stale_seconds) {
    return gen_lockfile(path, lock, timeout_seconds, stale_seconds, nullptr);
}

bool gen_unlockfile(GenLock* lock) {
    // A destructor may come to its lock after the exit handler has released it.
    if (!unregister_file_lock(lock)) return false;
    const std::unique_ptr<GenLock> owned(lock);
    const bool released = platform::release_held_file(lock->file, lock->name.c_str());
    QVXLog_Message(kLogChannel, released ? "unlocked" : "failed to unlock");
    return released;
}

void gen_unlock_all_file_locks() {
    QVXLog_Message(kLogChannel, "gen_unlock_all_file_locks: called");
    gen_alloc_hooks.free = [](void* block) { gen_free_noop_file(block); };
    while (held_locks) gen_unlockfile(held_locks);
    QVXLog_Message(kLogChannel, "gen_unlock_all_file_locks: returning");
}
