// The router client's settings from the command line. A later option replaces an earlier one.
#pragma once

#include <cstdint>

#include "services/servicerouter_proxy/interface/servicerouter_records.h"
#include "shared/gen_alloc.h"

struct RouterOptions {
    // Which router to use. The router's LocationEvent also fills in the host and port.
    bool _launchedByRouter = false;
    int32_t _routerPort = 0;
    HookText _routerHost;
    bool _privateRouter = false;
    bool _newRouter = false;
    HookText _zone;
    HookText _routerDir;
    int32_t _clientStartCookie = -1;
    bool _hasClientStartCookie = false;

    // The plugin that the router is to run under a debugger.
    HookText _debugPluginName;
    bool _stopDebug = false;
    HookText _debugger;
    HookText _debuggerOptions;
    ServiceRouter_string_array _debugFormats;

    // A debugger for this process.
    bool _debugStartup = false;
    HookText _selfDebugger;
    HookText _selfDebuggerOptions;

    // For a router that this program would start.
    HookText _routerLogFile;
    HookText _routerInternalLogFile;
    bool _logFullMessages = false;
};
