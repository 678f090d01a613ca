// The older spells cast on a point of the map: fields, teleport, the area
// spells, reveal, dispel field and the summons placed at the point.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "magic/magic.h"
#include "map/heights.h"
#include "map/lineofsight.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/effects.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/death.h"
#include "server/housekeeping.h"
#include "server/lighttime.h"
#include "world/areagather.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kVisitLimit = 66666;
constexpr uint8_t kPriv2Hidden = 0x08;
constexpr uint8_t kPriv2Summoned = 0x20;
constexpr uint8_t kItemDecays = 0x01;
constexpr uint8_t kItemDispellable = 0x04;
constexpr const char* kNotOnCharacters = "This spell can't be used on characters";
constexpr const char* kVendorStop = " They are Invulnerable merchants!";

// The format must hold exactly one %s, which takes the name. Text past 255 characters is cut off
// by snprintf, so a long name shortens the message.
void SayAbout(int32_t slot, const char* format, const char* name) {
    char text[256];
    snprintf(text, sizeof text, format, name);
    SysMessage(slot, text);
}

int32_t Magery(const cCharacter* c) { return c->skill[kSkillMageryNumber]; }

struct FieldKind {
    int32_t spell;
    // MakeField picks alongY or alongX by the result of fielddir. Row 24 carries the same graphic
    // in both.
    uint16_t alongY;  // orientation 1
    uint16_t alongX;  // orientation 0
    // At most 5, because MakeField indexes its five-entry offset table with it.
    int32_t pieces;
};

constexpr FieldKind kFields[] = {
    {24, 0x0080, 0x0080, 3}, {28, 0x3996, 0x398C, 5}, {39, 0x3920, 0x3915, 5},
    {47, 0x3979, 0x3967, 5}, {50, 0x3956, 0x3946, 5},
};

// Null for a number without a row, which MakeField turns into a refusal.
const FieldKind* FieldOf(int32_t n) {
    for (const FieldKind& f : kFields)
        if (f.spell == n) return &f;
    return nullptr;
}

// Lays the pieces from the target tile outwards along the axis fielddir gives. True means the
// field was attempted: a piece that could not be spawned is skipped and the rest are still laid.
bool MakeField(cCharacter* caster, int32_t n, const cCoord& at) {
    const FieldKind* kind = FieldOf(n);
    if (kind == nullptr || itemManager == nullptr) return false;
    const int32_t orientation = fielddir(caster, at.x, at.y, at.z);
    const uint16_t id = orientation == 1 ? kind->alongY : kind->alongX;
    // The centre comes first, then alternating sides. A three-piece field at x = 100 along x
    // covers 100, 101 and 99, and a five-piece one adds 102 and 98.
    static constexpr int32_t kOffsets[] = {0, 1, -1, 2, -2};
    const int32_t m = Magery(caster);
    for (int32_t i = 0; i < kind->pieces; ++i) {
        const int32_t x = at.x + (orientation == 0 ? kOffsets[i] : 0);
        const int32_t y = at.y + (orientation == 1 ? kOffsets[i] : 0);
        cWorldItem* piece = itemManager->SpawnItem(caster, 1, "#", false, id, 0, false);
        if (piece == nullptr) continue;
        // DispelField deletes only items that carry kItemDispellable, so without this bit a piece
        // could not be dispelled.
        piece->priv |= kItemDispellable | kItemDecays;
        // The integer division comes first, so the lifetime grows in whole steps of 1000: magery
        // 1000 gives 66 * 1000 = 66000 servertime units, and magery below 15 gives none.
        piece->decayTime = servertime + static_cast<uint32_t>(m / 15) * 1000u;
        // The caster's magery travels with the piece, so it can be read without the caster.
        piece->morex = m;
        piece->dir = 29;
        piece->movable = 2;
        // MoveTo below receives only x, y and z, so the plane has to be set separately.
        piece->pos.plane = caster->pos.plane;
        // Without ground found the piece keeps the target's height.
        const int8_t z = HeightAt(static_cast<int16_t>(x), static_cast<int16_t>(y), at.z);
        piece->MoveTo(x, y, z == kNoHeight ? at.z : z);
        SendItemToAllClients(piece);
        cMagic::ItemSpellEffect(n, piece);
    }
    return true;
}

// Refuses in turn a point inside a multi, a wet tile and a tile that can't be walked on, and moves
// the caster only when all three tests pass. Each refusal sends its own message and leaves the
// position unchanged.
bool Teleport(int32_t slot, cCharacter* caster, const cCoord& at, uint16_t model) {
    // A copy taken before the move, because the second effect below is shown at the place the
    // caster left.
    const cCoord from = caster->pos;
    if (worldHooks.findMultiAt != nullptr && worldHooks.findMultiAt(at) != nullptr) {
        SysMessage(slot, "Bad you, you can't teleport here!");
        return false;
    }
    const char* name = nullptr;
    uint32_t flags = 0;
    // Model 0 means that no tile graphic came with the reply, so the land under the point is
    // looked up instead. AverageElevation is called here only for the land id it writes to its
    // last argument.
    if (model == 0) {
        uint16_t land = 0;
        AverageElevation(static_cast<int16_t>(at.x), static_cast<int16_t>(at.y), land);
        const cLandRecord& record = SeekLand(land);
        name = record.name;
        flags = record.flags;
    } else {
        const cTileRecord& record = SeekTile(model);
        name = record.name;
        flags = record.flags;
    }
    // A table name may fill its whole array without a terminator. The zeroed buffer is one byte
    // longer, so strstr finds an end in either case.
    char text[sizeof(cTileRecord::name) + 1] = {};
    for (size_t i = 0; i < sizeof(cTileRecord::name) && name[i] != '\0'; ++i) text[i] = name[i];
    // Either sign is enough: the lower-case word in the name or the wet flag in the record.
    if (strstr(text, "water") != nullptr || (flags & kTileWet) != 0) {
        SysMessage(slot, "Give up wanabe Jesus !");
        return false;
    }
    if (!CanWalkAt(static_cast<int16_t>(at.x), static_cast<int16_t>(at.y), at.z)) {
        // Remainders 0 and 2 both reach the default, so that message comes about twice as often as
        // each of the others.
        switch (Random15() % 4) {
        case 1: SysMessage(slot, "Har Har! Did you really think you can teleport here?"); break;
        case 3: SysMessage(slot, "Bad area, you can't teleport here!"); break;
        default: SysMessage(slot, "Only pink or knallgrau Llamas can teleport here!"); break;
        }
        return false;
    }
    caster->MoveTo(at.x, at.y, at.z, true);
    cMagic::SpellEffect(caster, 22);
    cMagic::EffectAtLocation(caster, 22, from.x, from.y, from.z);
    return true;
}

// Only characters the caster's plane holds: the grid lists every plane.
bool InArea(const cCharacter* c, const cCoord& centre, int32_t r) {
    return c->pos.plane == centre.plane && c->pos.x >= centre.x - r && c->pos.x <= centre.x + r &&
           c->pos.y >= centre.y - r && c->pos.y <= centre.y + r;
}

// Applies spell n to each gathered character within r tiles of the point on both axes. A character
// out of sight is skipped and the loop goes on, while some cases end the whole spell with a
// return. What was done to earlier characters then stays.
bool AreaSpell(int32_t slot, cCharacter* caster, int32_t n, const cCoord& at, bool privileged) {
    const int32_t m = Magery(caster);
    const int32_t e = caster->skill[kSkillEvalInt];
    // Magery 1000 gives 5, a square of 11 by 11 tiles. Below 170 the radius is 0 and only the
    // target tile counts.
    const int32_t r = m / 170;
    const int32_t casterSerial = caster->serial;
    // Gathered first: a death or a dispelled summon changes the cells.
    for (int32_t serial : GatherAreaChars(caster->pos, kVisitLimit)) {
        // The caster can be hit too, by a reflected bolt for instance, so both pointers are looked
        // up again from their serials in each round. Keeping a pointer across rounds could leave
        // it pointing at a character that is gone.
        caster = GatheredChar(casterSerial);
        if (caster == nullptr) return true;
        cCharacter* c = GatheredChar(serial);
        // Players who are not online are passed over; NPCs need no connection.
        if (c == nullptr || (c->npc == 0 && c->IsOnline() == 0) || !InArea(c, at, r)) continue;
        const bool seen = privileged || LineOfSight(slot, caster->pos, c->pos, 0);
        switch (n) {
        case 25:
        case 26:
            if (!seen) {
                SayAbout(slot, "There seems to be something in the way between you and %s.", c->name);
                continue;
            }
            if (n == 25) {
                cMagic::SpellEffect(c, 25);
                SoundEffect(c, 0x01E9);
                c->poisoned = 0;
            } else {
                cMagic::PlaySpellSound(c, 26);
                cMagic::SpellEffect(c, 26);
                // The strength is a tenth of a percent figure of the skill: magery 1000 gives 10,
                // and 650 gives 6.
                AddTmpEffectPair(caster, c, 21, static_cast<uint8_t>(m / 100), 0, 0, -1);
            }
            break;
        case 46: {
            if (!seen) {
                SayAbout(slot, "Try as you might, but you cannot see %s well enough to cover.", c->name);
                continue;
            }
            if (c->IsPlayerVendor()) {
                SysMessage(slot, kVendorStop);
                return true;
            }
            if (c->npc != 0) c->BeginAttack(caster);
            cMagic::SpellEffect(c, 46);
            SoundEffect(c, 0x01FB);
            // With magery 1000 the loss is 5 when resisted and 13 otherwise. The same value is
            // passed for all three amounts.
            const int32_t v = cMagic::CheckResist(caster, c, 6) ? m / 200 : m / 75;
            AddTmpEffectPair(caster, c, 12, static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                             static_cast<uint8_t>(v), -1);
            break;
        }
        case 49:
        case 55: {
            if (!seen) {
                SysMessage(slot, "You cannot see the target well.");
                continue;
            }
            if (c->IsPlayerVendor()) {
                SysMessage(slot, kVendorStop);
                return true;
            }
            if (c->npc != 0) caster->BeginAttack(c);
            if (n == 49) {
                BoltEffect(c, true, false);
                SoundEffect(c, 0x0029);
                // The victim is the caster when the target reflects. The bolt and its sound have
                // already been shown on the target, but the damage below goes to the victim.
                cCharacter* victim = cMagic::CheckReflect(caster, c);
                const int32_t rv = victim->skill[kSkillMagicResist];
                // Example with magery 1000, evaluation 900 and resistance 600: 1300 / (20 + 49) =
                // 18, or 1000 / 70 = 14 when resisted. The constant in the divisor keeps it above
                // zero at resistance 0.
                cMagic::MagicDamage(victim, cMagic::CheckResist(caster, c, 7) ? m / 70 : (e / 3 + m) / (rv / 30 + 49));
            } else {
                SoundEffect(c, 0x0160);
                cMagic::SpellMovingEffect(caster, c, 55);
                cMagic::SpellEffect(c, 55);
                const int32_t rv = c->skill[kSkillMagicResist];
                // A smaller divisor than spell 49 uses: the same skills give 1300 / (20 + 39) =
                // 22, or 1000 / 80 = 12 when resisted.
                cMagic::MagicDamage(c, cMagic::CheckResist(caster, c, 7) ? m / 80 : (e / 3 + m) / (rv / 30 + 39));
            }
            break;
        }
        case 54:
            // Anything that is not summoned, or is out of sight, is passed over without a message.
            if (!seen || (c->priv2 & kPriv2Summoned) == 0) continue;
            if (cMagic::CheckResist(caster, c, 7) && Random15() % 2 == 0) {
                if (c->npc != 0) c->BeginAttack(caster);
                return true;
            }
            SoundEffect(c, 0x0204);
            cMagic::SpellEffect(c, 54);
            // Comes last, since the sound and the effect above still need the creature.
            if (c->npc != 0) HandleDeath(c);
            break;
        default: return false;
        }
    }
    return true;
}

bool Reveal(int32_t slot, cCharacter* caster, const cCoord& at, bool privileged) {
    if (!privileged && !LineOfSight(slot, caster->pos, at, 0)) {
        SysMessage(slot, "You would like to see if anything was there, but there is too much stuff in the way.");
        return false;
    }
    // Multiplying before dividing keeps the precision: magery 261 gives 5 tiles, 500 gives 3585 /
    // 739 + 5 = 9, and 1000 gives 20.
    const int32_t range = 15 * (Magery(caster) - 261) / 739 + 5;
    cAreaCharIterator area(at);
    int32_t visited = 0;
    for (cCharacter* c = area.Next(); c != nullptr && visited < kVisitLimit; c = area.Next(), ++visited) {
        // Skips visible characters, freed records and those more than 15 height units above or
        // below the point.
        if (c->hidden == 0 || c->freeFlag != 0 || std::abs(c->pos.z - at.z) > 15) continue;
        if (range < 0 || !c->pos.WithinDistance(at, range)) continue;
        // Characters with this bit are unhidden like the others, but without the visible effect.
        if ((c->priv2 & kPriv2Hidden) == 0) cMagic::SpellEffect(c, 48);
        c->Unhide();
    }
    // Played even when nobody was found, and the spell still counts as cast.
    PlaySoundEffect(caster, 0x01FD);
    return true;
}

bool DispelField(int32_t slot, cCharacter* caster, cWorldItem* item, bool privileged) {
    if (item == nullptr) return false;
    if (!privileged && !LineOfSight(slot, caster->pos, item->pos, 0)) {
        SysMessage(slot, "There seems to be something in the way.");
        return false;
    }
    // The sound comes before the flag test, so it is also heard for an item that can't be
    // dispelled.
    ItemSoundEffect(item, 0x0201);
    if ((item->priv & kItemDispellable) == 0) return false;
    // The item must not be used after this call.
    itemManager->DeleteItem(item);
    return true;
}

}  // namespace

// Lays the field across the line of the cast. A caster at 100,100 aiming at 100,95 has dx = 0 and
// gets 0, so the pieces spread along x. When both differences are non-zero, or both are zero, the
// facing decides: 0 and 4 give 0, the other directions give 1.
int32_t fielddir(const cCharacter* caster, int32_t x, int32_t y, int32_t /*z*/) {
    const int32_t dx = x - caster->pos.x;
    const int32_t dy = y - caster->pos.y;
    if (dx == 0 && dy != 0) return 0;
    if (dy == 0 && dx != 0) return 1;
    switch (caster->dir) {
    case 0:
    case 4: return 0;
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7: return 1;
    default:
        console.Write("ERROR: Fallout of switch statement without default. Orvalde, fielddir()\n");
        return 0;
    }
}

// Finds what was clicked from the reply, refuses the wrong kind of target, then hands over to the
// helper for the spell number. Unknown numbers return false without a message.
bool cMagic::LocationSpell(int32_t slot, cCharacter* caster, int32_t n, const cCoord& at, bool privileged) {
    const uint8_t* reply = buffer[static_cast<uint32_t>(slot)].Data();
    cCharacter* clicked = FindCharBySerialBytes(reply + 7);
    // Looked up only when no character matched, so at most one of clicked and item is set.
    cWorldItem* item = clicked == nullptr ? FindItemBySerialBytes(reply + 7) : nullptr;
    // High byte first: bytes 0x03 and 0x2A give 0x032A.
    const uint16_t model = static_cast<uint16_t>(reply[17] << 8 | reply[18]);
    if (IsFieldSpell(n)) {
        if (clicked != nullptr) {
            SysMessage(slot, n == 24 ? "You can't use that spell on characters" : kNotOnCharacters);
            return false;
        }
        return MakeField(caster, n, at);
    }
    switch (n) {
    case 22:
        if (clicked != nullptr) {
            SysMessage(slot, "You can't use that spell on characters");
            return false;
        }
        if (item != nullptr) {
            SysMessage(slot, "You can't teleport there.");
            return false;
        }
        return Teleport(slot, caster, at, model);
    case 25:
    case 26:
    case 46:
    case 49:
    case 55:
        // These spells need a character under the cursor, yet the area is centred on the point and
        // not on that character.
        if (clicked == nullptr) {
            SysMessage(slot, "This spell can be used only on characters");
            return false;
        }
        return AreaSpell(slot, caster, n, at, privileged);
    case 54: return AreaSpell(slot, caster, n, at, privileged);
    case 48: return Reveal(slot, caster, at, privileged);
    case 34:
        if (clicked != nullptr) {
            SysMessage(slot, kNotOnCharacters);
            return false;
        }
        return DispelField(slot, caster, item, privileged);
    case 33:
        if (clicked != nullptr) {
            SysMessage(slot, kNotOnCharacters);
            return false;
        }
        return SummonCreature(slot, 574, "a blade spirit", 0, at.x, at.y, at.z, 33) != nullptr;
    case 58: return SummonCreature(slot, 13, "an energy vortex", 117, at.x, at.y, at.z, 58) != nullptr;
    default: return false;
    }
}
