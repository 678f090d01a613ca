#pragma once
// A fresh object store per test: managers, grid, empty hash tables, the
// settings the records read, no hooks, a set clock.
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "map/multi.h"
#include "server/orvalde.h"
#include "support/support.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

class WorldTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        SetClock(5000);
        servertime = 5000;
        SetWorldAllocLimit(-1);
        worldHooks = cWorldHooks{};
        keepRunning = 1;
        startupError = 0;
        LoadServerDefaults();
        ASSERT_TRUE(InitPointerTables());
        ConsoleCapture quiet;
        itemManager = new cItemStuff();
        charManager = new cCharStuff();
        mapRegions = new cMapRegions();
        ASSERT_TRUE(itemManager->AllocateMemory(0));
        ASSERT_TRUE(charManager->AllocateMemory(0));
    }

    void TearDown() override {
        SetWorldAllocLimit(-1);
        worldHooks = cWorldHooks{};
        delete multiStore;
        multiStore = nullptr;
        delete mapRegions;
        delete charManager;
        delete itemManager;
        mapRegions = nullptr;
        charManager = nullptr;
        itemManager = nullptr;
        ReleaseClock();
        TempDirTest::TearDown();
    }

    // An item lying on the ground at x, y (filed in the grid, as every
    // creator does).
    static cWorldItem* GroundItem(int x, int y, int8_t z = 0, uint8_t plane = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), z, plane);
        mapRegions->AddItem(item);
        return item;
    }

    static cCharacter* CharAt(int x, int y) {
        cCharacter* ch = charManager->NewChar(true);
        ch->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
        mapRegions->AddChar(ch);
        return ch;
    }

    // The clock and the pass's current time move together.
    static void Advance(uint32_t ms) {
        AdvanceClock(ms);
        servertime += ms;
    }
    static void SetTime(uint32_t ms) {
        SetClock(ms);
        servertime = ms;
    }

    static std::vector<int32_t> Live(const SerialBucket& bucket) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < bucket.count; ++i) out.push_back(bucket.slots[i]);
        return out;
    }
};
