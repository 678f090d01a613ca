#pragma once
// The light level (0x4F) by game time, region and dungeon, and the season
// (0xBC). Light levels run from 0, full daylight, upwards into the dark.
#include <cstdint>

constexpr int32_t kWorldLight = -1;
// A fixed level of this value means none.
constexpr int32_t kNoFixedLight = 255;

// The level for the current game time with the bright and dark values of
// region 0..255, or of the world for any other number.
int32_t LightLevelByTime(int32_t region);
// 0x4F to a playing slot when its character's level differs from the one
// it was sent last.
void SendLightLevel(int32_t slot);
void SendSeason(int32_t slot);

// Region changes and the world pass send light through this sender.
// Start-up calls it.
void InstallLightPacketHooks();
