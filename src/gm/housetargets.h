#pragma once
// Target callbacks of house management (the register, ejecting, transfer,
// lock-downs) and of keys, and the townhouse deed's placement.
#include "gm/targeting.h"

void KeyTarget(const TargetContext& t);             // 11
void TownhouseDeedTarget(const TargetContext& t);   // 78
void HouseTransferTarget(const TargetContext& t);   // 227
void HouseEjectTarget(const TargetContext& t);      // 228
void HouseBanTarget(const TargetContext& t);        // 229
void HouseFriendTarget(const TargetContext& t);     // 230
void HouseUnlistTarget(const TargetContext& t);     // 231
void LockDownTarget(const TargetContext& t);        // 232
void ReleaseItemTarget(const TargetContext& t);     // 233
void SecureTarget(const TargetContext& t);          // 234

// Puts the callbacks above in the target registry (start-up).
void InstallHouseTargets();
