/*
 * Measures flat distance between map positions and tests points and corners against rectangles
 * whose borders count as inside.
 */
#include "core/coord.h"

#include <algorithm>
#include <cmath>

int cCoord::Distance(const cCoord& other) const {
    if (plane != other.plane) return -1;
    int32_t dx = static_cast<int32_t>(x) - static_cast<int32_t>(other.x);
    int32_t dy = static_cast<int32_t>(y) - static_cast<int32_t>(other.y);
    // 64-bit sum: exact for the whole 16-bit range.
    int64_t s = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
    // Rounds down: offsets 3 and 4 give 5, while a diagonal step of 1 and 1 gives 1, since the
    // root 1.41 is floored.
    return static_cast<int>(std::floor(std::sqrt(static_cast<double>(s))));
}

bool cCoord::WithinDistance(const cCoord& other, int32_t range) const {
    // The plane test must come first, because Distance's -1 would pass any range from 0 up.
    if (plane != other.plane || range < 0) return false;
    return Distance(other) <= range;
}

void cRect::Set(int xa, int ya, int xb, int yb) {
    // Narrowing precedes the ordering, so min and max compare the very values that are stored.
    int16_t ax = static_cast<int16_t>(xa), bx = static_cast<int16_t>(xb);
    int16_t ay = static_cast<int16_t>(ya), by = static_cast<int16_t>(yb);
    x1 = std::min(ax, bx);
    x2 = std::max(ax, bx);
    y1 = std::min(ay, by);
    y2 = std::max(ay, by);
}

bool cRect::Contains(int x, int y) const {
    int16_t sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
    return x1 <= sx && sx <= x2 && y1 <= sy && sy <= y2;
}

bool cRect::Overlaps(const cRect& o) const {
    return Contains(o.x1, o.y1) || Contains(o.x1, o.y2) || Contains(o.x2, o.y1) || Contains(o.x2, o.y2);
}
