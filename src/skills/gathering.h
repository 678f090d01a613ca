#pragma once
// Mining, lumberjacking, grave digging and fishing: the target replies of the
// gathering tools, the regrowing resource areas behind the first two, and
// the skill-tiered loot lists of fishing and graves.
#include <cstdint>

struct TargetContext;
class cCharacter;

// One regrowth of a resource area at `now`: steps of `rate` per respawn time
// passed, at most `full` steps, capped at `full`.
void RegrowCell(int32_t& amount, uint32_t& next, int32_t full, int32_t rate, uint32_t respawnMs, uint32_t now);
// Both grids empty again: the next use fills them (tests; a restart does it).
void ResetResourceGrids();

// The fishing cursor's reply and the catch that follows it at once.
void FishTarget(const TargetContext& t);
void FishCatch(int32_t slot, cCharacter* fisher);
// An entry of the loot list "<list> <tier>" of a script slot, the tier drawn
// by the character's skill; true when nothing was given.
bool GiveFromSkillList(int32_t slot, cCharacter* ch, int32_t scriptSlot, int32_t skill, const char* list);
// Items of an id lying within the ranges of the character on its plane, in
// the sector cells around it; their serials into `out`, at most `most`.
int32_t FindNearbyItems(const cCharacter* ch, uint16_t id, int32_t xRange, int32_t yRange, int32_t most,
                        int32_t* out);

// The mining and fishing cursors and the axe on a tree. Start-up calls it.
void InstallGatheringTargets();
