/* What a host needs to load jedecflash: the library's seven exports and their types.
 *
 * A host calls them in this order, of which the first two steps are optional:
 *
 *   1. VARNO_SharedLibraryRegistrationCallbackV2, to receive the library's log;
 *   2. GSwitch_SORegistrationCallback, to pass switches from its command line;
 *   3. initializeService, once for each service it wants;
 *   4. negotiate;
 *   5. driveIdle, whenever it has written to the link;
 *   6. shutdownService for each service, after which it may unload the library.
 *
 * The library has no thread and takes no lock. All its work, and every callback, runs inside a
 * call from the host. Make those calls from one thread at a time; a callback may make them too. */
#ifndef JEDECFLASH_H
#define JEDECFLASH_H

/* The version of this header and of the library built with it. A new major version is one that a
 * host built against an older one may not load. */
#define JEDECFLASH_VERSION_MAJOR 7
#define JEDECFLASH_VERSION_MINOR 0
#define JEDECFLASH_VERSION_PATCH 0

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Services ----
 *
 * Host and service exchange packets over a link of two buffers, one owned by each. A buffer is
 * four variables: data points to a block of capacity bytes, in which pending bytes wait from
 * offset on.
 *
 * To write, append to your own buffer at data + offset + pending and raise pending. A packet may
 * be written in any number of pieces. To read, take all pending bytes of the other buffer, then set
 * its offset and its pending to 0. Fetch data anew each time: the block moves when it grows.
 *
 * A packet with an invalid header ends the link for good: the service reads no more and calls no
 * callback, the request in progress fails, and the service can only be shut down. */

typedef void (*ServiceCallback)(int32_t argument);

/* Starts a service and gives its id, or -1. The flash service is named "jedecFlash_so". Ids count
 * from 1, and from 1 again once no service is left.
 *
 * host_offset, host_pending, host_capacity, host_data
 *     The host's buffer. The four variables must stay in place until shutdownService.
 * data_available, host_transport_id
 *     Called with that id each time the service has written a packet. While it handles a request,
 *     the service sends requests of its own and waits for each reply without a time limit and
 *     without returning. So the host writes the reply before this callback returns; or from another
 *     thread, which must store pending last and leave the buffer alone while pending is not 0.
 *     A request that the host sends meanwhile, to any service, is answered only after the current
 *     one, unless it continues the conversation of the service's request. Do not wait for it.
 * service_offset, service_pending, service_capacity, service_data
 *     Receive the addresses of the service's buffer, which are valid until shutdownService.
 * wake, service_transport_id
 *     Receive a function, and its argument, that makes the service read and handle what the host
 *     has written. After shutdownService it does nothing.
 * host_function, host_argument
 *     Called with host_argument at the end of a driveIdle that found bytes from the host and
 *     leaves output of the service unread, also when that driveIdle is made from data_available
 *     during a request. Nothing else calls it: while a request waits for the reply to a host call,
 *     the service reads the link itself and calls only data_available, so host calls must be read
 *     and answered from data_available (or another thread). Do there what data_available may do:
 *     read and answer, write requests, call wake, driveIdle or shutdownService. Do not wait there
 *     for the reply to a request of your own, which may be answered only after the current one.
 *     May be null.
 * library_path
 *     The absolute path of this library's file.
 *
 * After -1 the six results are not written. */
int32_t initializeService(const char* service_name, int32_t* host_offset, uint32_t* host_pending,
                          int32_t* host_capacity, char** host_data, ServiceCallback data_available,
                          int32_t host_transport_id, int32_t** service_offset,
                          uint32_t** service_pending, int32_t** service_capacity,
                          char*** service_data, ServiceCallback* wake,
                          uint32_t* service_transport_id, ServiceCallback host_function,
                          int32_t host_argument, const char* library_path);

/* Sends the service's table of messages and waits for the host's, which the host writes beforehand
 * or from data_available. Gives 1 on success; 0 for an unknown id, for a link that has ended, and
 * after ten seconds in which the host has written nothing. */
int32_t negotiate(int32_t service_id);

/* Lets the service handle what the host has written. Does nothing when the host has written
 * nothing, or for an unknown id. */
void driveIdle(int32_t service_id);

/* Ends a service. From then on the library touches none of the variables, and calls none of the
 * callbacks, that it was given for it. Requests that were still waiting their turn are dropped.
 * Called from a callback, it makes the request in progress fail. An unknown id is ignored. */
void shutdownService(int32_t service_id);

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

/* Applies the switch arguments among argv[1] to argv[argc - 1], up to a "--", and leaves them as
 * they are. Only the first call counts, and only before the first initializeService. */
void GSwitch_SORegistrationCallback(const char* program_name, int argc, const char* const* argv);

#ifdef __cplusplus
}
#endif

#endif
