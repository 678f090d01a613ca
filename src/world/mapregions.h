#pragma once
// The sector grid: the map cut into cells of 32 by 32 tiles, each with a list
// of the items on the ground and of the characters in it. It knows nothing of
// distance; the iterators hand out whole cells and callers test the distance
// and the map plane themselves.
#include <cstdint>

#include "core/coord.h"
#include "world/pointer.h"

class cWorldItem;
class cCharacter;

constexpr int32_t kGridCellSize = 32;
constexpr int32_t kGridCellsPerColumn = 128;
constexpr int32_t kGridCellCount = 33000;
// Character entries are stored as slot index + this offset.
constexpr int32_t kGridCharOffset = 1000000;

class cMapRegions {
public:
    cMapRegions();
    virtual ~cMapRegions();
    cMapRegions(const cMapRegions&) = delete;
    cMapRegions& operator=(const cMapRegions&) = delete;

    void AddItem(const cWorldItem* item);
    void RemoveItem(const cWorldItem* item);
    void AddChar(const cCharacter* character);
    void RemoveChar(const cCharacter* character);

    // Cell of a tile; kGridCellCount or more for a tile outside the grid
    // (y of 4096 or more included).
    static int32_t GetCell(uint32_t x, uint32_t y);
    static bool IsCell(int32_t cell) { return cell >= 0 && cell < kGridCellCount; }

    int32_t NextItemSlot(int32_t cell, int32_t previous) const;
    int32_t NextCharSlot(int32_t cell, int32_t previous) const;
    int32_t GetItemEntry(int32_t cell, int32_t position) const;
    int32_t GetCharEntry(int32_t cell, int32_t position) const;

    uint8_t cellSize;
    uint8_t cellsPerColumn;

private:
    SerialBucket charLists_[kGridCellCount];
    SerialBucket itemLists_[kGridCellCount];
};

extern cMapRegions* mapRegions;

// Walks one cell. Entries whose record is gone, deleted, inside a container
// or no longer standing in this cell are skipped.
class cMapRegionIterator {
public:
    cMapRegionIterator(int32_t x, int32_t y, int32_t kind);
    virtual ~cMapRegionIterator() = default;

    int32_t Rewind();
    int32_t NextEntry();
    bool IsMulti() const;
    cWorldItem* NextItem();
    cCharacter* NextChar();

protected:
    int32_t x_;
    int32_t y_;
    int32_t cell_;
    int32_t position_;
    int32_t entry_;
    int32_t kind_;
};

// Walks the 3 by 3 cells around a position, column by column, each column
// from the row above to the row below; cells beyond the grid's edges are left
// out.
class cAreaWalk : public cMapRegionIterator {
public:
    cAreaWalk(const cCoord& centre, int32_t kind);
    ~cAreaWalk() override = default;

protected:
    // Moves to the next existing cell of the block; false when none is left.
    bool StepCell();
    // The next record of the block through the one-cell step `next`.
    template <typename Record>
    Record* NextInBlock(Record* (cMapRegionIterator::*next)()) {
        while (step_ < 9) {
            if (Record* record = (this->*next)()) return record;
            if (!StepCell()) break;
        }
        return nullptr;
    }

    int32_t cellsPerColumn_;
    int32_t centreCell_;
    int32_t centreColumn_;
    int32_t centreRow_;
    int32_t step_;  // 0..8 over the block, 9 when done
};

class cAreaItemIterator : public cAreaWalk {
public:
    explicit cAreaItemIterator(const cCoord& centre) : cAreaWalk(centre, 0) {}
    cWorldItem* Next();
    cWorldItem* NextCell();
};

class cAreaCharIterator : public cAreaWalk {
public:
    explicit cAreaCharIterator(const cCoord& centre) : cAreaWalk(centre, 1) {}
    cCharacter* Next();
    cCharacter* NextCell();
};
