// Inscription: spell scrolls made from blank scrolls, spells engraved with
// charges into weapons and armour, and runebooks made from recall runes.
#include <cstdio>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "gm/targeting.h"
#include "interact/itemlistmenus.h"
#include "magic/magic.h"
#include "magic/spellmanager.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/pointer.h"

namespace {

// Work here runs in two stages joined by inscribeSerial, which holds one item serial per client
// slot. InscribeTarget checks the targeted item; a recall rune is made into a runebook on the
// spot, while a blank scroll or engravable item is remembered and a spell menu sent.
// InscribeChoice later finds that item again, turns the menu value into a spell and takes its
// mana. It then either fills itemmake and hands over to MakeItem, or rolls InscribeCheck and lets
// EngraveSpell mark the item.
constexpr int32_t kInscription = 23;
constexpr int32_t kMagery = 25;
constexpr int32_t kTinkering = 37;
constexpr uint16_t kBlankScroll = 0x0E34;
constexpr uint16_t kRecallRune = 0x1F14;
constexpr uint16_t kRecallScroll = 0x1F4C;
constexpr uint16_t kGateScroll = 0x1F60;
constexpr int32_t kRunebook = 90000;
// ItemIdTarget in lore.cpp tests for this same value and then reads morex, morey and morez as
// circle, position and charges, so the two must change together.
constexpr int32_t kEngravedType = 15;

// Engraving names by circle and position; null where the spell cannot be
// engraved. The offensive-spell code, 0 for none, beside each.
struct Engraving {
    const char* name;
    uint8_t offSpell;
};
// Indexed by circle - 1 and position - 1: circle 3, position 2 is kEngravings[2][1], "Daemon's
// Breath" with code 6.
constexpr Engraving kEngravings[8][8] = {
    {{"Clumsy", 1}, {"Create Food", 0}, {"Feeblemind", 2}, {"Heal", 0}, {"Magic Arrow", 3}, {"Night Sight", 0},
     {nullptr, 0}, {"Weaken", 4}},
    {{"Agility", 0}, {"Cunning", 0}, {nullptr, 0}, {"Harm", 5}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0},
     {"Strength", 0}},
    {{"Bless", 0}, {"Daemon's Breath", 6}, {nullptr, 0}, {"Poison", 0}, {nullptr, 0}, {"Teleport", 0},
     {"Unlock", 0}, {"Wall of Stone", 0}},
    {{nullptr, 0}, {nullptr, 0}, {"Evil's Eye", 8}, {"Fire Field", 0}, {"Greater Heal", 0}, {"Lightning", 9},
     {nullptr, 0}, {"Recall", 0}},
    {{"Blade Spirit", 0}, {"Dispel Field", 0}, {nullptr, 0}, {"Magic Reflection", 0}, {"Mind Blast", 11},
     {"Ghoul's Touch", 12}, {"Poison Field", 0}, {nullptr, 0}},
    {{"Dispel", 0}, {"Energy Bolt", 13}, {"Explosion", 14}, {"Invisibility", 0}, {"Mark", 0}, {nullptr, 0},
     {"Paralyse Field", 0}, {"Reveal", 0}},
    {{nullptr, 0}, {"Energy Field", 0}, {"Flamestrike", 15}, {"Gate Travel", 0}, {nullptr, 0}, {nullptr, 0},
     {nullptr, 0}, {nullptr, 0}},
    {{nullptr, 0}, {"Energy Vortex", 0}, {"Resurrection", 0}, {"Summon Air Elemental", 0}, {"Summon Daemon", 0},
     {"Summon earth Elemental", 0}, {"Summon Fire Elemental", 0}, {"Summon Water Elemental", 0}},
};

// Engraving skill windows by circle, in tenths.
constexpr int32_t kEngraveLow[8] = {11, 61, 161, 261, 361, 461, 661, 761};
// Read with the same index as kEngraveLow: circle 1 is rolled between 11 and 401, circle 8 between
// 761 and 1201.
constexpr int32_t kEngraveHigh[8] = {401, 501, 601, 701, 801, 901, 1101, 1201};

// Gives -1 for a slot outside the per-client arrays; callers test for that before indexing.
int32_t SlotIndex(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount) ? slot : -1; }

// In the scribe's backpack at any depth, or worn.
bool Carries(const cCharacter* scribe, const cWorldItem* item) {
    // Null is accepted, so InscribeChoice can pass in the result of its serial lookup directly.
    if (item == nullptr) return false;
    if (scribe->IsWearing(item)) return true;
    const cWorldItem* pack = scribe->GetBackpack();
    return pack != nullptr && pack->Contains(item);
}

// Weapons and armour only. Every spawned item carries a default attack, so
// the attack says nothing; a container or a spellbook retyped as an
// engraving would lose what it holds.
bool Engravable(const cWorldItem* item) {
    if (item->IsContainerType() || item->type == 9 || item->type == 35 || item->type == 36) return false;
    // Either figure is enough: high damage for a weapon, defence for armour.
    return item->hiDamage > 0 || item->def > 0;
}

}  // namespace

int32_t cSkills::RunebookCharges(int32_t inscription, int32_t quality) {
    // Skill 750 with quality 1 gives 2+1+5 = 8. Skill 510 with quality -1 gives 0-1+5 = 4, raised
    // to 5; skill 1000 with quality 2 gives 12, cut to 10.
    const int32_t charges = (inscription - 500) / 100 + quality + 5;
    return charges < 5 ? 5 : charges > 10 ? 10 : charges;
}

void cSkills::InscribeTarget(const TargetContext& t) {
    const int32_t slot = t.slot;
    if (t.reply.x == 0xFFFF && t.reply.y == 0xFFFF) {
        LOG('E', "Inscribing click on invalid object?\n");
        return;
    }
    cCharacter* scribe = ReportedCurrChar(slot);
    cWorldItem* item = t.item;
    if (scribe == nullptr || item == nullptr) return;
    // Worn items pass as well, so armour can be engraved while it is on.
    if (!Carries(scribe, item)) {
        SysMessage(slot, "That must be in your backpack.");
        return;
    }
    const bool rune = item->GetId() == kRecallRune;
    if (item->GetId() != kBlankScroll) {
        if (rune || (srvParms.ENGRAVING != 0 && Engravable(item))) {
            // Runes and engravable items must be single, since the change applies to the whole
            // item object. Blank scrolls skip this test and may be a pile.
            if (item->amount > 1) {
                SysMessage(slot, "You can't engrave piles of items!");
                return;
            }
        } else {
            SysMessage(slot, "You could not possibly engrave on that!");
            return;
        }
    }
    if (!rune) {
        const int32_t s = SlotIndex(slot);
        // The serial is kept rather than the pointer, because the item may move or be gone by the
        // time the menu is answered.
        if (s >= 0) inscribeSerial[static_cast<uint32_t>(s)] = item->serial;
        im_send_named("InscribeMenu", slot);
        return;
    }
    if (scribe->CountItems(kBlankScroll, -1, -1) < 8) {
        SysMessage(slot, "You need at least 8 blank scrolls.");
        return;
    }
    if (scribe->CountItems(kRecallScroll, -1, -1) < 1) {
        SysMessage(slot, "You need at least 1 recall scroll.");
        return;
    }
    if (scribe->CountItems(kGateScroll, -1, -1) < 1) {
        SysMessage(slot, "You need at least 1 gate travel scroll.");
        return;
    }
    // Exactly 500 is refused, so the skill term in RunebookCharges never goes below zero here.
    if (scribe->skill[kInscription] <= 500) {
        SysMessage(slot, "You are not skilled enough!");
        return;
    }
    if (scribe->CheckSkill(kInscription, 500, 1000)) {
        int32_t quality = 0;
        // Later rolls override earlier ones: if the first two both hit, quality ends at 1, and a
        // hit on the third always makes it 2.
        if (Random15() % 10 == 0) quality = -1;
        if (Random15() % 10 == 0) quality = 1;
        if (Random15() % 100 == 0) quality = 2;
        const int32_t charges = RunebookCharges(scribe->skill[kInscription], quality);
        static const char* const kSaid[4] = {"Your hand slips a little.", "You make a runebook.",
                                             "You make a good runebook.", "You make an exceptional runebook!"};
        // Quality runs from -1 to 2, so adding 1 gives an index from 0 to 3.
        SysMessage(slot, kSaid[quality + 1]);
        cWorldItem* book = itemManager->SpawnItemInPack(slot, kRunebook, false);
        // Leaving here comes before any deletion, so scrolls and rune stay with the scribe when no
        // book appears.
        if (book == nullptr) return;
        book->morey = charges;
        book->morez = charges;
        scribe->DeleteAmount(8, kBlankScroll, -1, -1);
    } else {
        SysMessage(slot, "You failed to make the runebook!");
        // A failure costs between 0 and 7 blank scrolls, where a success costs all 8.
        scribe->DeleteAmount(Random15() % 8, kBlankScroll, -1, -1);
    }
    // Success and failure both reach this point: the recall scroll, the gate scroll and the rune
    // are spent either way.
    scribe->DeleteAmount(1, kRecallScroll, -1, -1);
    scribe->DeleteAmount(1, kGateScroll, -1, -1);
    itemManager->DeleteItem(item);
}

void cSkills::InscribeChoice(int32_t slot, int32_t value) {
    if (value <= 0) return;
    const int32_t s = SlotIndex(slot);
    cCharacter* scribe = ReportedCurrChar(slot);
    if (scribe == nullptr || s < 0) return;
    // The item the menu was sent for, still the scribe's own.
    cWorldItem* item = FindItemBySerial(inscribeSerial[static_cast<uint32_t>(s)]);
    // Cleared as soon as it is read, so one targeting serves one choice. A menu answer of zero or
    // less returns earlier and leaves it set.
    inscribeSerial[static_cast<uint32_t>(s)] = -1;
    if (!Carries(scribe, item)) return;
    // Menu values are 800 plus ten times the circle plus a position counted from 0. Value 823
    // gives circle 2, position 4 and spell number 8*1+4 = 12; value 818 gives position 9 and is
    // refused.
    const int32_t circle = (value - 800) / 10;
    const int32_t position = (value - 800) % 10 + 1;
    if (circle < 1 || circle > 8 || position < 1 || position > 8) return;
    // A worn item passes Carries without a backpack, so the pack needs a test of its own.
    if (scribe->GetBackpack() == nullptr) return;
    const int32_t number = 8 * (circle - 1) + position;
    const cSpell* spell = SpellManager != nullptr ? SpellManager->FindSpell(number) : nullptr;
    if (spell == nullptr) return;
    if (!spell->IsInSpellbook(FindSpellbook(scribe, kMageryBook))) {
        SysMessage(slot, "You don't have this spell in your spell book!");
        return;
    }
    // Gesture and words come before the reagent and mana checks, so a scribe who lacks either is
    // seen to try and then fizzles.
    cMagic::SpellAction(slot, number);
    cMagic::SayMantra(scribe, number);
    if (!cMagic::CheckReagents(scribe, number) || !cMagic::CheckMana(scribe, number)) {
        cMagic::Fizzle(slot);
        return;
    }
    // Mana is taken before any skill is rolled, so a failed craft has cost it too.
    cMagic::SubtractSpellMana(scribe, number);
    if (item->GetId() == kBlankScroll) {
        // A scroll pays with blank scrolls alone, whatever an earlier craft left.
        ResetItemMake(slot);
        ItemMakeState& make = itemmake[static_cast<uint32_t>(s)];
        make.materialId = kBlankScroll;
        make.needed = 1;
        make.materialCount = scribe->CountItems(kBlankScroll, -1, -1);
        // Circle 1 runs from 0 to 300, circle 8 from 700 to 1000.
        make.minSkill = 100 * circle - 100;
        make.maxSkill = 100 * circle + 200;
        cMagic::ConsumeReagents(scribe, number);
        // MakeItem is given the raw menu value, not the spell number.
        MakeItem(slot, value, kInscription);
        return;
    }
    // Asked again because the item may have changed between the targeting and the choice.
    if (!Engravable(item)) return;
    const int32_t checks = InscribeCheck(slot, scribe, kEngraveLow[circle - 1], kEngraveHigh[circle - 1]);
    if (checks == 3) {
        // On an engraved item morex is the circle, morey the position and morez the charges left.
        // With no charges left the old spell does not matter, and another may take its place.
        const bool sameSpell = item->morex == circle && item->morey == position;
        if (item->morez > 0 && !sameSpell) {
            SysMessage(slot, "This item already has a spell!");
            return;
        }
        // Higher circles hold fewer charges: 16 for circle 1, 2 for circle 8. An item with charges
        // has already been matched to the chosen spell, so its morex is the chosen circle.
        if (item->morez >= 18 - 2 * item->morex) {
            SysMessage(slot, "Item at max charges!");
            return;
        }
        if (EngraveSpell(slot, item, circle, position) == 0) return;
        if (item->morez > 0 && sameSpell) {
            SysMessage(slot, "You added one more charge to the Item");
        } else {
            // The former type is saved in type2 before it is replaced. Topping up skips this, or
            // the saved type would be overwritten with kEngravedType.
            item->type2 = item->type;
            item->type = kEngravedType;
            item->morex = circle;
            item->morey = position;
            SysMessage(slot, "Item successfully Engraved");
        }
        ++item->morez;
        SysMessage(slot, "Item successfully Engraved");
        return;
    }
    static const char* const kMarred[3] = {"Your hand jerks and you punch a hole in the item",
                                           "Your hand slips and you dent the item",
                                           "Your hand cramps and you scratch the item"};
    SysMessage(slot, kMarred[checks]);
    // Fewer passed checks do more damage: none costs 3 hit points, two cost 1. The floor of 1
    // below means a slip never destroys the item.
    item->hp -= 3 - checks;
    if (item->hp < 1) item->hp = 1;
}

int32_t cSkills::InscribeCheck(int32_t slot, cCharacter* scribe, int32_t low, int32_t high) {
    const int32_t s = SlotIndex(slot);
    if (scribe == nullptr) return 0;
    // Magery trains only outside a scroll or wand cast; the cast that may be
    // pending keeps its source.
    const int32_t source = s >= 0 ? currenspelltype[static_cast<uint32_t>(s)] : 0;
    if (s >= 0) currenspelltype[static_cast<uint32_t>(s)] = 0;
    if (high == 0) LOG('E', "assert (%s) failed\n", "high!=0");
    int32_t passed = 0;
    // All three skills are rolled even after a failure, because the caller needs the count from 0
    // to 3, not a plain yes or no.
    for (int32_t skill : {kInscription, kMagery, kTinkering})
        if (scribe->CheckSkill(skill, low, high)) ++passed;
    if (s >= 0) currenspelltype[static_cast<uint32_t>(s)] = source;
    return passed;
}

int32_t cSkills::EngraveSpell(int32_t slot, cWorldItem* item, int32_t circle, int32_t position) {
    cCharacter* scribe = ReportedCurrChar(slot);
    if (scribe == nullptr || item == nullptr) return 0;
    cMagic::ConsumeReagents(scribe, 8 * (circle - 1) + position);
    // Keeps the table index below within its eight by eight bounds.
    if (circle < 1 || circle > 8 || position < 1 || position > 8) {
        LOG('E', "switch reached default\n");
        return 0;
    }
    const Engraving& e = kEngravings[circle - 1][position - 1];
    if (e.name == nullptr) {
        SysMessage(slot, "Sorry this spell is not implemented!");
        return 0;
    }
    // Code 0 leaves the item's offSpell as it was.
    if (e.offSpell != 0) item->offSpell = e.offSpell;
    snprintf(item->name2, sizeof item->name2, "of %s with", e.name);
    return 1;
}

void InstallInscription() {
    // Both calls must name the same target number.
    SetTargetCallback(160, &cSkills::InscribeTarget);
    SetCancelledTargetCallback(160, true);
}
