// The steps that run while the library is loaded and unloaded.
#pragma once

// False only before the load-time steps have run, and after the unload steps.
bool library_is_loaded();
