#pragma once
#include <cstdint>

// Game rolls share one seeded generator so tests can replay them.
void SeedRandom(uint32_t seed);
// Uniform over the whole closed range; lo when hi <= lo.
int RandomInt(int lo, int hi);
// The same over 64 bits, for sums of many weights.
int64_t RandomInt64(int64_t lo, int64_t hi);
// The classic 0..32767 draw, for distributions designed around it.
int Random15();
// Unpredictable bytes from the operating system, for keys and salts.
bool SecureRandomBytes(void* out, unsigned count);
