// Practice without an opponent: the training dummy takes a swing of the held
// weapon, the archery butte takes shots and gives some of them back; both
// train only the low levels of a skill. Ghosts practise on the living by
// disturbing their minds.
#include <cstdio>

#include "combat/combat.h"
#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "interact/dbl_single_click.h"
#include "net/SndPkg.h"
#include "net/attack.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/TmpEff.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kSkillTactics = 27;
constexpr int32_t kSkillArchery = 31;
constexpr int32_t kTrainingLimit = 300;
// Compared with "greater than", so 349 itself still trains, whereas the dummy already stops at
// kTrainingLimit.
constexpr int32_t kArcheryLimit = 349;
// Tested before the shot is added, so a butte holding 99 takes one more and only the shot after
// that is refused.
constexpr int32_t kButteCapacity = 99;
constexpr uint16_t kArrow = 0x0F3F;
constexpr uint16_t kBolt = 0x1BFB;
constexpr uint16_t kMissSound = 0x0238;
constexpr uint16_t kHitSound = 0x0234;
constexpr int32_t kPersecuteReach = 18;

// Turns a connection slot into its character. A slot outside the table becomes index -1 without
// touching currchar, and a null result is logged here, so callers just return.
cCharacter* SlotCharacter(int32_t slot) {
    const bool valid = slot >= 0 && slot < static_cast<int32_t>(kSlotCount);
    const int32_t index = valid ? currchar[static_cast<uint32_t>(slot)] : -1;
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

void Swing(cCharacter* ch) {
    if (ch->onHorse)
        cCombat::CombatOnHorse(ch);
    else
        cCombat::CombatOnFoot(ch);
}

// What a shot scores, by the draw g.
const char* RingText(int32_t g) {
    // The bounds are tried from low to high and the first match counts; negative draws land in the
    // miss as well.
    if (g <= 1) return "You miss the target";
    if (g <= 3) return "You hit the outer ring!";
    if (g <= 6) return "You hit the middle ring!";
    if (g <= 9) return "You hit the inner ring!";
    return "You hit the bullseye!!";
}

// Half of each kind back into the pack; false when a pile could not be made.
// A kind's counter empties as soon as it is paid, so a pile that fails after
// it never lets the next collect pay it again.
bool Collect(int32_t slot, cCharacter* ch, cWorldItem* butte) {
    // more1 counts the arrows in the butte and more2 the bolts. Halves are cut down and the
    // counters then go to 0: 5 arrows give back 2, and a single one gives back none and reports an
    // empty target.
    const int32_t arrows = butte->more1 / 2;
    const int32_t bolts = butte->more2 / 2;
    if (arrows > 0 && itemManager->SpawnItem(ch, arrows, nullptr, true, kArrow, 0, true) == nullptr) return false;
    butte->more1 = 0;
    if (bolts > 0 && itemManager->SpawnItem(ch, bolts, nullptr, true, kBolt, 0, true) == nullptr) return false;
    butte->more2 = 0;
    char text[96];
    if (arrows > 0 && bolts > 0)
        snprintf(text, sizeof text, "You pull %d arrows and %d bolts from the target", arrows, bolts);
    else if (arrows > 0)
        snprintf(text, sizeof text, "You pull %d arrows from the target", arrows);
    else if (bolts > 0)
        snprintf(text, sizeof text, "You pull %d bolts from the target", bolts);
    else
        snprintf(text, sizeof text, "%s", "This target is empty");
    SysMessage(slot, text);
    return true;
}

// A bow type of 0 means no bow, 1 fires arrows and any other type bolts. The refusals all come
// before the ammunition is taken, so a refused shot costs nothing.
void Shoot(int32_t slot, cCharacter* ch, cWorldItem* butte, int32_t bow) {
    if (bow == 0) {
        SysMessage(slot, "You need to equip a bow to use this.");
        return;
    }
    if (butte->more1 + butte->more2 > kButteCapacity) {
        SysMessage(slot, "You should empty the butte first!");
        return;
    }
    const uint16_t ammo = bow == 1 ? kArrow : kBolt;
    if (ch->CountItems(ammo, -1, -1) <= 0) {
        SysMessage(slot, "You have nothing to fire!");
        return;
    }
    // The missile moves from the pack into the matching counter whether or not the shot scores,
    // and Collect later pays half of it back.
    ch->DeleteAmount(1, ammo, -1, -1);
    if (bow == 1)
        ++butte->more1;
    else
        ++butte->more2;
    Swing(ch);
    if (ch->skill[kSkillArchery] > kArcheryLimit)
        SysMessage(slot, "You learn nothing from practicing here");
    else
        ch->CheckSkill(kSkillArchery, 0, 1000);
    // Read after the skill check, so a gain from this shot already counts. A skill of 0 draws -100
    // to 99, which divides to -1 or 0, a miss each time; 1000 draws 900 to 1099, so 9 or 10, the
    // inner ring or the bullseye.
    const int32_t g = (Random15() % 200 + ch->skill[kSkillArchery] - 100) / 100;
    SysMessage(slot, RingText(g));
    SoundEffect(ch, g <= 1 ? kMissSound : kHitSound);
}

}  // namespace

void cSkills::TrainingDummy(int32_t slot) {
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) return;
    // Any bow is turned away here, before the swing, the sound and the training.
    if (ch->GetBowType() != 0) {
        SysMessage(slot, "Practice archery on archery buttes !");
        return;
    }
    const int32_t skill = GetCombatSkill(ch);
    Swing(ch);
    SoundEffect(ch, static_cast<uint16_t>(0x013B + Random15() % 3));
    cWorldItem* dummy = ch->GetLastUsedItem();
    // Only a dummy at rest is set swinging. One already showing the swinging id gets no second
    // effect, but the player still trains on it.
    if (dummy != nullptr && (dummy->GetId() == 0x1070 || dummy->GetId() == 0x1074)) {
        dummy->SetId(dummy->GetId() == 0x1070 ? 0x1071 : 0x1075);
        // The item effect turns it back once it has stopped swinging.
        AddItemTmpEffect(ch, dummy, 14, 0, 0, 0);
        dummy->Refresh();
    }
    // At the limit the method ends here, so Tactics gains nothing either, even when it is still
    // low.
    if (ch->skill[skill] >= kTrainingLimit) {
        SysMessage(slot, "You feel you would gain no more from using that.");
        return;
    }
    ch->CheckSkill(skill, 0, 1000);
    // Tactics has its own limit test, and its check runs against an upper bound of 250 instead of
    // 1000.
    if (ch->skill[kSkillTactics] < kTrainingLimit) ch->CheckSkill(kSkillTactics, 0, 250);
}

void cSkills::ArcheryButte(int32_t slot, cWorldItem* butte) {
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr || butte == nullptr) return;
    const int32_t bow = ch->GetBowType();
    if (ch->pos.plane != butte->pos.plane) return;
    // The distance stays -1 unless the player stands in line with the butte on its open side:
    // along x for 0x100A, along y for 0x100B. Out of line, or on the butte's own tile, nothing
    // happens and nothing is said.
    int32_t d = -1;
    if (butte->GetId() == 0x100A && ch->pos.y == butte->pos.y && ch->pos.x >= butte->pos.x)
        d = ch->pos.x - butte->pos.x;
    if (butte->GetId() == 0x100B && ch->pos.x == butte->pos.x && ch->pos.y >= butte->pos.y)
        d = ch->pos.y - butte->pos.y;
    if (d < 0 || d == 0) return;
    // One tile away collects, 5 to 8 tiles shoots. At 2 to 4 tiles, or beyond 8, the player is
    // told the place is wrong.
    if (d == 1) {
        Collect(slot, ch, butte);
    } else if (d >= 5 && d <= 8) {
        Shoot(slot, ch, butte, bow);
    } else {
        SysMessage(slot, "You cant use that from here.");
    }
}

void cSkills::Persecute(int32_t slot, cCharacter* ghost) {
    // A caller may leave the ghost null; the slot's own character is then used.
    if (ghost == nullptr) ghost = SlotCharacter(slot);
    if (ghost == nullptr) return;
    cCharacter* target = ghost->GetCombatTarget();
    if (target == nullptr || target->HasGMRights()) return;
    // Only the living near the ghost can be disturbed.
    if (target->dead || !CharsInVisualRange(ghost, target)) return;
    // GM rights skip the waiting time. The timer is started only after a successful disturbance,
    // so a failed try may be repeated at once.
    if (!ghost->skillTimer.Passed() && !ghost->HasGMRights()) {
        SysMessage(slot, "You are unable to persecute him now...rest a little...");
        return;
    }
    // The draw adds 0 to 19 and the sum must exceed 45: an intelligence of 26 can't succeed, 27
    // needs the highest draw, and 46 can't fail.
    if (ghost->GetIntelligence() + Random15() % 20 <= 45) {
        SysMessage(slot, "Your mind is not strong enough to disturb the enemy.");
        return;
    }
    // An intelligence of 60 drains 60 / 10 + 3 = 9 mana. A target with that much or less ends at
    // 0, never below.
    const int32_t drain = ghost->GetIntelligence() / 10 + 3;
    target->mana = target->mana > drain ? target->mana - drain : 0;
    UpdateStatBar(target, 1);
    SysMessage(slot, "Your spiritual forces disturb the enemy!");
    const int32_t targetSlot = target->npc ? -1 : target->GetSocket();
    if (targetSlot >= 0) SysMessage(targetSlot, "A damned soul is disturbing your mind!");
    ghost->skillTimer.SetSeconds(static_cast<uint32_t>(srvParms.SKILLDELAY > 0 ? srvParms.SKILLDELAY : 0));
    // The 32 extra bytes hold the 27 characters after the name and the closing zero.
    char text[kCharNameSize + 32];
    snprintf(text, sizeof text, "%s is persecuted by a ghost!!", target->name);
    // Caps the number of connections at the table size, so perm and currchar are not read past
    // their ends.
    const int32_t live = now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount);
    for (int32_t s = 0; s < live; ++s) {
        const uint32_t u = static_cast<uint32_t>(s);
        if (perm[u] == 0) continue;
        const cCharacter* viewer = charManager->GetChar(currchar[u]);
        // The reach is measured from the ghost, not from the target over whom the emote appears.
        if (viewer != nullptr && ghost->WithinDistance(viewer, kPersecuteReach)) NpcEmote(s, target, text, false);
    }
}

// Use and attack code reach these methods through the entry tables, so this has to run before
// those entries are called.
void InstallTrainingEntries() {
    useEntries.trainingDummy = &cSkills::TrainingDummy;
    useEntries.archeryButte = &cSkills::ArcheryButte;
    attackEntries.persecute = &cSkills::Persecute;
}
