#pragma once
// Particle records and the one particle packet buffer of 3D clients. The
// magic code keeps per-spell tables of these records and hands one to an
// effect sender; the effect fillers write the 0xC7 image into the buffer just
// before it is sent. Each record field is stored as a whole number and sent
// as one byte.
//
// The class-based spells have tables of their own here, fixed at start-up:
// the cast start, the after-effects, the moving effects and the item effects
// by spell number.
#include <cstdint>
#include <map>

class cCharacter;
class cWorldItem;

constexpr uint32_t kParticlePacketSize = 49;
constexpr uint8_t kNoLayer = 0xFF;

// An effect on a character. The layer word holds four equipment layers, one
// per byte, the lowest byte first; 0xFF is none.
struct cCharParticle {
    int32_t effectHigh, effectLow;
    int32_t speed, duration;
    int32_t particleHigh, particleLow;
    uint32_t layerWord;
    int32_t explodeEffectHigh, explodeEffectLow;
};

// An effect at an item; with noSourceSerial set the packet names no source.
struct cItemParticle {
    int32_t effectHigh, effectLow;
    int32_t speed, duration;
    int32_t particleHigh, particleLow;
    int32_t noSourceSerial;
};

// A moving effect from one character to another.
struct cMovingParticle {
    int32_t effectHigh, effectLow;
    int32_t speed, duration;
    int32_t particleHigh, particleLow;
    int32_t explodeEffectHigh, explodeEffectLow;
    int32_t explodeSoundHigh, explodeSoundLow;
    int32_t fixedDirection;
    int32_t explode;
    int32_t extra;  // goes to offset 47 of the packet
};

struct cCastStartRow {
    uint16_t effect;
    uint16_t graphic;
    uint8_t speed, duration;
    uint8_t layers[4];  // sent once per layer; kNoLayer is none
};

struct cAfterEffectRow {
    uint16_t graphic;
    uint8_t speed, duration;
    uint16_t effect;
    uint16_t explodeEffect;
    uint16_t colour;
    uint8_t renderMode;
};

struct cMovingRow {
    uint16_t graphic;
    uint8_t speed, duration;
    uint16_t effect;
    uint16_t explodeEffect;
    uint16_t explodeSound;
    uint8_t fixedDirection;
    uint8_t explode;
    uint8_t trailing;  // offset 47
    uint16_t colour;
    uint8_t renderMode;
};

struct cItemRow {
    uint16_t graphic;
    uint8_t speed, duration;
    uint16_t effect;
};

class cParticleEffects {
public:
    enum class eCharTable { CastStart, AfterEffect };

    cParticleEffects();

    // The cast beginning, to 3D clients only: once per layer of its row.
    void CastStartEffect(int32_t spell, const cCharacter* character, int32_t slot);
    // A spell taking effect; a spell above 100 plays the row of ten times its
    // number as well. The slot's character decides who sees it.
    void SpellEffect(int32_t spell, const cCharacter* caster, const cCharacter* target, const cWorldItem* item,
                     int32_t slot);

    // Build one form into the buffer; false when the table has no row.
    bool stateffectUO3d(const cCharacter* character, int32_t spell, eCharTable table);
    bool moveffectUO3d(const cCharacter* caster, const cCharacter* target, int32_t spell);
    bool itemeffectUO3d(const cWorldItem* item, int32_t spell);

    const std::map<int32_t, cCastStartRow>& CastStartRows() const { return castStart_; }
    const std::map<int32_t, cAfterEffectRow>& AfterEffectRows() const { return afterEffect_; }
    const std::map<int32_t, cMovingRow>& MovingRows() const { return moving_; }
    const std::map<int32_t, cItemRow>& ItemRows() const { return item_; }

    // Holds nothing from one effect to the next: filled, then sent at once.
    uint8_t buffer[kParticlePacketSize] = {};

private:
    void EffectStep(int32_t number, const cCharacter* caster, const cCharacter* target, const cWorldItem* item,
                    const cCharacter* viewer);

    std::map<int32_t, cCastStartRow> castStart_;
    std::map<int32_t, cAfterEffectRow> afterEffect_;
    std::map<int32_t, cMovingRow> moving_;
    std::map<int32_t, cItemRow> item_;
};

extern cParticleEffects particleEffects;
