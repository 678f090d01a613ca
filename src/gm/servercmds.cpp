/*
 * Carries out staff commands that steer the running server. A handler reads its arguments from the
 * parsed line through tokencount and the Token helpers; the command word itself is counted, so a
 * tokencount of 2 means one argument. It then changes shared settings such as srvParms and
 * timeLightParms, or calls a service, and in most cases answers the caller or broadcasts. Sleeping
 * and the script loaders are reached through serverCommandEntries, so they can be replaced without
 * touching the handlers.
 */
#include "gm/servercmds.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "map/regions.h"
#include "map/sregions.h"
#include "magic/spells.h"
#include "map/teleport.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/lightpackets.h"
#include "net/packetbuilder.h"
#include "server/Timing.h"
#include "server/lighttime.h"
#include "server/orvalde.h"
#include "server/perfdump.h"
#include "server/positionfile.h"
#include "skills/skills.h"
#include "society/vendors.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/titles.h"

// Building it only stores function pointers; no loader runs until a command calls it.
cServerCommandEntries serverCommandEntries;

// The lambdas capture nothing, which lets them convert to plain function pointers. Those for
// titles and Network test the global at call time, so the objects may be created after this table.
cServerCommandEntries::cServerCommandEntries()
    : sleepMs([](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      loadServerSettings(LoadServerSettings),
      loadServerDefaults([] { LoadServerDefaults(); }),
      loadTitles([] {
          if (titles != nullptr) titles->Load();
      }),
      reloadRegionsAndSpawns(ReloadRegionsAndSpawns),
      loadSpawnRegions(LoadSpawnRegions),
      loadSpells(LoadSpells),
      loadMetaGm(LoadMetaGm),
      loadSkills(cSkills::LoadSkills),
      loadTeleporters(LoadTeleporters),
      loadHostsDeny([] {
          if (Network != nullptr) Network->LoadHostsDeny();
      }) {}

namespace {

// Rounded down so that the product in milliseconds still fits: 2147483647 / 1000 gives 2147483
// seconds, or 2147483000 ms.
constexpr int32_t kLongestSeconds = static_cast<int32_t>(kLongestDeadlineMs / 1000);
// One hour, far below the deadline limit, because the pause blocks the calling thread.
constexpr int32_t kLongestSleepSeconds = 3600;
// Gives 35791 minutes, or 2147460000 ms; one minute more would pass kLongestDeadlineMs.
constexpr int32_t kLongestRestockMinutes = static_cast<int32_t>(kLongestDeadlineMs / 60000);
constexpr uint32_t kDungeonLightMax = 27;
constexpr uint32_t kEclipseStepMs = 500;

// Sends out what is queued for each playing client; slots whose perm is not set are skipped.
void FlushPlaying() {
    for (int32_t s = 0; s < now; ++s)
        if (perm[static_cast<uint32_t>(s)]) packetBuilder.FlushSocket(s);
}

// Every playing client is sent its light anew; the sender skips those whose
// level did not change.
void ResendLight() {
    for (int32_t s = 0; s < now; ++s)
        if (perm[static_cast<uint32_t>(s)]) SendLightLevel(s);
}

// A strict number of TokenInt's form within lo..hi.
bool NumberIn(int32_t n, int32_t lo, int32_t hi, int32_t* out) {
    // `out` is written only on success, so callers keep their initial value when the token is
    // malformed or outside the range. Both ends of the range are allowed.
    int32_t v = 0;
    if (!TokenIntStrict(n, &v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Keeps the low eight bits: the token 1F gives 31, and 1FF gives 255.
uint8_t HexByte(int32_t n) { return static_cast<uint8_t>(TokenHex(n)); }

}  // namespace

// ---- Shutting down, pausing ----

void command_shutdown(int32_t slot) {
    int32_t seconds = 0;
    if (tokencount != 2) return;
    // Past the longest deadline the shutdown time wrapped and came at once;
    // a number outside is refused aloud, a word is no time at all.
    if (!NumberIn(1, 0, kLongestSeconds, &seconds)) {
        if (TokenIsNumber(1)) SysMessage(slot, "That value is out of range.");
        return;
    }
    // Zero calls off a pending shutdown; it does not mean "at once".
    if (seconds == 0) {
        CancelShutdown();
        SendBroadcast("Shutdown has been interrupted.", -1);
        return;
    }
    // The range check above keeps this product within 32 bits. The time is armed first because
    // AnnounceShutdown gets no argument.
    ArmShutdown(static_cast<uint32_t>(seconds) * 1000u);
    AnnounceShutdown();
}

// The caller's command does not return until the pause is over. Zero, negative and too long times
// get the same answer as a missing argument.
void command_serversleep(int32_t slot) {
    int32_t seconds = 0;
    if (tokencount != 2 || !NumberIn(1, 1, kLongestSleepSeconds, &seconds)) {
        SysMessage(slot, "invalid number of arguments");
        return;
    }
    char text[96];
    snprintf(text, sizeof text, "server is going to sleep for %i seconds!", seconds);
    SendBroadcast(text, -1);
    // Without this the announcement could stay in the send buffers for the whole pause, as the
    // sleep below holds up this thread.
    FlushPlaying();
    serverCommandEntries.sleepMs(static_cast<uint32_t>(seconds) * 1000u);
    snprintf(text, sizeof text, "server is back from a %i second break", seconds);
    SendBroadcast(text, -1);
    FlushPlaying();
}

// ---- Reloading ----

void command_reloadserver(int32_t slot) {
    serverCommandEntries.loadServerSettings();
    SysMessage(slot, "Server.scp reloaded.");
}

void command_loaddefaults(int32_t) { serverCommandEntries.loadServerDefaults(); }

// Each loader keeps the data it has when its file fails; the rest go on.
void command_reloadcachedscripts(int32_t slot) {
    // Calls the loaders one after another without making a later one depend on an earlier result.
    serverCommandEntries.loadTitles();
    serverCommandEntries.reloadRegionsAndSpawns();
    serverCommandEntries.loadSpells();
    serverCommandEntries.loadMetaGm();
    serverCommandEntries.loadSkills();
    serverCommandEntries.loadTeleporters();
    serverCommandEntries.loadHostsDeny();
    SysMessage(slot, "Cached scripts reloaded");
}

void command_readspawnregions(int32_t slot) {
    // Narrower than command_reloadcachedscripts: only the spawn region loader runs.
    serverCommandEntries.loadSpawnRegions();
    SysMessage(slot, "Spawnregions reloaded.");
}

void command_pdump(int32_t slot) {
    SysMessage(slot, "Performance Dump:");
    PerformanceDump(slot, 1, nullptr);
}

void command_makeplayerposfile(int32_t) { WritePlayerPositionFile(); }

void command_readini(int32_t slot) {
    SysMessage(slot, "command obsolete, no more ini file, plz remind devs to take it out completely");
}

// ---- Global switches ----

void command_guardson(int32_t) {
    srvParms.GUARDSACTIVE = 1;
    SendBroadcast("Guards have been reactivated.", -1);
}

void command_guardsoff(int32_t) {
    srvParms.GUARDSACTIVE = 0;
    SendBroadcast("Warning: Guards have been deactivated globally.", -1);
}

void command_minecheck(int32_t) {
    // Without exactly one argument the setting stays as it is.
    if (tokencount == 2) srvParms.MINECHECK = TokenInt(1);
}

void command_restock(int32_t slot) {
    RestockAll(0);
    SysMessage(slot, "Manual shop restock has occurred.");
}

void command_restockall(int32_t slot) {
    // Differs from command_restock only in the flag: 1 asks for stock up to the maximum.
    RestockAll(1);
    SysMessage(slot, "Restocking all shops to their maximums");
}

void command_setshoprestockrate(int32_t slot) {
    int32_t minutes = 0;
    // 0 restocked every shop on every pass; past the longest deadline the
    // interval wrapped.
    if (tokencount != 2 || !NumberIn(1, 1, kLongestRestockMinutes, &minutes)) {
        SysMessage(slot, "Invalid number of parameters.");
        return;
    }
    // Kept in minutes, between 1 and 35791.
    shopRestockRate = minutes;
    SysMessage(slot, "NPC shop restock rate changed.");
}

void command_dry(int32_t slot) { SysMessage(slot, "Being Worked On!\n"); }

// ---- Game clock ----

void command_showtime(int32_t slot) {
    const cTimeLightParms& t = timeLightParms;
    char text[96];
    // The hour is stored on a twelve-hour clock. Hour 12 prints PM even when AMPM is 0, which is
    // how command_settime stores noon.
    snprintf(text, sizeof text, "%s %2.2d %s %2.2d %s", "Orvalde: Time: ", t.HOUR, ":", t.MINUTE,
             t.AMPM == 1 || t.HOUR == 12 ? "PM" : "AM");
    SysMessage(slot, text);
}

void command_settime(int32_t) {
    if (tokencount != 3) return;
    const int32_t h = TokenInt(1);
    const int32_t m = TokenInt(2);
    // Hours run from 1 to 24, so 0 is refused, silently like the other bad values.
    if (h < 1 || h > 24 || m < 0 || m > 59) return;
    cTimeLightParms& t = timeLightParms;
    // Converts to the stored twelve-hour form: "15 30" becomes HOUR 3, AMPM 1, MINUTE 30, while
    // "12 0" keeps HOUR 12 with AMPM 0.
    if (h > 12) {
        t.HOUR = h - 12;
        t.AMPM = 1;
    } else {
        t.HOUR = h;
        t.AMPM = 0;
    }
    t.MINUTE = m;
}

void command_secondsperuominute(int32_t slot) {
    int32_t seconds = 0;
    // 0 advanced the clock on every pass.
    if (tokencount != 2 || !NumberIn(1, 1, kLongestSeconds, &seconds)) return;
    timeLightParms.SECONDSPERUOMINUTE = seconds;
    SysMessage(slot, "Seconds per UO minute set.");
}

// ---- Light ----

void command_light(int32_t slot) {
    // One argument sets the world's light, two set a single region's. Both read hexadecimal.
    char text[128];
    if (tokencount == 2) {
        const uint8_t fixed = HexByte(1);
        timeLightParms.WORLDFIXEDLEVEL = fixed;
        // kNoFixedLight lifts the override, and the current level of the day cycle is put back in
        // its place.
        const uint8_t level = fixed == kNoFixedLight ? timeLightParms.WORLDCURLEVEL : fixed;
        SetLightLevel(level, kWorldLight);
        // Back to the time of day: the level may stand already while the
        // clients still show the fixed one.
        ResendLight();
        snprintf(text, sizeof text, "lightlevel: %i set globally\n", timeLightParms.WORLDFIXEDLEVEL);
        SysMessage(slot, text);
    } else if (tokencount == 3) {
        const uint8_t fixed = HexByte(1);
        // The region number is hexadecimal as well: "10" means region 16.
        const int32_t number = TokenHex(2);
        // Tested while still a signed int, before it is used as an index, so negative numbers are
        // caught too.
        if (number < 0 || number > 255) {
            SysMessage(slot, "invalid region");
            return;
        }
        cRegion& r = region[static_cast<uint32_t>(number)];
        snprintf(text, sizeof text, "lightlevel: %i set for region: %s\n", fixed, r.name);
        SysMessage(slot, text);
        r.fixedLightLevel = fixed;
        // The same rule as for the world, but falling back on the region's own current level.
        const uint8_t level = fixed == kNoFixedLight ? static_cast<uint8_t>(r.currentLightLevel) : fixed;
        SetLightLevel(level, number);
        ResendLight();
    }
}

void command_brightlight(int32_t slot) {
    if (tokencount != 2) return;
    // Only stores the bound; no light is sent to the clients from here, unlike in command_light.
    timeLightParms.WORLDBRIGHTLEVEL = HexByte(1);
    SysMessage(slot, "World bright light level set.");
}

void command_darklight(int32_t slot) {
    if (tokencount != 2) return;
    timeLightParms.WORLDDARKLEVEL = HexByte(1);
    SysMessage(slot, "World dark light level set.");
}

void command_dungeonlight(int32_t slot) {
    if (tokencount != 2) return;
    // As unsigned, a negative number turns huge and is capped like any other large one. 1B is 27
    // and stays, 20 is 32 and becomes 27.
    const uint32_t level = static_cast<uint32_t>(TokenHex(1));
    timeLightParms.DUNGEONLIGHTLEVEL = static_cast<uint8_t>(level >= kDungeonLightMax ? kDungeonLightMax : level);
    SysMessage(slot, "Dungeon light level set.");
}

void command_eclipse(int32_t slot) {
    // The sum may wrap. When servertime is 0xFFFFFE0C, adding 500 gives 0, and 1 is stored
    // instead, so the deadline set here is never 0.
    const uint32_t at = servertime + kEclipseStepMs;
    lightFadeDeadline = at != 0 ? at : 1;
    SysMessage(slot, "Eclipse ! Earth fades !! ");
}

void command_setseason(int32_t slot) {
    if (tokencount != 2) {
        SysMessage(slot, "Setseason takes one argument.");
        return;
    }
    timeLightParms.SEASON = HexByte(1);
    // Sent to playing clients only; the stored value is what later code finds.
    for (int32_t s = 0; s < now; ++s)
        if (perm[static_cast<uint32_t>(s)]) SendSeason(s);
}

void command_wanim(int32_t slot) {
    if (tokencount != 3) return;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    // Requires a live character behind the slot, although the setting itself is global and not
    // tied to that character.
    if (charManager == nullptr || charManager->GetChar(index) == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    boltAnimation[0] = static_cast<uint8_t>(TokenHex(1));
    boltAnimation[1] = static_cast<uint8_t>(TokenHex(2));
    SysMessage(slot, "new GLOBAL bolt animation set!");
}
