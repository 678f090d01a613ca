/*
 * Works out how dark it is around a character and sends the level when the byte differs from the
 * last one. SendLightLevel takes the first that applies: the character's own fixed light, the
 * dungeon level, the fixed level of region or world, and last LightLevelByTime. Outside dungeons
 * the result is also stored as the current level of the region or world.
 */
#include "net/lightpackets.h"

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/worldtables.h"
#include "net/SndPkg.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

// Region light values of -2 hand the region over to the world's values.
constexpr int32_t kUseWorldLight = -2;

}  // namespace

int32_t LightLevelByTime(int32_t regionNumber) {
    int32_t bright = timeLightParms.WORLDBRIGHTLEVEL;
    int32_t dark = timeLightParms.WORLDDARKLEVEL;
    if (regionNumber >= 0 && regionNumber <= 255) {
        const cRegion& r = region[static_cast<uint32_t>(regionNumber)];
        bright = r.brightLightLevel;
        dark = r.darkLightLevel;
    }
    // HOUR 12 closes its half-day: noon in the morning half, midnight in
    // the afternoon half, so both ramps end where the next half begins.
    const int32_t hour = timeLightParms.HOUR;
    const bool afternoon = timeLightParms.AMPM != 0;
    int32_t level;
    if (hour <= 3) {
        level = afternoon ? bright : dark;
    } else if (hour >= 10) {
        level = afternoon ? dark : bright;
    } else {
        // Hours 4 to 9 form the ramp, with t running from 0 to 359 minutes. With bright 0 and dark
        // 18, 7:00 gives t 180 and d 9, so both halves stand at 9 before the moons are added.
        // Dividing first would round the step to 0.
        const int32_t t = hour * 60 + timeLightParms.MINUTE - 240;
        const int32_t d = (dark - bright) * t / 360;
        level = afternoon ? bright + d : dark - d;
    }
    const int32_t moons = timeLightParms.MOON1 + timeLightParms.MOON2;
    if (moons < 4)
        level += 2;
    else if (moons <= 9)
        level += 1;
    return level;
}

void SendLightLevel(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount) || perm[static_cast<uint32_t>(slot)] == 0) return;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* c = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (c == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    int32_t level;
    if (c->fixedLight != kNoFixedLight) {
        level = c->fixedLight;
    } else {
        cRegion& r = region[c->region];
        // A single -2 also takes the fixed and dungeon levels from the world. LightLevelByTime
        // does not know this marker, so it must then get kWorldLight instead of the region.
        const bool world = r.brightLightLevel == kUseWorldLight || r.darkLightLevel == kUseWorldLight;
        const int32_t fixed = world ? timeLightParms.WORLDFIXEDLEVEL : r.fixedLightLevel;
        const int32_t dungeon = world ? timeLightParms.DUNGEONLIGHTLEVEL : r.dungeonLightLevel;
        if (IsInDungeon(c)) {
            level = dungeon;
        } else {
            level = fixed != kNoFixedLight ? fixed : LightLevelByTime(world ? kWorldLight : c->region);
            if (world)
                timeLightParms.WORLDCURLEVEL = static_cast<uint8_t>(level);
            else
                r.currentLightLevel = level;
        }
    }
    const uint8_t sent = static_cast<uint8_t>(level);
    if (sent == c->lightSent) return;
    c->lightSent = sent;
    const uint8_t p[2] = {0x4F, sent};
    SendPacketImage(slot, p, sizeof p);
}

void SendSeason(int32_t slot) {
    if (slot < 0) return;
    const uint8_t p[3] = {0xBC, timeLightParms.SEASON, 1};
    SendPacketImage(slot, p, sizeof p);
}

void InstallLightPacketHooks() { worldHooks.sendLightLevel = SendLightLevel; }
