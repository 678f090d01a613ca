/*
 * Makes two reagents by hand: blood drawn into a vial and powder ground from bones. A reply to the
 * vial's cursor reaches NecroTakeBlood, which checks vial and dagger and then samples either a
 * character or a corpse. Both samplers note the kind of blood in the vial's more1 before they call
 * NecroMakeReagent, which reads that field to choose rare or common blood, so the order matters.
 * Bones take a separate branch of NecroMakeReagent and need no cursor. In both branches the source
 * is used up after the reagent has been created.
 */
#include "magic/necroreagents.h"

#include <cstdio>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "gm/targeting.h"
#include "net/SndPkg.h"
#include "server/TmpEff.h"
#include "server/lighttime.h"
#include "server/notoriety.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kBloodTarget = 186;
constexpr uint16_t kFirstBone = 0x1B11;
constexpr uint16_t kLastBone = 0x1B1C;
constexpr uint16_t kBonePowder = 0x0F8F;
constexpr uint16_t kRareBlood = 0x0F82;    // 3970
constexpr uint16_t kCommonBlood = 0x0F7D;  // 3965
// What the spells count as a reagent: made ones too, or no cast could use them.
constexpr int32_t kReagentType = 40;
constexpr int32_t kMadeMark = 666;
constexpr int32_t kSampleReach = 2;
// A sample costs 2 to 7 hit points, so a donor at 11, the lowest that passes, keeps at least 4.
constexpr int32_t kTooWounded = 10;
constexpr uint8_t kCorpseSamples = 4;
// Serials from 1 up to this one are characters; NecroTakeBlood looks for an item with any other.
constexpr int32_t kLastCharSerial = 0x3FFFFFFF;

// Four grinding steps, three seconds apart.
void StartGrinding(cCharacter* ch) {
    for (uint8_t seconds : {0, 3, 6, 9}) AddTmpEffect(ch, 9, 0, seconds, 0, 0);
}

// The vial the cursor was sent for: an empty vial in the sampler's pack.
cWorldItem* SamplingVial(const cCharacter* ch) {
    // The vial is checked again here because the reply comes later than the double-click: by then
    // it may have been deleted, changed or moved out of the pack.
    cWorldItem* vial = ch->GetLastUsedItem();
    const cWorldItem* pack = ch->GetBackpack();
    if (vial == nullptr || vial->deleted != 0 || vial->GetId() != kEmptyVialId) return nullptr;
    if (pack == nullptr || !pack->Contains(vial)) return nullptr;
    return vial;
}

void SampleCharacter(int32_t slot, cCharacter* sampler, cCharacter* victim, cWorldItem* vial) {
    // A vial used on a corpse may still hold 1 here, which would turn this blood into the rare
    // kind.
    vial->more1 = 0;
    // NPCs give no blood.
    if (victim->npc != 0) return;
    // Sampling oneself skips the distance check and the karma change, but the wound limit still
    // applies.
    if (victim == sampler) {
        if (sampler->GetHp() <= kTooWounded) {
            SysMessage(slot, "You are too wounded to continue.");
            return;
        }
        SysMessage(slot, "You prick your finger and fill the vial.");
    } else {
        if (!sampler->WithinDistance(victim, kSampleReach)) {
            SysMessage(slot, "That individual is not anywhere near you.");
            return;
        }
        // Repeated samples must not bleed a player to death.
        if (victim->GetHp() <= kTooWounded) {
            SysMessage(slot, "That individual is too wounded to continue.");
            return;
        }
        // The victim may have no connection, in which case the sample goes on without a notice.
        const int32_t victimSlot = victim->GetSocket();
        if (victimSlot >= 0) {
            char text[128];
            snprintf(text, sizeof text, "%s has pricked you with a dagger and sampled your blood.", sampler->name);
            SysMessage(victimSlot, text);
        }
        // Widened before the sign is turned, so the lowest 32-bit karma cannot overflow. The
        // change mirrors the victim's karma: a victim at 500 passes -500, one at -500 passes 500.
        AdjustKarma(sampler, victim, -static_cast<int64_t>(victim->karma));
    }
    // The random part is 0 to 5, for a loss of 2 to 7.
    victim->DecreaseHp(2 + Random15() % 6);
    NecroMakeReagent(slot, vial, kEmptyVialId);
}

void SampleCorpse(int32_t slot, cCharacter* sampler, cWorldItem* corpse, cWorldItem* vial) {
    if (corpse->corpse == 0) {
        SysMessage(slot, "That is not a person or a corpse!");
        return;
    }
    if (!sampler->WithinDistance(corpse, kSampleReach)) {
        SysMessage(slot, "That individual is not anywhere near you.");
        return;
    }
    // The corpse's more1 decides the kind of blood: 1 gives the rare one, any other value the
    // common one.
    vial->more1 = corpse->more1;
    // Charged before the sample count is looked at, so trying an exhausted corpse costs karma too.
    AdjustKarma(sampler, nullptr, -1000);
    // more2 counts the samples already taken: at 0 to 3 another is allowed, at 4 the corpse is
    // used up.
    if (corpse->more2 >= kCorpseSamples) {
        SysMessage(slot, "You examine the corpse but, decide any further blood samples would be to contaminated.");
        return;
    }
    SysMessage(slot, "You take a sample of blood from the corpse.");
    NecroMakeReagent(slot, vial, kEmptyVialId);
    ++corpse->more2;
}

}  // namespace

void NecroTakeBlood(const TargetContext& t) {
    cCharacter* ch = t.replier;
    if (ch == nullptr) return;
    cWorldItem* vial = SamplingVial(ch);
    if (vial == nullptr) return;
    const cWorldItem* weapon = ch->GetWeapon();
    if (weapon == nullptr || !IsDaggerId(weapon->GetId())) {
        SysMessage(t.slot, "You do not have a dagger equipped.");
        return;
    }
    const int32_t serial = t.reply.serial;
    // A character serial ends here even when no character was found, so it is never tried as a
    // corpse.
    if (serial >= 1 && serial <= kLastCharSerial) {
        if (t.character != nullptr) SampleCharacter(t.slot, ch, t.character, vial);
        return;
    }
    if (t.item != nullptr && t.item->deleted == 0) SampleCorpse(t.slot, ch, t.item, vial);
}

void NecroMakeReagent(int32_t slot, cWorldItem* item, uint16_t id) {
    // An out-of-range slot becomes index -1 instead of reading past currchar, and the log below
    // then shows -1.
    const int32_t index = slot >= 0 && slot < static_cast<int32_t>(kSlotCount) ? currchar[static_cast<uint32_t>(slot)] : -1;
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    if (item == nullptr || itemManager == nullptr) return;
    if (id >= kFirstBone && id <= kLastBone) {
        char text[128];
        snprintf(text, sizeof text, "%s is grinding some bone into powder.", ch->name);
        NpcEmoteAll(ch, text, 1);
        StartGrinding(ch);
        cWorldItem* powder =
            itemManager->SpawnItemUpdateStatus(slot, ch, 1, "bone powder", true, kBonePowder, 0, true, true);
        // The bones are deleted further down, so the player keeps them when no powder could be
        // created.
        if (powder == nullptr) return;
        powder->morex = kMadeMark;
        powder->more1 = 1;
        powder->type = kReagentType;
        // The whole pile goes into one grinding.
        itemManager->DeleteItem(item);
        return;
    }
    if (id != kEmptyVialId) return;
    const bool rare = item->more1 == 1;
    cWorldItem* blood =
        itemManager->SpawnItemUpdateStatus(slot, ch, 1, "#", true, rare ? kRareBlood : kCommonBlood, 0, true, true);
    if (blood == nullptr) return;
    blood->value = rare ? 15 : 10;
    blood->morex = kMadeMark;
    blood->type = kReagentType;
    // Takes one vial off the pile, and just after the blood exists, so a failed spawn costs
    // nothing.
    item->ReduceAmount(1);
}

void InstallNecroReagentTargets() { SetTargetCallback(kBloodTarget, NecroTakeBlood); }
