#pragma once
#include <cstdint>

// A position on one map plane.
struct cCoord {
    uint16_t x = 0;
    uint16_t y = 0;
    int8_t z = 0;
    uint8_t plane = 0;

    cCoord() = default;
    cCoord(uint16_t x_, uint16_t y_, int8_t z_, uint8_t plane_) : x(x_), y(y_), z(z_), plane(plane_) {}

    // Floor of the flat Euclidean distance; -1 across planes. z plays no part.
    // The -1 compares as nearer than any range, so a range test never reads
    // this number: it asks WithinDistance, which is false across planes. The
    // bare distance serves only where the number itself is used.
    int Distance(const cCoord& other) const;
    // On one plane and at most `range` tiles apart; false for a negative range.
    bool WithinDistance(const cCoord& other, int32_t range) const;
    bool operator==(const cCoord&) const = default;
};

// A normalised rectangle of map cells, borders included.
struct cRect {
    int16_t x1 = 0;
    int16_t y1 = 0;
    int16_t x2 = 0;
    int16_t y2 = 0;

    cRect() = default;
    cRect(int xa, int ya, int xb, int yb) { Set(xa, ya, xb, yb); }
    void Set(int xa, int ya, int xb, int yb);
    bool Contains(int x, int y) const;
    // A corner test: true when a corner of the other lies inside this one.
    bool Overlaps(const cRect& other) const;
};
