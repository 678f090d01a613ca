// Sounds and graphic effects of the older spells, looked up in the effect
// tables and handed to the effect senders.
#include "magic/effecttables.h"
#include "magic/magic.h"
#include "net/effects.h"
#include "net/soundpackets.h"
#include "server/housekeeping.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {

// A 3D-only row on a character, once per layer.
void ParticlesOn(cCharacter* character, const SpellEffectDesc* row) {
    // Does nothing without a character, a row or 3D data in the row. The three zeros passed below
    // are the 2D effect, speed and duration, so the particle record alone describes what is shown.
    if (character == nullptr || row == nullptr || !Has3D(*row)) return;
    const cCharParticle record = CharParticleOf(*row);
    StaticEffect(character, 0, 0, 0, true, &record, true);
}

}  // namespace

void cMagic::PlaySpellSound(cCharacter* character, int32_t spell) {
    const uint16_t sound = SpellSound(spell);
    // A sound of 0 means the spell has none, and nothing is sent.
    if (character != nullptr && sound != 0) SoundEffect(character, sound);
}

void cMagic::SpellEffect(cCharacter* character, int32_t spell) {
    const SpellEffectDesc* row = StaticEffectRow(spell);
    // All three 2D values must be non-negative, because the casts below would turn -1 into 65535
    // for the effect and 255 for the speed or duration.
    if (character == nullptr || row == nullptr || row->effect2D < 0 || row->speed2D < 0 || row->duration2D < 0)
        return;
    const cCharParticle record = CharParticleOf(*row);
    StaticEffect(character, static_cast<uint16_t>(row->effect2D), static_cast<uint8_t>(row->speed2D),
                 static_cast<uint8_t>(row->duration2D), true, &record);
}

// Takes the spell first and the character second, the reverse of SpellEffect and PlaySpellSound.
void cMagic::CastEffect(int32_t spell, cCharacter* character) { ParticlesOn(character, CastStartRow(spell)); }

void cMagic::SpellAfterEffect(int32_t spell, cCharacter* character) { ParticlesOn(character, AfterEffectRow(spell)); }

void cMagic::SpellMovingEffect(cCharacter* source, cCharacter* target, int32_t spell) {
    const SpellMovingDesc* row = MovingEffectRow(spell);
    if (source == nullptr || target == nullptr || row == nullptr) return;
    const cMovingParticle record = MovingParticleOf(*row);
    // The 16-bit graphic goes out as two bytes, high one first: 0x1234 becomes 0x12 and 0x34.
    // Speed, loop and explode keep just their low eight bits.
    MovingEffect(source, target, static_cast<uint8_t>(row->effect2D >> 8), static_cast<uint8_t>(row->effect2D),
                 static_cast<uint8_t>(row->speed2D), static_cast<uint8_t>(row->loop2D),
                 static_cast<uint8_t>(row->explode2D), true, &record);
}

void cMagic::ItemSpellEffect(int32_t spell, cWorldItem* item) {
    const SpellEffectDesc* row = ItemEffectRow(spell);
    // Rows without 3D data show nothing here, as there is no 2D fallback.
    if (item == nullptr || row == nullptr || !Has3D(*row)) return;
    const cItemParticle record = ItemParticleOf(*row);
    ItemEffect(item, 0, 0, 0, 0, 0, true, &record, true);
}

void cMagic::EffectAtLocation(cCharacter* character, int32_t spell, int32_t x, int32_t y, int32_t z) {
    if (character == nullptr || itemManager == nullptr) return;
    // The effect needs an object to sit on: a marker item lives just long
    // enough to carry it.
    cWorldItem* anchor =
        itemManager->SpawnItem(character, 1, "bugalert, plz let the devteam know", false, 0x0001, 0, false);
    if (anchor == nullptr) return;
    // MoveTo takes no plane, so the caster's plane is copied first.
    anchor->pos.plane = character->pos.plane;
    anchor->MoveTo(x, y, z);
    // The order matters: clients get the item before the effect that refers to it, and the item is
    // deleted after the effect is sent.
    SendItemToAllClients(anchor);
    ItemSpellEffect(spell, anchor);
    itemManager->DeleteItem(anchor);
}
