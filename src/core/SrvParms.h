#pragma once
#include <cstdint>
#include <string>

// Server settings, read in place by every subsystem. Each field is named
// after its settings key.
struct cSrvParms {
    // LOGGING
    char LOGGINGPATH[300];
    // SHOWINFOS
    uint8_t ERRORS_TO_CONSOLE;
    // MINILOGINSERVER
    std::string CLIENTRELAYADDRESS;
};

extern cSrvParms srvParms;
