// Bulk spawn, wipe and clean-up commands: what each line leaves of a small
// world, the texts and broadcasts, malformed numbers doing nothing, the
// respawn proceeding one creation per pass, and the box commands' cursors.
#include <filesystem>

#include "core/SrvParms.h"
#include "core/random.h"
#include "gm/spawncmds.h"
#include "gm_fixture.h"
#include "map/sregions.h"
#include "net/SndPkg.h"
#include "server/mainloop.h"
#include "world/worldhooks.h"

namespace {

// Kept at namespace scope so the captureless lambdas in SetUp can reach the lists. They outlive a
// test, so SetUp clears them. The death hook only records here: a character listed in died is
// still in the world.
std::vector<cCharacter*> died;
std::vector<cCharacter*> recomputed;
// Contexts handed to the callback that SetUp puts on target 199. It records the box and deletes
// nothing, so a test can look at the corners without losing its items.
std::vector<TargetContext> wipeBoxes;

}  // namespace

// Holds one object of each kind the commands tell apart, so a test can name both what must go and
// what must stay. The counts in the expected texts follow from this set: adding an object to SetUp
// can change them.
class SpawnCommandTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        // Copied before any hook is replaced, so TearDown can put the whole set back and later
        // tests do not run with the recording lambdas.
        savedHooks_ = worldHooks;
        died.clear();
        recomputed.clear();
        wipeBoxes.clear();
        spawnRegions.clear();
        InstallMessageHooks();
        worldHooks.handleDeath = [](cCharacter* c) { died.push_back(c); };
        worldHooks.updateNotoriety = [](cCharacter* c) { recomputed.push_back(c); };
        SetTargetCallback(199, [](const TargetContext& t) { wipeBoxes.push_back(t); });
        gm_ = Staff(0x01, 0, &gmChar_);
        GrantAll(gmChar_);
        // A player with privilege 0 on account 5, against the GM with privilege 1 on account 0.
        // KILLALL must reach the one and spare the other, and both must hear the broadcast.
        player_ = Staff(0, 5, &playerChar_);
        // The name becomes part of a log file name in NpcWipesKeepVendorsAndPets. Joined unchanged
        // to the directory it would give logs/../x.log, which is x.log outside logs; the test
        // wants logs/x.log.
        snprintf(gmChar_->name, sizeof gmChar_->name, "../x");
        // Two regions with a maximum of 10 and nothing to spawn from. The objects tagged with
        // region 3 further down do not reduce its room: the texts still speak of 10.
        for (int32_t n : {3, 4}) {
            cSpawnRegion r;
            r.number = n;
            r.maximum = 10;
            spawnRegions.push_back(r);
        }
        ground_ = GroundItem();
        protected_ = GroundItem();
        // The mark that makes 'WIPE all' pass over an item lying on the ground.
        protected_->wipe = 1;
        box_ = GroundItem();
        // An item in a container rather than on the ground. 'WIPE all' leaves it, while DELID
        // removes it together with ground_, because both carry the id 0x0E75.
        inside_ = itemManager->NewItem(true);
        inside_->SetContSerial(box_->serial);
        inside_->SetId(0x0E75);
        ground_->SetId(0x0E75);
        ground_->type = 7;
        corpse_ = GroundItem();
        corpse_->corpse = 1;
        gate_ = GroundItem();
        // Type 51 is what CLEANUP counts as a gate, and it is also the type DELTYPE is given
        // below.
        gate_->type = 51;
        wild_ = Npc();
        vendor_ = Npc();
        // Vendor by its AI type. This one and the tamed one below are the two NPCs that WIPENPCS
        // has to leave alive.
        vendor_->npcAiType = 17;
        tamed_ = Npc();
        tamed_->tamed = 1;
        clone_ = Npc();
        clone_->cloned = 1;
        spawned3_ = Npc();
        spawned3_->spawnRegion = 3;
        spawned4_ = Npc();
        spawned4_->spawnRegion = 4;
        spawnItem3_ = GroundItem();
        spawnItem3_->spawnRegion = 3;
        // Any value other than 0 will do: it makes the reset by ZEROKILLS visible.
        playerChar_->kills = 7;
    }
    void TearDown() override {
        worldHooks = savedHooks_;
        spawnRegions.clear();
        GmTest::TearDown();
    }
    // Walks the world's list and compares addresses without reading through c, so a pointer to a
    // character that has been deleted may be passed.
    static bool Alive(const cCharacter* c) {
        for (cAllCharsIterator it; cCharacter* ch = it.GetChar(); it.Next())
            if (ch == c) return true;
        return false;
    }
    static bool Present(const cWorldItem* i) {
        for (cAllItemsIterator it; it.Current() != nullptr; it.Next())
            if (it.Current() == i) return true;
        return false;
    }
    static int32_t LiveChars() {
        int32_t n = 0;
        for (cAllCharsIterator it; it.GetChar() != nullptr; it.Next()) ++n;
        return n;
    }
    static int32_t LiveItems() {
        int32_t n = 0;
        for (cAllItemsIterator it; it.Current() != nullptr; it.Next()) ++n;
        return n;
    }
    // Takes the messages gathered since the previous call, so a second call in a row finds
    // nothing. Comparing the whole list also catches texts that should not be there.
    std::vector<std::string> Heard() { return Output(gm_).messages; }

    cWorldHooks savedHooks_;
    cCharacter* gmChar_ = nullptr;
    cCharacter* playerChar_ = nullptr;
    int32_t gm_ = -1, player_ = -1;
    cWorldItem *ground_, *protected_, *box_, *inside_, *corpse_, *gate_, *spawnItem3_;
    cCharacter *wild_, *vendor_, *tamed_, *clone_, *spawned3_, *spawned4_;
};

TEST_F(SpawnCommandTest, RegionSpawnCapsAtTheRoomLeft) {
    struct Case {
        const char* line;
        std::vector<std::string> texts;
    };
    // Region 3 has room for 10, so 50 is cut to 10 with an extra text first, while 4 fits and
    // passes unchanged. Zero, negative, non-numeric and unknown region numbers give no text at
    // all. REGSPAWNALL adds up both regions: 10 + 10 = 20. The reported spawns do not use up the
    // room, which is why the later lines can still report 10.
    const Case cases[] = {
        {"'REGSPAWN 3 50",
         {"50 too many for region 3, spawning 10 to reach MAX instead.",
          "Region 3 is Spawning: 10 NPCs/items, this will cause some lag.",
          "Done. 10 total NPCs/items spawned in Spawnregion 3."}},
        {"'REGSPAWN 3 4",
         {"Region 3 is Spawning: 4 NPCs/items, this will cause some lag.",
          "Done. 4 total NPCs/items spawned in Spawnregion 3."}},
        {"'REGSPAWN 3 0", {}},
        {"'REGSPAWN 3 -2", {}},
        {"'REGSPAWN 3 x", {}},
        {"'REGSPAWN 9 4", {}},
        {"'REGSPAWNMAX 3",
         {"Region 3 is Spawning 10 items/NPCs, this might cause some lag.",
          "Done. 10 total NPCs/items spawned in Spawnregion 3."}},
        {"'REGSPAWNMAX x", {}},
        {"'REGSPAWNALL",
         {"ALL Regions Spawning to MAX, this will cause some lag.", "Done. 20 total NPCs/items spawned in 2 regions."}},
    };
    for (const Case& c : cases) {
        // Drops whatever is still queued, so the comparison sees the texts of this line alone.
        Output(gm_);
        Say(gm_, c.line);
        EXPECT_EQ(Heard(), c.texts) << c.line;
    }
}

TEST_F(SpawnCommandTest, SpawnKillActsOnlyOnARealRegion) {
    // None of these names a region in the list, which holds 3 and 4. A word must not be read as
    // some number and start a kill.
    for (const char* line : {"'SPAWNKILL 0", "'SPAWNKILL -1", "'SPAWNKILL x", "'SPAWNKILL 254"}) {
        Say(gm_, line);
        EXPECT_TRUE(Heard().empty()) << line;
    }
    // Counted just before the command so the differences are exact: one character and one item
    // carry region 3, which makes the 2 in the last text.
    const int32_t chars = LiveChars(), items = LiveItems();
    Say(gm_, "'SPAWNKILL 3");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Killing spawn, this may cause lag...", "Done.",
                                                 "2 of Spawn 3 have been killed."}));
    EXPECT_FALSE(Alive(spawned3_));
    EXPECT_FALSE(Present(spawnItem3_));
    EXPECT_TRUE(Alive(spawned4_));
    EXPECT_EQ(LiveChars(), chars - 1);
    EXPECT_EQ(LiveItems(), items - 1);
}

TEST_F(SpawnCommandTest, KillAllSparesStaffAndBroadcastsTheText) {
    // Fixes the random draws. The two numbers used, 0 and 100, are the ends of the range, so the
    // outcome is nobody or everybody whatever is drawn.
    SeedRandom(3);
    Say(gm_, "'KILLALL 0 be warned");
    EXPECT_TRUE(died.empty());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Killing all characters, this may cause some lag...",
                                                 " be warned", "Done."}));
    // The text goes out to other players too, with the space after the number kept. The progress
    // texts around it stay with the GM.
    EXPECT_EQ(Output(player_).messages, std::vector<std::string>{" be warned"});
    Say(gm_, "'KILLALL 100 the end");
    EXPECT_EQ(Heard()[1], " the end");
    // The hook removes nobody, so LiveChars still counts all the victims. The one character
    // missing from died is the GM.
    EXPECT_EQ(static_cast<int32_t>(died.size()), LiveChars() - 1);
    for (cCharacter* c : died) EXPECT_NE(c, gmChar_);
    EXPECT_NE(std::find(died.begin(), died.end(), playerChar_), died.end());
    EXPECT_NE(std::find(died.begin(), died.end(), wild_), died.end());
    died.clear();
    // A number without a text kills nobody. It says nothing either: its output is not read here,
    // so any text would show up in the exact comparison at the end of the test.
    Say(gm_, "'KILLALL 100");
    EXPECT_TRUE(died.empty());
    // With no death hook installed the command must answer that it is not available instead of
    // calling through an empty hook.
    worldHooks.handleDeath = nullptr;
    Say(gm_, "'KILLALL 100 text");
    EXPECT_EQ(Heard(), std::vector<std::string>{"That is not available yet."});
}

TEST_F(SpawnCommandTest, WipesAndDeletionsLeaveTheRest) {
    // The inverse of wiping everything is refused with a joke, and the items stay.
    Say(gm_, "'IWIPE all");
    EXPECT_EQ(Heard(), std::vector<std::string>{"Well aren't you the funny one!"});
    EXPECT_TRUE(Present(ground_));
    Say(gm_, "'WIPE all");
    EXPECT_EQ(Heard(), std::vector<std::string>{"All items have been wiped."});
    EXPECT_FALSE(Present(ground_));
    EXPECT_FALSE(Present(corpse_));
    // Two reasons to survive: this item carries the wipe mark, and the next one lies inside a
    // container.
    EXPECT_TRUE(Present(protected_));
    EXPECT_TRUE(Present(inside_));
}

TEST_F(SpawnCommandTest, DeleteByIdAndTypeTakeStrictNumbers) {
    // A missing second byte, a byte that is not hexadecimal and a surplus argument all get the
    // usage text. None may be acted on with the part that did parse.
    for (const char* line : {"'DELID 0E", "'DELID 0E zz", "'DELID 0E 75 1"}) {
        Say(gm_, line);
        EXPECT_EQ(Heard(), std::vector<std::string>{"Syntax Error. Usage: /delid <id1> <id2>"}) << line;
    }
    for (const char* line : {"'DELTYPE", "'DELTYPE x"}) {
        Say(gm_, line);
        EXPECT_EQ(Heard(), std::vector<std::string>{"Syntax Error. Usage: /deltype <type>"}) << line;
    }
    EXPECT_TRUE(Present(box_));  // type 0 kept by "DELTYPE x"
    // The two arguments are the high and low byte in hexadecimal: 0E and 75 make 0x0E75, the id
    // given to ground_ and inside_ in SetUp.
    Say(gm_, "'DELID 0E 75");
    EXPECT_FALSE(Present(ground_));
    EXPECT_FALSE(Present(inside_));
    EXPECT_TRUE(Present(box_));
    Say(gm_, "'DELTYPE 51");
    EXPECT_FALSE(Present(gate_));
    EXPECT_TRUE(Present(corpse_));
    // Covers both deletions above, as the output was last read in the loop: a successful DELID or
    // DELTYPE is silent.
    EXPECT_TRUE(Heard().empty());
}

TEST_F(SpawnCommandTest, NpcWipesKeepVendorsAndPets) {
    // create_directory returns false when the directory already exists, so this test needs a
    // working directory without a logs entry.
    ASSERT_TRUE(std::filesystem::create_directory("logs"));
    snprintf(srvParms.LOGGINGPATH, sizeof srvParms.LOGGINGPATH, "logs");
    srvParms.GM_LOG = 1;
    // Runs before WIPENPCS so the clone is gone by then. That leaves wild_, spawned3_ and
    // spawned4_ for the wipe, the 3 in its text and in the log line.
    Say(gm_, "'KILLCLONES");
    EXPECT_EQ(Heard(), std::vector<std::string>{"All Britannian clones killed (1)"});
    EXPECT_FALSE(Alive(clone_));
    EXPECT_TRUE(Alive(wild_));
    Say(gm_, "'WIPENPCS");
    // Logging is switched off before the checks, because the ASSERT further down can leave the
    // function early and the settings are global.
    srvParms.GM_LOG = 0;
    srvParms.LOGGINGPATH[0] = 0;
    EXPECT_EQ(Heard(), std::vector<std::string>{"All NPC's have been wiped (3)."});
    EXPECT_FALSE(Alive(wild_));
    EXPECT_FALSE(Alive(spawned3_));
    EXPECT_TRUE(Alive(vendor_));
    EXPECT_TRUE(Alive(tamed_));
    EXPECT_TRUE(Alive(playerChar_));
    EXPECT_FALSE(std::filesystem::exists("x.log"));
    ASSERT_TRUE(std::filesystem::exists("logs/x.log"));
    EXPECT_NE(ReadFileText("logs/x.log").find("npc wipe done, 3 npcs deleted\n"), std::string::npos);
}

TEST_F(SpawnCommandTest, CleanupAndZeroKills) {
    Say(gm_, "'CLEANUP");
    // The count of 2 is corpse_ plus gate_; plain items on the ground are not touched.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Cleaning corpses and closing gates...", "Done.",
                                                 "2 corpses or gates have been cleaned."}));
    EXPECT_FALSE(Present(corpse_));
    EXPECT_FALSE(Present(gate_));
    EXPECT_TRUE(Present(ground_));
    Say(gm_, "'ZEROKILLS");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Zeroing all player kills...", "All player kills are now 0."}));
    EXPECT_EQ(playerChar_->kills, 0);
    // Clearing the count is not enough: the notoriety that depends on it has to be recomputed
    // through the hook.
    EXPECT_NE(std::find(recomputed.begin(), recomputed.end(), playerChar_), recomputed.end());
}

TEST_F(SpawnCommandTest, BoxCommandsStoreArgumentsAndSendCursors) {
    struct Case {
        const char* line;
        int32_t cursor;
        const char* prompt;
    };
    const Case cases[] = {
        {"'KILLNPCS", 300, "Select first corner of bounding box for killnpcs."},
        {"'WIPE", 199, "Select first corner of wiping box."},
        {"'IWIPE", 199, "Select first corner of inverse wiping box."},
        {"'TILESCRIPT 12", 299, "Select first corner of bounding box for tilescript."},
        {"'SWAP 30", 301, "Select target creature"},
    };
    for (const Case& c : cases) {
        // Set to a plausible corner first, so the -1 checked below proves that the command itself
        // cleared the old one. Without that, a leftover corner could pass for the first click of
        // the new box.
        clickx[gm_] = 5;
        clicky[gm_] = 5;
        Say(gm_, c.line);
        const SlotOutput out = Output(gm_);
        EXPECT_EQ(out.cursors, std::vector<int32_t>{c.cursor}) << c.line;
        EXPECT_EQ(out.messages, std::vector<std::string>{c.prompt}) << c.line;
        EXPECT_EQ(clickx[gm_], -1) << c.line;
    }
    // IWIPE leaves 1 here, as the next test shows by itself, and the commands after it in the
    // table have not overwritten it.
    EXPECT_EQ(addid1[gm_], 1);
    // TILESCRIPT and SWAP share this field. SWAP ran last, so its 30 has replaced the 12, and
    // TILESCRIPT is sent again to check its own value.
    EXPECT_EQ(addx2[gm_], 30);
    Say(gm_, "'TILESCRIPT 12");
    EXPECT_EQ(addx2[gm_], 12);
    Output(gm_);
    Say(gm_, "'SWAP");
    EXPECT_EQ(Heard(), std::vector<std::string>{"you haven't selected a swap duration"});
    // One number is neither the bare form nor a set of corners, so no cursor goes out.
    Say(gm_, "'KILLNPCS 1");
    EXPECT_TRUE(Output(gm_).cursors.empty());
}

TEST_F(SpawnCommandTest, WipeWithCornersRunsTheBoxAtOnce) {
    // Three good numbers and a word: the box must not run with a guessed fourth corner.
    Say(gm_, "'WIPE 10 20 30 x");
    EXPECT_TRUE(wipeBoxes.empty());
    // The first corner, 10 20, is stored where the first click would leave it. The second, 30 40,
    // is passed to target 199 as if the GM had clicked there, so typed and clicked boxes share one
    // path.
    Say(gm_, "'IWIPE 10 20 30 40");
    ASSERT_EQ(wipeBoxes.size(), 1u);
    EXPECT_EQ(addid1[gm_], 1);
    EXPECT_EQ(clickx[gm_], 10);
    EXPECT_EQ(clicky[gm_], 20);
    EXPECT_EQ(wipeBoxes[0].reply.x, 30);
    EXPECT_EQ(wipeBoxes[0].reply.y, 40);
    EXPECT_EQ(wipeBoxes[0].slot, gm_);
    // The recording callback does no wiping, so this shows that the command deletes nothing on its
    // own.
    EXPECT_TRUE(Present(ground_));
}

TEST_F(SpawnCommandTest, RespawnProceedsOnePerPass) {
    Say(gm_, "'RESPAWN");
    EXPECT_TRUE(respawn.IsActive());
    EXPECT_EQ(Heard(), std::vector<std::string>{"World is now respawning, expect some lag!"});
    // Two empty regions and no spawners: the respawn ends within a few passes.
    cMainLoop loop;
    // Replaces the loop's outside steps with empty ones, so a pass neither waits nor touches the
    // console or the network and the respawn is what remains to be driven.
    loopSteps.wait = [](uint32_t, bool) { return 0u; };
    loopSteps.consoleKeys = [] {};
    loopSteps.accept = [] {};
    loopSteps.receive = [] {};
    loopSteps.periodic = [] {};
    int passes = 0;
    // Bounded, so a respawn that does not finish fails the check below instead of hanging the run.
    for (; passes < 10 && respawn.IsActive(); ++passes) loop.Pass();
    // Put back before the checks, since the steps are shared with later tests.
    ResetLoopSteps();
    EXPECT_FALSE(respawn.IsActive());
    EXPECT_GE(passes, 2);  // one record per pass, not all at once
}
