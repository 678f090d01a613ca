#pragma once
// Decryption of the game client's login-phase traffic. Each connection's key
// stream starts from the 4-byte seed the client sends first; the version keys
// come from the settings CRYPTKEY1 and CRYPTKEY2.
#include <cstdint>

#include "core/CArray.h"

class cLoginCrypt {
public:
    static constexpr uint32_t kMask1 = 0x00001357;
    static constexpr uint32_t kMask2 = 0xFFFFAAAA;
    static constexpr uint32_t kMask3 = 0xABCDFFFF;
    static constexpr uint32_t kMask4 = 0x43210000;

    explicit cLoginCrypt(bool on);

    // Decryption runs only when both version keys are above 1 (as unsigned numbers).
    static bool KeysEnableDecryption(uint32_t c1, uint32_t c2) { return c1 > 1 && c2 > 1; }

    bool IsOn() const { return on_; }
    void Init(int32_t slot, uint32_t seed, uint32_t c1, uint32_t c2);
    void Decrypt(int32_t slot, const uint8_t* source, uint8_t* destination, uint32_t count);
    // Slot compaction: the keys of slots freed+1 .. count-1 move down by one.
    void ShiftSlots(int32_t freed, int32_t count);

    uint32_t Key0(int32_t slot) const { return k0_[static_cast<uint32_t>(slot)]; }
    uint32_t Key1(int32_t slot) const { return k1_[static_cast<uint32_t>(slot)]; }

private:
    bool on_;
    CArray<uint32_t, 130> k0_;
    CArray<uint32_t, 130> k1_;
    CArray<uint32_t, 130> c1_;
    CArray<uint32_t, 130> c2_;
};

// Created at start-up once the settings are read; null means no decryption.
extern cLoginCrypt* loginCrypt;
