#pragma once
// Target callbacks that change what a character may do: its PRIV bytes,
// the Game Master and Counselor roles, its command clearances; and the
// account comment lookup. Each change is written to the maker's GM log,
// and nobody grants rights he does not hold himself.
#include <cstdint>

#include "gm/targeting.h"

void SetPrivTarget(const TargetContext& t);          // 9
void MakeGMTarget(const TargetContext& t);           // 14
void MakeCounselorTarget(const TargetContext& t);    // 15
void AccountCommentTarget(const TargetContext& t);   // 48
void GrantCommandTarget(const TargetContext& t);     // 225
void ShowCommandsTarget(const TargetContext& t);     // 226
void SetClearanceTarget(const TargetContext& t);     // 250

// Hair and beard deleted; every other worn item but the backpack and the
// bank box moved into the backpack (made when missing); then redrawn.
void StripToBackpack(cCharacter* character);

// Puts the callbacks above in the target registry (start-up).
void InstallPrivTargets();
