#pragma once
// The object store with script files written into the test's directory:
// each script given goes into its slot; blank tile data the test fills in.
#include <string>

#include "core/scriptc.h"
#include "core/scripts.h"
#include "map/mapS.h"
#include "map/tiledata.h"
#include "net/entries.h"
#include "society/triggerpoint.h"
#include "world_fixture.h"

class ScriptWorldTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetScriptManager();
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);  // no files here: every record starts blank
    }

    void TearDown() override {
        ResetScriptManager();
        FreeMapList();
        delete tileData;
        tileData = nullptr;
        triggerPlaceX = triggerPlaceY = 0;
        triggerPlaceZ = 0;
        laterEntries.Reset();
        WorldTest::TearDown();
    }

    // Writes a script file and puts it into its slot.
    void UseScript(int slot, const std::string& text) {
        ASSERT_TRUE(WriteFileText(scriptNames[slot], text));
        ConsoleCapture quiet;
        delete scriptSlots[slot];
        scriptSlots[slot] = new cScript(scriptNames[slot], 0);
    }

    static cTileRecord& Tile(uint16_t id) { return tileData->tiles[id]; }

    // A character with a backpack, as character creation leaves it.
    static cCharacter* CharWithPack(int x = 1000, int y = 1000) {
        cCharacter* ch = CharAt(x, y);
        EXPECT_NE(ch->CreateBackpack(), nullptr);
        return ch;
    }

    // Whether the sector grid files the item in the cell of its position.
    static bool InGrid(const cWorldItem* item) {
        const int32_t cell = cMapRegions::GetCell(item->pos.x, item->pos.y);
        for (int32_t at = mapRegions->NextItemSlot(cell, -1); at != -1; at = mapRegions->NextItemSlot(cell, at))
            if (mapRegions->GetItemEntry(cell, at) == static_cast<int32_t>(item->index)) return true;
        return false;
    }

    static std::vector<cWorldItem*> Inside(const cWorldItem* container) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        while (cWorldItem* item = container->NextInside(cursor)) out.push_back(item);
        return out;
    }

    static int32_t LiveItems() {
        int32_t n = 0;
        cAllItemsIterator all;
        for (cWorldItem* i = all.Current(); i != nullptr; all.Next(), i = all.Current()) ++n;
        return n;
    }
};
