// The end of an older cast: the cast delay over, the target cursor, and the
// cast applied to what the player pointed at, by the kind of the spell.
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "gm/targeting.h"
#include "magic/magic.h"
#include "magic/spells.h"
#include "map/heights.h"
#include "map/lineofsight.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// AfterCastDelay ends the delay and either raises a target cursor or goes straight to CastSpell;
// the cursor's answer comes in through SpellTarget, which also ends in CastSpell. CastSpell takes
// the spell number and source stored on the caster, charges for the cast and hands over to one
// branch, chosen by the number tables. The character, location and item branches read their target
// from the slot's raw reply buffer, so they must run while that reply is still in it. A nonzero
// spellNumber marks a cast as pending, and CastSpell clears it once a branch has run.
enum CastSource : int32_t { kFromBook = 0, kFromScroll = 1, kFromWand = 2 };

constexpr int32_t kSpellTarget = 100;
constexpr int16_t kContainerDepth = 50;

bool InList(int32_t n, std::initializer_list<int32_t> list) {
    for (int32_t v : list)
        if (v == n) return true;
    return false;
}

// Both ends of a pair count: {3, 20} takes in 3 and 20, and {1, 1} stands for the single number 1.
bool InRanges(int32_t n, std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
    for (const auto& r : ranges)
        if (n >= r.first && n <= r.second) return true;
    return false;
}

// High byte first, as in the client's packets: the bytes 0x12 0x34 give 0x1234.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Points into the slot's own buffer, so the offsets in the branches count from the start of the
// reply. The cast to unsigned needs a slot that is not negative, which CastSpell has checked.
const uint8_t* ReplyOf(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data(); }

// The checks of the cast start that a cast without one (the rune book's)
// must still pass.
bool MayCastHere(int32_t slot, const cCharacter* caster, int32_t n, const SpellInfo& info) {
    if (caster->jailCell != 0) {
        SysMessage(slot, "You are in jail and cannot cast spells");
        return false;
    }
    if (info.enabled <= 0) {
        SysMessage(slot, "That spell is currently not enabled");
        return false;
    }
    // This judges the place where the caster stands; LocationBranch applies the same rule to the
    // place aimed at.
    if (!IsSpellallowed(n, caster->pos)) {
        SysMessage(slot, "You can't cast that spell here");
        return false;
    }
    return true;
}

// Striking a target with notoriety bit 0x04 makes the caster a criminal, unless the target is the
// caster, is owned by the caster or has a guild relation to the caster. Without a guild manager
// the relation counts as 0. False stops the cast before its sound and effects.
bool HarmBegins(int32_t slot, cCharacter* caster, cCharacter* target) {
    const bool innocent = (target->notoriety & 0x04) != 0;
    const bool owned = target->ownSerial == caster->serial;
    const int32_t relation = guildManager != nullptr ? guildManager->GuildRelation(target, caster) : 0;
    if (innocent && target != caster && !owned && relation == 0) MakeCriminal(caster);
    if (target->IsPlayerVendor()) {
        SysMessage(slot, " They are Invulnerable merchants!");
        return false;
    }
    target->BeginAttack(caster);
    return true;
}

bool CharacterBranch(int32_t slot, cCharacter* caster, int32_t n, const SpellInfo& info, bool privileged) {
    cCharacter* target = FindCharBySerialBytes(ReplyOf(slot) + 7);
    if (target == nullptr) {
        SysMessage(slot, "That is not a person.");
        return false;
    }
    if (!caster->WithinDistance(target, srvParms.ATTACK_DISTANCE)) {
        SysMessage(slot, "You can't cast on someone that far away!");
        return false;
    }
    if (!privileged && !LineOfSight(slot, caster->pos, target->pos, 0)) {
        SysMessage(slot, "There seems to be something in the way.");
        return false;
    }
    // Must come before the reflection: guilt and the attack belong to the character the player
    // aimed at, while CheckReflect may put another in its place.
    if (cMagic::IsHarmful(n) && !HarmBegins(slot, caster, target)) return false;
    if (info.reflect > 0) target = cMagic::CheckReflect(caster, target);
    cMagic::PlaySpellSound(caster, n);
    cMagic::SpellMovingEffect(caster, target, n);
    // Spell 30 shows its own bolt, drawn in CharacterSpell.
    if (n != 30) cMagic::SpellEffect(target, n);
    return cMagic::CharacterSpell(slot, caster, target, n);
}

bool LocationBranch(int32_t slot, cCharacter* caster, int32_t n, bool privileged) {
    const uint8_t* reply = ReplyOf(slot);
    const uint16_t x = Read16(reply + 11);
    const uint16_t y = Read16(reply + 13);
    // Both coordinates at 0xFFFF mean that no place was chosen; 0xFFFF in only one of them does
    // not stop here.
    if (x == 0xFFFF && y == 0xFFFF) {
        SysMessage(slot, "That is not a valid location.");
        return false;
    }
    // The client sends z signed.
    const int32_t z = static_cast<int8_t>(reply[16]) + TileHeight(Read16(reply + 17));
    // The height of the tile pointed at lifts the point to its top: a z byte of 0xFB is -5, and
    // with a tile height of 10 the spell lands at 5. The plane is taken from the caster.
    const cCoord where(x, y, static_cast<int8_t>(z), caster->pos.plane);
    if (!privileged && !LineOfSight(slot, caster->pos, where, 0)) return false;
    if (!privileged && !IsSpellallowed(n, where)) {
        SysMessage(slot, "It's not possible to cast that spell at your target");
        return false;
    }
    cMagic::PlaySpellSound(caster, n);
    if (n != 33 && n != 58) cMagic::SpellEffect(caster, n);
    return cMagic::LocationSpell(slot, caster, n, where, privileged);
}

bool ItemBranch(int32_t slot, cCharacter* caster, int32_t n, bool privileged) {
    cWorldItem* item = FindItemBySerialBytes(ReplyOf(slot) + 7);
    cWorldItem* outer = item != nullptr ? GetOutermostContainer(item, kContainerDepth) : nullptr;
    const cCharacter* carrier = item != nullptr ? GetPackOwner(item, kContainerDepth) : nullptr;
    // An item carried by another character is refused; one in the caster's own pack passes, and so
    // does one that no character carries.
    if (item == nullptr || outer == nullptr || (carrier != nullptr && carrier != caster)) {
        SysMessage(slot, "That is not a valid item");
        return false;
    }
    // The line of sight runs to whatever shows in the world, the carrier or the outermost
    // container, rather than to the item inside it.
    const cCoord seen = carrier != nullptr ? carrier->pos : outer->pos;
    if (!privileged && !LineOfSight(slot, caster->pos, seen, 0)) {
        SysMessage(slot, "There is something in the way!");
        return false;
    }
    cMagic::PlaySpellSound(caster, n);
    return cMagic::ItemSpell(slot, caster, n, item);
}

bool NoTargetBranch(int32_t slot, cCharacter* caster, int32_t n) {
    cMagic::PlaySpellSound(caster, n);
    if (n != 35 && n != 40) cMagic::SpellEffect(caster, n);
    return cMagic::NoTargetSpell(slot, caster, n);
}

// A rune's serial (not negative) stands for the item of the reply.
bool TravelBranch(int32_t slot, cCharacter* caster, int32_t n, const SpellInfo& info, bool privileged,
                  int32_t rune) {
    if (!privileged && !MayCastHere(slot, caster, n, info)) return false;
    return cMagic::TravelSpell(slot, caster, n, privileged, rune);
}

}  // namespace

// Decides between cursor and immediate cast in AfterCastDelay, and again in CastSpell, so both
// must see the same table. Numbers in the gaps, such as 2, 21, 35 and 40, are cast without a
// target.
bool cMagic::RequiresTarget(int32_t n) {
    return InRanges(n, {{1, 1}, {3, 20}, {22, 34}, {37, 39}, {41, 55}, {58, 59}, {66, 66}});
}

bool cMagic::IsCharacterTarget(int32_t n) {
    return InRanges(n, {{1, 1}, {3, 12}, {15, 18}, {20, 20}, {27, 27}, {29, 31}, {37, 38}, {41, 44}, {51, 51},
                        {53, 53}, {56, 56}, {59, 59}, {66, 66}});
}

// Shares no number with IsCharacterTarget, so the order in which CastSpell asks the two does not
// matter. Keep them apart when adding a spell.
bool cMagic::IsLocationTarget(int32_t n) {
    return InRanges(n, {{22, 22}, {24, 26}, {28, 28}, {33, 34}, {39, 39}, {46, 50}, {54, 55}, {58, 58}});
}

bool cMagic::IsHarmful(int32_t n) {
    return InList(n, {1, 3, 5, 8, 12, 18, 20, 27, 30, 31, 37, 38, 42, 43, 46, 49, 51, 53, 55, 66});
}

bool cMagic::IsFieldSpell(int32_t n) { return InList(n, {24, 28, 39, 47, 50}); }

int32_t cMagic::SpellFromScroll(uint16_t id) {
    if (id == 0x1F2D) return 7;
    // The scroll ids follow the spell numbers except for 0x1F2D, which is spell 7 and pushes the
    // next six back by one: 0x1F2E gives 1 and 0x1F33 gives 6. From 0x1F34 on they agree again,
    // from 8 up to 64 at 0x1F6C.
    if (id >= 0x1F2E && id <= 0x1F33) return id - 0x1F2D;
    if (id >= 0x1F34 && id <= 0x1F6C) return id - 0x1F2C;
    return -1;
}

void cMagic::SayMantra(cCharacter* character, int32_t n) {
    if (character == nullptr || n < 0 || n >= static_cast<int32_t>(kSpellSlots)) return;
    NpcTalkAllInRange(character, spells[static_cast<uint32_t>(n)].mantra, false);
}

void cMagic::SpellAction(int32_t slot, int32_t n) {
    if (slot < 0 || charManager == nullptr || n < 0 || n >= static_cast<int32_t>(kSpellSlots)) return;
    cCharacter* character = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    const int32_t action = spells[static_cast<uint32_t>(n)].action;
    // An action of 0 means the spell has no gesture.
    if (character != nullptr && action != 0) character->PlayAction(static_cast<uint16_t>(action));
}

void cMagic::AfterCastDelay(int32_t slot, cCharacter* character) {
    if (character == nullptr) return;
    character->ClearSpell();
    // Read after ClearSpell, so that call must leave spellNumber alone; CastSpell needs it again
    // when the cursor is answered.
    const int32_t n = character->spellNumber;
    if (n <= 0 || n >= static_cast<int32_t>(kSpellSlots) || spp[static_cast<uint32_t>(n)] == nullptr) return;
    if (RequiresTarget(n)) {
        if (slot >= 0) TargetCursor(slot, kSpellTarget, spp[static_cast<uint32_t>(n)]->info->strToSay);
        return;
    }
    if (slot >= 0) CastSpell(slot, 0);
}

// The serial matters only to the travel spells. The price is paid before the target is judged, so
// a branch that refuses its target returns false with the mana and reagents already gone.
bool cMagic::CastSpell(int32_t slot, int32_t serial) {
    if (slot < 0 || charManager == nullptr) return false;
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* caster = charManager->GetChar(index);
    if (caster == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return false;
    }
    const int32_t n = caster->spellNumber;
    if (n <= 0 || n >= static_cast<int32_t>(kSpellSlots) || spp[static_cast<uint32_t>(n)] == nullptr) return false;
    if (caster->dead != 0) return false;
    const SpellInfo& info = *spp[static_cast<uint32_t>(n)]->info;
    // The source is the one this cast started with, whatever the slot tried
    // since; the slot names it again for the skill gain's test.
    const int32_t source = caster->spellSource;
    currenspelltype[static_cast<uint32_t>(slot)] = source;
    const bool privileged = caster->HasGMRights();
    if (source == kFromBook) {
        if (info.hiskill == 0) LOG('E', "assert (%s) failed", "hiskill!=0");
        // Only a cast from the book rolls for skill, and a failed roll ends here, before mana or
        // reagents are taken.
        if (!privileged && !caster->CheckSkill(kSkillMageryNumber, info.loskill, info.hiskill)) {
            Fizzle(slot);
            caster->ClearSpell();
            caster->spellNumber = 0;
            return false;
        }
    }
    // A book cast pays mana and reagents, a scroll only mana, a wand neither.
    if (source != kFromWand) SubtractMana(caster, info.mana);
    if (source == kFromBook) ConsumeReagents(caster, n);

    bool applied = false;
    if (!RequiresTarget(n)) {
        applied = NoTargetBranch(slot, caster, n);
    } else if (n == 32 || n == 45 || n == 52) {
        applied = TravelBranch(slot, caster, n, info, privileged, serial);
    } else if (IsCharacterTarget(n)) {
        applied = CharacterBranch(slot, caster, n, info, privileged);
    } else if (IsLocationTarget(n)) {
        applied = LocationBranch(slot, caster, n, privileged);
    } else if (n == 13 || n == 14 || n == 19 || n == 23) {
        applied = ItemBranch(slot, caster, n, privileged);
    } else {
        // The branches above cover each number RequiresTarget accepts; this is reached only if a
        // number is added there and to no other list.
        SysMessage(slot, "Can't cope with this spell, requires a target but it doesn't specify what type");
    }
    // Found again by its index: an effect that makes characters may move the table.
    caster = charManager->GetChar(index);
    // Ends the pending cast, so a second reply to the same cursor is turned away by SpellTarget.
    if (caster != nullptr) caster->spellNumber = 0;
    return applied;
}

void cMagic::SpellTarget(const TargetContext& target) {
    cCharacter* caster = target.replier;
    // Only a cast waiting for its target takes the reply: during a newer
    // cast's delay it would skip that delay.
    if (caster == nullptr || caster->casting != 0 || caster->spellNumber == 0) {
        LOG('W', "spell target reply on slot %i without a cast waiting\n", target.slot);
        return;
    }
    CastSpell(target.slot, target.reply.serial);
}
