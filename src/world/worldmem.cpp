#include "world/worldmem.h"

#include <cstdlib>

namespace {
int32_t grantsLeft = -1;

bool Granted() {
    if (grantsLeft < 0) return true;
    if (grantsLeft == 0) return false;
    --grantsLeft;
    return true;
}
}  // namespace

void* WorldAlloc(size_t bytes) { return Granted() ? malloc(bytes) : nullptr; }

void* WorldRealloc(void* block, size_t bytes) { return Granted() ? realloc(block, bytes) : nullptr; }

void WorldFree(void* block) { free(block); }

void SetWorldAllocLimit(int32_t grants) { grantsLeft = grants; }
