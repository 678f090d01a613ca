/*
 * Keeps one list of item slots and one of character slots for each grid cell, and walks them. The
 * Add and Remove methods find the list from the record's present position, so a record has to be
 * removed before it moves and added again afterwards. The iterators read the lists through the
 * global mapRegions, turn each entry back into a record through the item or character manager, and
 * pass over records that no longer belong to the cell. The area walk repeats the one-cell step
 * over up to nine cells.
 */
#include "world/mapregions.h"

#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

cMapRegions* mapRegions = nullptr;

namespace {

constexpr uint32_t kGridRows = kGridCellsPerColumn * kGridCellSize;  // y below 4096
constexpr int32_t kMultiBase = 0x4000;

bool ListHolds(const SerialBucket& list, int32_t entry) {
    if (entry > list.maxIndex) return false;  // never listed here
    for (int32_t i = 0; i < list.count; ++i)
        if (list.slots[i] == entry) return true;
    return false;
}

// Answers a list position, not the entry itself. Any negative `previous` means the start, and
// slots holding -1 are stepped over: with slots 7, -1, 9 the positions come out as 0, then 2, then
// -1.
int32_t NextUsed(const SerialBucket& list, int32_t previous) {
    if (list.slots == nullptr) return -1;
    for (int32_t i = previous < 0 ? 0 : previous + 1; i < list.count; ++i)
        if (list.slots[i] != -1) return i;
    return -1;
}

int32_t EntryAt(const SerialBucket& list, int32_t position) {
    if (position < 0 || position >= list.count || list.slots == nullptr) return -1;
    return list.slots[position];
}

}  // namespace

cMapRegions::cMapRegions() : cellSize(kGridCellSize), cellsPerColumn(kGridCellsPerColumn) {}

// The lists free their arrays themselves.
cMapRegions::~cMapRegions() = default;

int32_t cMapRegions::GetCell(uint32_t x, uint32_t y) {
    // Rows stop at 4096: a larger y would otherwise land in the next column.
    if (y >= kGridRows) return kGridCellCount;
    // Cells are numbered down each column: tile (100, 70) is column 3, row 2, so cell 3 * 128 + 2
    // = 386.
    const uint32_t cell = (x / kGridCellSize) * kGridCellsPerColumn + y / kGridCellSize;
    return cell < static_cast<uint32_t>(kGridCellCount) ? static_cast<int32_t>(cell) : kGridCellCount;
}

void cMapRegions::AddItem(const cWorldItem* item) {
    if (item == nullptr || item->serial < 0) return;
    const int32_t cell = GetCell(item->pos.x, item->pos.y);
    if (!IsCell(cell)) return;
    const int32_t entry = static_cast<int32_t>(item->index);
    // A second entry for the same item would make the walks return it twice.
    if (!ListHolds(itemLists_[cell], entry)) SerialBucketAdd(itemLists_[cell], entry, entry);
}

void cMapRegions::RemoveItem(const cWorldItem* item) {
    if (item == nullptr || item->serial < 0) return;
    const int32_t cell = GetCell(item->pos.x, item->pos.y);
    // Only the cell of the present position is searched. An entry left behind in another cell
    // stays there, and GroundItemIn refuses it.
    if (IsCell(cell)) SerialBucketRemove(itemLists_[cell], static_cast<int32_t>(item->index));
}

void cMapRegions::AddChar(const cCharacter* character) {
    if (character == nullptr || character->index == -1) return;
    const int32_t cell = GetCell(character->pos.x, character->pos.y);
    if (!IsCell(cell)) return;
    // Character slot 5 is stored as 1000005; RemoveChar and CharIn have to use the same offset.
    const int32_t entry = character->index + kGridCharOffset;
    if (!ListHolds(charLists_[cell], entry)) SerialBucketAdd(charLists_[cell], entry, entry);
}

void cMapRegions::RemoveChar(const cCharacter* character) {
    if (character == nullptr || character->index == -1) return;
    const int32_t cell = GetCell(character->pos.x, character->pos.y);
    if (IsCell(cell)) SerialBucketRemove(charLists_[cell], character->index + kGridCharOffset);
}

// -1 both starts and ends a walk, so a caller that passes the final -1 back in starts over.
int32_t cMapRegions::NextItemSlot(int32_t cell, int32_t previous) const {
    return IsCell(cell) ? NextUsed(itemLists_[cell], previous) : -1;
}

int32_t cMapRegions::NextCharSlot(int32_t cell, int32_t previous) const {
    return IsCell(cell) ? NextUsed(charLists_[cell], previous) : -1;
}

int32_t cMapRegions::GetItemEntry(int32_t cell, int32_t position) const {
    return IsCell(cell) ? EntryAt(itemLists_[cell], position) : -1;
}

int32_t cMapRegions::GetCharEntry(int32_t cell, int32_t position) const {
    return IsCell(cell) ? EntryAt(charLists_[cell], position) : -1;
}

cMapRegionIterator::cMapRegionIterator(int32_t x, int32_t y, int32_t kind)
    : x_(x),
      y_(y),
      cell_(cMapRegions::GetCell(static_cast<uint32_t>(x), static_cast<uint32_t>(y))),
      position_(-1),
      entry_(-1),
      kind_(kind) {}

// Already answers the first entry, so the next call to NextEntry gives the second. The cell is
// left alone: an area walk goes back to the start of its current cell, not of the block.
int32_t cMapRegionIterator::Rewind() {
    position_ = -1;
    entry_ = -1;
    return NextEntry();
}

namespace {

// Item and character lists are kept apart, so an item slot of 1000000 or more
// is still an item entry.
cWorldItem* GroundItemIn(int32_t entry, int32_t cell) {
    if (itemManager == nullptr || entry < 0) return nullptr;
    cWorldItem* item = itemManager->GetItem(entry);
    if (item == nullptr || item->deleted != 0 || item->contSerial != -1) return nullptr;
    // The list may still hold an item that has moved since it was added, so its position decides.
    return cMapRegions::GetCell(item->pos.x, item->pos.y) == cell ? item : nullptr;
}

cCharacter* CharIn(int32_t entry, int32_t cell) {
    if (charManager == nullptr || entry < kGridCharOffset) return nullptr;
    cCharacter* character = charManager->GetChar(entry - kGridCharOffset);
    if (character == nullptr || character->freeFlag != 0) return nullptr;
    return cMapRegions::GetCell(character->pos.x, character->pos.y) == cell ? character : nullptr;
}

}  // namespace

namespace {

// List position of a walk that has reached the end: it stays there (answering
// null) until it is rewound, rather than starting over at -1.
constexpr int32_t kListEnd = -2;

// Moves the list position on to the next entry of the cell's item or
// character list whose record `fetch` accepts, and answers that record; null
// (entry -1) at the end of the list.
template <typename Fetch>
auto NextInList(int32_t cell, bool chars, int32_t& position, int32_t& current, Fetch fetch) -> decltype(fetch(0, 0)) {
    // The end mark has to be caught here, because NextUsed takes every negative position, -2
    // included, as the start of the list.
    if (mapRegions == nullptr || position == kListEnd) {
        current = -1;
        return nullptr;
    }
    for (;;) {
        position = chars ? mapRegions->NextCharSlot(cell, position) : mapRegions->NextItemSlot(cell, position);
        if (position == -1) {
            position = kListEnd;
            current = -1;
            return nullptr;
        }
        // The position has moved on before fetch judges the entry, so a refused record is passed
        // over and the loop still reaches the end.
        const int32_t entry = chars ? mapRegions->GetCharEntry(cell, position) : mapRegions->GetItemEntry(cell, position);
        if (auto* record = fetch(entry, cell)) {
            current = entry;
            return record;
        }
    }
}

}  // namespace

int32_t cMapRegionIterator::NextEntry() {
    const bool found = kind_ == 0 ? NextItem() != nullptr : NextChar() != nullptr;
    return found ? entry_ : -1;
}

bool cMapRegionIterator::IsMulti() const {
    // Judges the entry handed out last; before the first step and after the end entry_ is -1 and
    // the answer is false.
    if (kind_ != 0 || itemManager == nullptr || entry_ < 0) return false;
    const cWorldItem* item = itemManager->GetItem(entry_);
    return item != nullptr && item->deleted == 0 && item->GetId() >= kMultiBase;
}

cWorldItem* cMapRegionIterator::NextItem() { return NextInList(cell_, false, position_, entry_, GroundItemIn); }

cCharacter* cMapRegionIterator::NextChar() { return NextInList(cell_, true, position_, entry_, CharIn); }

cAreaWalk::cAreaWalk(const cCoord& centre, int32_t kind)
    : cMapRegionIterator(centre.x, centre.y, kind),
      cellsPerColumn_(kGridCellsPerColumn),
      centreCell_(cell_),
      centreColumn_(centre.x / kGridCellSize),
      centreRow_(centre.y / kGridCellSize),
      step_(-1) {
    // Moves from the centre's cell to the first existing cell of the block. step_ starts at -1
    // because StepCell counts up before using it.
    StepCell();
}

bool cAreaWalk::StepCell() {
    position_ = -1;
    entry_ = -1;
    while (step_ < 9) {
        ++step_;
        if (step_ >= 9) break;
        // Step 5 gives 5 / 3 = 1, the centre's own column, and 5 % 3 = 2, the row below the
        // centre.
        const int32_t column = centreColumn_ - 1 + step_ / 3;
        const int32_t row = centreRow_ - 1 + step_ % 3;
        // A row of -1 or 128 would otherwise give the number of a cell in a neighbouring column.
        if (column < 0 || row < 0 || row >= cellsPerColumn_) continue;
        const int32_t cell = column * cellsPerColumn_ + row;
        // 33000 cells make 257 whole columns and 104 cells of the next, so a valid row alone does
        // not prove that the cell exists.
        if (!cMapRegions::IsCell(cell)) continue;
        cell_ = cell;
        return true;
    }
    cell_ = kGridCellCount;
    return false;
}

cWorldItem* cAreaItemIterator::Next() { return NextInBlock(&cMapRegionIterator::NextItem); }

// Drops what is left of the current cell. If the new cell has nothing to give, Next goes on to the
// later ones.
cWorldItem* cAreaItemIterator::NextCell() { return StepCell() ? Next() : nullptr; }

cCharacter* cAreaCharIterator::Next() { return NextInBlock(&cMapRegionIterator::NextChar); }

cCharacter* cAreaCharIterator::NextCell() { return StepCell() ? Next() : nullptr; }
