// The bard's two-target skills and the search for hidden characters.
// Enticement makes a creature follow someone, provocation sets it on
// someone; the first cursor remembers the creature, the second decides.
// Detecting hidden reveals hiders near the searched spot.
#include <cmath>
#include <cstdio>

#include "core/globalstate.h"
#include "gm/targeting.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "server/notoriety.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/copies.h"
#include "world/mapregions.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kSkillDetectingHidden = 14;
constexpr int32_t kSkillEnticement = 15;
constexpr int32_t kSkillHiding = 21;
constexpr int32_t kSkillProvocation = 22;
constexpr int32_t kSkillMusicianship = 29;
constexpr int32_t kBardReach = 18;
// Upper bound on the steps of one area walk, so the search ends even if the iterator keeps
// returning characters.
constexpr int32_t kAreaLimit = 66665;
constexpr uint8_t kInvulnerable = 0x04;   // PRIV
constexpr uint8_t kPermanentHide = 0x08;  // PRIV2
constexpr const char* kNoInstrument = "You do not have an instrument to play on!";

// Serials come from the client: only what the bard could hear reaches it.
bool InReach(int32_t slot, const cCharacter* bard, const cCharacter* other) {
    if (bard->WithinDistance(other, kBardReach)) return true;
    SysMessage(slot, "That is too far away.");
    return false;
}

// Either sign is enough: the invulnerable bit or a nonzero shop value.
bool Untouchable(const cCharacter* c) { return (c->priv & kInvulnerable) != 0 || c->shop != 0; }

}  // namespace

// First half of enticement: it only vets the creature and opens the second cursor. No skill is
// rolled until Entice2Target, so the well-played music here says nothing about success.
void cSkills::Entice1Target(const TargetContext& t) {
    cCharacter* creature = t.character;
    if (creature == nullptr || t.replier == nullptr) return;
    const int32_t slot = t.slot;
    if (!InReach(slot, t.replier, creature)) return;
    const cWorldItem* instrument = GetInstrument(slot);
    if (instrument == nullptr) {
        SysMessage(slot, kNoInstrument);
        return;
    }
    if (Untouchable(creature)) {
        SysMessage(slot, " You cant entice that npc!");
        return;
    }
    if (creature->InGuardedRegion()) {
        SysMessage(slot, " You cant do that in town!");
        return;
    }
    if (!creature->npc) {
        SysMessage(slot, "You cannot entice other players.");
        return;
    }
    // The serial is kept for the slot rather than a pointer, because the creature may be gone by
    // the time the player answers. Cursor 82 must stay the number under which Entice2Target is
    // registered.
    SetAddIdSerial(slot, creature->serial);
    TargetCursor(slot, 82, "You play your music, luring them near. Whom do you wish them to follow?");
    PlayInstrumentWell(slot, instrument);
}

void cSkills::Entice2Target(const TargetContext& t) {
    cCharacter* leader = t.character;
    cCharacter* bard = t.replier;
    if (leader == nullptr || bard == nullptr) return;
    const int32_t slot = t.slot;
    const cWorldItem* instrument = GetInstrument(slot);
    if (instrument == nullptr) {
        SysMessage(slot, kNoInstrument);
        return;
    }
    // A creature that no longer exists gives null. The music and both skill checks still go ahead
    // then, but nobody is made to follow.
    cCharacter* creature = FindCharBySerial(GetAddIdSerial(slot));
    // Distances are measured again, as bard, leader and creature may all have moved since the
    // first cursor.
    if (!InReach(slot, bard, leader) || (creature != nullptr && !InReach(slot, bard, creature))) return;
    // Both run, so both skills may gain.
    const bool enticed = bard->CheckSkill(kSkillEnticement, 0, 1000);
    const bool played = bard->CheckSkill(kSkillMusicianship, 0, 1000);
    if (enticed && played) {
        if (creature != nullptr) {
            creature->SetFollowTarget(leader);
            creature->wanderMode = 1;
        }
        SysMessage(slot, "You play your hypnotic music, luring them near your target.");
        PlayInstrumentWell(slot, instrument);
        return;
    }
    SysMessage(slot, "Your music fails to attract them.");
    PlayInstrumentPoorly(slot, instrument);
}

// First half of provocation, built like Entice1Target: the creature is vetted and remembered, and
// the skills wait for the second cursor. The guarded-region test is left to Provoke2Target, where
// it applies to the victim.
void cSkills::Provoke1Target(const TargetContext& t) {
    cCharacter* creature = t.character;
    if (creature == nullptr || t.replier == nullptr) return;
    const int32_t slot = t.slot;
    if (!InReach(slot, t.replier, creature)) return;
    const cWorldItem* instrument = GetInstrument(slot);
    if (instrument == nullptr) {
        SysMessage(slot, kNoInstrument);
        return;
    }
    if (!creature->npc) {
        SysMessage(slot, "You cannot provoke other players.");
        return;
    }
    // Guards and shopkeepers are never set on anyone.
    if (Untouchable(creature)) {
        SysMessage(slot, " You cant provoke that npc!");
        return;
    }
    SetAddIdSerial(slot, creature->serial);
    TargetCursor(slot, 80,
                 "You play your music, inciting anger, and your target begins to look furious. Whom do you wish it "
                 "to attack?");
    PlayInstrumentWell(slot, instrument);
}

// Two checks in a row decide the outcome. Failed musicianship ends it with no fight; after good
// music, provocation only chooses whom the creature attacks, the victim on success or the bard on
// failure.
void cSkills::Provoke2Target(const TargetContext& t) {
    cCharacter* victim = t.character;
    cCharacter* bard = t.replier;
    if (victim == nullptr || bard == nullptr) return;
    const int32_t slot = t.slot;
    cCharacter* creature = FindCharBySerial(GetAddIdSerial(slot));
    if (creature == nullptr) return;
    if (!InReach(slot, bard, victim) || !InReach(slot, bard, creature)) return;
    if (victim->InGuardedRegion()) {
        SysMessage(slot, "You cant do that in town!");
        return;
    }
    if (victim == creature) {
        SysMessage(slot, "Silly bard! You can't get something to attack itself.");
        return;
    }
    const cWorldItem* instrument = GetInstrument(slot);
    if (instrument == nullptr) {
        SysMessage(slot, kNoInstrument);
        return;
    }
    // Returning here also means that provocation is not rolled at all, unlike enticement, where
    // both skills are checked every time.
    if (!bard->CheckSkill(kSkillMusicianship, 0, 1000)) {
        PlayInstrumentPoorly(slot, instrument);
        SysMessage(slot, "You play rather poorly and to no effect.");
        return;
    }
    PlayInstrumentWell(slot, instrument);
    // The bard is the opponent unless the provocation succeeds, so EngageCombat below has a target
    // on both paths.
    cCharacter* opponent = bard;
    if (bard->CheckSkill(kSkillProvocation, 0, 1000)) {
        // The victim was already found to be outside a guarded region, so this covers a bard who
        // stands inside one and stirs up a fight beyond it.
        if (bard->InGuardedRegion()) SpawnGuard(bard, bard, bard->pos.x + 1, bard->pos.y, bard->pos.z);
        SysMessage(slot, "Your music succeeds as you start a fight.");
        opponent = victim;
    } else {
        SysMessage(slot, "Your music fails to incite enough anger.");
    }
    EngageCombat(creature, opponent);
    // The fixed words take 23 characters and the terminating zero one more, so the 32 extra bytes
    // cover them beside two names.
    char text[2 * kCharNameSize + 32];
    snprintf(text, sizeof text, "* You see %s attacking %s *", creature->name, opponent->name);
    NpcTalkAllInRange(creature, text, false);
}

int32_t cSkills::DetectDifficulty(int32_t hiding, double range, double distance) {
    // Range is the divisor below, and it is 0 for a detector with no skill.
    if (range <= 0.0) return 0;
    const double value =
        static_cast<double>(hiding) * hiding * 0.001 - (range - distance) * (range * 2.7777777777777777) / range;
    const int32_t difficulty = static_cast<int32_t>(value);
    return difficulty < 0 ? 0 : difficulty > 999 ? 999 : difficulty;
}

void cSkills::DetectHiddenTarget(const TargetContext& t) {
    if (t.reply.x == 0xFFFF && t.reply.y == 0xFFFF) return;
    cCharacter* detector = t.replier;
    if (detector == nullptr) return;
    const int32_t slot = t.slot;
    const double skill = detector->skill[kSkillDetectingHidden];
    // The reach grows with the square of the skill: 1000 gives 18 tiles, 500 only 4.5.
    const double range = skill * skill * 0.000001 * 18;
    bool found = false;
    // The walk is centred on the detector while distances are measured from the chosen spot, so a
    // hider must be near enough to both.
    cAreaCharIterator around(detector->pos);
    for (int32_t n = 0; n < kAreaLimit; ++n) {
        cCharacter* c = around.Next();
        if (c == nullptr) break;
        // Passes over those who are not hidden, those hidden permanently and those with a negative
        // doppelganger value.
        if ((c->hidden & 0x01) == 0 || (c->priv2 & kPermanentHide) != 0 || c->doppelganger < 0) continue;
        if (c->pos.plane != detector->pos.plane) continue;
        const double dx = static_cast<double>(c->pos.x) - t.reply.x;
        const double dy = static_cast<double>(c->pos.y) - t.reply.y;
        const double w = std::sqrt(dx * dx + dy * dy);
        const int32_t difficulty = DetectDifficulty(c->skill[kSkillHiding], range, w);
        // The skill check stands first, so it is rolled for each remaining hider, even one beyond
        // the range who cannot be revealed.
        if (!detector->CheckSkill(kSkillDetectingHidden, difficulty, 1000) || w > range) continue;
        c->Unhide();
        found = true;
        const int32_t hiderSlot = c->npc ? -1 : c->GetSocket();
        // The slot must be tested before perm is indexed: -1, used for NPCs, would turn into a
        // huge unsigned index.
        if (hiderSlot >= 0 && perm[static_cast<uint32_t>(hiderSlot)] != 0)
            SysMessage(hiderSlot, "You have been revealed!");
    }
    if (!found) SysMessage(slot, "You did not find anyone.");
}

// Numbers 80 and 82 are the cursors opened by the first halves of provocation and enticement;
// change them in both places or the second step is lost.
void InstallBardTargets() {
    SetTargetCallback(77, &cSkills::DetectHiddenTarget);
    SetTargetCallback(79, &cSkills::Provoke1Target);
    SetTargetCallback(80, &cSkills::Provoke2Target);
    SetTargetCallback(81, &cSkills::Entice1Target);
    SetTargetCallback(82, &cSkills::Entice2Target);
}
