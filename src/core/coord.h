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
    int Distance(const cCoord& other) const;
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
