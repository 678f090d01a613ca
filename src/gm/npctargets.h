/*
 * Gives the target registry its callbacks for NPCs, pets and vendors, which share one signature so
 * that they can sit in the same table. With a void result, a callback can show a refusal or
 * failure only through its own effects, such as a message to the client; the caller learns nothing
 * from it. The context comes as a const reference, so a callback reads the reply and the objects
 * in it but can't swap them for others. A new callback needs this same signature and an entry made
 * by InstallNpcTargets at start-up.
 */
#pragma once
// Target callbacks that edit NPC behaviour, command pets, store an NPC in a
// deed and open the vendor windows.
#include "gm/targeting.h"

void NpcActionTarget(const TargetContext& t);        // 53
void NpcFollowTarget(const TargetContext& t);        // 56
void NpcFollowerTarget(const TargetContext& t);      // 57
void NpcCircleTarget(const TargetContext& t);        // 59
void NpcWanderTarget(const TargetContext& t);        // 60
void NpcRectTarget(const TargetContext& t);          // 67
void ItemsBankTarget(const TargetContext& t);        // 105
void NpcAiTarget(const TargetContext& t);            // 106
void BankTarget(const TargetContext& t);             // 107
void SellTarget(const TargetContext& t);             // 112
void OpenLayerTarget(const TargetContext& t);        // 115
void MakeShopTarget(const TargetContext& t);         // 116
void PetFollowTarget(const TargetContext& t);        // 117
void PetAttackTarget(const TargetContext& t);        // 118
void PetTransferTarget(const TargetContext& t);      // 119
void GuardTarget(const TargetContext& t);            // 120
void BuyTarget(const TargetContext& t);              // 121
void FetchTarget(const TargetContext& t);            // 124
void SetSpeechTarget(const TargetContext& t);        // 135
void SetSpAttackTarget(const TargetContext& t);      // 150
void SetPoisonTarget(const TargetContext& t);        // 175
void SetPoisonedTarget(const TargetContext& t);      // 176
void SetSpaDelayTarget(const TargetContext& t);      // 177
void SetAdvObjTarget(const TargetContext& t);        // 178
void TrainerTarget(const TargetContext& t);          // 206
void SetSplitTarget(const TargetContext& t);         // 209
void SetSplitChanceTarget(const TargetContext& t);   // 210
void PlayerVendorBuyTarget(const TargetContext& t);  // 224
void NpcToDeedTarget(const TargetContext& t);        // 302

// Puts the callbacks above in the target registry (start-up).
void InstallNpcTargets();
