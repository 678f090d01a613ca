// Stealing: an item taken out of another's backpack, either the one the
// thief clicked or a random one when the thief clicked the victim; the
// pickpocket dip that trains the skill; and being caught at it, which tells
// the victim and some onlookers and may make the thief a criminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/soundpackets.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "skills/skills.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/weight.h"

namespace {

constexpr int32_t kSkillStealing = 33;
constexpr int16_t kPackDepth = 50;
// Caps the count of pack contents in RandomSteal, so that the walk ends even if the chain of items
// does not.
constexpr int32_t kPackWalkLimit = 66665;
constexpr uint8_t kBackpackLayer = 21;
constexpr uint8_t kNewbieItem = 0x02;
constexpr uint8_t kGodBits = 0x81;
constexpr uint16_t kDipFirst = 0x1E2C;
constexpr uint16_t kDipLast = 0x1E2D;
constexpr int32_t kDipLimit = 300;
constexpr uint16_t kDipSound = 0x0249;

constexpr const char* kCannotSteal = "You cannot steal that.";
constexpr const char* kTooHeavy = "That is too heavy.";
constexpr const char* kRedHanded = "You catch yourself red handed.";
constexpr const char* kTooFar = "You are too far away to steal that item.";
constexpr const char* kFromGods = "You can't steal from gods.";

// Points into the slot's own buffer and copies nothing, so it has to be used before that buffer is
// filled again.
const uint8_t* ClickedSerial(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data() + 7; }

// The heaviest thing the thief can lift out of a pack, in hundredths.
int32_t WeightLimit(const cCharacter* thief) {
    // The limit grows by 100 for each full 100 points of base skill: 550 gives (5 + 2) * 100 = 700
    // and 999 gives 1100. At 1000 it jumps to 1700.
    const int32_t base = thief->baseSkill[kSkillStealing];
    return base >= 1000 ? 1700 : (base / 100 + 2) * 100;
}

int32_t StolenWeight(cWorldItem* item) {
    // The container sum is scaled by 100 to match the hundredths of WeightLimit. A pile counts
    // with its whole amount, since it is stolen as a whole.
    if (item->IsContainerType()) return static_cast<int32_t>(Weight.CalcContainerWeight(item) * 100);
    return item->GetWeight() * item->amount;
}

bool IsGod(const cCharacter* c) { return (c->priv & kGodBits) != 0; }

std::string ItemName(const cWorldItem* item) {
    // A name starting with # marks an item without a name of its own, so the tile name is used.
    // strnlen keeps the read inside the array when the text fills it without a terminating zero.
    if (item->name[0] != '#') return std::string(item->name, strnlen(item->name, sizeof item->name));
    const cTileRecord& tile = SeekTile(item->GetId());
    return std::string(tile.name, strnlen(tile.name, sizeof tile.name));
}

// Serves formats with two or three %s. The third argument defaults to empty text, and snprintf
// ignores an argument that the format does not use.
void Tell(int32_t slot, const char* format, const char* a, const char* b, const char* c = "") {
    char text[512];
    snprintf(text, sizeof text, format, a, b, c);
    SysMessage(slot, text);
}

// Runs only after an attempt has been made. The thief is told first, then the victim, and then
// each connected onlooker gets a roll of their own.
void CaughtStealing(int32_t slot, cCharacter* thief, cCharacter* victim, const cWorldItem* item) {
    SysMessage(slot, "You have been caught!");
    if (victim->notoriety == kNotoInnocent) {
        if (victim->npc) NpcTalkAllInRange(victim, "Guards!! A thief is amoung us!", false);
        const bool allied = guildManager != nullptr && guildManager->GuildRelation(thief, victim) != 0;
        // Reached only for an innocent victim. The thief stays clear of the criminal flag if the
        // victim is the one attacking them, or if the two have a nonzero guild relation.
        if (thief->GetAttacker() != victim && !allied) MakeCriminal(thief);
    }
    const std::string name = ItemName(item);
    const int32_t victimSlot = victim->npc ? -1 : victim->GetSocket();
    if (victimSlot >= 0) Tell(victimSlot, "You notice %s trying to steal %s from you!", thief->name, name.c_str());
    cAllClients clients;
    for (cCharacter* onlooker = clients.First(); onlooker != nullptr; onlooker = clients.Next()) {
        const int32_t other = clients.GetSlot();
        // The thief and the victim have had their own messages already.
        if (other == slot || other == victimSlot) continue;
        if (!CharInVisualRangeByIndex(thief, onlooker->GetIndex())) continue;
        bool notices = Random15() % 10 == 0;
        // A second chance for onlookers at least as intelligent as the thief. With even draws they
        // notice in 1/10 + 9/10 * 1/2, or 55 percent of cases; the others stay at 10 percent.
        if (!notices) notices = Random15() % 2 == 0 && onlooker->GetIntelligence() >= thief->GetIntelligence();
        if (notices) Tell(other, "You notice %s trying to steal %s from %s!", thief->name, name.c_str(), victim->name);
    }
}

// The item into the thief's pack; false without a pack.
bool TakeItem(int32_t slot, cCharacter* thief, cCharacter* victim, cWorldItem* item) {
    cWorldItem* pack = thief->GetBackpack();
    // Both callers return on false, so a thief without a pack takes nothing and skips the roll for
    // being noticed.
    if (pack == nullptr) return false;
    pack->AddItem(item, item->pos.x, item->pos.y, true);
    // The item has changed carriers by now, so both weights are out of date and must be counted
    // again.
    Weight.CalcCharWeight(thief);
    Weight.CalcCharWeight(victim);
    SysMessage(slot, "You successfully steal that item.");
    return true;
}

// A thief at full skill is never noticed after the attempt itself.
void MaybeNoticed(int32_t slot, cCharacter* thief, cCharacter* victim, const cWorldItem* item) {
    // The remainder runs from 0 to 1000. At skill 600 the values 601 to 1000 give the thief away,
    // 400 out of 1001.
    if (Random15() % 1001 > thief->skill[kSkillStealing]) CaughtStealing(slot, thief, victim, item);
}

// Steals from a clicked character by picking one item from the pack at random. Both walks below go
// over the same pack: the first counts, the second stops at the chosen position.
void RandomSteal(int32_t slot, cCharacter* thief, int32_t limit) {
    cCharacter* victim = FindCharBySerialBytes(ClickedSerial(slot));
    if (victim == nullptr) return;
    cWorldItem* pack = victim->GetBackpack();
    if (pack == nullptr) {
        SysMessage(slot, "bad luck, your victim doesnt have a backpack");
        return;
    }
    int32_t count = 0;
    int32_t cursor = 0;
    while (count < kPackWalkLimit && pack->NextInside(cursor) != nullptr) ++count;
    // Must come before the draw, because a remainder by 0 is undefined.
    if (count == 0) {
        SysMessage(slot, "your victim doesn't have posessions");
        return;
    }
    // Positions count from 1: with 5 items, a draw of 13 gives 13 % 5 + 1 = 4, the fourth item.
    const int32_t position = Random15() % count + 1;
    cWorldItem* item = nullptr;
    // The count has left the cursor at the end of the pack, so the second walk has to start over.
    cursor = 0;
    for (int32_t n = 0; n < position; ++n) item = pack->NextInside(cursor);
    if (item == nullptr) return;
    if (victim == thief) {
        SysMessage(slot, kRedHanded);
        return;
    }
    if (victim->IsPlayerVendor()) {
        SysMessage(slot, kCannotSteal);
        return;
    }
    // Distance first: the text below names what lies in the pack.
    if (!CharInRange(thief, victim, 1)) {
        SysMessage(slot, kTooFar);
        return;
    }
    Tell(slot, "You reach into %s's pack and try to take something...%s", victim->name, item->name);
    if (StolenWeight(item) > limit) {
        SysMessage(slot, kTooHeavy);
        return;
    }
    if (IsGod(victim)) {
        SysMessage(slot, kFromGods);
        return;
    }
    if ((item->priv & kNewbieItem) != 0) {
        SysMessage(slot, "That item has no value to you.");
        return;
    }
    if (thief->CheckSkill(kSkillStealing, 0, 1000)) {
        if (!TakeItem(slot, thief, victim, item)) return;
    } else {
        SysMessage(slot, "You failed to steal that item.");
        // One failure in five is caught outright. The other four still face MaybeNoticed below, as
        // does a successful theft.
        if (Random15() % 5 == 0) {
            CaughtStealing(slot, thief, victim, item);
            return;
        }
    }
    MaybeNoticed(slot, thief, victim, item);
}

}  // namespace

void cSkills::StealingTarget(int32_t slot) {
    cCharacter* thief = ReportedCurrChar(slot);
    if (thief == nullptr) return;
    const int32_t limit = WeightLimit(thief);
    // Serials whose first byte is below 0x40 belong to characters, the higher ones to items. This
    // decides which lookup the clicked serial goes to.
    if (ClickedSerial(slot)[0] < 0x40) {
        RandomSteal(slot, thief, limit);
        return;
    }
    cWorldItem* item = FindItemBySerialBytes(ClickedSerial(slot));
    if (item == nullptr) {
        SysMessage(slot, kCannotSteal);
        return;
    }
    // Recognised before the next test, which would refuse a dip that lies in no container.
    if (item->GetId() >= kDipFirst && item->GetId() <= kDipLast) {
        PickpocketDip(slot);
        return;
    }
    // Refuses what is worn, what is marked as a newbie item and what lies in no container.
    if (item->layer != 0 || (item->priv & kNewbieItem) != 0 || item->contSerial == -1) {
        SysMessage(slot, kCannotSteal);
        return;
    }
    if (StolenWeight(item) > limit) {
        SysMessage(slot, kTooHeavy);
        return;
    }
    const cWorldItem* outer = GetOutermostContainer(item, kPackDepth);
    cCharacter* owner = GetPackOwner(item, kPackDepth);
    if (outer == nullptr || owner == nullptr) return;
    // The outermost container must be a worn backpack. Things in bags nested inside it pass, while
    // things in a container on another layer do not.
    if (owner->IsPlayerVendor() || outer->layer != kBackpackLayer) {
        SysMessage(slot, kCannotSteal);
        return;
    }
    if (owner == thief) {
        SysMessage(slot, kRedHanded);
        return;
    }
    if (!CharInRange(thief, owner, 1)) {
        SysMessage(slot, kTooFar);
        return;
    }
    if (IsGod(owner)) {
        SysMessage(slot, kFromGods);
        return;
    }
    if (thief->CheckSkill(kSkillStealing, 0, 1000)) {
        if (!TakeItem(slot, thief, owner, item)) return;
    } else {
        SysMessage(slot, "You failed to steal that item.");
        // A clicked item gives the thief away in one failure out of 16, against one in 5 for a
        // random grab.
        if (Random15() % 16 == 0) {
            CaughtStealing(slot, thief, owner, item);
            return;
        }
    }
    MaybeNoticed(slot, thief, owner, item);
}

void cSkills::PickpocketDip(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // A skill of 299 may still practise; from 300 on the dip makes no check.
    if (ch->skill[kSkillStealing] >= kDipLimit) {
        SysMessage(slot, "You learn nothing from practicing here");
        return;
    }
    // The result is dropped on purpose: nothing is stolen here, and the check is made for the
    // training it can bring.
    ch->CheckSkill(kSkillStealing, 0, 1000);
    SoundEffect(ch, kDipSound);
}
