#pragma once
#include <cstdint>
#include <string>

// The server's description of itself: read by the banner, log headers, file
// headers, login texts and the watchdog link. Built first, destroyed last.
class cVersion {
public:
    cVersion();
    virtual ~cVersion();

    uint32_t packedNumber;
    uint8_t numberParts[5];
    std::string versionText;
    std::string productName;
    std::string buildKind;
    std::string recommendedClient;
    std::string timeZone;
    std::string programmer;

    // The watchdog's packing of five parts: 7, 6, 7, 8 and 4 bits.
    static uint32_t Pack(const uint8_t parts[5]);
};

extern cVersion serverVersion;
