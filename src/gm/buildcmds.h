#pragma once
// World building: the commands that place, fill, duplicate, rename and
// trigger (buildcmds.cpp), the callbacks that place and move objects at a
// target (placetargets.cpp) and those that work on a box of two corners
// (areatargets.cpp).
#include <cstdint>

class cCharacter;
class cWorldItem;
struct TargetContext;

// A box filled with tiles holds at most this many: a bigger one would fill
// the item table.
constexpr int64_t kMaxTileBox = 10000;
inline constexpr const char* kTileBoxTooLarge = "That area is too large (at most 10000 tiles).";

// True when the graphic's tile data marks it pileable.
bool PileableGraphic(uint16_t id);
// An empty box, or one of at most kMaxTileBox tiles lying on the caller's plane.
bool TileBoxFits(const cCharacter* ch, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Handlers of the command table.
void command_addx(int32_t slot);
void command_additem(int32_t slot);
void command_addnpc(int32_t slot);
void command_dupe(int32_t slot);
void command_tile(int32_t slot);
void command_tilew(int32_t slot);
void command_gmopen(int32_t slot);
void command_ls(int32_t slot);
void command_rename(int32_t slot);
void command_rename2(int32_t slot);
void command_title(int32_t slot);
void command_wtrig(int32_t slot);
void command_npcrect(int32_t slot);
void command_npccircle(int32_t slot);
void command_npcwander(int32_t slot);
void command_command(int32_t slot);

// Placing by target (placetargets.cpp).
void AddItemTarget(const TargetContext& t);         // 0
void TeleTarget(const TargetContext& t);            // 2
void AddDummyNpcTarget(const TargetContext& t);     // 33
void TeleStuffTarget(const TargetContext& t);       // 214
void TeleStuffPlaceTarget(const TargetContext& t);  // 215
void CloneNpcTarget(const TargetContext& t);        // 262
// Two-corner boxes (areatargets.cpp).
void TileBoxTarget(const TargetContext& t);         // 198
void TileScriptBoxTarget(const TargetContext& t);   // 299
void KillNpcsBoxTarget(const TargetContext& t);     // 300
void SwapTarget(const TargetContext& t);            // 301

// The callbacks of the building, placing and box cursors. Start-up calls it.
void InstallBuildTargets();
