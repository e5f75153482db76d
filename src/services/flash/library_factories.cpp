#include "services/host/service_factory.h"

void register_library_factories() {}
