#include "server/range.h"

#include <cstdlib>

#include "world/chars.h"

bool InRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t range) {
    return std::abs(x1 - x2) <= range && std::abs(y1 - y2) <= range;
}

bool InVisualRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return InRange(x1, y1, x2, y2, kVisualRange);
}

// The sector grid holds every plane, so the plane test belongs here.
bool PosInVisualRange(const cCoord& a, const cCoord& b) {
    return a.plane == b.plane && InVisualRange(a.x, a.y, b.x, b.y);
}

bool CharsInVisualRange(const cCharacter* a, const cCharacter* b) {
    if (a == nullptr || b == nullptr) return false;
    return PosInVisualRange(a->pos, b->pos);
}
