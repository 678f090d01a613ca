// Player and NPC steps over the generated terrain: sequences and refusals,
// the packets of a step, the z of the tile stepped onto, what other clients
// see, shoving and house bans.
#include <gtest/gtest.h>

#include "core/random.h"
#include "net/fastwalk.h"
#include "server/range.h"
#include "society/guildstones.h"
#include "demoitems.h"
#include "map/heights.h"
#include "walk_fixture.h"

namespace {

using namespace terrain;
using walk::WalkTest;

constexpr uint16_t kStep4 = 0x1010;   // plain, 4 high, immovable
constexpr uint16_t kSurface = 0x1011; // surface, 10 high
constexpr uint16_t kPavers = 0x1012;  // surface, flat
// A marker and not a height: the z test swaps it for AverageElevation of the tile, and no case
// there expects a real 99.
constexpr int8_t kLandZ = 99;          // expect the land's own (averaged) z
constexpr uint16_t kWallOfStone = 0x0080;  // the spell's stone, as the demo ships it

class WalkingTest : public WalkTest {
protected:
    void SetUp() override {
        WalkTest::SetUp();
        tiles_.SetTile(kStep4, 0, 4, 255, "step");
        tiles_.SetTile(kSurface, 0x200, 10, 255, "table");
        tiles_.SetTile(kPavers, 0x200, 0, 255, "pavers");
        for (const demo::cDemoItem& item : demo::DemoItems())
            if (item.id == kWallOfStone) tiles_.SetTile(item.id, item.flags, item.height, item.weight, item.name);
    }
    uint16_t Walked(int32_t slot) { return CharOf(slot)->pos.y; }
};

// ---- Sequences, turns and bad directions ----

struct cRequestCase {
    const char* name;
    int16_t stored;  // walksequence before
    int32_t dir;
    int32_t seq;
    bool acknowledged;
    int16_t storedAfter;
    bool moves;
};

// Sends one request per case to a new walker at (10, 20), with a viewer two tiles east, and checks
// the stored sequence and what both clients were sent. Direction 0 is north, so an accepted step
// ends at y 19; asking for a direction other than the one faced only turns.
TEST_F(WalkingTest, WalkRequestsAreAcceptedOrRefusedBySequenceAndDirection) {
    Load();
    // A stored -1 means that the count starts afresh, and 0 is then the number expected. Otherwise
    // the next number must be one higher. Accepting 255 stores 0, so the request after it is 1 and
    // 0 does not come round again: 254, 255, 1, 2.
    const cRequestCase cases[] = {
        {"first step after a reject", -1, 0, 0, true, 0, true},
        {"next in line", 0, 0, 1, true, 1, true},
        {"254 then 255", 254, 0, 255, true, 0, true},
        {"255 is followed by 1", 0, 0, 1, true, 1, true},
        {"running step", 3, 0x80, 4, true, 4, true},
        {"a gap", 5, 0, 7, false, -1, false},
        {"a repeat", 5, 0, 5, false, -1, false},
        {"a turn", -1, 2, 0, true, 0, false},
        {"low bits 8", -1, 0x08, 0, false, -1, false},
        {"low bits 15 running", -1, 0x8F, 0, false, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cCharacter* ch = nullptr;
        const int32_t slot = Player(10, 20, 0, &ch);
        cCharacter* other = nullptr;
        const int32_t viewer = Player(12, 20, 0, &other);
        walksequence[static_cast<uint32_t>(slot)] = c.stored;
        calls_.clear();
        LogCapture log;
        WalkChar(ch, c.dir, c.seq);
        const auto mine = Sent(slot);
        const auto acks = Only(mine, 0x22);
        EXPECT_EQ(walksequence[static_cast<uint32_t>(slot)], c.storedAfter);
        EXPECT_EQ(ch->pos.y, c.moves ? 19 : 20);
        EXPECT_EQ(ch->pos.x, 10);
        const auto updates = Only(Sent(viewer), 0x77);
        if (c.acknowledged) {
            ASSERT_EQ(acks.size(), 1u);
            EXPECT_EQ(acks[0].Size(), 3u);
            EXPECT_EQ(acks[0].U8(1), static_cast<uint8_t>(c.seq));
            EXPECT_EQ(acks[0].U8(2), 1);
            EXPECT_TRUE(Only(mine, 0x21).empty());
            ASSERT_EQ(updates.size(), 1u);
            // 0x87 keeps the direction and the running bit 0x80 for the viewer, while the walker's
            // own dir drops that bit: a running step of 0x80 is sent as 0x80 and stored as 0.
            EXPECT_EQ(updates[0].U8(12), static_cast<uint8_t>(c.dir & 0x87));
            EXPECT_EQ(ch->dir, c.dir & 0x0F);
        } else {
            EXPECT_TRUE(acks.empty());
            const auto rejects = Only(mine, 0x21);
            ASSERT_EQ(rejects.size(), 1u);
            // The refusal repeats the request's number and gives the place the client must go back
            // to: x, y, the direction faced and z, 8 bytes with the id.
            ASSERT_EQ(rejects[0].Size(), 8u);
            EXPECT_EQ(rejects[0].U8(1), static_cast<uint8_t>(c.seq));
            EXPECT_EQ(rejects[0].U16(2), 10);
            EXPECT_EQ(rejects[0].U16(4), 20);
            EXPECT_EQ(rejects[0].U8(6), 0);
            EXPECT_TRUE(updates.empty()) << "a refused request is shown to nobody";
            EXPECT_EQ(ch->dir, 0);
        }
        // Just the low four bits are judged, 0x8F giving 15, but the logged number is the unmasked
        // request, 143.
        EXPECT_EQ(log.Count('E') == 1, (c.dir & 0x0F) >= 8);
        if ((c.dir & 0x0F) >= 8) {
            EXPECT_TRUE(log.Contains('E', "dir-screwed : " + std::to_string(c.dir)));
        }
        Restart();
    }
}

// The walker starts facing north and the requests alternate between 2 and 6, so each of the 258 is
// a turn and nothing on the map can refuse it. The numbers run from 0 to 255 and then 1 and 2,
// which leaves 2 stored.
TEST_F(WalkingTest, EverySequenceOfACycleIsAcknowledgedInTurn) {
    Load();
    cCharacter* ch = nullptr;
    const int32_t slot = Player(10, 10, 0, &ch);
    // Turns between east and west never leave the tile.
    std::vector<int32_t> sequence;
    for (int32_t s = 0; s <= 255; ++s) sequence.push_back(s);
    sequence.push_back(1);
    sequence.push_back(2);
    for (size_t i = 0; i < sequence.size(); ++i) WalkChar(ch, i % 2 ? 6 : 2, sequence[i]);
    const auto all = Sent(slot);
    const auto acks = Only(all, 0x22);
    ASSERT_EQ(acks.size(), sequence.size());
    for (size_t i = 0; i < acks.size(); ++i) EXPECT_EQ(acks[i].U8(1), static_cast<uint8_t>(sequence[i])) << i;
    EXPECT_TRUE(Only(all, 0x21).empty());
    EXPECT_EQ(walksequence[static_cast<uint32_t>(slot)], 2);
    EXPECT_EQ(ch->pos, cCoord(10, 10, 0, 0));
}

TEST_F(WalkingTest, AcknowledgementCarriesTheKeyOnlyWhenKeysAreChecked) {
    Load();
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        srvParms.ANTIFASTWALKHACKTOOLS = checked ? 1 : 0;
        cCharacter* ch = nullptr;
        const int32_t slot = Player(10, 10, 0, &ch);
        ch->hidden = 1;
        ch->priv2 = 0x08;  // stays hidden while walking
        WalkChar(ch, 0, 0);
        const auto sent = Sent(slot);
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, 0x22);
        EXPECT_EQ(sent[0].U8(2), 0) << "a hidden walker";
        const auto keys = Only(sent, 0xBF);
        if (!checked) {
            EXPECT_TRUE(keys.empty());
            continue;
        }
        ASSERT_EQ(keys.size(), 1u);
        // One byte of id, two of length (9), two of subcommand (2) and four of key.
        ASSERT_EQ(keys[0].Size(), 9u);
        EXPECT_EQ(keys[0].U16(1), 9);
        EXPECT_EQ(keys[0].U16(3), 2);
        const uint32_t key = keys[0].U32(5);
        EXPECT_NE(key, 0u);
        EXPECT_TRUE(TakeFastWalkKey(slot, key));
        // Taking a key uses it up, so the same key cannot pay for a second step.
        EXPECT_FALSE(TakeFastWalkKey(slot, key));
    }
}

// ---- Refusals before the step ----

struct cRefusalCase {
    const char* name;
    int32_t stamina;
    uint8_t priv2;
    bool casting;
    const char* message;
    bool forgetsSequence;
};

// The stored 3 and the requested 4 fit together, so a refusal comes from the walker's state alone.
// Stamina 1 is too little and 2 is enough. Casting is set up with the frozen bit 0x02 as well, and
// the casting text wins over the frozen one.
TEST_F(WalkingTest, FatigueFrozenAndCastingRefuseTheStep) {
    Load();
    const cRefusalCase cases[] = {
        {"fatigued", 1, 0, false, "You are too fatigued to move.", true},
        {"frozen", 50, 0x02, false, "You are frozen and cannot move.", true},
        {"casting", 50, 0x02, true, "You cannot move while casting.", true},
        {"rested", 2, 0, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cCharacter* ch = nullptr;
        const int32_t slot = Player(10, 10, 0, &ch);
        ch->stamina = c.stamina;
        ch->priv2 = c.priv2;
        ch->castingFlag = c.casting ? 1 : 0;
        walksequence[static_cast<uint32_t>(slot)] = 3;
        calls_.clear();
        WalkChar(ch, 0, 4);
        const auto sent = Sent(slot);
        if (c.message == nullptr) {
            EXPECT_EQ(ch->pos.y, 9);
            EXPECT_TRUE(Calls("redraw").empty());
        } else {
            EXPECT_EQ(ch->pos.y, 10);
            EXPECT_EQ(Messages(sent), std::vector<std::string>{c.message});
            EXPECT_TRUE(Only(sent, 0x22).empty());
            ASSERT_EQ(Calls("redraw").size(), 1u);
            EXPECT_EQ(Calls("redraw")[0].where, cCoord(10, 10, 0, 0));
            EXPECT_EQ(Only(sent, 0x21).size(), 1u);
            EXPECT_EQ(walksequence[static_cast<uint32_t>(slot)], -1);
        }
        Restart();
    }
    // Staff and ghosts are never too tired; a stabled NPC never moves.
    cCharacter* gm = nullptr;
    const int32_t slot = Player(20, 10, 0, &gm);
    gm->stamina = 0;
    gm->priv = 0x80;
    WalkChar(gm, 0, 0);
    EXPECT_EQ(gm->pos.y, 9);
    EXPECT_FALSE(Only(Sent(slot), 0x22).empty());
    cCharacter* stabled = Npc(5, 5);
    stabled->stableMaster = 77;
    // An NPC has no client to number its steps, so this constant takes the place of a sequence.
    WalkChar(stabled, 0, kNpcWalkSequence);
    EXPECT_EQ(stabled->pos.y, 5);
}

// ---- The z of the tile stepped onto ----

struct cZCase {
    const char* name;
    int8_t from;
    bool npc;
    bool gm;
    bool dead;
    uint8_t priv2;
    int8_t expected;
};

// Asks FindNewZ directly, without WalkChar. The walker is placed on the tile in question with its
// old z still set, as in a step whose new height is not yet known. Columns keep the cases apart: x
// picks what lies on the tile. Terrain and statics are set before Load, items and multis after it.
TEST_F(WalkingTest, FindNewZByWhatLiesOnTheTile) {
    // Each group of cases steps north onto its own column of row 5.
    map_.SetLand(2, 5, kWater, -5);
    map_.SetLand(3, 5, kWater, -5);
    map_.SetLand(2, 6, kWater, -5);  // so the corners average to -5
    map_.SetLand(3, 6, kWater, -5);
    map_.AddStatic(3, 5, kBridge, -5);     // a bridge over water
    map_.AddStatic(4, 5, kStep4, 0);       // base 0, 4 high
    map_.AddStatic(5, 5, kStep4, 6);       // base 6: passed under
    map_.AddStatic(6, 5, kWall, 0);        // impassable above the feet
    map_.AddStatic(7, 5, kWall, -30);      // impassable below them
    map_.AddStatic(8, 5, kSurface, 5);     // a surface too high to step on
    map_.AddStatic(12, 5, kFloor, 0);      // flat floors: stood on at their own z
    map_.AddStatic(13, 5, kFloor, 2);
    // Flat pavers are climbed by their top, a unit above their z.
    map_.AddStatic(21, 5, kPavers, 3);
    map_.AddStatic(22, 5, kPavers, 4);
    map_.AddStatic(23, 5, kPavers, 5);
    Load();
    Multi(kStep, 14, 5, 0);                // a multi's flat floor 2 up
    Multi(kHut, 16, 6, 0);                 // a house floor at the house's z
    Thing(kCrate, 9, 5, 0);                // a movable item, 3 high
    Thing(kStep4, 10, 5, 0);               // an immovable item, 4 high
    Thing(kWall, 11, 5, 0);                // a wall item
    Thing(kFloor, 24, 5, 4);               // a flat thing, a coin, lying 4 up
    Thing(kWallOfStone, 25, 5, 0);         // a piece of a cast stone wall

    struct cColumn {
        int x;
        std::vector<cZCase> cases;
    };
    // The cases agree on a reach of 4 above the feet. Pavers at 3 count as 4 and are climbed from
    // 0; at 4 they count as 5 and are refused from 0, yet from 3 they are just 2 up. The step of
    // height 4 is climbed to its top, 0 + 4. The flat kFloor item at 4 is passed under from 0
    // instead of refused.
    const cColumn columns[] = {
        {20, {{"land only", 0, false, false, false, 0, 0}}},
        {2,
         {{"water, player", 0, false, false, false, 0, kNoHeight},
          {"water, NPC", 0, true, false, false, 0, kNoHeight},
          {"water, GM", 0, false, true, false, 0, kLandZ}}},
        {3, {{"bridge over water", -5, false, false, false, 0, 0}}},
        {4, {{"step onto a static", 0, false, false, false, 0, 4}}},
        {5, {{"under a high static", 0, false, false, false, 0, 0}}},
        {6,
         {{"wall in the way", 0, false, false, false, 0, kNoHeight},
          {"GM at a wall", 0, false, true, false, 0, 0},
          {"ghost at a wall", 0, false, false, true, 0, 0}}},
        {7, {{"wall below", 0, false, false, false, 0, 0}}},
        {8, {{"surface too high", 0, false, false, false, 0, kNoHeight}, {"GM onto its base", 0, false, true, false, 0, 5}}},
        {9, {{"onto a crate", 0, false, false, false, 0, 3}, {"ghost through a crate", 0, false, false, true, 0, 0}}},
        {10,
         {{"onto an immovable item", 0, false, false, false, 0, 4},
          {"ghost onto it", 0, false, false, true, 0, 4},
          {"ghost passing every item", 0, false, false, true, 0x01, 0}}},
        {11, {{"wall item", 0, false, false, false, 0, kNoHeight}}},
        {12, {{"flat static floor", 0, false, false, false, 0, 0}, {"ghost on it", 0, false, false, true, 0, 0}}},
        {13, {{"flat static floor 2 up", 0, false, false, false, 0, 2}}},
        {14, {{"flat multi floor 2 up", 0, false, false, false, 0, 2}}},
        {16, {{"house floor", 0, false, false, false, 0, 0}, {"house floor from above", 4, false, false, false, 0, 0}}},
        {21,
         {{"flat pavers 3 up", 0, false, false, false, 0, 3},
          {"from 1 below them", 2, false, false, false, 0, 3},
          {"NPC onto them", 0, true, false, false, 0, 3}}},
        {22,
         {{"flat pavers 4 up", 0, false, false, false, 0, kNoHeight},
          {"NPC at them", 0, true, false, false, 0, kNoHeight},
          {"GM onto them", 0, false, true, false, 0, 4},
          {"from 1 below them", 3, false, false, false, 0, 4}}},
        {23, {{"flat pavers 5 up", 0, false, false, false, 0, kNoHeight}}},
        {24, {{"a flat thing 4 up", 0, false, false, false, 0, 0}, {"from 1 below it", 3, false, false, false, 0, 4}}},
        {25,
         {{"into a wall of stone", 0, false, false, false, 0, kNoHeight},
          {"NPC into a wall of stone", 0, true, false, false, 0, kNoHeight},
          {"GM through a wall of stone", 0, false, true, false, 0, 0}}},
    };
    for (const auto& column : columns) {
        for (const auto& c : column.cases) {
            SCOPED_TRACE(c.name);
            cCharacter* ch = Walker(column.x, 5, c.from, c.npc);
            // Account 0 makes a Game Master, who is given a height where others are refused: the
            // land's own on water, the base of a surface that is too high.
            ch->account = c.gm ? 0 : (c.npc ? -1 : 5);
            ch->dead = c.dead ? 1 : 0;
            // With 0x01 set a ghost ignores the immovable item as well; without it that item lifts
            // a ghost to 4 like a living player.
            ch->priv2 = c.priv2;
            const int32_t slot = c.npc ? -1 : 0;
            // FindNewZ works on what this call gathers for the walker's tile, so it has to run
            // first.
            BuildXyblock(slot, ch);
            uint16_t land = 0;
            const int8_t expected = c.expected == kLandZ ? AverageElevation(static_cast<int16_t>(column.x), 5, land)
                                                         : c.expected;
            EXPECT_EQ(FindNewZ(slot, ch), expected);
            charManager->DeleteChar(ch);
        }
    }
}

// The same water tile refuses a player and an NPC, but only the player is told. Sent has emptied
// the socket before the NPC tries, so an empty answer shows that the second refusal made no
// packet.
TEST_F(WalkingTest, BlockedStepsAreRejectedForPlayersAndNpcs) {
    map_.SetLand(10, 9, kWater, -5);
    Load();
    cCharacter* ch = nullptr;
    const int32_t slot = Player(10, 10, 0, &ch);
    WalkChar(ch, 0, 0);
    EXPECT_EQ(ch->pos, cCoord(10, 10, 0, 0));
    const auto refused = Sent(slot);
    EXPECT_EQ(Only(refused, 0x21).size(), 1u);
    EXPECT_TRUE(Only(refused, 0x22).empty());
    cCharacter* npc = Npc(10, 10);
    WalkChar(npc, 0, kNpcWalkSequence);
    EXPECT_EQ(npc->pos, cCoord(10, 10, 0, 0));
    EXPECT_TRUE(Sent(slot).empty()) << "an NPC has nobody to answer";
    // A step that succeeds files the walker in the grid at its new tile.
    WalkChar(npc, 2, kNpcWalkSequence);
    WalkChar(npc, 2, kNpcWalkSequence);
    EXPECT_EQ(npc->pos, cCoord(11, 10, 0, 0));
    cAreaCharIterator area(cCoord(11, 10, 0, 0));
    bool found = false;
    for (cCharacter* c = area.Next(); c != nullptr; c = area.Next()) found |= c == npc;
    EXPECT_TRUE(found);
}

// ---- What the others see ----

TEST_F(WalkingTest, OthersSeeTheWalkerComeIntoAndLeaveSight) {
    // Calls SendWalkToOthers directly with chosen old and new places; the walker itself does not
    // move. The viewer stands at x 1 and sight reaches 18 tiles, so x 19 is the last place seen
    // and x 20 the first unseen.
    Load();
    cCharacter* walker = nullptr;
    Player(20, 10, 0, &walker);
    cCharacter* viewer = nullptr;
    const int32_t v = Player(1, 10, 0, &viewer);
    // 19 -> 18: drawn.
    SendWalkToOthers(0, walker, 6, 20, 10, 19, 10);
    ASSERT_EQ(Calls("draw").size(), 1u);
    EXPECT_EQ(Calls("draw")[0].slot, v);
    EXPECT_EQ(Calls("draw")[0].serial, walker->serial);
    EXPECT_TRUE(Only(Sent(v), 0x77).empty());
    // 18 -> 19: deleted.
    calls_.clear();
    SendWalkToOthers(0, walker, 2, 19, 10, 20, 10);
    const auto deletes = Only(Sent(v), 0x1D);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].U32(1), static_cast<uint32_t>(walker->serial));
    EXPECT_TRUE(Calls("draw").empty());
    // Within sight both times: the update.
    calls_.clear();
    SendWalkToOthers(0, walker, 6, 12, 10, 11, 10);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(Only(Sent(v), 0x77).size(), 1u);
    // A viewer on another plane sees nothing at all, however near.
    viewer->pos = cCoord(20, 10, 0, 1);
    calls_.clear();
    // These three moves start and end within 18 tiles of the viewer, so the plane, the fourth
    // coordinate, is what keeps them unseen.
    SendWalkToOthers(0, walker, 6, 30, 10, 20, 10);
    SendWalkToOthers(0, walker, 6, 20, 10, 21, 10);
    SendWalkToOthers(0, walker, 6, 21, 10, 20, 10);
    EXPECT_TRUE(calls_.empty());
    // Read once into a variable, since a second Sent would find the socket empty and the second
    // check would prove nothing.
    const auto elsewhere = Sent(v);
    EXPECT_TRUE(Only(elsewhere, 0x77).empty());
    EXPECT_TRUE(Only(elsewhere, 0x1D).empty());
}

TEST_F(WalkingTest, UpdateLayoutFlagsAndNotoriety) {
    Load();
    cCharacter* walker = nullptr;
    const int32_t w = Player(10, 10, 0, &walker);
    cCharacter* plain = nullptr;
    const int32_t p = Player(12, 10, 0, &plain);
    cCharacter* gm = nullptr;
    const int32_t g = Player(13, 10, 0, &gm);
    // Account 0 lets this viewer see a hidden walker, so its copy of the update exists in every
    // case and is the one checked field by field.
    gm->account = 0;
    walker->SetBody(0x191);
    walker->skin = 0x83EA;
    // Differs from pos.z, which is 0, to show that the packet carries dispZ.
    walker->dispZ = 7;
    walker->serial = 0x00123456;

    struct cCase {
        const char* name;
        uint8_t notoriety;
        int32_t relation;
        uint8_t war, hidden, dead, poisoned;
        uint8_t expectedNoto, expectedFlags;
        bool plainSees;
    };
    // Notoriety bit 0x01 wins over 0x04 (both set give 6), and a guild relation wins over either:
    // a mate is 2 even with 0x01, an enemy 5 even with 0x04. The status byte is 0x40 for war, 0x80
    // for hidden or dead and 0x04 for poison; a ghost at war shows 0x40 alone.
    const cCase cases[] = {
        {"murderer", 0x01 | 0x04, 0, 0, 0, 0, 0, 6, 0x00, true},
        {"innocent", 0x04, 0, 1, 0, 0, 0, 1, 0x40, true},
        {"grey", 0x08, 0, 0, 0, 0, 1, 2, 0x04, true},
        {"flag 16", 0x10, 0, 0, 0, 0, 0, 5, 0x00, true},
        {"mixed", 0x18, 0, 0, 0, 0, 0, 3, 0x00, true},
        {"guild mate", 0x01, 1, 0, 0, 0, 0, 2, 0x00, true},
        {"enemy guild", 0x04, 2, 0, 0, 0, 0, 5, 0x00, true},
        {"ghost", 0x04, 0, 0, 0, 1, 0, 1, 0x80, true},
        {"ghost at war", 0x04, 0, 1, 0, 1, 0, 1, 0x40, true},
        {"hidden", 0x04, 0, 0, 1, 0, 0, 1, 0x80, false},
    };
    // Viewers in a Chaos guild; the walker joins them, or an Order guild.
    guildManager = new cGuildStuff();
    guildManager->guilds[1].free = 0;
    guildManager->guilds[1].type = 1;
    guildManager->guilds[3].free = 0;
    guildManager->guilds[3].type = 2;
    plain->guildNumber = gm->guildNumber = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        walker->notoriety = c.notoriety;
        // Relation 1 puts the walker in the viewers' guild 3, relation 2 in guild 1 of the
        // opposing type, and 0 in none.
        walker->guildNumber = c.relation == 1 ? 3 : c.relation == 2 ? 1 : 0;
        walker->war = c.war;
        walker->hidden = c.hidden;
        walker->dead = c.dead;
        walker->poisoned = c.poisoned;
        SendWalkToOthers(w, walker, 0x83, 10, 11, 10, 10);
        const auto seen = Only(Sent(p), 0x77);
        const auto staff = Only(Sent(g), 0x77);
        EXPECT_TRUE(Only(Sent(w), 0x77).empty()) << "the walker is not told of itself";
        ASSERT_EQ(staff.size(), 1u);
        ASSERT_EQ(seen.size(), c.plainSees ? 1u : 0u);
        const SentPacket& u = staff[0];
        // Id 1, serial 4, body 2, x 2, y 2, z 1, direction 1, skin 2, status 1 and notoriety 1
        // make 17 bytes.
        ASSERT_EQ(u.Size(), 17u);
        EXPECT_EQ(u.U32(1), 0x00123456u);
        EXPECT_EQ(u.U16(5), 0x191);
        EXPECT_EQ(u.U16(7), 10);
        EXPECT_EQ(u.U16(9), 10);
        EXPECT_EQ(u.U8(11), 7);
        EXPECT_EQ(u.U8(12), 0x83);
        EXPECT_EQ(u.U16(13), 0x83EA);
        EXPECT_EQ(u.U8(15), c.expectedFlags);
        EXPECT_EQ(u.U8(16), c.expectedNoto);
    }
    delete guildManager;
    guildManager = nullptr;
}

// Unlike SendWalkToOthers, this update goes to the character's own client too. The third player is
// 20 tiles south and out of range. Once the character hides, the plain viewer gets a delete packet
// in place of the update, while its own client still gets the update.
TEST_F(WalkingTest, UpdateCharInRangeHidesTheHiddenFromPlainViewers) {
    Load();
    cCharacter* c = nullptr;
    const int32_t self = Player(10, 10, 0, &c);
    cCharacter* plain = nullptr;
    const int32_t p = Player(12, 10, 0, &plain);
    cCharacter* far = nullptr;
    const int32_t f = Player(10, 30, 0, &far);
    far->pos.y = 30;
    c->dir = 5;
    c->war = 0;
    c->attackerSerial = 99;
    c->combatTarget = 3;
    UpdateCharInRange(c);
    ASSERT_EQ(Only(Sent(self), 0x77).size(), 1u);
    const auto seen = Only(Sent(p), 0x77);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].U8(12), 5);
    EXPECT_TRUE(Only(Sent(f), 0x77).empty());
    EXPECT_EQ(c->attackerSerial, -1);
    EXPECT_EQ(c->combatTarget, -1);
    c->hidden = 1;
    calls_.clear();
    UpdateCharInRange(c);
    EXPECT_EQ(Only(Sent(self), 0x77).size(), 1u);
    const auto plainSees = Sent(p);
    EXPECT_TRUE(Only(plainSees, 0x77).empty());
    ASSERT_EQ(Only(plainSees, 0x1D).size(), 1u);
    EXPECT_EQ(Only(plainSees, 0x1D)[0].U32(1), static_cast<uint32_t>(c->serial));
}

// ---- Shoving ----

TEST_F(WalkingTest, ShovingCostsStaminaAndNamesWhomItMay) {
    Load();
    struct cCase {
        const char* name;
        uint8_t hidden, dead, priv;
        int32_t account;
        const char* message;
    };
    // A character in the way costs stamina but not the step: 50 falls to 46. The message gives the
    // name of a visible character alone; a hidden one or a ghost is "something invisible". The
    // bits 0x01 and 0x04 in priv of the character being passed suppress both message and cost.
    const cCase cases[] = {
        {"visible", 0, 0, 0, -1, "Being perfectly rested, you shove Bob out of the way."},
        {"hidden", 1, 0, 0, -1, "Being perfectly rested, you shoved something invisible out of the way."},
        {"ghost", 0, 1, 0, -1, "Being perfectly rested, you shove something invisible out of the way."},
        {"game master", 0, 0, 0x01, -1, nullptr},
        {"invulnerable", 0, 0, 0x04, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cCharacter* w = nullptr;
        const int32_t slot = Player(10, 10, 0, &w);
        cCharacter* o = Npc(10, 9);
        strcpy(o->name, "Bob");
        o->hidden = c.hidden;
        o->dead = c.dead;
        o->priv = c.priv;
        WalkChar(w, 0, 0);
        EXPECT_EQ(w->pos.y, 9) << "a character never blocks the step";
        const auto messages = Messages(Sent(slot));
        if (c.message != nullptr) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            EXPECT_EQ(w->stamina, 46);
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(w->stamina, 50);
        }
        // Restart deals with connections and not with NPCs, and a Bob left on the tile would be
        // shoved again in the next case.
        charManager->DeleteChar(o);
        Restart();
    }
    // A Game Master walks through without shoving.
    cCharacter* gm = nullptr;
    const int32_t slot = Player(20, 10, 0, &gm);
    gm->priv = 0x01;
    Npc(20, 9);
    WalkChar(gm, 0, 0);
    EXPECT_EQ(gm->pos.y, 9);
    EXPECT_TRUE(Messages(Sent(slot)).empty());
    EXPECT_EQ(gm->stamina, 50);
}

// ---- Houses ----

TEST_F(WalkingTest, BannedWalkerLandsSouthOfTheHousesSouthEastCorner) {
    Load();
    // Static, because the hook lambdas below capture nothing and can still use static locals. kind
    // is changed later in the test, and the hook then returns the new value.
    static cWorldItem* house = nullptr;
    house = Multi(kHouse, 15, 15, 0);  // 13..17 by 13..17
    static int32_t kind = 2;
    worldHooks.findHouseAt = [](const cCoord& p) -> cWorldItem* {
        return p.x >= 12 && p.x <= 18 && p.y >= 12 && p.y <= 18 ? house : nullptr;  // its yard too
    };
    worldHooks.getHouseListKind = [](const cWorldItem*, int32_t) { return kind; };
    cCharacter* ch = nullptr;
    const int32_t slot = Player(15, 11, 0, &ch);
    // Facing south already, so the request is a step to (15, 12) and not a turn. That tile is in
    // the yard, which the hook counts as part of the house, and this is where the ban strikes.
    ch->dir = 4;
    WalkChar(ch, 4, 0);
    // The house covers 13 to 17 both ways: its east edge gives x 17, and one tile past its south
    // edge gives y 18.
    EXPECT_EQ(ch->pos, cCoord(17, 18, 0, 0));
    const auto banned = Sent(slot);
    EXPECT_EQ(Messages(banned), std::vector<std::string>{"You are banned from that location."});
    EXPECT_EQ(Only(banned, 0x21).size(), 1u);
    ASSERT_EQ(Calls("redraw").size(), 1u);
    EXPECT_EQ(Calls("redraw")[0].where, cCoord(15, 11, 0, 0));
    // Filed where it now stands.
    bool found = false;
    cMapRegionIterator cell(17, 18, 1);
    for (cCharacter* c = cell.NextChar(); c != nullptr; c = cell.NextChar()) found |= c == ch;
    EXPECT_TRUE(found);
    // A friend walks in.
    kind = 1;
    // Put back north of the yard. The ban refused the last request, so the sequence starts at 0
    // again.
    ch->SetPosition(15, 11, 0);
    WalkChar(ch, 4, 0);
    EXPECT_EQ(ch->pos, cCoord(15, 12, 0, 0));
}

// ---- Items coming into view ----

TEST_F(WalkingTest, ItemsOnTheLeadingEdgeAreSentAndFieldsAct) {
    // The step east from x 16 to 17 brings a new edge into view. The crate ahead at (22, 9) is
    // three steps along the first strip, which starts at (19, 6). The one behind at (12, 20) is
    // just 5 tiles off but on the trailing side, so it is not sent.
    Load();
    cCharacter* ch = nullptr;
    const int32_t slot = Player(16, 20, 0, &ch);
    // Facing and walking east to (17, 20): the strip from (19, 6) with y
    // rising, and the strip from (15, 34) with y falling.
    ch->dir = 2;
    cWorldItem* ahead = Thing(kCrate, 19 + 3, 6 + 3, 0);
    cWorldItem* behind = Thing(kCrate, 12, 20, 0);
    // A ghost ends on the movable item it walks through.
    ch->dead = 1;
    cWorldItem* field = Thing(kCrate, 17, 20, 0);
    WalkChar(ch, 2, 0);
    ASSERT_EQ(ch->pos.x, 17);
    std::vector<int32_t> sent;
    for (const auto& c : Calls("item")) {
        EXPECT_EQ(c.slot, slot);
        sent.push_back(c.serial);
    }
    EXPECT_NE(std::find(sent.begin(), sent.end(), ahead->serial), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), behind->serial), sent.end());
    ASSERT_EQ(Calls("field").size(), 1u);
    EXPECT_EQ(Calls("field")[0].value, field->serial);
}

// ---- Directions ----

TEST(WalkDirections, TurnsAndSteps) {
    // Indexed by direction: 0 is north with y falling, and the numbers go clockwise in eighths, 2
    // east, 4 south, 6 west.
    const int32_t dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    const int32_t dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (int32_t d = 0; d < 8; ++d) {
        // A turn left equals seven turns right, and adding 7 keeps the dividend from going
        // negative: (0 + 7) % 8 is 7, where (0 - 1) % 8 would be -1 in C++.
        EXPECT_EQ(TurnLeft(d), (d + 7) % 8);
        EXPECT_EQ(TurnRight(d), (d + 1) % 8);
        EXPECT_EQ(TurnLeft(d | 0x80), (d + 7) % 8) << "only the direction counts";
        int32_t x = 100, y = 100;
        StepXY(d | 0x80, x, y);
        EXPECT_EQ(x, 100 + dx[d]);
        EXPECT_EQ(y, 100 + dy[d]);
    }
}

// The map is 32 by 32, so 0 and 31 are its edges. Stepping north-west from (0, 0) or south-east
// from (31, 31) leaves both coordinates as they are, while the south-east step from (10, 10) moves
// both by one.
TEST_F(WalkingTest, ClampedStepsStayOnTheMap) {
    Load();
    int32_t x = 0, y = 0;
    StepXYClamped(7, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    x = 31;
    y = 31;
    StepXYClamped(3, x, y);
    EXPECT_EQ(x, 31);
    EXPECT_EQ(y, 31);
    x = 10;
    y = 10;
    StepXYClamped(3, x, y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 11);
}

}  // namespace
