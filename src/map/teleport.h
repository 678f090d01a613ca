#pragma once
// What happens when a character ends a step on a tile: the static
// teleporters of "teleport.scp", and the items lying there whose type acts
// on whoever stands on them (teleporter items, advancement gates, NPC-look
// gates, body-and-skin gates, damage, random sounds). Also the fixed floor
// heights of two areas.
#include <cstdint>
#include <map>

#include "core/coord.h"

class cCharacter;

// Any z at the source of a teleporter.
constexpr int8_t kAnyZ = -128;
constexpr int32_t kTeleportLineMax = 255;
constexpr int32_t kTeleportLinesMax = 1133321;

struct cTeleLocation {
    cCoord source;       // plane 0; z kAnyZ for any z
    cCoord destination;  // plane 0
};

// Keyed by the source x; entries of one key keep the file's order.
using cTeleporterMap = std::multimap<int32_t, cTeleLocation>;
extern cTeleporterMap teleporters;

// Reads "teleport.scp" into a fresh map that replaces the old one. A missing
// file at the first load stops the start-up; at a reload the old map stays.
bool LoadTeleporters();
// Empties the map; the next load counts as the first again.
void ResetTeleporters();
// The first teleporter whose source is the character's position moves it.
void CheckTeleporters(cCharacter* character);
// The effects of the items lying where the character stands.
void WalkOnItems(cCharacter* character);
// Section "ADVANCEMENT n" of advance.scp; `again` 1 lets a character that
// already used one use another.
void UseAdvancementObject(cCharacter* character, int32_t number, int32_t again);
// A player takes on the look (and stats) of section "NPC n" of npc.scp.
void NpcTemplateGate(cCharacter* character, int32_t number);
// ... or only its body and skin.
void BodySkinGate(cCharacter* character, int32_t number);
// The fixed floor z at the slot's character, or -1.
int32_t FixedFloorHeight(int32_t slot);
