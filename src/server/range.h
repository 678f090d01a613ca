#pragma once
// Whether things are near enough: square ranges between points and the
// visual range in which clients are told about objects.
#include <cstdint>

#include "core/coord.h"

class cCharacter;

constexpr int32_t kVisualRange = 18;

// Square (Chebyshev) distance of two points at most the range.
bool InRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t range);
// Square distance below 19.
bool InVisualRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Two positions on one map plane within the visual range.
bool PosInVisualRange(const cCoord& a, const cCoord& b);
// False when either is null.
bool CharsInVisualRange(const cCharacter* a, const cCharacter* b);
