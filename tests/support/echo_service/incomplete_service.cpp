// A library that looks like a service library until driveIdle is asked for.
#include "platform/export.h"

PLATFORM_EXPORT void initializeService() {}
PLATFORM_EXPORT void shutdownService() {}
PLATFORM_EXPORT void negotiate() {}
