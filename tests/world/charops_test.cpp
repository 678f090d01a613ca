// Character rules: stats and gain, vital values and the one death, poison,
// training, position, body classes, resurrection, connections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/serialmultimap.h"
#include "net/client.h"
#include "world/npcinfo.h"
#include "world/world_fixture.h"

namespace {

// Counts what the hooks report. It is a global because the hook lambdas capture nothing, and one
// assignment of Calls{} resets all of it, so a new field needs no reset of its own.
struct Calls {
    int deaths = 0;
    std::vector<int32_t> bars;
    std::vector<std::string> messages;
    std::vector<uint16_t> sounds;
    int drawPlayer = 0;
    int drawChar = 0;
    int fame = 0;
};
Calls calls;

// Runs the character rules against hooks that only count. The connection slots are global arrays
// filled by Connect, with now as the number of the next slot.
class CharOpsTest : public WorldTest {
protected:
    // The world comes first, then the creature data. Counters and slot number start from zero, and
    // the hooks are set last for each test.
    void SetUp() override {
        WorldTest::SetUp();
        InitCreatures();
        calls = Calls{};
        now = 0;
        worldHooks.handleDeath = [](cCharacter*) { ++calls.deaths; };
        // Keeps only the kind of bar, in order of the calls: 0 for hit points, 2 for stamina.
        // Tests can so check both the number of updates and which bar they meant.
        worldHooks.updateStatBar = [](const cCharacter*, int32_t kind) { calls.bars.push_back(kind); };
        worldHooks.sysMessage = [](int32_t, const char* t) { calls.messages.emplace_back(t); };
        worldHooks.soundEffect = [](const cCharacter*, uint16_t s) { calls.sounds.push_back(s); };
        worldHooks.drawGamePlayer = [](const cCharacter*) { ++calls.drawPlayer; };
        worldHooks.drawChar = [](int32_t, const cCharacter*, int32_t) { ++calls.drawChar; };
        worldHooks.adjustFame = [](cCharacter*, int32_t) { ++calls.fame; };
    }
    void TearDown() override {
        // The slots are global, so the marks of all of them are cleared before the world goes.
        // currchar is left as it is: a slot without its perm mark does not count as a connection.
        for (uint32_t s = 0; s < kSlotCount; ++s) perm[s] = 0;
        now = 0;
        WorldTest::TearDown();
    }
    // The character played by connection slot `now`.
    static int32_t Connect(cCharacter* ch) {
        // The slot holds the character's index, not its serial. The return value is the slot just
        // filled, so the first call gives 0 and the next one 1.
        currchar[static_cast<uint32_t>(now)] = ch->GetIndex();
        perm[static_cast<uint32_t>(now)] = 1;
        return now++;
    }
    static void SetBodyRaw(cCharacter* ch, uint16_t body) {
        // Splits the number into its high and low byte: 400 is 0x0190, so body1 gets 1 and body2
        // gets 144. The value goes in exactly as the table gives it.
        ch->body1 = static_cast<uint8_t>(body >> 8);
        ch->body2 = static_cast<uint8_t>(body);
    }
};

TEST_F(CharOpsTest, GainAndCaps) {
    cCharacter* player = CharAt(10, 10);
    player->SetBaseStrength(60);
    // A point comes when the gain goes above 1000, not when it reaches it. 1000 is stored and
    // gives nothing; 1 more makes 1001, which gives a point and leaves 1.
    EXPECT_FALSE(player->GainStrength(1000));
    EXPECT_TRUE(player->GainStrength(1));
    EXPECT_EQ(player->GetStrengthGain(), 1);
    EXPECT_EQ(player->GetBaseStrength(), 61);

    player->SetBaseStrength(100);
    // At the cap the gain is still used up and the call still answers true, but the strength stays
    // at 100. True therefore does not prove that the value rose.
    player->SetStrengthGain(1000);
    EXPECT_TRUE(player->GainStrength(5));
    EXPECT_EQ(player->GetBaseStrength(), 100);  // a player's cap
    cCharacter* npc = CharAt(10, 10);
    // The cap of 100 holds for players; the same gain takes an NPC to 101. Its own limit shows
    // below: 101 + 30000 ends at 20000.
    npc->npc = 1;
    npc->SetBaseStrength(100);
    npc->SetStrengthGain(1000);
    EXPECT_TRUE(npc->GainStrength(5));
    EXPECT_EQ(npc->GetBaseStrength(), 101);
    npc->ChangeBaseStrength(30000);
    EXPECT_EQ(npc->GetBaseStrength(), 20000);

    // The base value is held between 1 and 100 for a player. 50 - 50 would be 0 and becomes 1, 50
    // - 48 is 2 and stays, 50 + 51 would be 101 and becomes 100. The very large changes make sure
    // the sum is limited before it is stored.
    const struct {
        int16_t base;
        int32_t change;
        int16_t result;
    } changes[] = {{50, -500, 1}, {50, -50, 1}, {50, -49, 1}, {50, -48, 2}, {50, 49, 99}, {50, 51, 100}, {50, 5000, 100}};
    for (const auto& c : changes) {
        SCOPED_TRACE(testing::Message() << c.base << " + " << c.change);
        player->SetBaseDexterity(c.base);
        player->ChangeBaseDexterity(c.change);
        EXPECT_EQ(player->GetBaseDexterity(), c.result);
        player->SetBaseIntelligence(c.base);
        player->ChangeBaseIntelligence(c.change);
        EXPECT_EQ(player->GetBaseIntelligence(), c.result);
    }

    player->SetBaseIntelligence(99);
    // 990 + 10 is exactly 1000 and gives no point, but it is kept: the next 11 make 1011, so one
    // point is gained and 11 remain.
    player->SetIntelligenceGain(990);
    EXPECT_FALSE(player->GainIntelligence(10));
    EXPECT_TRUE(player->GainIntelligence(11));
    EXPECT_EQ(player->GetBaseIntelligence(), 100);
    EXPECT_EQ(player->GetIntelligenceGain(), 11);
    player->SetBaseDexterity(40);
    player->SetDexterityGain(1000);
    EXPECT_TRUE(player->GainDexterity(1));
    EXPECT_EQ(player->GetBaseDexterity(), 41);

    // Bonuses have no limit; the effective value stays at 0 or above.
    player->SetBaseStrength(50);
    // 50 - 80 reads as 0, while the bonus itself stays at -80. That is why adding 100 leads to 50
    // + 20 = 70; had the bonus been cut at -50, the result would be 100.
    player->ModifyStrength(-80);
    EXPECT_EQ(player->GetStrength(), 0);
    player->ModifyStrength(100);
    EXPECT_EQ(player->GetStrength(), 70);
}

TEST_F(CharOpsTest, HitPointsDieOnceAndStaminaNever) {
    cCharacter* ch = CharAt(10, 10);
    // Strength is the upper limit for hit points, so raising 30 by 100 stops at 60.
    ch->SetBaseStrength(60);
    ch->SetHp(30);
    ch->IncreaseHp(100);
    EXPECT_EQ(ch->GetHp(), 60);
    ch->DecreaseHp(25);
    EXPECT_EQ(ch->GetHp(), 35);
    EXPECT_EQ(calls.deaths, 0);
    // Death is reported on the step from above 0 down to 0. Here 35 - 500 stops at 0 and reports
    // one; the two calls that follow start at 0 and report none.
    ch->DecreaseHp(500);
    EXPECT_EQ(ch->GetHp(), 0);
    EXPECT_EQ(calls.deaths, 1);
    ch->DecreaseHp(5);  // already down: no second death
    ch->DecreaseHp(0);
    EXPECT_EQ(ch->GetHp(), 0);
    EXPECT_EQ(calls.deaths, 1);
    // One update for each of the five calls to IncreaseHp and DecreaseHp, including those that
    // changed nothing. SetHp sends none.
    EXPECT_EQ(calls.bars, (std::vector<int32_t>{0, 0, 0, 0, 0}));

    calls.bars.clear();
    // Dexterity limits stamina as strength limits hit points. Reaching 0 here has no further
    // effect, so the death count stays at 1.
    ch->SetBaseDexterity(40);
    ch->SetStamina(10);
    ch->ChangeStamina(-30);
    EXPECT_EQ(ch->GetStamina(), 0);
    ch->ChangeStamina(100);
    EXPECT_EQ(ch->GetStamina(), 40);
    ch->ChangeStamina(0);
    EXPECT_EQ(ch->GetStamina(), 40);
    EXPECT_EQ(calls.deaths, 1);
    // Three calls of ChangeStamina, three updates, the one with 0 included.
    EXPECT_EQ(calls.bars, (std::vector<int32_t>{2, 2, 2}));
    ch->SetStamina(3);
    ch->SetFullStamina();
    EXPECT_EQ(ch->GetStamina(), 40);
}

TEST_F(CharOpsTest, PoisonTicksAndEnds) {
    srvParms.POISONTIMER = 180;
    cCharacter* ch = CharAt(10, 10);
    // The time to the first tick is 40 seconds divided by the level in whole numbers: level 3
    // gives 13, level 50 gives 0. The end does not depend on the level.
    const struct {
        int32_t level;
        uint32_t tickAfter;
    } cases[] = {{1, 40}, {3, 13}, {4, 10}, {40, 1}, {50, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Reset for each row, so that the 1 expected below belongs to this row's poison alone.
        calls.drawChar = 0;
        ch->ApplyPoison(0, c.level);
        EXPECT_EQ(ch->poisoned, c.level);
        // The test clock stands at 5000 milliseconds. Level 3 is therefore due at 5000 + 13000 =
        // 18000, and the poison ends at 185000.
        EXPECT_EQ(ch->poisonTickTime.deadline, 5000u + c.tickAfter * 1000u);
        EXPECT_EQ(ch->poisonEndTime.deadline, 5000u + 180000u);
        EXPECT_EQ(calls.drawChar, 1);
    }
    // Relies on level 50 being the last row; a row added after it would change what this line and
    // the ones below look at.
    EXPECT_TRUE(ch->poisonTickTime.Expired());  // level 50 is due at once
    // A level of 0 or less is ignored: it neither cures nor weakens, and level 50 remains. Ending
    // the poison is left to CurePoison, which also clears the end time.
    ch->ApplyPoison(0, 0);
    ch->ApplyPoison(0, -2);
    EXPECT_EQ(ch->poisoned, 50);
    ch->CurePoison(0);
    EXPECT_EQ(ch->poisoned, 0);
    EXPECT_FALSE(ch->poisonEndTime.IsSet());
}

TEST_F(CharOpsTest, TrainAmounts) {
    // The cap is in whole points while skills and their sum are in tenths, so 700 stands for a sum
    // of 7000.
    srvParms.SKILLCAP = 700;
    // A trainer teaches up to half his own skill, at most 250, less what the student has already;
    // the room below the cap limits it further. 502 / 2 = 251 is cut to 250. With 400 and a sum of
    // 6801 the half is 200, but the room is 199. A sum of 7100 leaves no room and gives 0, not a
    // negative amount.
    const struct {
        uint16_t trainer;
        uint16_t student;
        int32_t sum;
        int32_t amount;
    } cases[] = {
        {800, 0, 0, 250},   {501, 0, 0, 250},   {502, 0, 0, 250},  {400, 0, 0, 200},
        {400, 200, 200, 0}, {400, 150, 150, 50}, {400, 0, 6900, 100}, {400, 0, 6801, 199},
        {400, 0, 6800, 200}, {400, 50, 7000, 0}, {400, 50, 7100, 0},
    };
    cCharacter* trainer = CharAt(10, 10);
    cCharacter* student = CharAt(10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trainer << " teaches " << c.student << " sum " << c.sum);
        trainer->baseSkill[7] = c.trainer;
        student->baseSkill[7] = c.student;
        EXPECT_EQ(trainer->GetTrainAmount(student, 7, c.sum), c.amount);
    }
}

TEST_F(CharOpsTest, SkillSumFollowsTheSetting) {
    cCharacter* ch = CharAt(10, 10);
    // With 10 in each slot the sum shows how many skills were counted: 490 means 49 of them, and
    // 520 with AOSMODE on means 52.
    for (int s = 0; s < kUsedSkillSlots; ++s) ch->baseSkill[s] = 10;
    srvParms.AOSMODE = 0;
    EXPECT_EQ(ch->GetSkillSum(), 490u);
    srvParms.AOSMODE = 1;
    EXPECT_EQ(ch->GetSkillSum(), 520u);
    EXPECT_FALSE(ch->CheckSkill(7, 0, 1000));  // nobody checks skills yet
}

TEST_F(CharOpsTest, PositionKeepsTheGridAndLeavesTheMulti) {
    cCharacter* ch = CharAt(500, 500);
    // Coordinates below 1 are raised to 1, for x and y alike.
    ch->SetPosition(0, -5, 10);
    EXPECT_EQ(ch->pos, cCoord(1, 1, 10, 0));
    EXPECT_EQ(ch->dispZ, 10);
    // Searches the grid and compares pointers. The grid keeps its own record of where characters
    // are, so a right pos alone would not show that the character was moved there too.
    auto inCell = [](const cCharacter* c, int x, int y) {
        cMapRegionIterator it(x, y, 1);
        for (cCharacter* found = it.NextChar(); found != nullptr; found = it.NextChar())
            if (found == c) return true;
        return false;
    };
    EXPECT_TRUE(inCell(ch, 1, 1));
    EXPECT_FALSE(inCell(ch, 500, 500));
    // 70000 - 65536 = 4464: the value is narrowed first, and the result is a valid coordinate.
    ch->SetPosition(70000, 3, 0);  // read as signed 16 bits: 4464
    EXPECT_EQ(ch->pos.x, 4464);

    cWorldItem* house = GroundItem(1, 1);
    // The link is kept twice, in the character's multiSerial and in the multichars map; both have
    // to change together, which is why both are checked again after the move.
    ASSERT_TRUE(ch->SetMultiSerial(house->serial));
    EXPECT_TRUE(multichars.Find(house->serial, ch->serial));
    // The last argument decides whether the move leaves the multi. With false the character stays
    // listed although it has moved away; with true both records are cleared.
    ch->MoveTo(20, 20, 0, false);
    EXPECT_EQ(ch->multiSerial, house->serial);
    ch->MoveTo(21, 21, 0, true);
    EXPECT_EQ(ch->multiSerial, -1);
    EXPECT_FALSE(multichars.Find(house->serial, ch->serial));
    LogCapture log;
    // A negative serial other than -1 is refused and logged with the character's own serial.
    EXPECT_FALSE(ch->SetMultiSerial(-7));
    EXPECT_TRUE(log.Contains('E', "Invalid Multiserial:-7 " + std::to_string(ch->serial)));

    EXPECT_EQ(ch->DistanceTo(nullptr), 4095);
    EXPECT_EQ(ch->DistanceToItem(nullptr), 4095);
    // 5000 is larger than the 4095 given as distance to null. A range test on that number alone
    // would pass, so null needs an answer of its own.
    EXPECT_FALSE(ch->WithinDistance(static_cast<const cCharacter*>(nullptr), 5000));
    EXPECT_FALSE(ch->WithinDistance(static_cast<const cWorldItem*>(nullptr), 5000));
    // At 21, 21 on plane 0: the same spot on plane 1 is out of any range.
    EXPECT_FALSE(ch->WithinDistance(GroundItem(21, 21, 0, 1), 5000));
    EXPECT_TRUE(ch->WithinDistance(GroundItem(22, 21), 1));
    // A range of 0 includes the same spot. With only the plane changed, even 5000 is not enough.
    cCharacter* below = CharAt(21, 21);
    EXPECT_TRUE(ch->WithinDistance(below, 0));
    below->pos.plane = 1;
    EXPECT_FALSE(ch->WithinDistance(below, 5000));
    EXPECT_FALSE(ch->InGuardedRegion());
    // The region is left at 255 here, and in that region InGuardedRegion answers false.
    EXPECT_EQ(ch->region, 255);
}

TEST_F(CharOpsTest, BodyClasses) {
    // The classes overlap and do not cover everything: 190 is both mountable and a monster, 799
    // both mountable and an animal, while 151 belongs to none. The three invalid bodies still
    // count as monsters, so a caller that cares must ask IsInvalidBody as well. The pairs 256 and
    // 257, 2047 and 2048 mark borders.
    const struct {
        uint16_t body;
        bool invalid, human, mountable, animal, monster;
    } cases[] = {
        {0, true, false, false, false, true},      {199, true, false, false, false, true},
        {190, false, false, true, false, true},    {200, false, false, true, true, false},
        {0xFFFF, false, false, false, false, false}, {400, false, true, false, false, false},
        {183, false, true, false, false, false},   {994, false, true, false, false, false},
        {151, false, false, false, false, false},  {205, false, false, false, true, false},
        {12, false, false, false, false, true},    {2047, false, false, false, false, true},
        {2048, false, false, false, false, false}, {799, false, false, true, true, false},
        {257, false, false, false, false, true},   {256, true, false, false, false, true},
    };
    cCharacter* ch = CharAt(10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        SetBodyRaw(ch, c.body);
        EXPECT_EQ(ch->IsInvalidBody(), c.invalid);
        EXPECT_EQ(ch->IsHuman(), c.human);
        EXPECT_EQ(ch->IsMountable(), c.mountable);
        EXPECT_EQ(ch->IsAnimal(), c.animal);
        EXPECT_EQ(ch->IsMonster(), c.monster);
    }
}

TEST_F(CharOpsTest, TargetsReadNullOnceTheCharacterIsGone) {
    cCharacter* ch = CharAt(10, 10);
    cCharacter* foe = CharAt(11, 10);
    ch->SetFollowTarget(foe);
    ch->SetSwingTarget(foe);
    ch->SetCombatTarget(foe);
    ch->SetAttacker(foe);
    EXPECT_EQ(ch->GetFollowTarget(), foe);
    EXPECT_EQ(ch->GetCombatTarget(), foe);
    EXPECT_TRUE(ch->HasSwingTarget());
    // The getters find out at each call whether the character still exists, so nobody has to visit
    // those who were following or fighting it. From here on foe must not be used.
    charManager->DeleteChar(foe);
    EXPECT_EQ(ch->GetFollowTarget(), nullptr);
    EXPECT_EQ(ch->GetSwingTarget(), nullptr);
    EXPECT_EQ(ch->GetCombatTarget(), nullptr);
    EXPECT_EQ(ch->GetAttacker(), nullptr);
    ch->ClearCombatTarget();
    EXPECT_FALSE(ch->HasCombatTarget());
    EXPECT_EQ(ch->GetCombatTarget(), nullptr);
}

TEST_F(CharOpsTest, SocketAndOnlineFollowTheConnections) {
    cCharacter* a = CharAt(10, 10);
    cCharacter* b = CharAt(10, 10);
    cCharacter* npc = CharAt(10, 10);
    npc->npc = 1;
    // Takes slot 0, so that the character under test sits in slot 1 and its number cannot be
    // mistaken for a default of 0.
    Connect(CharAt(10, 10));
    perm[0] = 0;  // still logging in
    const int32_t sa = Connect(a);
    EXPECT_EQ(a->GetSocket(), sa);
    EXPECT_EQ(b->GetSocket(), -1);
    // Even a slot that is in use and points to an NPC gives the NPC no socket.
    currchar[0] = npc->GetIndex();
    perm[0] = 1;
    EXPECT_EQ(npc->GetSocket(), -1);

    a->account = 4;
    EXPECT_EQ(a->IsOnline(), 0);  // nobody keeps the accounts yet
    cAccounts accounts;
    // The global points to an object local to this test, so it is set back to null at the end,
    // before that object is destroyed.
    accountManager = &accounts;
    a->MarkOnline();
    EXPECT_EQ(a->IsOnline(), 2);
    // Being online takes both the account's mark and a connection of one's own: b shares the
    // marked account but has no slot.
    b->account = 4;
    EXPECT_EQ(b->IsOnline(), 0);  // no connection
    a->MarkOffline();
    EXPECT_EQ(a->IsOnline(), 0);
    accountManager = nullptr;
}

// Starts each test with a ghost that meets the conditions for coming back: dead, played through a
// slot, wearing a death robe on layer 22 and a pack on layer 26. Each refusal test then takes one
// condition away.
class ResurrectTest : public CharOpsTest {
protected:
    void SetUp() override {
        CharOpsTest::SetUp();
        ghost_ = CharAt(300, 300);
        ghost_->dead = 1;
        ghost_->trueBody = 0x0191;
        ghost_->SetBody(0x0192);
        ghost_->trueSkin = 0x83EA;
        // Three different values, so that hit points, stamina and mana filled from the wrong stat
        // would show.
        ghost_->SetBaseStrength(70);
        ghost_->SetBaseDexterity(60);
        ghost_->SetBaseIntelligence(55);
        // Written directly, since DecreaseHp would report a death.
        ghost_->hp = 0;
        ghost_->war = 1;
        slot_ = Connect(ghost_);
        deathRobe_ = WornBy(ghost_, 0x204E, 22);
        // The ghost keeps its robe by serial, so Resurrect can tell it from other items worn on
        // that layer.
        ghost_->robeSerial = deathRobe_->serial;
        pack_ = WornBy(ghost_, 0x0E75, 26);
    }
    static cWorldItem* WornBy(cCharacter* ch, uint16_t id, uint8_t layer) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->SetContSerial(ch->serial);
        item->layer = layer;
        return item;
    }
    // Covers body, hit points, both items and fame, so a resurrection that gives up halfway would
    // be noticed.
    void ExpectStillAGhost() {
        EXPECT_EQ(ghost_->dead, 1);
        EXPECT_EQ(ghost_->GetBody(), 0x0192);
        EXPECT_EQ(ghost_->hp, 0);
        EXPECT_EQ(deathRobe_->deleted, 0);
        EXPECT_EQ(pack_->layer, 26);
        EXPECT_EQ(calls.fame, 0);
    }
    cCharacter* ghost_ = nullptr;
    cWorldItem* deathRobe_ = nullptr;
    cWorldItem* pack_ = nullptr;
    int32_t slot_ = 0;
};

TEST_F(ResurrectTest, BringsTheGhostBackInANewRobe) {
    ASSERT_TRUE(ghost_->Resurrect());
    EXPECT_EQ(ghost_->dead, 0);
    EXPECT_EQ(ghost_->GetBody(), 0x0191);
    EXPECT_EQ(ghost_->skin, 0x83EA);
    EXPECT_EQ(ghost_->hp, 70);
    EXPECT_EQ(ghost_->stamina, 60);
    EXPECT_EQ(ghost_->mana, 55);
    EXPECT_EQ(ghost_->war, 0);
    EXPECT_EQ(ghost_->attackerSerial, -1);
    // The ghost's container is not replaced: the same item moves from layer 26 to 21 and is the
    // backpack again, with its contents.
    EXPECT_EQ(pack_->layer, 21);
    EXPECT_NE(deathRobe_->deleted, 0);
    EXPECT_EQ(calls.fame, 1);
    EXPECT_EQ(calls.sounds, (std::vector<uint16_t>{0x0214}));
    EXPECT_EQ(calls.drawPlayer, 1);
    // The cursor keeps the place between calls and starts at 0. The new robe uses the same layer
    // 22 as the deleted one, so the id and name checked below tell them apart.
    int32_t cursor = 0;
    cWorldItem* robe = nullptr;
    for (cWorldItem* i = NextItemInContainer(ghost_->serial, cursor); i; i = NextItemInContainer(ghost_->serial, cursor))
        if (i->layer == 22) robe = i;
    ASSERT_NE(robe, nullptr);
    EXPECT_EQ(robe->GetId(), 0x1F03);
    EXPECT_STREQ(robe->name, "a resurrect robe");
    EXPECT_EQ(robe->dyeable, 1);
    EXPECT_EQ(robe->amount, 1);

    // Emptied so that the comparison sees only the refusal for someone who is already alive.
    calls.messages.clear();
    EXPECT_FALSE(ghost_->Resurrect());
    EXPECT_EQ(calls.messages, (std::vector<std::string>{"That person isn't dead"}));
}

TEST_F(ResurrectTest, RefusedOnADoorWithoutAConnectionOrWithoutARobe) {
    cWorldItem* door = GroundItem(300, 300);
    door->SetId(0x0675);
    // The second door lies one field away and stays there to the end, yet the last call succeeds:
    // only the ghost's own field counts.
    GroundItem(300, 301)->SetId(0x0676);
    worldHooks.isDoor = [](uint16_t id) { return id == 0x0675 || id == 0x0676; };
    EXPECT_FALSE(ghost_->Resurrect());
    ExpectStillAGhost();
    // Has to happen before the next cases; with the door still in place the refusals below would
    // prove nothing about the connection or the robe.
    door->MoveTo(301, 300, 0);  // a door beside the ghost does not matter...

    perm[static_cast<uint32_t>(slot_)] = 0;  // ...but a ghost nobody plays stays
    EXPECT_FALSE(ghost_->Resurrect());
    ExpectStillAGhost();
    perm[static_cast<uint32_t>(slot_)] = 1;

    // The ghost must be unchanged after this refusal, so the robe has to be made before anything
    // else is altered. The limit is lifted again with -1, and the call then succeeds, which shows
    // that the refusals left nothing behind.
    SetWorldAllocLimit(0);  // the robe cannot be made
    EXPECT_FALSE(ghost_->Resurrect());
    ExpectStillAGhost();
    SetWorldAllocLimit(-1);
    EXPECT_TRUE(ghost_->Resurrect());
}

TEST_F(CharOpsTest, ShrinkingAPetLeavesAFigurineInItsPlace) {
    cCharacter* pet = CharAt(400, 410);
    pet->npc = 1;
    pet->SetBody(205);
    strcpy(pet->name, "Fluffy");
    pet->war = 1;
    static int removed = 0;
    // Adds 100 for a call with nearbyOnly set and 1 for one without, so the expected total of 1
    // stands for one call with false.
    worldHooks.removeCharFromView = [](const cCharacter*, bool nearbyOnly) { removed += nearbyOnly ? 100 : 1; };
    cWorldItem* fig = pet->ShrinkPet();
    ASSERT_NE(fig, nullptr);
    EXPECT_EQ(fig->GetId(), 8485);
    EXPECT_STREQ(fig->name, "Fluffy");
    EXPECT_EQ(fig->type, 308);
    // The figurine keeps the pet's serial; the pet itself is not deleted but set aside one field
    // further, at 401, 411, and marked with -4.
    EXPECT_EQ(fig->morex, pet->serial);
    EXPECT_EQ(fig->pos.x, 400);
    EXPECT_EQ(fig->pos.y, 410);
    EXPECT_EQ(pet->pos.x, 401);
    EXPECT_EQ(pet->pos.y, 411);
    EXPECT_EQ(pet->doppelganger, -4);
    EXPECT_EQ(pet->war, 0);
    EXPECT_EQ(removed, 1);
    // A range of 0 looks at this one field, so the figurine must be in the grid and not merely
    // have the coordinates.
    cMapRegionIterator cell(400, 410, 0);
    EXPECT_EQ(cell.NextItem(), fig);
    EXPECT_EQ(CharAt(1, 1)->ShrinkPet(), nullptr);  // players are not shrunk
}

TEST_F(CharOpsTest, StatesActionsAndCasting) {
    cCharacter* ch = CharAt(10, 10);
    ch->account = 0;
    ch->hidden = 1;
    static int effects = 0;
    // Sums the effect numbers, so 34 stands for the one effect started by Unhide.
    worldHooks.addTmpEffect = [](cCharacter*, int32_t e, uint8_t, uint8_t, uint8_t, int32_t) { effects += e; };
    ch->Unhide();
    EXPECT_EQ(ch->hidden, 0);
    EXPECT_EQ(calls.drawPlayer, 1);
    EXPECT_EQ(effects, 34);
    ch->hidden = 2;
    // With this bit set Unhide leaves the hidden state alone.
    ch->priv2 = 0x08;  // permanently hidden
    ch->Unhide();
    EXPECT_EQ(ch->hidden, 2);

    ch->meditating = 1;
    // The first call ends the meditation and tells the player; the second finds nothing to break
    // and stays silent, so a single message is expected.
    ch->BreakConcentration(3);
    ch->BreakConcentration(3);
    EXPECT_EQ(calls.messages, (std::vector<std::string>{"You break your concentration."}));

    cCharacter* npc = CharAt(11, 10);
    npc->npc = 1;
    // One call sets the target, the attacker, war mode and the time of the first swing, 300
    // milliseconds after the clock's 5000.
    npc->Attack(ch);
    EXPECT_EQ(npc->GetCombatTarget(), ch);
    EXPECT_EQ(npc->GetAttacker(), ch);
    EXPECT_EQ(npc->war, 1);
    EXPECT_EQ(npc->swingTime, 5300u);
    npc->SetOwnSerial(ch->serial);
    npc->SetSwingTimer(4);
    EXPECT_EQ(npc->swingTime, 5075u);

    cWorldItem* food = GroundItem(1, 1);
    food->foodKinds = kFoodMeat | kFoodFish;
    // The eater must accept all kinds the food has: meat alone is not enough for meat and fish.
    // Extra kinds on the eater's side do no harm, and food without any kind can be eaten even by
    // someone who accepts none.
    ch->food = kFoodMeat;
    EXPECT_FALSE(ch->CanEat(food));
    ch->food = kFoodMeat | kFoodFish | kFoodRaw;
    EXPECT_TRUE(ch->CanEat(food));
    food->foodKinds = 0;
    ch->food = 0;
    EXPECT_TRUE(ch->CanEat(food));

    ch->viewDepth = 12;
    EXPECT_EQ(ch->GetViewDepth(), 12);
    // The stored depth is still 12, but for account 5 the answer is 0, while account 0 was given
    // the value.
    ch->account = 5;
    EXPECT_EQ(ch->GetViewDepth(), 0);

    static int fizzles = 0;
    worldHooks.fizzle = [](int32_t) { ++fizzles; };
    ch->casting = 1;
    ch->castingFlag = 1;
    ch->priv2 = 0;
    // Sets a bit in priv2, which was cleared just before, so the 0 expected after the interruption
    // shows that the freeze was lifted.
    ch->FreezeForCast();
    ch->spellNumber = 9;
    ch->InterruptSpell(-1);
    EXPECT_EQ(fizzles, 0);
    EXPECT_FALSE(ch->IsCasting());
    EXPECT_EQ(ch->priv2, 0);
    EXPECT_EQ(ch->spellNumber, 0);
    // Set again because the first interruption ended the casting. With -1 no fizzle is played,
    // with 2 it is.
    ch->castingFlag = 1;
    ch->InterruptSpell(2);
    EXPECT_EQ(fizzles, 1);

    ch->BeginCasting();  // no spell chosen: nothing happens
    EXPECT_FALSE(ch->IsCasting());
    // Answers 15 only for source 1, which shows that the source given to SetCastingSpell reaches
    // the hook. The delay counts tenths of a second: 15 becomes 1500 milliseconds.
    worldHooks.spellCastDelay = [](const cSpell*, uint8_t source) { return source == 1 ? 15 : 3; };
    worldHooks.spellCastAction = [](const cSpell*) { return 16; };
    // Both spell hooks above ignore their spell argument, so the handle only has to differ from
    // null for BeginCasting to go on.
    ch->SetCastingSpell(reinterpret_cast<cSpell*>(ch), 1);  // any non-null spell handle
    ch->BeginCasting();
    EXPECT_TRUE(ch->IsCasting());
    EXPECT_EQ(ch->castingEndTime, 5000u + 1500u);
    EXPECT_EQ(ch->castingAction, 16);
    EXPECT_EQ(ch->castingAnimCounter, 75);
    EXPECT_EQ(ch->priv2 & 0x02, 0x02);
}

}  // namespace
