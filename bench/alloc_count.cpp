// Counting replacements of the global operator new and delete; kept in a
// file of their own so that no caller is compiled against their bodies.
#include "alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> newCalls{0};
}

uint64_t NewCallCount() { return newCalls.load(std::memory_order_relaxed); }

void* operator new(size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
