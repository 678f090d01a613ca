// Bandages on a patient: a ghost brought back, poison countered, or hit
// points healed. Humans need healing and anatomy, every other body
// veterinary and animal lore; a human heals over a timed effect, a creature
// at once. Every use past the first refusals holds the healer's hands for
// the object delay plus the bandage delay.
#include <algorithm>

#include "core/SrvParms.h"
#include "core/log.h"
#include "core/random.h"
#include "gm/targeting.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/entries.h"
#include "server/TmpEff.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"

namespace {

// A target reply enters at HealingTarget, which settles the bandage, the patient, combat and
// distance, then sends the patient to one of three treatments by state: dead, poisoned, or merely
// hurt. Each treatment states its own refusals before it rolls any skill, and those refusals cost
// nothing. Once a roll is made, Finish takes one bandage and starts the use delay; a failed
// veterinary check is the exception and starts only the delay.
constexpr int32_t kAnatomy = 1;
constexpr int32_t kAnimalLore = 2;
constexpr int32_t kHealing = 17;
constexpr int32_t kVeterinary = 39;
constexpr uint16_t kBandage = 0x0E21;
// Used twice: as the least base skill a healer must have, and as the low bound of both rolls that
// follow.
constexpr int32_t kResurrectSkill = 800;
constexpr int32_t kCureSkill = 600;
constexpr int32_t kHealingEffect = 35;
constexpr uint8_t kSelfHealSeconds = 10;
constexpr uint8_t kOtherHealSeconds = 4;

// Only these two body ids count as human. A patient in any other body, player or not, is treated
// with the creature skills.
bool HumanBody(const cCharacter* c) {
    const uint16_t body = c->GetBody();
    return body == 0x0190 || body == 0x0191;
}

// The healer's last used item when it is a bandage it carries; a stale
// serial or something else double-clicked last is no bandage at all.
cWorldItem* CarriedBandage(const cCharacter* healer) {
    cWorldItem* item = healer->GetLastUsedItem();
    if (item == nullptr || item->deleted != 0 || item->GetId() != kBandage) return nullptr;
    // The bandage was double-clicked earlier, so it may have left the pack before the target reply
    // arrives; this looks again at reply time.
    const cWorldItem* pack = healer->GetBackpack();
    if (pack == nullptr || !pack->Contains(item)) return nullptr;
    return item;
}

// Any one of three war flags is enough: the patient's, the healer's, or that of the character
// GetAttacker returns, which may be null.
bool InFight(const cCharacter* healer, const cCharacter* patient) {
    const cCharacter* opponent = healer->GetAttacker();
    return patient->war != 0 || healer->war != 0 || (opponent != nullptr && opponent->war != 0);
}

// Only an innocent healer has something to lose here, and treating oneself never counts.
bool WrongdoerPatient(const cCharacter* healer, const cCharacter* patient) {
    if (healer == patient || (healer->notoriety & kNotoInnocent) == 0) return false;
    return patient->criminalTime > 0 || (patient->notoriety & kNotoMurderer) != 0;
}

void SetUseDelay(cCharacter* healer) {
    const int32_t seconds = srvParms.OBJECTDELAY + srvParms.BANDAGEDELAY;
    // A negative sum would turn into a huge unsigned number: settings of 1 and -3 give -2, which
    // the cast alone would make 4294967294 seconds.
    healer->useDelay.SetSeconds(static_cast<uint32_t>(std::max(seconds, 0)));
}

// Callers make this their last step and do not touch the bandage afterwards.
void Finish(cCharacter* healer, cWorldItem* bandage) {
    bandage->ReduceAmount(1);
    SetUseDelay(healer);
}

// Two checks in a row; the second only after the first succeeded.
bool BothSucceed(cCharacter* healer, int32_t first, int32_t second, int32_t low) {
    return healer->CheckSkill(first, low, 1000) && healer->CheckSkill(second, low, 1000);
}

void Resurrect(int32_t slot, cCharacter* healer, cCharacter* patient, cWorldItem* bandage) {
    if (srvParms.BANDAGECANRES == 0) {
        SysMessage(slot, "Too late! The bandages won't help anymore.");
        return;
    }
    // Base skill counts here, where Cure reads the current skill. Both skills must reach 800, and
    // exactly 800 passes.
    if (healer->baseSkill[kHealing] < kResurrectSkill || healer->baseSkill[kAnatomy] < kResurrectSkill) {
        SysMessage(slot, "You are not skilled enough to resurrect");
        return;
    }
    // Ownership is asked of the ghost, not the healer: a ghost in a house it does not own is
    // refused whoever treats it.
    const cWorldItem* house = laterEntries.findHouseAt(patient->pos);
    if (house != nullptr && !patient->IsOwnerOf(house)) {
        SysMessage(slot, "That player is in someone else's house!");
        return;
    }
    // A ghost that cannot come back (offline, on a door) is no success.
    if (BothSucceed(healer, kHealing, kAnatomy, kResurrectSkill) && patient->Resurrect())
        SysMessage(slot, "Because of your skill, you were able to resurrect the ghost.");
    else
        SysMessage(slot, "You failed to resurrect the ghost");
    // Reached by success and failure alike, so a failed attempt also uses up a bandage.
    Finish(healer, bandage);
}

void Cure(int32_t slot, cCharacter* healer, cCharacter* patient, cWorldItem* bandage) {
    const bool human = HumanBody(patient);
    const int32_t first = human ? kHealing : kVeterinary;
    const int32_t second = human ? kAnatomy : kAnimalLore;
    // The bound itself is refused: 600 in either skill is too little, 601 in both goes on to the
    // rolls.
    if (healer->skill[first] <= kCureSkill || healer->skill[second] <= kCureSkill) {
        SysMessage(slot, "You are not skilled enough to cure poison.");
        SysMessage(slot, "The poison in your target's system counters the bandage's effect.");
        return;
    }
    if (BothSucceed(healer, first, second, kCureSkill)) {
        // Level and end time are cleared together, so no old end time outlives the poison.
        patient->poisoned = 0;
        patient->poisonEndTime.Clear();
        SysMessage(slot, "Because of your skill, you were able to counter the poison.");
        DrawChar(slot, patient, false);
        // The patient gets a redraw of its own only when it is a connected player other than the
        // healer; -1 stands for no connection.
        const int32_t own = patient->npc ? -1 : patient->GetSocket();
        if (patient != healer && own >= 0) DrawChar(own, patient, false);
    } else {
        SysMessage(slot, "You fail to counter the poison");
    }
    Finish(healer, bandage);
}

// The gain of one bandage from a treating skill and its lore skill.
int32_t Gain(int32_t treat, int32_t lore) { return RandomInt(treat / 50 + lore / 50 + 3, treat / 20 + lore / 50 + 10); }

void Heal(int32_t slot, cCharacter* healer, cCharacter* patient, cWorldItem* bandage) {
    // Strength serves as the ceiling for hit points, both for this refusal and for the cap below.
    const int32_t full = patient->GetStrength();
    if (patient->GetHp() >= full) {
        SysMessage(slot, "That being is not damaged");
        return;
    }
    if (HumanBody(patient)) {
        if (healer->CheckSkill(kHealing, 0, 1000)) {
            // With both skills at 1000 the bounds are 20+20+3 = 43 and 50+20+10 = 80; with both at
            // 0 they are 3 and 10.
            const int32_t gain = Gain(healer->skill[kHealing], healer->skill[kAnatomy]);
            // Capped so the effect never aims past full: at 90 of 100 with a gain of 43 the target
            // is 100, and the effect is handed (100-90)/2 = 5.
            const int32_t target = std::min(patient->GetHp() + gain, full);
            const uint8_t seconds = healer == patient ? kSelfHealSeconds : kOtherHealSeconds;
            AddTmpEffectPair(healer, patient, kHealingEffect, static_cast<uint8_t>((target - patient->GetHp()) / 2), 0,
                             seconds, 0);
        } else {
            SysMessage(slot, "You apply the bandages, but they barely help!");
            // The patient is known to be below full here, so this single point cannot overshoot.
            patient->IncreaseHp(1);
        }
        Finish(healer, bandage);
        return;
    }
    if (!healer->CheckSkill(kVeterinary, 0, 1000)) {
        SysMessage(slot, "You are not skilled enough to heal that creature.");
        // The delay starts without Finish, so the bandage is kept.
        SetUseDelay(healer);
        return;
    }
    patient->IncreaseHp(Gain(healer->skill[kVeterinary], healer->skill[kAnimalLore]));
    SysMessage(slot, "You apply the bandages and the creature looks a bit healthier.");
    Finish(healer, bandage);
}

}  // namespace

void cSkills::HealingTarget(const TargetContext& t) {
    cCharacter* healer = t.replier;
    if (healer == nullptr) {
        LOG('C', "invalid char index <%i>\n", -1);
        return;
    }
    cWorldItem* bandage = CarriedBandage(healer);
    cCharacter* patient = t.character;
    // Both cases end without a message.
    if (bandage == nullptr || patient == nullptr) return;
    if (srvParms.BANDAGEINCOMBAT == 0 && InFight(healer, patient)) {
        SysMessage(t.slot, "You can`t heal while in a fight!");
        return;
    }
    if (!CharInRange(healer, patient, 1)) {
        SysMessage(t.slot, "You are not close enough to apply the bandages.");
        return;
    }
    // Decided before the treatment is chosen, so the healer is marked whatever the treatment then
    // answers.
    if (WrongdoerPatient(healer, patient)) MakeCriminal(healer);
    // Death is tested first so that a ghost is never cured or healed. Poison comes next, so a
    // poisoned patient gets no hit points until it is cured.
    if (patient->dead != 0)
        Resurrect(t.slot, healer, patient, bandage);
    else if (patient->poisoned > 0)
        Cure(t.slot, healer, patient, bandage);
    else
        Heal(t.slot, healer, patient, bandage);
}

// The code that raises the healing cursor has to use this same number.
void InstallHealingTarget() { SetTargetCallback(130, cSkills::HealingTarget); }
