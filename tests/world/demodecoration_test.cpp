// The demo shard's standing decoration imported from the shipped QSF file:
// the smithy's forge and anvil stand where one smith reaches both.
#include <cstdlib>
#include <string>

#include "core/globalstate.h"
#include "script_world_fixture.h"
#include "world/itemids.h"
#include "world/qsf.h"

namespace {

// Imports the shipped decoration QSF into a fresh test world and checks where the indoor pieces
// end up. The fixture installs items.scp before any import, since the decoration places some
// pieces by template number. Each test then copies the QSF into the working folder, loads it under
// a log capture that must stay free of warnings and errors, and looks pieces up by graphic through
// Standing.
class DemoDecorationTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        UseScript(SLOT_ITEMS, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/items.scp"));
    }
    // Returns the lowest-indexed live match that lies in no container, or null. If two pieces
    // match, the later one is not checked.
    const cWorldItem* Standing(bool (*kind)(uint16_t)) const {
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            const cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && kind(item->GetId()) && item->contSerial == -1) return item;
        }
        return nullptr;
    }
};

TEST_F(DemoDecorationTest, TheSmithyHasAForgeAndAnAnvilWithinReachOfEachOther) {
    const char* name = "05108000_demo.qsf";
    ASSERT_TRUE(WriteFileText(Path(name), ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name)));
    LogCapture log;
    QsfLoad(name, 0);  // named relative to the working folder
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
    const cWorldItem* forge = Standing(IsForgeId);
    const cWorldItem* anvil = Standing(IsAnvilId);
    ASSERT_NE(forge, nullptr);
    ASSERT_NE(anvil, nullptr);
    // Inside the wooden house east of the square (walls at 1525..1531, 1610..1616).
    for (const cWorldItem* item : {forge, anvil}) {
        // Strict bounds leave out the wall tiles themselves, so x may be 1526 to 1530 and y 1611
        // to 1615.
        EXPECT_GT(item->pos.x, 1525);
        EXPECT_LT(item->pos.x, 1531);
        EXPECT_GT(item->pos.y, 1610);
        EXPECT_LT(item->pos.y, 1616);
        EXPECT_NE(item->movable & 0x02, 0) << "nobody carries it off";
    }
    // Each axis is measured separately: x 1527 and 1529 differ by 2, which passes.
    EXPECT_LE(std::abs(forge->pos.x - anvil->pos.x), 3);
    EXPECT_LE(std::abs(forge->pos.y - anvil->pos.y), 3);
}

TEST_F(DemoDecorationTest, AWheelALoomAndAnOvenStandInTheLargeWoodenHouse) {
    const char* name = "05108000_demo.qsf";
    ASSERT_TRUE(WriteFileText(Path(name), ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name)));
    LogCapture log;
    QsfLoad(name, 0);
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
    struct Row {
        const char* name;
        // A plain function pointer, as Standing takes, so the lambdas below must capture nothing.
        bool (*kind)(uint16_t);
    } rows[] = {
        {"spinning wheel", [](uint16_t id) { return id >= 0x10A4 && id <= 0x10A6; }},
        {"loom", [](uint16_t id) { return id >= 0x105F && id <= 0x1066; }},
        {"oven", [](uint16_t id) { return id >= 0x0461 && id <= 0x0480; }},
    };
    // Walls at 1505..1515, 1640..1648.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const cWorldItem* item = Standing(r.kind);
        // A missing piece ends the test here, because the position checks dereference it.
        ASSERT_NE(item, nullptr);
        EXPECT_GT(item->pos.x, 1505);
        EXPECT_LT(item->pos.x, 1515);
        EXPECT_GT(item->pos.y, 1640);
        EXPECT_LT(item->pos.y, 1648);
        EXPECT_NE(item->movable & 0x02, 0) << "nobody carries it off";
    }
}

}  // namespace
