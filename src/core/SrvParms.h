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

    // --- read by the object store; the full settings record replaces this block
    // BOOKS
    char PATH[300];
    // IT
    int32_t DEFAULTGMVIEW;
    // COMBAT
    int32_t NPC_BASE_FLEEAT;
    int32_t NPC_BASE_REATTACKAT;
    // HUNGER
    uint8_t DEFAULTFOOD;
    // --- end of the object store's block
};

extern cSrvParms srvParms;
