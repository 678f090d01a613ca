#pragma once
// The plain byte-at-a-time coder the fast one replaced, kept as the reference
// its output must match bit for bit (the compression test) and as the "before"
// figure in the benchmark.
#include <cstdint>

uint32_t ReferenceCompress(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t start, uint32_t limit);
