#pragma once
#include <cstdint>
#include <string>

// Server settings, read in place by every subsystem.
struct cSrvParms {
    // LOGGING
    char loggingPath[300];
    // SHOWINFOS
    int32_t errorsToConsole;
    // MINILOGINSERVER
    std::string clientRelayAddress;
};

extern cSrvParms srvParms;
