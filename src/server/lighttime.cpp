/*
 * Changes the light level and sends players the time, music, shutdown notices and the speech or
 * emotes of a character. The light setter stores the new level and then sends to each playing
 * slot, while the talk functions walk the clients and pick those who see the speaker. Times are
 * milliseconds of servertime and compared through TimeReached. In shutdownTime and npcTalkPause a
 * 0 means that nothing is set, so a computed time of 0 is stored as 1.
 */
#include "server/lighttime.h"

#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/entries.h"
#include "net/lightpackets.h"
#include "net/soundpackets.h"
#include "server/passstate.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kMusicListSize = 50;
constexpr int32_t kMaxMusicLines = 66666;
constexpr uint32_t kEmoteQuietMs = 10000;

// Indexed by hour - 1. Twelve has no entry because TimeInWords words it as noon or midnight.
const char* const kHourNames[] = {"one",   "two",   "three", "four",  "five",  "six",
                                  "seven", "eight", "nine",  "ten",   "eleven"};

}  // namespace

void SetLightLevel(uint8_t level, int32_t regionNumber) {
    if (regionNumber < 0 || regionNumber > 255) {
        if (timeLightParms.WORLDCURLEVEL == level) return;
        timeLightParms.WORLDCURLEVEL = level;
    } else {
        // The level is stored before the sends below, which pass only the slot. All playing
        // clients are sent to, not just those in the region.
        cRegion& r = region[static_cast<uint32_t>(regionNumber)];
        if (r.currentLightLevel == level) return;
        r.currentLightLevel = level;
    }
    for (int32_t s = 0; s < now; ++s)
        if (perm[static_cast<uint32_t>(s)]) SendLightLevel(s);
}

void TimeInWords(int32_t hour, int32_t minute, int32_t ampm, char* out, int32_t size) {
    // Minutes 0 to 14 name the hour itself, and from 46 on the next hour is named. 11:50 with ampm
    // 0 gives "It is a quarter till noon."
    const char* prefix = "It is";
    if (minute >= 15 && minute <= 30) prefix = "It is a quarter past";
    else if (minute >= 31 && minute <= 45) prefix = "It is half past";
    else if (minute >= 46) {
        prefix = "It is a quarter till";
        ++hour;
        // The game clock follows 12 with 1 of the other half-day.
        if (hour == 13) {
            // Twelve still belongs to the half-day before it, so the flag flips on the step to 1:
            // 12:50 with ampm 1 becomes a quarter till one o'clock at night.
            hour = 1;
            ampm = ampm ? 0 : 1;
        }
    }
    if (hour == 12) {
        snprintf(out, static_cast<size_t>(size), "%s %s.", prefix, ampm ? "midnight" : "noon");
        return;
    }
    // An hour out of range is read as one, which keeps the table index within bounds.
    if (hour < 1 || hour > 11) hour = 1;
    const char* part;
    if (ampm) part = hour <= 5 ? "in the afternoon" : hour <= 8 ? "in the evening" : "at night";
    else part = hour <= 4 ? "at night" : "in the morning";
    snprintf(out, static_cast<size_t>(size), "%s %s o'clock %s.", prefix, kHourNames[hour - 1], part);
}

void TellTime(int32_t slot) {
    char text[96];
    TimeInWords(timeLightParms.HOUR, timeLightParms.MINUTE, timeLightParms.AMPM, text, sizeof text);
    SysMessage(slot, text);
}

void PlayRegionMusic(int32_t slot) {
    cScript* script = scriptSlots[SLOT_REGIONS];
    if (script == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    // The script is open from here on, so each way out below has to close it.
    script->Open();
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager == nullptr ? nullptr : charManager->GetChar(index);
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        script->Close();
        return;
    }
    const int32_t list = region[ch->region].musicList;
    char section[32];
    bool found = false;
    // War mode always takes the combat list; list 0 outside it means silence.
    if (ch->war) {
        found = script->FindSection("MIDILIST COMBAT");
    } else if (list != 0) {
        snprintf(section, sizeof section, "MIDILIST %i", list);
        found = script->FindSection(section);
    }
    if (!found) {
        script->Close();
        return;
    }
    uint8_t music[kMusicListSize];
    int32_t count = 0;
    for (int32_t lines = 0; lines < kMaxMusicLines; ++lines) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        // Only the first 50 numbers of a list are kept.
        if (strcmp(scriptToken, "MIDI") == 0 && count < kMusicListSize)
            music[count++] = static_cast<uint8_t>(DecimalToInt(scriptValue) & 0xFF);
    }
    script->Close();
    // An empty list must end here, since the draw below divides by count.
    if (count == 0) return;
    PlayMusic(slot, 0, music[Random15() % count]);
}

void AnnounceShutdown() {
    // Nothing pending: moving a 0 up to now would arm a shutdown.
    if (shutdownTime == 0) return;
    // A time already past is moved up to now, so the subtraction below cannot wrap to a huge
    // remainder.
    if (!TimeReached(shutdownTime, servertime)) shutdownTime = servertime == 0 ? 1 : servertime;
    const uint32_t left = TimeReached(shutdownTime, servertime) ? shutdownTime - servertime : 0;
    // Rounded down: 150000 ms left are announced as 2 minutes, 45000 ms as 45 secs.
    const int32_t minutes = static_cast<int32_t>(left / 1000 / 60);
    char text[64];
    if (minutes >= 1)
        snprintf(text, sizeof text, "Server going down in %i minutes.", minutes);
    else
        snprintf(text, sizeof text, "Server going down in %i secs.", static_cast<int32_t>(left / 1000));
    SendBroadcast(text, -1);
    ConsolePrintf(console, "%s\n", text);
}

void NpcTalkAll(cCharacter* character, const char* text) {
    if (character == nullptr) return;
    cAllClients all;
    for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
        if (CharsInVisualRange(viewer, character)) NpcTalkPlain(all.GetSlot(), character, text, false);
}

// Untimed emotes neither heed the pause nor extend it. A timed one at 50000 sets the pause to
// 60000, so another timed one at 55000 is dropped. The pause starts even when nobody is near
// enough to see the emote.
void NpcEmoteAll(cCharacter* character, const char* text, uint8_t timed) {
    if (character == nullptr) return;
    if (timed) {
        if (character->npcTalkPause != 0 && TimeReached(character->npcTalkPause, servertime)) return;
        const uint32_t quiet = servertime + kEmoteQuietMs;
        character->npcTalkPause = quiet == 0 ? 1 : quiet;
    }
    cAllClients all;
    for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
        if (CharsInVisualRange(viewer, character)) NpcEmote(all.GetSlot(), character, text, false);
}

void InstallLightTimeHooks() {
    worldHooks.playRegionMusic = PlayRegionMusic;
    laterEntries.playRegionMusic = PlayRegionMusic;
}
