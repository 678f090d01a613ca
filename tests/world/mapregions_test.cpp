/*
 * Exercises the grid that files ground items and characters by map position, and the iterators
 * that read it. A position maps to a cell of 32 by 32 tiles, numbered down each column of 128
 * rows, and each cell keeps separate lists of items and characters. Placing, moving, containing
 * and deleting records keep those lists up to date, while the iterators check each entry against
 * its record and pass over stale ones. One-cell iterators read a single list; area iterators cover
 * the cell of a position and its neighbours.
 */
#include <algorithm>
#include <set>

#include "world_fixture.h"

namespace {

using GridTest = WorldTest;

// The cell is (x / 32) * 128 + y / 32. For 8240,3300 that is 257 * 128 + 103 = 32999, the last
// cell. The last column is cut short: one row further down, at y 3328, the result is 33000 and
// already outside. A y of 4096 or more needs its own check, because the formula alone would give a
// valid number in the next column.
TEST_F(GridTest, CellNumbersAtCornersAndEdges) {
    struct Case {
        uint32_t x;
        uint32_t y;
        int32_t cell;  // kGridCellCount: outside
    } cases[] = {
        {0, 0, 0},
        {31, 31, 0},
        {32, 0, 128},
        {0, 32, 1},
        {0, 4095, 127},
        {31, 4095, 127},
        {8240, 3300, 32999},
        {8255, 3327, 32999},
        {8224, 3328, kGridCellCount},
        {8256, 0, kGridCellCount},
        {65535, 65535, kGridCellCount},
        {0, 4096, kGridCellCount},  // would otherwise be cell 128, the next column
        {100, 5000, kGridCellCount},
        {6143, 4095, 191 * 128 + 127},
    };
    for (const auto& c : cases) EXPECT_EQ(cMapRegions::GetCell(c.x, c.y), c.cell) << c.x << "," << c.y;
    EXPECT_EQ(mapRegions->cellSize, 32);
    EXPECT_EQ(mapRegions->cellsPerColumn, 128);
}

// The last cell is where an off-by-one in a bounds check would show, so adding, both kinds of walk
// and removal are all tried there.
TEST_F(GridTest, LastCellItemIsAddedFoundAndRemoved) {
    cWorldItem* item = GroundItem(8240, 3300);
    cMapRegionIterator cell(8240, 3300, 0);
    EXPECT_EQ(cell.NextItem(), item);
    EXPECT_EQ(cell.NextItem(), nullptr);
    cAreaItemIterator area(item->pos);
    EXPECT_EQ(area.Next(), item);
    EXPECT_EQ(area.Next(), nullptr);
    mapRegions->RemoveItem(item);
    cMapRegionIterator again(8240, 3300, 0);
    EXPECT_EQ(again.NextItem(), nullptr);
}

// A one-cell walk that has reached its end stays there until it is rewound,
// also when the cell gains an entry meanwhile.
TEST_F(GridTest, OneCellWalkStaysAtItsEndUntilRewound) {
    struct Filed {
        const void* record;
        int32_t entry;
    };
    struct Case {
        const char* what;
        int32_t kind;
    } cases[] = {{"items", 0}, {"characters", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two kinds use different cells, x 600 in column 18 and x 640 in column 20, so the
        // rounds do not mix. Moving one tile east stays in the same cell.
        const uint32_t x = 600 + 40 * static_cast<uint32_t>(c.kind);
        auto file = [&](uint32_t at) -> Filed {
            if (c.kind == 0) {
                cWorldItem* item = GroundItem(at, 600);
                return {item, static_cast<int32_t>(item->GetIndex())};
            }
            cCharacter* ch = CharAt(at, 600);
            // Character entries carry an offset on top of the index, which keeps their numbers
            // apart from item indexes.
            return {ch, ch->GetIndex() + kGridCharOffset};
        };
        const Filed first = file(x);
        cMapRegionIterator cell(static_cast<int32_t>(x), 600, c.kind);
        auto next = [&]() -> const void* {
            return c.kind == 0 ? static_cast<const void*>(cell.NextItem()) : static_cast<const void*>(cell.NextChar());
        };
        EXPECT_EQ(next(), first.record);
        EXPECT_EQ(next(), nullptr);
        EXPECT_EQ(next(), nullptr) << "no second round without a rewind";
        EXPECT_EQ(cell.NextEntry(), -1);
        const Filed second = file(x + 1);
        EXPECT_EQ(next(), nullptr) << "an entry filed after the end is not picked up either";
        // Rewind returns the first entry and also stands on it, so the next call yields the second
        // record, not the first again.
        EXPECT_EQ(cell.Rewind(), first.entry);
        EXPECT_EQ(next(), second.record);
        EXPECT_EQ(next(), nullptr);
        EXPECT_EQ(next(), nullptr);
    }
}

TEST_F(GridTest, PositionsOutsideTheGridAreNotFiled) {
    // Column 258 lies beyond the last one, and y 4100 would be row 128 of a 128-row column. Both
    // items exist but have no cell, while x 8250 is still in column 257.
    cWorldItem* east = GroundItem(8256, 10);
    cWorldItem* south = GroundItem(40, 4100);  // y 4096 and more: no cell at all
    cWorldItem* near = GroundItem(8250, 10);
    // Nothing of row 0 of column 1 (cell 128) or of any other cell picks up the far ones.
    for (int32_t cell = 0; cell < kGridCellCount; cell += 1)
        ASSERT_EQ(mapRegions->NextItemSlot(cell, -1) == -1, cell != cMapRegions::GetCell(8250, 10)) << cell;
    cAreaItemIterator around(east->pos);
    EXPECT_EQ(around.Next(), near) << "the neighbour column inside the grid is walked";
    EXPECT_EQ(around.Next(), nullptr);
    cAreaItemIterator below(south->pos);
    EXPECT_EQ(below.Next(), nullptr);
    mapRegions->RemoveItem(east);  // harmless
    mapRegions->RemoveItem(south);
    // Cell numbers outside the grid answer -1 like an empty cell, so callers may pass on the
    // result of GetCell for a position off the map.
    EXPECT_EQ(mapRegions->GetItemEntry(kGridCellCount, 0), -1);
    EXPECT_EQ(mapRegions->NextItemSlot(-1, -1), -1);
}

// Which cells an area walk covers, in walking order.
std::vector<int32_t> WalkedCells(const cCoord& centre) {
    std::vector<int32_t> cells;
    cAreaItemIterator area(centre);
    // Each item found adds its cell once, so the result is a list of distinct cells only if the
    // caller puts at most one item in each.
    for (cWorldItem* it = area.Next(); it != nullptr; it = area.Next())
        cells.push_back(cMapRegions::GetCell(it->pos.x, it->pos.y));
    return cells;
}

TEST_F(GridTest, AreaWalkCoversTheThreeByThreeBlockInColumnOrder) {
    // One item in each cell of a 5 by 5 block around cell (10, 20).
    for (int col = 8; col <= 12; ++col)
        for (int row = 18; row <= 22; ++row) GroundItem(col * 32 + 5, row * 32 + 5);
    // This is cell 1300. A step of 1 is one row and a step of 128 one column, so the expected list
    // runs down column 9, then 10, then 11. The outer ring of the 5 by 5 block must not appear.
    const int32_t c = 10 * 128 + 20;
    EXPECT_EQ(WalkedCells(cCoord(10 * 32 + 16, 20 * 32 + 16, 0, 0)),
              (std::vector<int32_t>{c - 129, c - 128, c - 127, c - 1, c, c + 1, c + 127, c + 128, c + 129}));
}

TEST_F(GridTest, AreaWalkAtTheEdgesLeavesMissingCellsOut) {
    // Items in rows 0, 1, 126 and 127 of columns 0, 1 and 2.
    for (int col = 0; col <= 2; ++col)
        for (int row : {0, 1, 126, 127}) GroundItem(col * 32, row * 32);
    EXPECT_EQ(WalkedCells(cCoord(0, 0, 0, 0)), (std::vector<int32_t>{0, 1, 128, 129}));
    // Position 40,4090 is column 1, row 127. Adding 1 to that cell, 255, gives 256, which is row 0
    // of column 2 and holds an item here, so a walk without an edge check would return it.
    EXPECT_EQ(WalkedCells(cCoord(40, 4090, 0, 0)), (std::vector<int32_t>{126, 127, 254, 255, 382, 383}))
        << "row 127 never wraps to row 0";
}

// The walk selects by cell only. The corner at 223,223 is in column 6, row 6, next to the centre's
// column 5, row 5, and is handed out despite the distance; b differs in plane and is handed out
// too. Callers have to filter by range and plane themselves.
TEST_F(GridTest, AreaWalkHandsOutFarCornersAndOtherPlanes) {
    cWorldItem* corner = GroundItem(160 + 63, 160 + 63);  // about 60 tiles from the centre
    cWorldItem* a = GroundItem(170, 170, 0, 0);
    cWorldItem* b = GroundItem(170, 170, 0, 1);
    std::set<cWorldItem*> seen;
    cAreaItemIterator area(cCoord(170, 170, 0, 0));
    for (cWorldItem* it = area.Next(); it != nullptr; it = area.Next()) seen.insert(it);
    EXPECT_EQ(seen, (std::set<cWorldItem*>{corner, a, b}));
}

TEST_F(GridTest, CharactersAreKeptApartFromItems) {
    while (charManager->GetCharCount() < 7) charManager->NewChar(true);
    cCharacter* ch = CharAt(300, 300);
    ASSERT_EQ(ch->GetIndex(), 7);
    cWorldItem* item = GroundItem(300, 300);
    const int32_t cell = cMapRegions::GetCell(300, 300);
    EXPECT_EQ(mapRegions->GetCharEntry(cell, mapRegions->NextCharSlot(cell, -1)), 1000007);
    cMapRegionIterator items(300, 300, 0);
    EXPECT_EQ(items.NextEntry(), static_cast<int32_t>(item->GetIndex()));
    EXPECT_EQ(items.NextEntry(), -1);
    // Rewind also works after the walk has ended and answers the first entry directly.
    EXPECT_EQ(items.Rewind(), static_cast<int32_t>(item->GetIndex()));
    cMapRegionIterator chars(300, 300, 1);
    EXPECT_EQ(chars.NextEntry(), 1000007);
    EXPECT_EQ(chars.NextEntry(), -1);
    cAreaCharIterator area(ch->pos);
    EXPECT_EQ(area.Next(), ch);
    EXPECT_EQ(area.Next(), nullptr);
    cAreaItemIterator areaItems(ch->pos);
    EXPECT_EQ(areaItems.Next(), item);
    EXPECT_EQ(areaItems.Next(), nullptr);
    mapRegions->RemoveChar(ch);
    cAreaCharIterator none(ch->pos);
    EXPECT_EQ(none.Next(), nullptr);
}

TEST_F(GridTest, RemovalKeepsCapacityAndTheNextAddReusesTheFirstFreeEntry) {
    std::vector<cWorldItem*> items;
    // The 26 items fill entries 0 to 25. Removing two of them leaves holes at 3 and 10, and the
    // later entries do not move up.
    for (int i = 0; i < 26; ++i) items.push_back(GroundItem(64, 64));
    const int32_t cell = cMapRegions::GetCell(64, 64);
    mapRegions->RemoveItem(items[3]);
    mapRegions->RemoveItem(items[10]);
    EXPECT_EQ(mapRegions->GetItemEntry(cell, 49), -1) << "capacity 50 kept";
    EXPECT_EQ(mapRegions->GetItemEntry(cell, 50), -1);
    items[3]->MoveTo(70, 70, 0);  // same cell: back into the first free entry
    EXPECT_EQ(mapRegions->GetItemEntry(cell, 3), static_cast<int32_t>(items[3]->GetIndex()));
    EXPECT_EQ(mapRegions->GetItemEntry(cell, 10), -1);
    // Entry 10 is still free, so a second filing of the same item would land there. It has to stay
    // empty, or walks would return the item twice.
    mapRegions->AddItem(items[3]);  // already filed: not twice
    EXPECT_EQ(mapRegions->GetItemEntry(cell, 10), -1);
}

TEST_F(GridTest, ContainersTakeItemsOffTheGroundAndGiveThemBack) {
    cWorldItem* bag = GroundItem(1000, 1000);
    cWorldItem* gem = GroundItem(1001, 1001);
    cCharacter* wearer = CharAt(1000, 1000);
    // Entering a container takes the item out of the grid. From then on its position means a place
    // inside the container, so writing it directly does no harm to the grid.
    ASSERT_TRUE(gem->SetContSerial(bag->serial));
    cAreaItemIterator area(bag->pos);
    EXPECT_EQ(area.Next(), bag);
    EXPECT_EQ(area.Next(), nullptr) << "an item in a container is not on the ground";
    gem->pos = cCoord(50, 60, 9, 0);  // its spot inside the bag
    ASSERT_TRUE(gem->SetContSerial(wearer->serial));
    cMapRegionIterator spot(50, 60, 0);
    EXPECT_EQ(spot.NextItem(), nullptr);
    // The position has to be set before the item is dropped, because SetContSerial(-1) files it
    // under whatever position it has at that moment.
    gem->pos = cCoord(2000, 2000, 5, 0);
    ASSERT_TRUE(gem->SetContSerial(-1));  // dropped: filed where it now lies
    cMapRegionIterator ground(2000, 2000, 0);
    EXPECT_EQ(ground.NextItem(), gem);
    gem->MoveTo(3000, 3000, 0);
    cMapRegionIterator old(2000, 2000, 0);
    EXPECT_EQ(old.NextItem(), nullptr);
    cMapRegionIterator moved(3000, 3000, 0);
    EXPECT_EQ(moved.NextItem(), gem);
    EXPECT_EQ(gem->pos.z, 0);

    LogCapture log;
    // A refused container serial must leave the item's state as it was; taking it off the grid
    // before the check would lose it from the ground.
    EXPECT_FALSE(gem->SetContSerial(-9));
    EXPECT_TRUE(log.Contains('E', "Contserial invalid: -9 -1"));
    cMapRegionIterator still(3000, 3000, 0);
    EXPECT_EQ(still.NextItem(), gem) << "a refused move leaves it on the ground";

    // A contained item moved by MoveTo stays out of the grid.
    ASSERT_TRUE(gem->SetContSerial(bag->serial));
    // MoveTo still changes the position, but files only items lying on the ground. Otherwise the
    // gem would be both in the bag and on the map.
    gem->MoveTo(4000, 4000, 0);
    cMapRegionIterator inside(4000, 4000, 0);
    EXPECT_EQ(inside.NextItem(), nullptr);
}

// Entries that no longer fit are passed over; the walk goes on behind them.
TEST_F(GridTest, StaleEntriesAreSkippedNotTakenAsTheEnd) {
    cWorldItem* gone = GroundItem(500, 500);
    cWorldItem* deleted = GroundItem(500, 500);
    cWorldItem* contained = GroundItem(500, 500);
    cWorldItem* moved = GroundItem(500, 500);
    cWorldItem* live = GroundItem(500, 500);
    cWorldItem* bag = itemManager->NewItem(true);
    cCharacter* ghost = CharAt(500, 500);
    cCharacter* walker = CharAt(500, 500);
    cCharacter* stays = CharAt(500, 500);

    // Changes that bypass the proper calls leave stale entries behind.
    gone->deleted = 1;
    itemManager->PurgeDeleted();  // its record is freed, its entry stays
    ASSERT_EQ(itemManager->GetItem(static_cast<int32_t>(0)), nullptr);
    // This is set after the purge, so the record still exists with its mark. Together with the
    // freed one, the walk meets both a missing record and a deleted one.
    deleted->deleted = 1;
    contained->contSerial = bag->serial;
    moved->pos = cCoord(900, 900, 0, 0);
    walker->pos = cCoord(900, 900, 0, 0);
    ghost->freeFlag = 1;
    const int32_t cell = cMapRegions::GetCell(500, 500);
    ASSERT_EQ(mapRegions->NextItemSlot(cell, -1), 0) << "the first entry is the stale one";

    // Four stale entries come before the live one: freed, deleted, contained and moved elsewhere.
    // Stopping at the first would hide live items, so both iterators and the raw NextEntry have to
    // reach the fifth.
    cMapRegionIterator items(500, 500, 0);
    EXPECT_EQ(items.NextItem(), live);
    EXPECT_EQ(items.NextItem(), nullptr);
    cAreaItemIterator area(cCoord(500, 500, 0, 0));
    EXPECT_EQ(area.Next(), live);
    EXPECT_EQ(area.Next(), nullptr);
    cAreaCharIterator chars(cCoord(500, 500, 0, 0));
    EXPECT_EQ(chars.Next(), stays);
    EXPECT_EQ(chars.Next(), nullptr);
    cMapRegionIterator raw(500, 500, 0);
    EXPECT_EQ(raw.NextEntry(), static_cast<int32_t>(live->GetIndex()));
    EXPECT_EQ(raw.NextEntry(), -1);
}

TEST_F(GridTest, NextCellSkipsTheRestOfACell) {
    cWorldItem* first = GroundItem(10 * 32, 10 * 32);  // column 10, row 10: the centre
    GroundItem(10 * 32 + 1, 10 * 32);
    cWorldItem* east = GroundItem(11 * 32, 10 * 32);
    cAreaItemIterator area(cCoord(10 * 32, 10 * 32, 0, 0));
    EXPECT_EQ(area.Next(), first);
    // NextCell gives up the second item of the centre cell and returns the first item of the next
    // cell that has one. When no such cell is left it returns null, and Next stays at the end as
    // well.
    EXPECT_EQ(area.NextCell(), east);
    EXPECT_EQ(area.NextCell(), nullptr);
    EXPECT_EQ(area.Next(), nullptr);
}

TEST_F(GridTest, IsMultiLooksAtTheCurrentItem) {
    cWorldItem* house = GroundItem(700, 700);
    house->SetId(0x4064);
    cWorldItem* chair = GroundItem(700, 700);
    chair->SetId(0xB4F);
    cMapRegionIterator cell(700, 700, 0);
    // Before the first NextEntry there is no current item, and the answer is false. After that it
    // follows the id of the item the walk stands on: 0x4064 counts as a multi, 0xB4F does not.
    EXPECT_FALSE(cell.IsMulti());
    cell.NextEntry();
    EXPECT_TRUE(cell.IsMulti());
    cell.NextEntry();
    EXPECT_FALSE(cell.IsMulti());
}

TEST_F(GridTest, ManyItemsInOneCellKeepGrowingTheList) {
    std::vector<cWorldItem*> items;
    // Eighty items force the list of cell 0 to grow more than once. The walk must count all 80,
    // and the last one filed must sit at entry 79, so growth neither drops nor reorders entries.
    for (int i = 0; i < 80; ++i) items.push_back(GroundItem(5, 5));
    cMapRegionIterator cell(5, 5, 0);
    int n = 0;
    while (cell.NextItem() != nullptr) ++n;
    EXPECT_EQ(n, 80);
    // An index behind the last filed item reads as -1, the same as a free entry.
    EXPECT_EQ(mapRegions->GetItemEntry(0, 99), -1);
    EXPECT_EQ(mapRegions->GetItemEntry(0, 79), static_cast<int32_t>(items[79]->GetIndex()));
}

}  // namespace
