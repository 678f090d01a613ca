// Begging: a beggar close to a human NPC asks for coins; a good plea moves
// a few of the NPC's own coins into the beggar's pack, and the NPC gives
// again only after a while.
#include <algorithm>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "server/bankgold.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kSkillBegging = 6;
constexpr uint16_t kGold = 0x0EED;
constexpr int32_t kLargestGift = 25;

bool HumanBody(const cCharacter* c) { return c->GetBody() == 0x0190 || c->GetBody() == 0x0191; }

}  // namespace

void cSkills::BeggingTarget(int32_t slot) {
    cCharacter* beggar = ReportedCurrChar(slot);
    if (beggar == nullptr) return;
    cCharacter* giver = FindCharBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (giver == nullptr) return;
    // Only a townsman gives: a player's character, online or not, keeps its gold.
    if (!giver->npc || giver->IsPlayerVendor()) {
        SysMessage(slot, "Maybe you should just ask.");
        return;
    }
    if (!beggar->WithinDistance(giver, beggingParms.BEGGING_RANGE - 1)) {
        SysMessage(slot, "You are not close enough to beg.");
        return;
    }
    if (!HumanBody(giver) || giver->GetBaseIntelligence() == 0) {
        SysMessage(slot, "That would be foolish.");
        return;
    }
    if (!giver->beggingTimer.Passed()) {
        NpcTalk(slot, giver, "Annoy someone else !", true);
        return;
    }
    const char* pleas[3] = {beggingParms.BEGGING_TEXT0, beggingParms.BEGGING_TEXT1, beggingParms.BEGGING_TEXT2};
    NpcTalkAllInRange(beggar, pleas[Random15() % 3], false);
    if (!beggar->CheckSkill(kSkillBegging, 0, 1000)) {
        SysMessage(slot, "They seem to ignore your begging plees.");
        return;
    }
    giver->beggingTimer.SetSeconds(static_cast<uint32_t>(std::max(beggingParms.BEGGING_TIME, 0)));
    const int32_t spread = std::max(giver->skill[kSkillBegging] / 50, 1);
    int32_t gift = std::min(RandomInt(1, 4) + Random15() % spread, kLargestGift);
    const int32_t gold = giver->CountItems(kGold, -1, -1);
    if (gold < 1) {
        NpcTalk(slot, giver, "Sorry, I'm poor myself", false);
        return;
    }
    gift = std::min(gift, gold);
    giver->DeleteAmount(gift, kGold, -1, -1);
    NpcTalkAllInRange(giver, "Ohh thou lookest so poor, Here is some gold I hope this will assist thee.", false);
    AddGold(slot, beggar, gift);
    SysMessage(slot, "Some gold is placed in your pack.");
}
