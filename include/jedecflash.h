/* What a host needs to load jedecflash: the library's exports and their types. */
#ifndef JEDECFLASH_H
#define JEDECFLASH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The log ---- */

/* One thread's log, owned by the host. A record is a run of 32-bit words whose last word is its
 * type, so the log is read backwards from write_position. */
struct QVXLogBuffer {
    uint32_t* write_position;
    uint8_t busy; /* 1 while a record is being written */
    uint32_t* ring_start;
    /* Once write_position is beyond this, the next record starts at ring_start. Leave
     * QVXLOG_MAX_RECORD_BYTES of room after it. */
    uint32_t* wrap_threshold;
    uint32_t time_stamp_high;
    uint32_t* end_of_data; /* write_position at the last wrap */
};

enum { QVXLOG_MAX_RECORD_BYTES = 16664 };

struct QVXLogHookTable {
    uint8_t version;
    /* The calling thread's buffer, or null to drop the record. */
    struct QVXLogBuffer* (*acquire)(void);
    /* Called once, after the first buffer was acquired. The host may store the address of its
     * thread-local slot's index (a TLS index on Windows, a pthread key on Linux) and a function
     * that reads that slot; the library then finds a thread's buffer there. */
    void (*register_thread_slot)(const uint32_t** index, struct QVXLogBuffer* (**getter)(uint32_t));
    uint8_t* function_traced; /* set to 1 by function entry and exit records */
    void (*free)(void* block);
    void* (*allocate_zeroed)(size_t count, size_t size);
    void* reserved;
    /* Read from version 3 on. When set, it receives every typed record in the buffer's place. */
    void (*write_record)(const char* name, const void* value, uint32_t type, uint32_t depth);
};

/* Hands the library the host's log hooks, which it copies. Until then it logs nothing. */
void VARNO_SharedLibraryRegistrationCallbackV2(const struct QVXLogHookTable* table);

/* The version of the log's record format: 4. */
int VARNO_GetSharedLibraryLoggingVersion(void);

/* ---- Switches ---- */

/* Applies the switch arguments among argv[1] to argv[argc - 1], which are left as they are. Only
 * the first call counts, and only before the first initializeService. */
void GSwitch_SORegistrationCallback(const char* program_name, int argc, const char* const* argv);

#ifdef __cplusplus
}
#endif

#endif
