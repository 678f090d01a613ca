#pragma once
// Characters made from other characters: the likeness pair, clones, split
// copies, and the guard a crime calls. The copies themselves are members of
// the character manager.
#include <cstdint>

class cCharacter;

// A guard of the witness's region made at (x, y, z) against the criminal.
void SpawnGuard(cCharacter* criminal, cCharacter* witness, int32_t x, int32_t y, int8_t z);

// Whether the guard last called on this criminal still hunts him: alive, in
// the world, a guard, its lifetime not over and he its combat target. While
// it does, a crime of his calls no other guard.
bool HuntedByCalledGuard(const cCharacter* criminal);
