// Advisory locks between processes. The lock on a path is the file of the same name with the
// extension ".lock". Locks that are still held when the process exits are released.
#pragma once

struct GenLock;

inline constexpr int kLockForever = -1;
inline constexpr int kLockSingleTry = 0;
inline constexpr int kLockNoAgeLimit = -1;

// Tries for up to timeout_seconds. A lock file that nobody holds is removed when its owner on this
// machine has died, or when it is older than stale_seconds. One that another user owns, or that
// others may change, is somebody else's lock: it is waited for, and the user is told once whose it
// is. *hard_error tells that trying again is of no use, as when something other than a regular
// file has the lock's name or that of the guard under which a dead owner's lock is removed; *lock
// is then left as it was.
bool gen_lockfile(const char* path, GenLock** lock, int timeout_seconds, int stale_seconds,
                  bool* hard_error);
bool gen_lockfile_simple(const char* path, GenLock** lock, int timeout_seconds, int stale_seconds);

// Frees the lock as well. False for null and for a lock that is not held.
bool gen_unlockfile(GenLock* lock);

// The exit handler. Nothing is freed any more once it has run.
void gen_unlock_all_file_locks();
