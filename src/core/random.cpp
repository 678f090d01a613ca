/*
 * Serves repeatable rolls from one shared Mersenne Twister, whose results depend on seed and call
 * order, and separately unpredictable bytes from libsodium.
 */
#include "core/random.h"

#include <random>
#include <sodium.h>

namespace {
std::mt19937& Generator() {
    static std::mt19937 gen(5489u);
    return gen;
}
}  // namespace

void SeedRandom(uint32_t seed) { Generator().seed(seed); }

int RandomInt(int lo, int hi) { return static_cast<int>(RandomInt64(lo, hi)); }

int64_t RandomInt64(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    std::uniform_int_distribution<int64_t> dist(lo, hi);
    return dist(Generator());
}

// Masks one 32-bit draw to its low 15 bits.
int Random15() { return static_cast<int>(Generator()() & 0x7FFF); }

bool SecureRandomBytes(void* out, unsigned count) {
    if (sodium_init() < 0) return false;
    randombytes_buf(out, count);
    return true;
}
