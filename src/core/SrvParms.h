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

    // --- network fields, until the full settings record arrives ---
    // GAMESERVERNETWORKING
    uint16_t GAMESERVERPORT;
    int32_t PACKETSENDSTYLE;
    // ANTICHEAT
    int32_t CRYPTKEY1;
    int32_t CRYPTKEY2;
    // LOGGING
    int8_t SERVER_LOG;
    // SHOWINFOS
    uint8_t PACKETSTATS;
    // --- end of network fields ---
};

extern cSrvParms srvParms;
