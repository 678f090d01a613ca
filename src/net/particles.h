#pragma once
// Particle records and the one particle packet buffer of 3D clients. The
// magic code keeps per-spell tables of these records and hands one to an
// effect sender; the effect fillers write the 0xC7 image into the buffer just
// before it is sent. Each record field is stored as a whole number and sent
// as one byte.
#include <cstdint>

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

class cParticleEffects {
public:
    // Holds nothing from one effect to the next: filled, then sent at once.
    uint8_t buffer[kParticlePacketSize] = {};
};

extern cParticleEffects particleEffects;
