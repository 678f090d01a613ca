/*
 * Splits the 16-bit sound number into the two bytes the sound call takes, and keeps the message
 * pointer uncopied, so the text must outlive the object.
 */
#include "skills/failnotice.h"

#include "net/SndPkg.h"
#include "net/soundpackets.h"

cFailNotice::cFailNotice(uint16_t failSound, const char* message)
    : failMessage(message),
      failSoundHigh(static_cast<uint8_t>(failSound >> 8)),
      failSoundLow(static_cast<uint8_t>(failSound)) {}

void cFailNotice::SendFailMessage(int32_t slot) const { SysMessage(slot, failMessage); }

void cFailNotice::PlayFailSound(int32_t slot) const { SoundEffectAtSocketChar(slot, failSoundHigh, failSoundLow); }
