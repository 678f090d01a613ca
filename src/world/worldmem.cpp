#include "world/worldmem.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {
int32_t grantsLeft = -1;

bool Granted() {
    if (grantsLeft < 0) return true;
    if (grantsLeft == 0) return false;
    --grantsLeft;
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer every record stays a heap block of its own,
// so overruns and uses after the purge are still caught.
constexpr bool kPoolsOn = false;
#else
constexpr bool kPoolsOn = true;
#endif

constexpr size_t kBlockBytes = size_t{32} << 20;
// Blocks start on a huge-page boundary, so the kernel may back them with
// huge pages where it does so unasked. They are not asked for: on a virtual
// machine the first touch of a fresh huge page cost three times what small
// pages did.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr int kMaxPools = 4;
constexpr int kMaxBlocks = 8192;  // 256 GB of records

struct FreeRecord {
    FreeRecord* next;
};

struct Pool {
    size_t asked = 0;  // the size allocations of this pool ask for
    size_t step = 0;   // the same, rounded up to a 16-byte boundary
    FreeRecord* freeList = nullptr;
    char* next = nullptr;  // the uncut rest of the newest block
    char* end = nullptr;
    char* ready = nullptr;  // the newest block is backed by memory up to here
    int64_t live = 0;
    size_t cut = 0;
    int32_t blocks = 0;
};

struct Block {
    uintptr_t begin;
    uintptr_t end;
    Pool* pool;
};

Pool pools[kMaxPools];
int poolCount = 0;
Block blocks[kMaxBlocks];  // sorted by address
int blockCount = 0;
size_t cutBytes = 0;  // records cut from the blocks, in use or free

Pool* PoolFor(size_t bytes) {
    if (!kPoolsOn) return nullptr;
    for (int i = 0; i < poolCount; ++i)
        if (pools[i].asked == bytes) return &pools[i];
    return nullptr;
}

// The block holding an address, or null for a heap block.
Block* BlockOf(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    int lo = 0;
    int hi = blockCount;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (blocks[mid].end <= a)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < blockCount && blocks[lo].begin <= a ? &blocks[lo] : nullptr;
}

bool MapBlock(Pool& pool) {
    if (blockCount == kMaxBlocks) return false;
    void* raw = mmap(nullptr, kBlockBytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = aligned + kBlockBytes;
    const uintptr_t mappedEnd = start + kBlockBytes + kHugePage;
    if (mappedEnd > tail) munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
    int at = blockCount;
    while (at > 0 && blocks[at - 1].begin > aligned) --at;
    memmove(&blocks[at + 1], &blocks[at], sizeof(Block) * static_cast<size_t>(blockCount - at));
    blocks[at] = Block{aligned, tail, &pool};
    ++blockCount;
    ++pool.blocks;
    pool.next = reinterpret_cast<char*>(aligned);
    pool.end = reinterpret_cast<char*>(tail);
    pool.ready = pool.next;
    return true;
}

void* Take(Pool& pool) {
    if (pool.freeList != nullptr) {
        FreeRecord* r = pool.freeList;
        pool.freeList = r->next;
        ++pool.live;
        return r;
    }
    if (pool.next == nullptr || static_cast<size_t>(pool.end - pool.next) < pool.step) {
        if (!MapBlock(pool)) return nullptr;
    }
    void* r = pool.next;
    pool.next += pool.step;
    cutBytes += pool.step;
    pool.cut += pool.step;
    ++pool.live;
    // The block is backed ahead of its use, 2 MB in one call instead of a
    // page fault every 4 KB (kernels without this call fault as before).
    if (pool.next > pool.ready) {
        const size_t ahead = static_cast<size_t>(pool.end - pool.ready) < kHugePage
                                 ? static_cast<size_t>(pool.end - pool.ready)
                                 : kHugePage;
        madvise(pool.ready, ahead, MADV_POPULATE_WRITE);
        pool.ready += ahead;
    }
    return r;
}

// Every record of the pool is free: its blocks go back to the system.
void ReleasePool(Pool& pool) {
    int kept = 0;
    for (int i = 0; i < blockCount; ++i) {
        if (blocks[i].pool == &pool) {
            munmap(reinterpret_cast<void*>(blocks[i].begin), blocks[i].end - blocks[i].begin);
            continue;
        }
        blocks[kept++] = blocks[i];
    }
    blockCount = kept;
    cutBytes -= pool.cut;
    pool.cut = 0;
    pool.freeList = nullptr;
    pool.next = pool.end = pool.ready = nullptr;
    pool.blocks = 0;
}

void Give(Block& block, void* p) {
    Pool& pool = *block.pool;
    auto* r = static_cast<FreeRecord*>(p);
    r->next = pool.freeList;
    pool.freeList = r;
    if (--pool.live == 0) ReleasePool(pool);
}

}  // namespace

void WorldPoolRecords(size_t bytes) {
    if (!kPoolsOn || bytes < sizeof(FreeRecord) || bytes > kBlockBytes || PoolFor(bytes) != nullptr) return;
    if (poolCount == kMaxPools) return;
    Pool& pool = pools[poolCount++];
    pool.asked = bytes;
    pool.step = (bytes + 15) & ~size_t{15};
}

size_t WorldPoolBytes() { return cutBytes; }

void* WorldAlloc(size_t bytes) {
    if (!Granted()) return nullptr;
    if (Pool* pool = PoolFor(bytes)) return Take(*pool);
    return malloc(bytes);
}

void* WorldRealloc(void* block, size_t bytes) {
    if (!Granted()) return nullptr;
    Block* from = block == nullptr ? nullptr : BlockOf(block);
    if (from == nullptr) return realloc(block, bytes);
    // A pooled record does not grow in place: it moves to the heap.
    void* moved = malloc(bytes);
    if (moved == nullptr) return nullptr;
    const size_t had = from->pool->asked;
    memcpy(moved, block, had < bytes ? had : bytes);
    Give(*from, block);
    return moved;
}

void WorldFree(void* block) {
    if (block == nullptr) return;
    if (Block* in = blockCount > 0 ? BlockOf(block) : nullptr) {
        Give(*in, block);
        return;
    }
    free(block);
}

void SetWorldAllocLimit(int32_t grants) { grantsLeft = grants; }
