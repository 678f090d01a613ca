#pragma once
// Target callbacks with which staff read single objects (item and character
// statistics, tile records, skill lists) and change single fields of them.
#include <cstdint>

#include "gm/targeting.h"

void SetIdTarget(const TargetContext& t);          // 7
void ItemPropertyTarget(const TargetContext& t);   // 10, 28, 31, 63..66, 89, 90, 111, 122, 123, 129, 133
void ItemInfoTarget(const TargetContext& t);       // 12
void CharInfoTarget(const TargetContext& t);       // 13
void SetOwnerTarget(const TargetContext& t);       // 30
void SetCharOwnerTarget(int32_t slot, cCharacter* target);
void SetItemOwnerTarget(int32_t slot, cWorldItem* target);
void TileDataTarget(const TargetContext& t);       // 46
void SetVisibleTarget(const TargetContext& t);     // 61
void TweakTarget(const TargetContext& t);          // 62
void SetDirTarget(const TargetContext& t);         // 88
void ShowSkillsTarget(const TargetContext& t);     // 247
void SetiTarget(const TargetContext& t);           // 261

// One "KEY=value" piece of a SETI text on the item; false when the piece is
// malformed (nothing changed).
bool SetiAssign(cWorldItem* item, const char* piece);

// Puts the callbacks above in the target registry (start-up).
void InstallInspectTargets();
