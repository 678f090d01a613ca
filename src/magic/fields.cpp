// What acts on characters through the world: field pieces underfoot,
// creatures called up by the summoning spells, and moongates.
#include <cstring>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "magic/magic.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/lighttime.h"
#include "world/areagather.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Upper bound on the items or characters looked at in one area scan.
constexpr int32_t kVisitLimit = 66665;
constexpr uint8_t kPriv2Frozen = 0x02;
constexpr uint8_t kPriv2Summoned = 0x20;
constexpr int32_t kSummonList = 10000;
constexpr int32_t kFollowReach = 4;

enum FieldKind { kNoField, kFireField, kPoisonField, kParalyseField };

// Two item graphics stand for each kind. Any other item is kNoField, which ApplyFieldEffect
// ignores, so it can be handed every item on a tile.
FieldKind KindOf(uint16_t id) {
    switch (id) {
    case 0x398C:
    case 0x3996: return kFireField;
    case 0x3915:
    case 0x3920: return kPoisonField;
    case 0x3967:
    case 0x3979: return kParalyseField;
    default: return kNoField;
    }
}

// Height is left out, so a field acts on a character at any z of its tile. Where height matters,
// as for moongates, the caller tests it.
bool SameTile(const cCoord& a, const cCoord& b) { return a.plane == b.plane && a.x == b.x && a.y == b.y; }

// One row per creature that can be summoned. With owned false no owner is set, and -1 in tamed or
// ai leaves what the creature was made with.
struct SummonKind {
    int32_t body;
    int32_t colour;  // -1 any
    uint16_t sound;
    int32_t npc;     // 0 the summon list, -1 built here
    bool owned;
    int32_t tamed;   // -1 unchanged
    int32_t ai;      // -1 unchanged
};

// The energy vortex (13 in colour 117) comes before the other 13.
constexpr SummonKind kSummons[] = {
    {0, -1, 0x215, 0, true, -1, -1},     {10, -1, 0x216, 290, true, 1, -1}, {13, 117, 0x212, 295, false, 1, 50},
    {13, -1, 0x217, 291, true, 1, 50},   {14, -1, 0x217, 292, true, 1, -1}, {15, -1, 0x217, 293, true, 1, -1},
    {16, -1, 0x217, 294, true, 1, -1},   {574, -1, 0x212, 296, false, 0, 50}, {994, -1, 0x246, -1, true, -1, -1},
};

// The first match wins, so a row for one colour must precede the row for any colour. Body 13 in
// colour 117 finds NPC 295; in any other colour it finds 291.
const SummonKind* FindKind(int32_t body, int32_t colour) {
    for (const SummonKind& k : kSummons)
        if (k.body == body && (k.colour == -1 || k.colour == colour)) return &k;
    return nullptr;
}

// The spell-casting warrior of body 994.
cCharacter* BuildWarrior(const cCharacter* caster) {
    // Only the plane is set here. SummonCreature gives the warrior its body, name and position
    // afterwards, since body 994 is not 0.
    cCharacter* c = charManager->NewChar(true);
    if (c == nullptr) return nullptr;
    c->pos.plane = caster->pos.plane;
    c->def = 50;
    c->loDamage = 50;
    c->hiDamage = 100;
    c->spAttack = 7552;
    c->baseSkill[kSkillMageryNumber] = 900;
    c->baseSkill[27] = 1000;  // tactics
    c->baseSkill[43] = 900;   // wrestling
    c->baseSkill[40] = 1000;  // swordsmanship
    c->baseSkill[kSkillParrying] = 1000;
    c->skill[kSkillMagicResist] = 650;
    c->SetBaseStrength(600);
    c->SetFullHp();
    c->SetBaseDexterity(70);
    c->SetFullStamina();
    c->SetBaseIntelligence(100);
    c->mana = 100;
    return c;
}

}  // namespace

void cMagic::CheckFieldEffects(uint32_t /*now*/, cCharacter* character) {
    if (character == nullptr) return;
    // The fields underfoot are gathered first: a death on one leaves its
    // corpse in these cells.
    std::vector<int32_t> underfoot;
    cAreaItemIterator area(character->pos);
    int32_t visited = 0;
    for (cWorldItem* item = area.Next(); item != nullptr && visited < kVisitLimit; item = area.Next(), ++visited)
        if (SameTile(item->pos, character->pos)) underfoot.push_back(item->serial);
    // The serial is kept instead of the pointer, because a field can kill the character and leave
    // the pointer stale.
    const int32_t serial = character->serial;
    for (int32_t itemSerial : underfoot) {
        // Looked up again for every field; once the character is gone, the remaining fields are
        // skipped.
        character = GatheredChar(serial);
        if (character == nullptr) return;
        cWorldItem* item = GatheredItem(itemSerial);
        // An earlier field may have moved the character or removed an item, so presence and tile
        // are tested again before each effect.
        if (item != nullptr && SameTile(item->pos, character->pos)) ApplyFieldEffect(character, item);
    }
}

void cMagic::ApplyFieldEffect(cCharacter* character, cWorldItem* item) {
    if (character == nullptr || item == nullptr) return;
    const int32_t strength = item->morex;
    switch (KindOf(item->GetId())) {
    case kFireField:
        // Resisting halves fire damage: strength 1000 burns for 10, or 5 when resisted.
        MagicDamage(character, CheckResistNoCaster(character, 4) ? strength / 200 : strength / 100);
        SoundEffect(character, 0x208);
        return;
    case kPoisonField:
        // Resisting weakens the poison to level 1 but does not prevent it. Unresisted it is level
        // 2, or 3 from strength 997 upwards.
        ApplyPoison(character, CheckResistNoCaster(character, 5) ? 1 : strength >= 997 ? 3 : 2);
        SoundEffect(character, 0x208);
        return;
    case kParalyseField:
        // Someone already frozen is left alone before the resist check and the sound, so standing
        // in the field does not stack paralysis.
        if ((character->priv2 & kPriv2Frozen) != 0) return;
        // Strength 800 passes 8 as the last argument. The sound below plays whether or not the
        // effect was resisted.
        if (!CheckResistNoCaster(character, 6))
            AddTmpEffect(character, 1, 0, 0, 0, static_cast<int16_t>(strength / 100));
        SoundEffect(character, 0x204);
        return;
    case kNoField: return;
    }
}

// Finds the row for the body and colour, makes the creature by one of three routes, marks it as
// summoned, then dresses and places it if a body was named, and finally shows it and may set it on
// a victim. Null means that nothing was made.
cCharacter* cMagic::SummonCreature(int32_t slot, int32_t body, const char* name, uint16_t colour, int32_t x,
                                   int32_t y, int32_t z, int32_t n) {
    if (slot < 0 || charManager == nullptr) return nullptr;
    const int32_t casterIndex = currchar[static_cast<uint32_t>(slot)];
    cCharacter* caster = charManager->GetChar(casterIndex);
    if (caster == nullptr) {
        LOG('C', "invalid char index <%i>\n", casterIndex);
        return nullptr;
    }
    // A body without a row ends the call before any sound or creature.
    const SummonKind* kind = FindKind(body, colour);
    if (kind == nullptr) return nullptr;
    // Played before the creature exists, so it is heard even when making it fails.
    SoundEffect(caster, kind->sound);
    // A copy, so the position stays usable even if making the creature invalidates the caster
    // pointer.
    const cCoord at = caster->pos;
    cCharacter* creature = nullptr;
    if (kind->npc == 0) {
        const int32_t number = PickFromNpcList(kSummonList);
        if (number < 0) {
            SysMessage(slot, "Contact your shard op to setup the summon list!");
            return nullptr;
        }
        // Made where it is moved to at once: a cast without a target leaves
        // no target reply to place it by.
        creature = cCharStuff::AddNPCAtXYZ(slot, number, at.x, at.y, at.z);
        if (creature != nullptr) {
            creature->pos.plane = at.plane;
            // Shifts the creature by 0 or 1 tile on each axis.
            creature->MoveTo(at.x + RandomInt(0, 1), at.y + RandomInt(0, 1), at.z, true);
        }
    } else if (kind->npc > 0) {
        creature = cCharStuff::AddNPCAtXYZ(slot, kind->npc, at.x, at.y, at.z);
    } else {
        creature = BuildWarrior(caster);
    }
    if (creature == nullptr) return nullptr;
    // Making characters may move the table.
    caster = charManager->GetChar(casterIndex);
    if (caster == nullptr) return creature;

    creature->priv2 |= kPriv2Summoned;
    creature->fame = 0;
    creature->karma = 0;
    // Each 10 points of magery add 2000 to the lifetime, rounded down: 855 gives 85 * 2000 =
    // 170000 on top of servertime.
    creature->lifetime = servertime + static_cast<uint32_t>(caster->skill[kSkillMageryNumber] / 10) * 2000u;
    if (kind->owned) creature->SetOwnSerial(caster->serial);
    if (kind->tamed >= 0) creature->tamed = static_cast<uint8_t>(kind->tamed);
    if (kind->ai >= 0) creature->SetNpcAiType(kind->ai);

    // Body 0 means a creature from the summon list, which keeps its own name, look and place.
    if (body != 0) {
        if (name != nullptr) {
            strncpy(creature->name, name, sizeof creature->name - 1);
            // strncpy writes no terminator when the name fills the buffer, so the last byte is set
            // by hand.
            creature->name[sizeof creature->name - 1] = '\0';
        }
        creature->SetBody(static_cast<uint16_t>(body));
        // An invalid body is shown as body 1, while trueBody below still records the one asked
        // for.
        if (creature->IsInvalidBody()) creature->SetBody(1);
        creature->trueBody = static_cast<uint16_t>(body);
        creature->skin = colour;
        creature->trueSkin = colour;
        creature->npc = 1;
        creature->pos.plane = caster->pos.plane;
        // An x of 0 means that no place was given; the creature then goes one tile beside the
        // caster.
        if (x != 0) creature->SetPosition(x, y, z);
        else creature->SetPosition(caster->pos.x - 1, caster->pos.y, caster->pos.z);
        creature->spaDelay = 10;
    }
    // Drawn as it now is, before its first action and effect reach the clients.
    DrawNewChar(creature);
    creature->PlayAction(12);
    SpellEffect(creature, n);
    if (body != 0) {
        // Only a target reply names a victim; other bytes are stale.
        const uint8_t* reply = buffer[static_cast<uint32_t>(slot)].Data();
        // The victim's serial starts at byte 7 of a 0x6C packet, so the first byte must be checked
        // before those bytes mean anything.
        cCharacter* victim = reply[0] == 0x6C ? FindCharBySerialBytes(reply + 7) : nullptr;
        // The creature is never sent against itself or its caster.
        if (victim != nullptr && victim != creature && victim != caster) creature->BeginAttack(victim);
    }
    return creature;
}

// False means null, an NPC, or a character still on its arrival point. True means only that the
// character was elsewhere, whether or not a gate moved it.
bool MoongateStep(cCharacter* character) {
    if (character == nullptr || character->npc != 0) return false;
    const cCoord here = character->pos;
    // Without this test a character arriving on the far gate would be sent straight back.
    if (here.plane == character->moongatePlane && here.x == character->moongateX &&
        here.y == character->moongateY && here.z == character->moongateZ)
        return false;
    // Moved off its arrival point: the gate there carries it again.
    character->moongateX = -1;
    character->moongateY = -1;
    int32_t visited = 0;
    const cWorldItem* gate = nullptr;
    cAreaItemIterator items(here);
    for (cWorldItem* item = items.Next(); item != nullptr && visited < kVisitLimit; item = items.Next(), ++visited) {
        // The gate must be on the same tile and no higher than the character's feet.
        if ((item->type == 51 || item->type == 52) && SameTile(item->pos, here) && item->pos.z <= here.z) {
            gate = item;
            break;
        }
    }
    // Links 0 to 99 are accepted; anything else leaves the character where it is.
    if (gate == nullptr || gate->gateLink < 0 || gate->gateLink >= 100) return true;
    const uint32_t pair = static_cast<uint32_t>(gate->gateLink);
    // The two gate types lead to opposite ends of a pair: with link 7, type 51 goes to entry
    // [7][1] and type 52 to [7][0]. The plane stays the same.
    const uint32_t end = gate->type == 51 ? 1 : 0;
    const cCoord to(gatex[pair][end], gatey[pair][end], gatez[pair][end], here.plane);

    // Gathered first: a follower moved through the gate leaves the cells.
    for (int32_t serial : GatherAreaChars(here, kVisitLimit)) {
        cCharacter* c = GatheredChar(serial);
        // Only NPCs that follow this very character go along, and only from within four tiles of
        // the gate.
        if (c == nullptr || c == character || c->npc == 0 || c->GetFollowTarget() != character) continue;
        if (c->pos.WithinDistance(here, kFollowReach)) c->MoveToCoord(to);
    }
    character->MoveToCoord(to);
    SoundEffect(character, 0x1FE);
    StaticEffect(character, 0x372A, 9, 6);
    // Read back from the character after the move, so the next call compares against where it
    // really ended up.
    character->moongateX = character->pos.x;
    character->moongateY = character->pos.y;
    character->moongateZ = character->pos.z;
    character->moongatePlane = character->pos.plane;
    return true;
}
