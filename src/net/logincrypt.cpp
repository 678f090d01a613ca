/*
 * Keeps one XOR key stream per connection slot. Init must set a slot's keys before its first
 * Decrypt, and each decrypted byte advances them, so received bytes must pass through once and in
 * order.
 */
#include "net/logincrypt.h"

cLoginCrypt* loginCrypt = nullptr;

cLoginCrypt::cLoginCrypt(bool on) : on_(on) {
    for (uint32_t i = 0; i < 130; ++i) k0_[i] = k1_[i] = c1_[i] = c2_[i] = 0;
}

void cLoginCrypt::Init(int32_t slot, uint32_t seed, uint32_t c1, uint32_t c2) {
    uint32_t s = static_cast<uint32_t>(slot);
    k0_[s] = ((~seed ^ kMask1) << 16) | ((seed ^ kMask2) & 0xFFFF);
    k1_[s] = ((~seed ^ kMask3) & 0xFFFF0000) | ((seed ^ kMask4) >> 16);
    c1_[s] = c1;
    c2_[s] = c2;
}

void cLoginCrypt::Decrypt(int32_t slot, const uint8_t* source, uint8_t* destination, uint32_t count) {
    if (slot < 0 || count == 0) return;
    uint32_t s = static_cast<uint32_t>(slot);
    uint32_t k0 = k0_[s];
    uint32_t k1 = k1_[s];
    const uint32_t c1 = c1_[s];
    const uint32_t c2 = c2_[s];
    for (uint32_t i = 0; i < count; ++i) {
        destination[i] = static_cast<uint8_t>(source[i] ^ (k0 & 0xFF));
        uint32_t oldK0 = k0;
        uint32_t oldK1 = k1;
        // Both halves derive from the old pair, hence the copies. The lowest bit of k0 fills bits
        // 30 and 31 of k1 before the final xor.
        k1 = (((((oldK0 & 1) << 30) | (oldK1 >> 2)) ^ ((c1 - 1) >> 1)) | (oldK0 << 31)) ^ c1;
        k0 = ((oldK1 << 31) | (oldK0 >> 1)) ^ c2;
    }
    k0_[s] = k0;
    k1_[s] = k1;
}

void cLoginCrypt::ShiftSlots(int32_t freed, int32_t count) {
    if (freed < 0) return;
    // Ascending order reads each slot before overwriting it: freed 1 and count 4 move 2 to 1, then
    // 3 to 2.
    for (int32_t k = freed; k + 1 < count && k + 1 < 130; ++k) {
        uint32_t t = static_cast<uint32_t>(k);
        k0_[t] = k0_[t + 1];
        k1_[t] = k1_[t + 1];
        c1_[t] = c1_[t + 1];
        c2_[t] = c2_[t + 1];
    }
}
