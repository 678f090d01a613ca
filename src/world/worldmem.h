#pragma once
#include <cstddef>
#include <cstdint>

// Heap blocks of the object store (record pointer arrays, records, index
// lists). Every allocation goes through here so that running out of memory
// can be reproduced: the store must survive it with its data intact.
void* WorldAlloc(size_t bytes);
void* WorldRealloc(void* block, size_t bytes);
void WorldFree(void* block);

// Allocations of exactly `bytes` (a record size) are cut from large blocks
// instead of taking a heap block each: a world of a million items otherwise
// pays a million heap calls and a page fault every few records. Each one
// still counts as one allocation for the limit below. A pool's blocks go
// back to the system once none of its records is in use.
void WorldPoolRecords(size_t bytes);
// Bytes of the records the pools have handed out (in use or free again).
size_t WorldPoolBytes();

// Tests: the allocation after `grants` successful ones fails (and so does
// every later one); -1 lets every allocation through again.
void SetWorldAllocLimit(int32_t grants);
