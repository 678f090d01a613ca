#pragma once
// Target callbacks with which staff discipline characters (kill, kick, jail,
// squelch, freeze) and restore them (resurrect, heal, set skills and stats).
#include <cstdint>

#include "gm/targeting.h"

void KillTarget(const TargetContext& t);        // 20
void ResurrectTarget(const TargetContext& t);   // 21
void KickTarget(const TargetContext& t);        // 25
void SetSkillTarget(const TargetContext& t);    // 36
void ManaTarget(const TargetContext& t);        // 113
void StaminaTarget(const TargetContext& t);     // 114
void HideTarget(const TargetContext& t);        // 131
void UnhideTarget(const TargetContext& t);      // 132
void FullStatsTarget(const TargetContext& t);   // 151
void InvulTarget(const TargetContext& t);       // 179
void SquelchTarget(const TargetContext& t);     // 223
void SetMurderTarget(const TargetContext& t);   // 240
void RevertSwapTarget(const TargetContext& t);  // 259

// Jail and release of the character with `serial`; -1 takes the serial of
// the slot's target reply (126, 127). The who-list gump calls them too.
void JailTarget(int32_t slot, int32_t serial);
void ReleaseTarget(int32_t slot, int32_t serial);

// The longest jail a wrap-aware deadline holds, in seconds.
constexpr int32_t kMaxJailSeconds = 2147483;

// Puts the callbacks above in the target registry (start-up).
void InstallDisciplineTargets();
