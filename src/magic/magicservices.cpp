// Services the older spells share once a cast is under way: reflection,
// resistance, magic damage and poison, the fizzle, the reach of area spells,
// traps and the cannon dodge, and the spellbook opened by a target.
#include <cstring>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "magic/magic.h"
#include "net/SndPkg.h"
#include "net/effects.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr uint8_t kPrivInvulnerable = 0x04;
constexpr uint8_t kPriv2Frozen = 0x02;
constexpr uint8_t kPriv2Reflect = 0x40;
// A set bit allows magic damage in the region, so Shielded treats a clear bit as protection.
constexpr uint8_t kRegionMagicDamage = 0x40;

// Sends nothing for a character whose slot is -1, so callers can pass NPCs and offline players
// without testing first.
void Tell(const cCharacter* character, const char* text) {
    const int32_t slot = character->GetSocket();
    if (slot != -1) SysMessage(slot, text);
}

void Unfreeze(cCharacter* target) {
    target->priv2 = static_cast<uint8_t>(target->priv2 & ~kPriv2Frozen);
    Tell(target, "You are no longer frozen.");
}

// Invulnerable targets, places without magic damage and characters kept
// out of play take no harm from spells.
bool Shielded(const cCharacter* target) {
    return (target->priv & kPrivInvulnerable) != 0 || (region[target->region].flags & kRegionMagicDamage) == 0 ||
           target->doppelganger < 0;
}

// The slot is used as an array index without a range check, so callers must pass a valid
// connection slot. A null result has already been logged, and callers just stop.
cCharacter* SlotChar(int32_t slot) {
    cCharacter* character = charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (character == nullptr) LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
    return character;
}

// Joins two bytes with the high one first: 0x05, 0xDC gives 0x05DC, or 1500.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// Returns the character the spell should now strike. The reflect flag is cleared on use, so it
// turns back one spell, and the caster's own flag is not looked at, so a spell never bounces
// twice. A null target comes back as null.
cCharacter* cMagic::CheckReflect(cCharacter* caster, cCharacter* target) {
    if (target == nullptr || (target->priv2 & kPriv2Reflect) == 0) return target;
    target->priv2 = static_cast<uint8_t>(target->priv2 & ~kPriv2Reflect);
    StaticEffect(target, 0x373A, 0, 15);
    return caster;
}

bool cMagic::CheckResist(cCharacter* caster, cCharacter* target, int32_t circle) {
    if (target == nullptr) return false;
    // The window moves up 80 points per circle: circle 4 tests the skill between 320 and 1120.
    // This runs before the caster is weighed, so the target goes through the skill check even when
    // the tests below deny the resist.
    if (!target->CheckSkill(kSkillMagicResist, 80 * circle, 80 * circle + 800)) return false;
    if (caster != nullptr) {
        // With a caster present, the target's resistance must be strictly above the caster's
        // evaluation skill, and even then about one try in three succeeds. Without a caster,
        // passing the skill check is enough.
        if (caster->skill[kSkillEvalInt] >= target->skill[kSkillMagicResist]) return false;
        if (Random15() % 3 != 0) return false;
    }
    Tell(target, "You feel yourself resisting magical energy!");
    return true;
}

bool cMagic::CheckResistNoCaster(cCharacter* target, int32_t circle) { return CheckResist(nullptr, target, circle); }

void cMagic::MagicDamage(cCharacter* target, int32_t amount) {
    if (target == nullptr) return;
    // Comes before the shield test, so a hit frees a frozen target even where it can do no harm. A
    // target with no dexterity stays frozen.
    if ((target->priv2 & kPriv2Frozen) != 0 && target->GetDexterity() > 0) Unfreeze(target);
    if (Shielded(target)) return;
    // NPCs lose double: an amount of 12 costs a player 12 hit points and an NPC 24.
    target->DecreaseHp(target->npc != 0 ? 2 * amount : amount);
    target->InterruptSpell(target->GetSocket());
}

void cMagic::ApplyPoison(cCharacter* target, int32_t level) {
    if (target == nullptr) return;
    if ((target->priv2 & kPriv2Frozen) != 0) Unfreeze(target);
    if (Shielded(target)) return;
    // Levels above 5 become 5 and negative ones become 1, so 9 is applied as 5 and -3 as 1.
    if (level > 5) level = 5;
    if (level < 0) level = 1;
    target->ApplyPoison(target->GetSocket(), level);
}

void cMagic::Fizzle(int32_t slot) {
    cCharacter* character = SlotChar(slot);
    if (character == nullptr) return;
    // Reagents are taken even though the spell failed, but just for casts whose spellSource is 0.
    if (character->spellSource == 0) ConsumeReagents(character, character->spellNumber);
    if (Random15() % 5 == 0) SpellEffect(character, kFizzleSpell);
    else StaticEffect(character, 0x3735, 0, 30);
    SoundEffect(character, 0x5C);
    NpcEmote(slot, character, "The spell fizzles.", false);
}

// Reads the target reply still held in the slot's buffer, so it must run before another packet
// replaces it. The area is left untouched when false is returned.
bool cMagic::TargetArea(int32_t slot, SpellArea& area) {
    const cCharacter* character = SlotChar(slot);
    if (character == nullptr) return false;
    const uint8_t* reply = buffer[static_cast<uint32_t>(slot)].Data();
    const int32_t x = Read16(reply + 11);
    const int32_t y = Read16(reply + 13);
    // The height is a signed byte: 0xFB means -5, not 251.
    const int32_t z = static_cast<int8_t>(reply[16]);
    // Whole division, so skill 1000 reaches 5 tiles each way, a square 11 tiles wide; below 170
    // just the chosen tile is left.
    const int32_t reach = character->skill[kSkillMageryNumber] / 170;
    area = {x - reach, x + reach, y - reach, y + reach, z, z + 3};
    return true;
}

void cMagic::TrapExplode(cCharacter* character, cWorldItem* container) {
    // Leaving here for a GM keeps the trap armed, since its values are cleared at the end.
    if (character == nullptr || container == nullptr || character->HasGMRights()) return;
    StaticEffect(character, 0x36B0, 9, 9);
    SoundEffect(character, 0x207);
    int32_t damage = static_cast<int8_t>(container->moreb2);
    if (CheckResistNoCaster(character, 4)) damage /= 2;
    MagicDamage(character, damage);
    // Clearing the trap values after the blast makes it a single use, whether or not the damage
    // was resisted.
    container->moreb1 = container->moreb2 = container->moreb3 = 0;
}

// Reports the dodge but changes no hit points, so lowering the damage is left to the caller.
// Strength 5 tests parrying between 400 and 1200.
bool cMagic::DodgeCannon(cCharacter* character, int32_t strength) {
    if (character == nullptr) return false;
    const bool dodged = character->CheckSkill(kSkillParrying, 80 * strength, 80 * strength + 800);
    if (dodged) Tell(character, "You have dodged the cannon blast, and have taken less damage.");
    return dodged;
}

void cMagic::OpenSpellbookTarget(int32_t slot) {
    // The target reply carries the item's serial from byte 7 on.
    cWorldItem* item = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (item == nullptr) return;
    if (item->type == 9) OpenContainer(slot, item);
    else SysMessage(slot, "That is not a spellbook.");
}
