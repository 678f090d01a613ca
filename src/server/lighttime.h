#pragma once
// Telling players about the world: the light level setter, the game time in
// words, region music, the shutdown countdown, and a character's speech or
// emote to everyone who sees it.
#include <cstdint>

class cCharacter;

// A region outside 0..255 means the whole world. Only a change is resent.
void SetLightLevel(uint8_t level, int32_t region);
void TellTime(int32_t slot);
// The game time in words for an hour of 1..12 and a minute of 0..59.
void TimeInWords(int32_t hour, int32_t minute, int32_t ampm, char* out, int32_t size);
void PlayRegionMusic(int32_t slot);
void AnnounceShutdown();
void NpcTalkAll(cCharacter* character, const char* text);
// With `timed` set, at most once per ten seconds per character.
void NpcEmoteAll(cCharacter* character, const char* text, uint8_t timed);

// Installs the music chooser into the senders' and the packet code's hooks.
void InstallLightTimeHooks();
