// Taming: the cursor's reply decides whether the creature may be coaxed and
// how hard it is, the taming effect speaks the coaxing lines, and its end
// decides with one last check whether the creature takes the tamer as its
// master. Each taming makes the next one of the same creature harder.
#include <cstdio>

#include "core/random.h"
#include "gm/targeting.h"
#include "map/lineofsight.h"
#include "map/sregions.h"
#include "net/SndPkg.h"
#include "server/TmpEff.h"
#include "server/mounts.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"

namespace {

constexpr int32_t kSkillAnimalLore = 2;
constexpr int32_t kSkillTaming = 35;
constexpr int32_t kTameReach = 3;
constexpr int32_t kSightFlags = 0x16;
constexpr int32_t kNeverAgain = 11000;
constexpr int32_t kStepSeconds = 2;
constexpr uint16_t kWhiteSkin = 1153;

// L × k / 100 as the double nearest to k / 100 gives it, cut toward zero:
// those doubles lie just below their decimal values, so a product that is
// whole in decimal comes out one lower.
int32_t Share(int32_t level, int32_t percent) {
    if (level == 0) return 0;
    const int32_t magnitude = level < 0 ? -level : level;
    const int32_t cut = (percent * magnitude + 99) / 100 - 1;
    return level < 0 ? -cut : cut;
}

const char* const kCoaxing[] = {"I've always wanted a pet like you.", "Will you be my friend?", "Here %s.",
                                "Good %s."};

void Tell(const cCharacter* ch, const char* text) {
    const int32_t slot = ch->npc ? -1 : ch->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

}  // namespace

int32_t cSkills::TamingDifficulty(const cCharacter* creature) {
    const int32_t level = creature->toTame;
    const int32_t bonus = level > 700 ? 40 : 0;
    int32_t extra = 0;
    switch (creature->timesTamed) {
    case 0: extra = 0; break;
    case 1: extra = bonus + Share(level, 15) + 60; break;
    case 2: extra = bonus + Share(level, 24) + 70; break;
    case 3: extra = bonus + Share(level, 37) + 70; break;
    case 4: extra = bonus + Share(level, 59) + 90; break;
    default: extra = kNeverAgain; break;
    }
    return level + extra;
}

int32_t cSkills::TamerValue(const cCharacter* tamer, const cCharacter* creature) {
    const int32_t taming = tamer->skill[kSkillTaming];
    if (creature->toTame < 300) return taming;
    return (4 * taming + tamer->skill[kSkillAnimalLore]) / 5;
}

void cSkills::TamingTarget(const TargetContext& t) {
    cCharacter* creature = t.character;
    cCharacter* tamer = t.replier;
    if (creature == nullptr || tamer == nullptr) return;
    const int32_t slot = t.slot;
    if (!LineOfSight(slot, tamer->pos, creature->pos, kSightFlags)) return;
    if (!creature->npc || !tamer->WithinDistance(creature, kTameReach)) {
        SysMessage(slot, "You can't tame that!");
        return;
    }
    const int32_t required = TamingDifficulty(creature);
    if (required > 1000 || required <= 0) {
        SysMessage(slot, "You can't tame that creature.");
        return;
    }
    if (TamerValue(tamer, creature) < required) {
        SysMessage(slot, "You have no chance to tame that creature.");
        return;
    }
    if (creature->tamed) {
        SysMessage(slot, creature->ownSerial == tamer->serial ? "You already control that creature!"
                                                              : "That creature looks tame already.");
        return;
    }
    const int32_t steps = required / 250 < 2 ? 2 : required / 250;
    AddTmpEffectPair(tamer, creature, 39, static_cast<uint8_t>(steps), kStepSeconds, 0, 0);
}

void cSkills::TamingSpeech(cCharacter* tamer, cCharacter* creature) {
    if (tamer == nullptr || creature == nullptr) return;
    char text[128];
    snprintf(text, sizeof text, kCoaxing[Random15() % 4], creature->name);
    NpcTalkAllInRange(tamer, text, false);
}

void cSkills::TamingResult(cCharacter* tamer, cCharacter* creature) {
    if (tamer == nullptr || creature == nullptr) return;
    // Another tamer may have won meanwhile, or this one left or died: the
    // creature stays as it is.
    if (creature->tamed || tamer->dead || !CharsInVisualRange(tamer, creature)) {
        Tell(tamer, "You were unable to tame it.");
        return;
    }
    if (!tamer->CheckSkill(kSkillTaming, 0, 1000) || creature->toTame >= tamer->skill[kSkillTaming]) {
        Tell(tamer, "You were unable to tame it.");
        return;
    }
    ++creature->timesTamed;
    const int32_t slot = tamer->npc ? -1 : tamer->GetSocket();
    if (slot >= 0) NpcTalk(slot, tamer, "It seems to accept you as it's master!", false);

    creature->SetOwnSerial(tamer->serial);
    creature->SetSpawnSerial(-1);
    // A pet belongs to no spawner: a region's kill or a save without the
    // regions' creatures must not take it.
    if (creature->spawnRegion > 0) {
        SpawnRegionRemoveOne(creature->spawnRegion);
        creature->spawnRegion = 0;
    }
    if (creature->war) ToggleWarMode(creature);
    creature->ClearCombatTarget();
    creature->SetAttacker(nullptr);
    if (tamer->GetCombatTarget() == creature) tamer->ClearCombatTarget();
    if (tamer->GetAttacker() == creature) tamer->SetAttacker(nullptr);
    creature->wanderMode = 0;
    const uint16_t body = creature->GetBody();
    if (body == 0x000C || body == 0x003B) creature->SetNpcAiType(creature->skin == kWhiteSkin ? 0 : 10);
}

void InstallTamingEntries() {
    SetTargetCallback(42, &cSkills::TamingTarget);
    tmpEffectEntries.tamingSpeech = &cSkills::TamingSpeech;
    tmpEffectEntries.tamingResult = &cSkills::TamingResult;
}
