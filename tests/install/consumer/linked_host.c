/* A host that links to the library instead of loading it. Its build defines PACKAGE_VERSION as the
 * version that the package gave, which must be the header's. */
#include <jedecflash.h>
#include <stdio.h>
#include <string.h>

#define TEXT(number) #number
#define VERSION(major, minor, patch) TEXT(major) "." TEXT(minor) "." TEXT(patch)

int main(void) {
    const char* header =
        VERSION(JEDECFLASH_VERSION_MAJOR, JEDECFLASH_VERSION_MINOR, JEDECFLASH_VERSION_PATCH);
    if (strcmp(PACKAGE_VERSION, header) != 0) {
        fprintf(stderr, "the package gave version %s, the header %s\n", PACKAGE_VERSION, header);
        return 1;
    }
    return VARNO_GetSharedLibraryLoggingVersion() == 4 ? 0 : 1;
}
