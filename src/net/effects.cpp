/*
 * Builds effect packets and sends them to the clients that can see what happens. A sender
 * describes the effect in an Effect, writes it once into a local image and picks its viewers,
 * through SendToAllInRange, cClientsInRange or ForViewers with a visibility test. In per-client
 * mode DeliverByKind then chooses, slot by slot, between that image and particles. The particle
 * path runs through one shared buffer, particleEffects.buffer: a filler writes it and
 * SendParticles sends whatever it holds, so each fill has to come right before its send.
 */
#include "net/effects.h"

#include <cstring>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/neighbours.h"
#include "net/packetbuilder.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kLightningReach = 35;
constexpr int32_t kMapMaxX = 6144;
constexpr int32_t kMapMaxY = 4096;

// One end of an effect. A serial of 0 means the end is given by its coordinates alone, tied to no
// character or item.
struct End {
    uint32_t serial = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

End At(const cCharacter& c) { return {static_cast<uint32_t>(c.serial), c.pos.x, c.pos.y, c.pos.z}; }
End At(const cWorldItem& i) { return {static_cast<uint32_t>(i.serial), i.pos.x, i.pos.y, i.pos.z}; }
End Point(int32_t x, int32_t y, int32_t z) { return {0, x, y, z}; }

uint8_t B(int32_t v) { return static_cast<uint8_t>(v); }
// Both halves are cut to their low byte before joining, so a stray high bit cannot spill over:
// 0x12 and 0x34 give 0x1234, and so do 0x112 and 0x34.
uint16_t Word(int32_t high, int32_t low) { return static_cast<uint16_t>(B(high) << 8 | B(low)); }

// High byte first, the order the packet needs. Only the low 16 bits survive, so a coordinate of -1
// cast to unsigned goes out as 0xFFFF.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

// The 28 bytes that the graphic and the particle effect share.
struct Effect {
    uint8_t kind = 0;
    End source;
    End target;
    uint16_t graphic = 0;
    uint8_t speed = 0;
    uint8_t duration = 0;
    // Bytes 24 and 25 of the packet; only ProjectileEffect sets them, elsewhere they stay 0.
    uint8_t byte24 = 0;
    uint8_t byte25 = 0;
    uint8_t fixedDirection = 0;
    uint8_t explode = 0;

    // Clears and fills the first 28 bytes of p, which must have room for them. Anything beyond is
    // left alone, so the particle fillers have to clear the rest of their longer packet
    // themselves.
    void Write(uint8_t id, uint8_t* p) const {
        memset(p, 0, kGraphicEffectSize);
        p[0] = id;
        p[1] = kind;
        WriteU32BE(source.serial, p + 2);
        WriteU32BE(target.serial, p + 6);
        Put16(p + 10, graphic);
        Put16(p + 12, static_cast<uint32_t>(source.x));
        Put16(p + 14, static_cast<uint32_t>(source.y));
        p[16] = B(source.z);
        Put16(p + 17, static_cast<uint32_t>(target.x));
        Put16(p + 19, static_cast<uint32_t>(target.y));
        p[21] = B(target.z);
        p[22] = speed;
        p[23] = duration;
        p[24] = byte24;
        p[25] = byte25;
        p[26] = fixedDirection;
        p[27] = explode;
    }
};

// The image's first byte is skipped because StartPacketConstruction is already given the id; the
// length passed there still counts it.
void SendGraphic(int32_t slot, const uint8_t* image) {
    packetBuilder.StartPacketConstruction(0x70, kGraphicEffectSize);
    packetBuilder.AddPacketData(image + 1, kGraphicEffectSize - 1);
    packetBuilder.finishpacket(slot);
}

// Sends the buffer as it stands, with no check that it was filled for this effect. The same
// off-by-one start as in SendGraphic leaves out the id byte.
void SendParticles(int32_t slot) {
    packetBuilder.StartPacketConstruction(0xC7, kParticlePacketSize);
    packetBuilder.AddPacketData(particleEffects.buffer + 1, kParticlePacketSize - 1);
    packetBuilder.finishpacket(slot);
}

// One playing client's share of a per-client effect: the 0x70 for 2D,
// whatever `particles` sends for 3D.
template <typename Particles>
void DeliverByKind(int32_t slot, const uint8_t* image, bool no2D, Particles particles) {
    // Looked up for each slot, so one effect can reach both kinds of client. Setting no2D silences
    // only the 2D branch, and a value other than 2 or 3 gets a log line and no packet.
    const uint8_t dimension = clietndimension[static_cast<uint32_t>(slot)];
    if (dimension == 2) {
        if (!no2D) SendGraphic(slot, image);
    } else if (dimension == 3) {
        particles(slot);
    } else {
        LOG('E', "Invalid Client Dimension: %i\n", dimension);
    }
}

// Every playing slot whose character passes `sees`.
template <typename Sees, typename Send>
void ForViewers(Sees sees, Send send) {
    // The iterator holds the current slot, so GetSlot belongs to the viewer last returned and is
    // read before Next moves on.
    cAllClients all;
    for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
        if (sees(all.GetSlot(), viewer)) send(all.GetSlot());
}

// Used for effects that travel between two characters: a viewer near only one of them is not sent
// the flight.
bool SeesBoth(const cCharacter* viewer, const cCharacter* a, const cCharacter* b) {
    return CharsInVisualRange(viewer, a) && CharsInVisualRange(viewer, b);
}

// A function pointer carries no default arguments, so this wrapper gives the hook its
// four-parameter shape. Effects raised through the hook therefore run with perClient off, as a
// 0x70 to everyone in range.
void StaticEffectHook(const cCharacter* character, uint16_t effect, uint8_t speed, uint8_t duration) {
    StaticEffect(character, effect, speed, duration);
}

}  // namespace

// A null character leaves the buffer as the previous effect left it. Byte 46, the layer, is left
// at 0 here; StaticEffect sets it before each send.
void FillParticleAtChar(const cCharacter* character, const cCharParticle& record) {
    if (character == nullptr) return;
    Effect e;
    e.kind = kEffectOnSource;
    e.source = At(*character);
    e.target = At(*character);
    // The effect stays on the source, so the target repeats its position but names no one.
    e.target.serial = 0;
    e.graphic = Word(record.effectHigh, record.effectLow);
    e.speed = B(record.speed);
    e.duration = B(record.duration);
    e.fixedDirection = 1;
    uint8_t* p = particleEffects.buffer;
    e.Write(0xC7, p);
    // Write covers only the shared part; without this, particle bytes of an earlier effect would
    // go out with this one.
    memset(p + kGraphicEffectSize, 0, kParticlePacketSize - kGraphicEffectSize);
    p[36] = B(record.particleHigh);
    p[37] = B(record.particleLow);
    p[38] = B(record.explodeEffectHigh);
    p[39] = B(record.explodeEffectLow);
    // The character's serial a second time, in bytes 42 to 45 of the particle part.
    WriteU32BE(static_cast<uint32_t>(character->serial), p + 42);
}

// Unlike the fillers for a standing effect, this keeps both serials, takes the direction flag from
// the record and adds an explosion sound. With either end null the buffer is not touched.
void FillParticleMoving(const cCharacter* source, const cCharacter* target, const cMovingParticle& record) {
    if (source == nullptr || target == nullptr) return;
    Effect e;
    e.kind = kEffectMoving;
    e.source = At(*source);
    e.target = At(*target);
    e.graphic = Word(record.effectHigh, record.effectLow);
    e.speed = B(record.speed);
    e.duration = B(record.duration);
    e.fixedDirection = B(record.fixedDirection);
    e.explode = B(record.explode);
    uint8_t* p = particleEffects.buffer;
    e.Write(0xC7, p);
    memset(p + kGraphicEffectSize, 0, kParticlePacketSize - kGraphicEffectSize);
    p[36] = B(record.particleHigh);
    p[37] = B(record.particleLow);
    p[38] = B(record.explodeEffectHigh);
    p[39] = B(record.explodeEffectLow);
    p[40] = B(record.explodeSoundHigh);
    p[41] = B(record.explodeSoundLow);
    // A moving effect is tied to no body layer, so the caller can send the buffer once without
    // setting byte 46.
    p[46] = kNoLayer;
    p[47] = B(record.extra);
}

void FillParticleAtItem(const cWorldItem* item, const cItemParticle& record) {
    if (item == nullptr) return;
    Effect e;
    e.kind = kEffectAtLocation;
    e.source = At(*item);
    // The record can detach the effect from the item: the position stays, but the source serial
    // becomes 0. The item's serial is still written at byte 42.
    if (record.noSourceSerial != 0) e.source.serial = 0;
    e.target = At(*item);
    e.target.serial = 0;
    e.graphic = Word(record.effectHigh, record.effectLow);
    e.speed = B(record.speed);
    e.duration = B(record.duration);
    e.fixedDirection = 1;
    uint8_t* p = particleEffects.buffer;
    e.Write(0xC7, p);
    memset(p + kGraphicEffectSize, 0, kParticlePacketSize - kGraphicEffectSize);
    p[36] = B(record.particleHigh);
    p[37] = B(record.particleLow);
    // Bytes 38 and 39 become 0 and 1, where the character fillers put the explode effect of their
    // record.
    Put16(p + 38, 0x0001);
    WriteU32BE(static_cast<uint32_t>(item->serial), p + 42);
    p[46] = kNoLayer;
}

// The hook is expected to fill the shared particle buffer; nothing is sent here. Callers send only
// on true, since on false the buffer may still hold another effect.
bool BoltParticles3D(cCharacter* character) {
    if (character == nullptr || packetNeighbours.spellEffect == nullptr) return false;
    packetNeighbours.spellEffect(kLightningSpell, character);
    return true;
}

void StaticEffect(const cCharacter* character, uint16_t effect, uint8_t speed, uint8_t duration, bool perClient,
                  const cCharParticle* record, bool no2D) {
    if (character == nullptr) return;
    Effect e;
    e.kind = kEffectOnSource;
    e.source = At(*character);
    e.target = At(*character);
    e.target.serial = 0;
    e.graphic = effect;
    e.speed = speed;
    e.duration = duration;
    e.fixedDirection = 1;
    // The 0x70 is the same for every viewer, so it is built once, outside the loop.
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    if (!perClient) {
        if (!no2D) SendToAllInRange(character, image, sizeof image);
        return;
    }
    cClientsInRange near(*character);
    for (cCharacter* viewer = near.First(); viewer != nullptr; viewer = near.Next()) {
        DeliverByKind(near.GetSlot(), image, no2D, [&](int32_t slot) {
            // Without a record a 3D client gets nothing in this mode; there is no fallback to the
            // 0x70.
            if (record == nullptr) return;
            FillParticleAtChar(character, *record);
            // The layer word packs four layers, lowest byte first: 0x04030201 is sent as layers 1,
            // 2, 3 and 4. A byte equal to kNoLayer is skipped, so a word made only of those sends
            // nothing. Between sends only byte 46 changes, which is why one fill is enough for the
            // whole loop.
            for (int shift = 0; shift < 32; shift += 8) {
                const uint8_t layer = static_cast<uint8_t>(record->layerWord >> shift);
                if (layer == kNoLayer) continue;
                particleEffects.buffer[46] = layer;
                SendParticles(slot);
            }
        });
    }
}

// The 0x70 leaves fixedDirection at 0, while the particle packet takes its flag, graphic and
// timing from the record, not from the arguments.
void MovingEffect(const cCharacter* source, const cCharacter* target, uint8_t effectHigh, uint8_t effectLow,
                  uint8_t speed, uint8_t duration, uint8_t explode, bool perClient, const cMovingParticle* record,
                  bool no2D) {
    if (source == nullptr || target == nullptr) return;
    Effect e;
    e.kind = kEffectMoving;
    e.source = At(*source);
    e.target = At(*target);
    e.graphic = Word(effectHigh, effectLow);
    e.speed = speed;
    e.duration = duration;
    e.explode = explode;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    auto sees = [&](int32_t, const cCharacter* viewer) { return SeesBoth(viewer, source, target); };
    if (!perClient) {
        if (!no2D) ForViewers(sees, [&](int32_t slot) { SendGraphic(slot, image); });
        return;
    }
    ForViewers(sees, [&](int32_t slot) {
        DeliverByKind(slot, image, no2D, [&](int32_t s) {
            if (record == nullptr) return;
            FillParticleMoving(source, target, *record);
            SendParticles(s);
        });
    });
}

// Graphic, speed and duration stay 0; the kind alone marks the bolt. The character is not const
// because the magic code's hook takes it that way.
void BoltEffect(cCharacter* character, bool perClient, bool no2D) {
    if (character == nullptr) return;
    Effect e;
    e.kind = kEffectLightning;
    e.source = At(*character);
    e.target = At(*character);
    e.target.serial = 0;
    e.fixedDirection = 1;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    if (!perClient) {
        if (!no2D) SendToAllInRange(character, image, sizeof image);
        return;
    }
    cClientsInRange near(*character);
    for (cCharacter* viewer = near.First(); viewer != nullptr; viewer = near.Next()) {
        DeliverByKind(near.GetSlot(), image, no2D, [&](int32_t slot) {
            if (BoltParticles3D(character)) SendParticles(slot);
        });
    }
}

void ItemEffect(const cWorldItem* item, uint8_t effectHigh, uint8_t effectLow, uint8_t speed, uint8_t duration,
                uint8_t explode, bool perClient, const cItemParticle* record, bool no2D) {
    if (item == nullptr) return;
    Effect e;
    e.kind = kEffectAtLocation;
    e.source = At(*item);
    // Both ends keep the item's serial here, whereas FillParticleAtItem clears the target's.
    e.target = At(*item);
    e.graphic = Word(effectHigh, effectLow);
    e.speed = speed;
    e.duration = duration;
    e.fixedDirection = 1;
    e.explode = explode;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    // Visibility is asked by slot, not by the viewer's position, so whatever rules
    // ItemVisibleToSocket applies decide who gets the effect.
    auto sees = [&](int32_t slot, const cCharacter*) { return ItemVisibleToSocket(slot, item); };
    if (!perClient) {
        if (!no2D) ForViewers(sees, [&](int32_t slot) { SendGraphic(slot, image); });
        return;
    }
    ForViewers(sees, [&](int32_t slot) {
        DeliverByKind(slot, image, no2D, [&](int32_t s) {
            if (record == nullptr) return;
            FillParticleAtItem(item, *record);
            SendParticles(s);
        });
    });
}

// Sent as a moving effect, not as the lightning kind, so the caller's graphic is what flies. Speed
// and duration stay 0.
void RandomLightningEffect(const cCharacter* character, uint8_t effectHigh, uint8_t effectLow) {
    if (character == nullptr) return;
    int32_t dx = RandomInt(0, kLightningReach);
    int32_t dy = RandomInt(0, kLightningReach);
    // The distances are drawn as non-negative numbers; a separate even-or-odd draw per axis then
    // picks the side.
    if (Random15() % 2 == 0) dx = -dx;
    if (Random15() % 2 == 0) dy = -dy;
    int32_t x = character->pos.x + dx;
    int32_t y = character->pos.y + dy;
    // Keeps the end within the map limits: at x 10 with dx -30 the sum is -20, which becomes 0.
    // Negative values would otherwise wrap in the 16-bit field.
    x = x < 0 ? 0 : (x > kMapMaxX ? kMapMaxX : x);
    y = y < 0 ? 0 : (y > kMapMaxY ? kMapMaxY : y);
    Effect e;
    e.kind = kEffectMoving;
    e.source = At(*character);
    // The path runs from height 0, whatever the character stands on, up to 127, the highest value
    // a signed byte holds.
    e.source.z = 0;
    e.target = Point(x, y, 127);
    e.graphic = Word(effectHigh, effectLow);
    e.fixedDirection = 1;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    SendToAllInRange(character, image, sizeof image);
}

// Viewers are chosen around the character alone; a client near only the destination is not sent
// the effect.
void MovingEffectToPoint(const cCharacter* character, int32_t x, int32_t y, int8_t z, uint8_t effectHigh,
                         uint8_t effectLow, uint8_t speed, uint8_t duration, uint8_t explode) {
    if (character == nullptr) return;
    Effect e;
    e.kind = kEffectMoving;
    e.source = At(*character);
    e.target = Point(x, y, z);
    e.graphic = Word(effectHigh, effectLow);
    e.speed = speed;
    e.duration = duration;
    e.explode = explode;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    SendToAllInRange(character, image, sizeof image);
}

namespace {

// Compares map x and y only; height plays no part in who is sent the effect.
void ToClientsNearPoint(int32_t x, int32_t y, const uint8_t* image) {
    ForViewers([&](int32_t, const cCharacter* viewer) { return InVisualRange(viewer->pos.x, viewer->pos.y, x, y); },
               [&](int32_t slot) { SendGraphic(slot, image); });
}

}  // namespace

void LocationEffect(int32_t x, int32_t y, int8_t z, uint8_t effectHigh, uint8_t effectLow, uint8_t speed,
                    uint8_t duration, uint8_t explode) {
    Effect e;
    e.kind = kEffectAtLocation;
    e.source = Point(x, y, z);
    e.target = Point(x, y, z);
    e.graphic = Word(effectHigh, effectLow);
    e.speed = speed;
    e.duration = duration;
    e.fixedDirection = 1;
    e.explode = explode;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    ToClientsNearPoint(x, y, image);
}

// Differs from LocationEffect in leaving the target end all zero and the explode byte at 0.
void SendGraphicEffect(int32_t x, int32_t y, int8_t z, uint8_t effectHigh, uint8_t effectLow, uint8_t speed,
                       uint8_t duration) {
    Effect e;
    e.kind = kEffectAtLocation;
    e.source = Point(x, y, z);
    e.graphic = Word(effectHigh, effectLow);
    e.speed = speed;
    e.duration = duration;
    e.fixedDirection = 1;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    ToClientsNearPoint(x, y, image);
}

// The caller chooses even the kind, so nothing here ensures that the other bytes suit it.
void ProjectileEffect(const cCharacter* source, const cCharacter* target, uint8_t effectHigh, uint8_t effectLow,
                      uint8_t speed, uint8_t duration, uint8_t byte24, uint8_t byte25, uint8_t fixedDirection,
                      uint8_t explode, uint8_t kind) {
    if (source == nullptr || target == nullptr) return;
    Effect e;
    e.kind = kind;
    e.source = At(*source);
    e.target = At(*target);
    e.graphic = Word(effectHigh, effectLow);
    e.speed = speed;
    e.duration = duration;
    e.byte24 = byte24;
    e.byte25 = byte25;
    e.fixedDirection = fixedDirection;
    e.explode = explode;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    ForViewers([&](int32_t, const cCharacter* viewer) { return SeesBoth(viewer, source, target); },
               [&](int32_t slot) { SendGraphic(slot, image); });
}

void MovingEffectToItem(const cCharacter* character, const cWorldItem* item, uint8_t effectHigh, uint8_t effectLow,
                        uint8_t speed, uint8_t duration, uint8_t explode) {
    if (character == nullptr || item == nullptr) return;
    Effect e;
    e.kind = kEffectMoving;
    e.source = At(*character);
    e.target = At(*item);
    e.graphic = Word(effectHigh, effectLow);
    e.speed = speed;
    e.duration = duration;
    e.explode = explode;
    uint8_t image[kGraphicEffectSize];
    e.Write(0x70, image);
    ForViewers(
        [&](int32_t slot, const cCharacter* viewer) {
            // Seeing either end is enough here, unlike the flights between two characters, which
            // need both in range.
            return CharsInVisualRange(viewer, character) || ItemVisibleToSocket(slot, item);
        },
        [&](int32_t slot) { SendGraphic(slot, image); });
}

void InstallEffectHooks() { worldHooks.staticEffect = StaticEffectHook; }
