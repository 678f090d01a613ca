// The music of the shipped regions: walking into the town plays one of its
// tunes, war mode the combat tunes, and the fields keep whatever played.
#include <set>
#include <string>

#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "demoset.h"
#include "map/regions.h"
#include "net/packets_fixture.h"
#include "server/lighttime.h"

namespace {

class DemoMusicTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        ASSERT_TRUE(WriteFileText("regions.scp", ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/regions.scp")));
        ConsoleCapture quiet;
        delete scriptSlots[SLOT_REGIONS];
        scriptSlots[SLOT_REGIONS] = new cScript("regions.scp", 0);
        ASSERT_TRUE(LoadRegions());
        InstallLightTimeHooks();
        UseServerRoutes();  // the war-mode request reaches its handler
    }
    void TearDown() override {
        delete scriptSlots[SLOT_REGIONS];
        scriptSlots[SLOT_REGIONS] = nullptr;
        PacketsTest::TearDown();
    }
    // The music numbers among what a slot was sent.
    std::set<int> Music(int32_t slot) {
        std::set<int> out;
        for (const SentPacket& p : Only(Sent(slot), 0x6D)) {
            EXPECT_EQ(p.Size(), 3u);
            out.insert(p.U16(1));
        }
        return out;
    }
    // Steps the character to a point, as a walk does, and reads the music.
    std::set<int> StepTo(int32_t slot, cCharacter* ch, int x, int y) {
        ch->pos.x = static_cast<uint16_t>(x);
        ch->pos.y = static_cast<uint16_t>(y);
        CheckRegionChange(ch);
        return Music(slot);
    }
};

TEST_F(DemoMusicTest, EnteringTheTownPlaysATownTuneAndWarModeACombatTune) {
    ScopedSeed seed(82);
    cCharacter* me = nullptr;
    const int west = demo::kTownX - demo::kTownHalf - 5;
    const int32_t slot = Player(west, demo::kTownY, 2, &me);
    StepTo(slot, me, west, demo::kTownY);
    ASSERT_EQ(me->region, kNoRegion);
    Sent(slot);

    const std::set<int> town{9, 10, 28};
    std::set<int> heard;
    for (int i = 0; i < 30; ++i) {
        const std::set<int> entering = StepTo(slot, me, demo::kTownX, demo::kTownY);
        ASSERT_EQ(entering.size(), 1u) << "one tune on each entry";
        heard.insert(*entering.begin());
        EXPECT_TRUE(StepTo(slot, me, west, demo::kTownY).empty()) << "the wilds name no music";
    }
    EXPECT_EQ(heard, town) << "the town's list, each tune in turn";

    StepTo(slot, me, demo::kTownX, demo::kTownY);
    const Bytes war{0x72, 0x01, 0x00, 0x32, 0x00};
    Dispatch(slot, war);
    ASSERT_EQ(me->war, 1);
    const std::set<int> combat = Music(slot);
    ASSERT_EQ(combat.size(), 1u);
    EXPECT_EQ(std::set<int>({38, 39, 40}).count(*combat.begin()), 1u) << *combat.begin();

    // Into the fields in peace: no list of their own, so nothing is sent.
    Dispatch(slot, Bytes{0x72, 0x00, 0x00, 0x32, 0x00});
    Sent(slot);
    EXPECT_TRUE(StepTo(slot, me, 1650, demo::kTownY).empty());
}

}  // namespace
