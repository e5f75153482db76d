// The router location file: an attribute file in the temporary directory that names the port and
// the process of the shared router. Zones keep groups of programs on one machine apart.
//
// Every operation works on a first and a second name, and on the second only when it differs.
// The lock of a file is its name with ".lock" in place of an extension, as every router takes it:
// zones that differ only after a dot share one lock, and only wait for each other.
#pragma once

#include <cstdint>

#include "shared/gen_alloc.h"
#include "shared/gen_lockfile.h"

HookText routerTempDir();
// Separators in the zone part become '_', so the file is always in the temporary directory.
HookText routerFileName(const char* zonePart);
// Null, with an error message, without a zone.
HookText zoneNameToFileName(const char* zone, const char* qualifier, const char* dir, bool primary);

struct RouterFileLock {
    bool locked = false;
    bool secondLocked = false;
    GenLock* handle = nullptr;
    GenLock* secondHandle = nullptr;
};

// Waits for up to 20 seconds. Unlock also after a failure; unlocking twice is harmless.
bool lockRouterFile(RouterFileLock* lock, const char* zone, const char* qualifier, const char* dir);
bool unlockRouterFile(RouterFileLock* lock);

// 0 unless the file names a port and a process that is alive. On a system whose accounts share
// the temporary directory, a file that somebody else could have written is ignored, with a
// warning, as if no router ran.
int32_t readRouterPort(const char* zone, const char* qualifier, const char* dir);
void removeRouterFile(const char* zone, const char* qualifier, const char* dir);

// Announces this process as the router. Its end neither unlocks nor removes the file.
class RouterLocationFile {
public:
    // Replaces whatever is there, a link too, by a new file that only this user may read or
    // write, and takes no lock for that.
    RouterLocationFile(int32_t port, const char* zone, const char* qualifier, const char* dir);

    // A single attempt. Locks nest: each unlock answers one successful lock.
    bool lock(bool* hardError);
    bool unlock();
    void remove();

private:
    RouterFileLock lock_;
    int32_t lockCount_ = 0;
    HookText name_;
    HookText secondName_;  // null when it equals the first
};
