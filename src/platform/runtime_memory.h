// The memory that the C++ runtime takes for itself when it starts.
#pragma once

namespace platform {

// A library that carries its own runtime would lose that memory each time it is unloaded.
void release_runtime_memory();

}  // namespace platform
