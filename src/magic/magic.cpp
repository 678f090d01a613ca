// The cast start of the older spells and its checks: hands, reagents, mana,
// the mantra and the recorded cast.
#include "magic/magic.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/worldtables.h"
#include "magic/spells.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/statuspackets.h"
#include "server/lighttime.h"
#include "world/chars.h"
#include "world/items.h"

// Starts a cast and provides the mana and reagent services around it. SelectSpell runs the checks
// in order, speaks the mantra and records the cast on the character, where the later stage finds
// it. Starting a cast spends nothing: mana and reagents are only tested here, and SubtractMana and
// ConsumeReagents take them separately. The source in currenspelltype decides which costs apply: a
// book needs reagents and mana, a scroll only mana, a wand neither.
cMagic* Magic = nullptr;

namespace {

// With this priv2 bit mana is neither tested nor taken; the bit below does the same for reagents.
constexpr uint8_t kPriv2NoMana = 0x10;
constexpr uint8_t kPriv2NoReagents = 0x80;
constexpr int32_t kCastAnimCounter = 75;

enum CastSource : int32_t { kFromBook = 0, kFromScroll = 1, kFromWand = 2 };

struct Reagent {
    // Names the SpellInfo column with the needed amount, so one loop can read all reagents as
    // info.*count. The rows must stay in ReagentSlot order, because missing[] and kRemovalOrder
    // use the same index.
    int32_t SpellInfo::*count;
    uint16_t id;
    const char* abbreviation;
};

// In the order of the missing-reagents message.
constexpr Reagent kReagents[kReagentCount] = {
    {&SpellInfo::ash, 0x0F8C, "Sa,"},     {&SpellInfo::drake, 0x0F86, "Mr,"}, {&SpellInfo::garlic, 0x0F84, "Ga,"},
    {&SpellInfo::ginseng, 0x0F85, "Gi,"}, {&SpellInfo::moss, 0x0F7B, "Bm,"},  {&SpellInfo::pearl, 0x0F7A, "Bp,"},
    {&SpellInfo::shade, 0x0F88, "Ns,"},   {&SpellInfo::silk, 0x0F8D, "Ss,"},
};

// The order in which a cast takes its reagents from the pack.
constexpr ReagentSlot kRemovalOrder[kReagentCount] = {kReagentPearl, kReagentMoss,  kReagentGarlic, kReagentGinseng,
                                                      kReagentDrake, kReagentShade, kReagentAsh,    kReagentSilk};

// A character without a client has socket -1 and is told nothing, so the checks below also work
// for NPCs.
void Tell(const cCharacter* character, const char* text) {
    const int32_t slot = character->GetSocket();
    if (slot != -1) SysMessage(slot, text);
}

// The mantra, spoken in capitals for runic spells and for grand masters of
// magery. The table keeps its text as loaded.
void SayCastMantra(cCharacter* character, const SpellInfo& info) {
    if (info.runic != 0 || character->skill[kSkillMageryNumber] >= 1000) {
        std::string loud(info.mantra);
        // toupper is undefined for negative values, so each char passes through unsigned char
        // first. The work is done on a copy of the mantra.
        for (char& c : loud) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        NpcTalkAll(character, loud.c_str());
    } else {
        NpcTalkAllInRange(character, info.mantra, false);
    }
}

}  // namespace

// Only the value 1 permits the spell. The number is narrowed to a byte, so it must lie within
// 0..255 to name the right entry.
bool IsSpellallowed(int32_t spell, const cCoord& position) {
    const uint8_t where = FindRegion(position.x, position.y);
    return region[where].spellsAllowed[static_cast<uint8_t>(spell)] == 1;
}

// A false result does not mean the cast was refused: a book or wand cast that started also returns
// false. Until the cast is recorded below, a refusal leaves the character's casting fields as they
// were.
bool cMagic::SelectSpell(int32_t slot, cCharacter* character, int32_t spell) {
    if (character == nullptr) return false;
    // The range is tested before the table is read, and an empty table entry counts as invalid
    // too.
    if (spell < 0 || spell >= static_cast<int32_t>(kSpellSlots) || spp[static_cast<uint32_t>(spell)] == nullptr) {
        LOG('E', "invalid Spell#%i\n", static_cast<int>(spell));
        return false;
    }
    if (character->dead != 0) {
        SysMessage(slot, "You may not do that as a ghost.");
        return false;
    }
    const SpellInfo& info = *spp[static_cast<uint32_t>(spell)]->info;
    const bool privileged = character->HasGMRights();
    // The caller named this start's source in the slot; a refused start
    // leaves the slot naming the cast that still waits.
    const int32_t source = currenspelltype[static_cast<uint32_t>(slot)];
    // A spellNumber of 0 means that no earlier cast is recorded, so there is no source to put
    // back. A null text refuses without a message.
    const auto refuse = [&](const char* text) {
        if (text != nullptr) SysMessage(slot, text);
        if (character->spellNumber != 0) currenspelltype[static_cast<uint32_t>(slot)] = character->spellSource;
        return false;
    };
    // GM rights lift the jail, region and hands rules, but not the frozen state or a disabled
    // spell. A wand is exempt from the hands rule.
    if (character->jailCell != 0 && !privileged) return refuse("You are in jail and cannot cast spells");
    if (character->FrozenByOther()) return refuse("You cannot cast spells while frozen.");
    if (info.enabled <= 0) return refuse("That spell is currently not enabled");
    if (!privileged && !IsSpellallowed(spell, character->pos)) return refuse("You can't cast that spell here");
    if (!privileged && source != kFromWand && character->HasItemInHands())
        return refuse("You cannot cast while carrying something in your hands.");

    // From here a refusal has side effects: a caster who lacks reagents or mana has already come
    // out of hiding and lost concentration.
    character->Unhide();
    character->BreakConcentration(slot);
    // Null, because CheckReagents has already sent the list of what is missing.
    if (source == kFromBook && !CheckReagents(character, spell)) return refuse(nullptr);
    if (source == kFromBook || source == kFromScroll) {
        if (character->mana < info.mana && (character->priv2 & kPriv2NoMana) == 0)
            return refuse("You have insufficient mana to cast that spell.");
        SayCastMantra(character, info);
        character->PlayAction(static_cast<uint16_t>(info.action));
    }

    // The periodic pass recognises a cast of this system by this flag and takes the spell and its
    // source from the character.
    character->casting = 1;
    character->spellNumber = spell;
    character->spellSource = static_cast<uint8_t>(source);
    character->castingAnimCounter = kCastAnimCounter;
    character->castingAction = info.action;
    // Only an ordinary book cast waits and freezes the caster: a delay of 15 ends 1500 servertime
    // units from now. Scrolls, wands and privileged casters get an end time of 0.
    if (source == kFromBook && !privileged) {
        character->castingEndTime = servertime + static_cast<uint32_t>(info.delay) * 100u;
        character->FreezeForCast();
    } else {
        character->castingEndTime = 0;
    }

    if (srvParms.CUT_SCROLL_REQUIREMENTS == 0 && source == kFromScroll) {
        if (info.schi == 0) LOG('E', "assert (%s) failed", "hiskill!=0");
        // The cast is already recorded at this point, so a failed skill test has to undo it
        // through InterruptSpell instead of refuse.
        if (!privileged && !character->CheckSkill(kSkillMageryNumber, info.sclo, info.schi)) {
            character->InterruptSpell(slot);
            return false;
        }
    }
    if (source == kFromWand) return false;

    character->PlayAction(static_cast<uint16_t>(info.action));
    CastEffect(spell, character);
    return source == kFromScroll;
}

// Tests and reports but takes nothing. The spell number indexes the table unchecked, so the caller
// must pass a valid one.
bool cMagic::CheckMana(cCharacter* character, int32_t spell) {
    if (character == nullptr) return false;
    if ((character->priv2 & kPriv2NoMana) != 0) return true;
    if (character->mana >= spells[static_cast<uint32_t>(spell)].mana) return true;
    Tell(character, "You have insufficient mana to cast that spell.");
    return false;
}

bool cMagic::SubtractSpellMana(cCharacter* character, int32_t spell) {
    return SubtractMana(character, spells[static_cast<uint32_t>(spell)].mana);
}

bool cMagic::SubtractMana(cCharacter* character, int32_t amount) {
    if (character == nullptr) return false;
    if ((character->priv2 & kPriv2NoMana) != 0) return true;
    // Never goes below zero: 8 mana less a cost of 20 leaves 0, and the call still returns true.
    // Whether the mana suffices is for CheckMana to decide beforehand.
    character->mana = amount > character->mana ? 0 : character->mana - amount;
    UpdateStatBar(character, 1);
    return true;
}

bool cMagic::CheckReagents(cCharacter* character, int32_t spell) {
    if (character == nullptr) return false;
    if ((character->priv2 & kPriv2NoReagents) != 0) return true;
    const SpellInfo& info = spells[static_cast<uint32_t>(spell)];
    // All shortages are collected before anything is sent, so the player sees the full list in one
    // message.
    MissingReagents lack;
    for (int32_t r = 0; r < kReagentCount; ++r) {
        const int32_t need = info.*kReagents[r].count;
        if (need > 0 && character->CountItems(kReagents[r].id, -1, -1) < need) lack.missing[r] = true;
    }
    // The report returns true when something is missing, hence the negation.
    return !ReportMissingReagents(character, lack);
}

// With ash and silk missing the text ends in "[Sa,Ss,]", since each abbreviation brings its own
// comma. Without a character the result is still true, but nothing is sent.
bool cMagic::ReportMissingReagents(cCharacter* character, const MissingReagents& reagents) {
    std::string text = "You do not have enough reagents to cast that spell.[";
    bool any = false;
    for (int32_t r = 0; r < kReagentCount; ++r) {
        if (!reagents.missing[r]) continue;
        text += kReagents[r].abbreviation;
        any = true;
    }
    if (!any) return false;
    text += "]";
    if (character != nullptr) Tell(character, text.c_str());
    return true;
}

// Does not test whether the pack holds enough; CheckReagents has to do that first.
void cMagic::ConsumeReagents(cCharacter* character, int32_t spell) {
    if (character == nullptr || (character->priv2 & kPriv2NoReagents) != 0) return;
    const SpellInfo& info = spells[static_cast<uint32_t>(spell)];
    for (ReagentSlot r : kRemovalOrder) {
        const int32_t count = info.*kReagents[r].count;
        if (count > 0) character->DeleteAmount(count, kReagents[r].id, -1, -1);
    }
}
