#pragma once
// What a crafting attempt tells and plays when it fails: one text and one
// sound, shared by the item maker's material objects and the tinker part
// combinations.
#include <cstdint>

class cFailNotice {
public:
    cFailNotice(uint16_t failSound, const char* failMessage);
    virtual ~cFailNotice() = default;

    // The failure text as a system message to the connection.
    virtual void SendFailMessage(int32_t slot) const;
    // The failure sound at the connection's character.
    virtual void PlayFailSound(int32_t slot) const;

    const char* failMessage;
    uint8_t failSoundHigh;
    uint8_t failSoundLow;
};
