#pragma once
#include <cstddef>
#include <cstdint>

// Heap blocks of the object store (record pointer arrays, records, index
// lists). Every allocation goes through here so that running out of memory
// can be reproduced: the store must survive it with its data intact.
void* WorldAlloc(size_t bytes);
void* WorldRealloc(void* block, size_t bytes);
void WorldFree(void* block);

// Tests: the allocation after `grants` successful ones fails (and so does
// every later one); -1 lets every allocation through again.
void SetWorldAllocLimit(int32_t grants);
