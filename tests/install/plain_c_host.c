/* The smallest host, in strict C: it starts the flash service and stops it again. */
#include <jedecflash.h>

static void ignore(int32_t argument) {
    (void)argument;
}

int main(int argc, char** argv) {
    char buffer[64];
    char* data = buffer;
    int32_t offset = 0;
    uint32_t pending = 0;
    int32_t capacity = sizeof buffer;

    int32_t* service_offset;
    uint32_t* service_pending;
    int32_t* service_capacity;
    char** service_data;
    ServiceCallback wake;
    uint32_t transport_id;
    const int32_t id =
        initializeService("jedecFlash_so", &offset, &pending, &capacity, &data, ignore, 1,
                          &service_offset, &service_pending, &service_capacity, &service_data,
                          &wake, &transport_id, ignore, 0, argv[argc - 1]);
    shutdownService(id);
    return id == 1 && VARNO_GetSharedLibraryLoggingVersion() == 4 ? 0 : 1;
}
