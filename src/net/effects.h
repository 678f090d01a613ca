#pragma once
// Graphic effects: 2D clients are sent the graphic effect 0x70, 3D clients,
// where the caller asks for per-client treatment, the particle effect 0xC7
// filled from a particle record of the magic code.
#include <cstdint>

#include "net/particles.h"

class cCharacter;
class cWorldItem;

constexpr uint32_t kGraphicEffectSize = 28;
// Effect kinds of the graphic effect packet.
constexpr uint8_t kEffectMoving = 0;
constexpr uint8_t kEffectLightning = 1;
constexpr uint8_t kEffectAtLocation = 2;
constexpr uint8_t kEffectOnSource = 3;
// The spell whose particle image is the 3D lightning bolt.
constexpr int32_t kLightningSpell = 30;

// With perClient set, a 2D client gets the 0x70 unless no2D is set, and a
// 3D client the particles of the record: once per layer of its layer word
// for StaticEffect, once for the others. Without perClient the 0x70 goes to
// everyone who sees it, whatever the client kind.
void StaticEffect(const cCharacter* character, uint16_t effect, uint8_t speed, uint8_t duration,
                  bool perClient = false, const cCharParticle* record = nullptr, bool no2D = false);
void MovingEffect(const cCharacter* source, const cCharacter* target, uint8_t effectHigh, uint8_t effectLow,
                  uint8_t speed, uint8_t duration, uint8_t explode, bool perClient = false,
                  const cMovingParticle* record = nullptr, bool no2D = false);
void BoltEffect(cCharacter* character, bool perClient = false, bool no2D = false);
void ItemEffect(const cWorldItem* item, uint8_t effectHigh, uint8_t effectLow, uint8_t speed, uint8_t duration,
                uint8_t explode, bool perClient = false, const cItemParticle* record = nullptr, bool no2D = false);
// A bolt from the character to a random point up to 35 tiles away.
void RandomLightningEffect(const cCharacter* character, uint8_t effectHigh, uint8_t effectLow);
void MovingEffectToPoint(const cCharacter* character, int32_t x, int32_t y, int8_t z, uint8_t effectHigh,
                         uint8_t effectLow, uint8_t speed, uint8_t duration, uint8_t explode);
// At a point, to every playing client within sight of it.
void LocationEffect(int32_t x, int32_t y, int8_t z, uint8_t effectHigh, uint8_t effectLow, uint8_t speed,
                    uint8_t duration, uint8_t explode);
void SendGraphicEffect(int32_t x, int32_t y, int8_t z, uint8_t effectHigh, uint8_t effectLow, uint8_t speed,
                       uint8_t duration);
// Every byte as given.
void ProjectileEffect(const cCharacter* source, const cCharacter* target, uint8_t effectHigh, uint8_t effectLow,
                      uint8_t speed, uint8_t duration, uint8_t byte24, uint8_t byte25, uint8_t fixedDirection,
                      uint8_t explode, uint8_t kind);
void MovingEffectToItem(const cCharacter* character, const cWorldItem* item, uint8_t effectHigh, uint8_t effectLow,
                        uint8_t speed, uint8_t duration, uint8_t explode);

// Fill the particle buffer.
void FillParticleAtChar(const cCharacter* character, const cCharParticle& record);
void FillParticleMoving(const cCharacter* source, const cCharacter* target, const cMovingParticle& record);
void FillParticleAtItem(const cWorldItem* item, const cItemParticle& record);
// Has the magic code leave the lightning spell's image in the buffer; false
// while no magic code is there to do it.
bool BoltParticles3D(cCharacter* character);

// The world's effects go through these senders. Start-up calls it.
void InstallEffectHooks();
