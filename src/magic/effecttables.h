#pragma once
// Per-spell sounds and graphic effects of the older spells. A field of -1 is
// empty; a row is used only when the fields its kind needs are all present.
#include <cstdint>

#include "net/particles.h"

// Static, cast-start, after-effect and item rows. The layer word holds up to
// four layer values, lowest byte first, 0xFF for none.
struct SpellEffectDesc {
    int32_t effect2D, speed2D, duration2D;
    int32_t effect3D, speed3D, duration3D;
    int32_t particle;
    uint32_t layers;
    int32_t explode;
};

struct SpellMovingDesc {
    int32_t effect2D, speed2D, loop2D, explode2D;
    int32_t effect3D, speed3D, duration3D;
    int32_t particle;
    int32_t explodeEffect;
    int32_t explodeSound;
    int32_t fixedDirection;
    int32_t explode;
    int32_t byte47;
};

// 0 when the spell has no sound.
uint16_t SpellSound(int32_t spell);
// Null when the spell has no row of that kind. The static row of spell 55
// draws its effect number anew on every call.
const SpellEffectDesc* StaticEffectRow(int32_t spell);
const SpellEffectDesc* CastStartRow(int32_t spell);
const SpellEffectDesc* AfterEffectRow(int32_t spell);
const SpellEffectDesc* ItemEffectRow(int32_t spell);
const SpellMovingDesc* MovingEffectRow(int32_t spell);

// The 3D part of a row as the effect senders take it.
cCharParticle CharParticleOf(const SpellEffectDesc& row);
cItemParticle ItemParticleOf(const SpellEffectDesc& row);
cMovingParticle MovingParticleOf(const SpellMovingDesc& row);
// True when the 3D graphic, speed, duration and effect number are present.
bool Has3D(const SpellEffectDesc& row);
