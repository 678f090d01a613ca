// The NPC AI step: who each AI type greets, offers life to, begs from,
// attacks or casts at, seen by the player next to it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "interact/npc_fixture.h"
#include "server/checks.h"
#include "server/notoriety.h"
#include "multiwriter.h"
#include "map/multi.h"
#include "society/multis.h"
#include "society/npcai.h"
#include "server/Timing.h"
#include "server/TmpEff.h"
#include "world/npcs.h"

namespace {

using Texts = std::vector<std::string>;

// Menu 7 and its text share the section number. SetUp loads them into SLOT_GUMPS, so that a
// healer's offer has a menu to send and Gump can see it arrive.
const char kGumps[] =
    "SECTION GUMPMENU 7\n{\ntype 3\npage 0\nresizepic 0 0 2520 340 170\ntext 40 20 0 0\n}\n"
    "SECTION GUMPTEXT 7\n{\nResurrection\n}\n";

// A test places an NPC with Ai, empties the player's packets with Output, runs one AI step with
// Step and reads Output again to see what that step did. The player me_ stands at (100, 100), so
// an NPC placed at (100 + n, 100) is n tiles away. Server parameters, script slots, regions and
// the console are global, so what one test changes must be put back before the next.
class NpcAiTest : public NpcSpeechTest {
protected:
    void SetUp() override {
        // The base goes first, since the lines below already change me_.
        NpcSpeechTest::SetUp();
        saved_ = srvParms;
        // The distances in the tests rest on these values: with ATTACK_DISTANCE 13 an evil NPC
        // attacks at 13 tiles and ignores the player at 14. A test that needs another value sets
        // it itself, and TearDown undoes it.
        srvParms.VENDORGREET = 1;
        srvParms.ATTACK_DISTANCE = 13;
        srvParms.MONSTERS_VS_ANIMALS = 0;
        srvParms.ANIMALS_ATTACK_CHANCE = 15;
        me_->notoriety = kNotoInnocent;
        me_->criminalTime = -1;
        ASSERT_TRUE(WriteFileText("gumps.scp", kGumps));
        // The slot holds a raw pointer, so the script it had is deleted before the new one takes
        // its place.
        delete scriptSlots[SLOT_GUMPS];
        scriptSlots[SLOT_GUMPS] = new cScript("gumps.scp", 0);
        console.SetOutput(&console_);
    }
    void TearDown() override {
        // A spell cast at the player leaves its timed effect in the global
        // queue; a later test would see it expire.
        tmpEffects.Clear();
        // The console points at console_, a member of this fixture, so it has to let go before the
        // fixture is destroyed.
        console.SetOutput(nullptr);
        ResetScriptManager();
        // saved_ was copied after the base's SetUp, so it goes back before the base's TearDown.
        srvParms = saved_;
        NpcSpeechTest::TearDown();
    }

    // By default the NPC stands two tiles east of the player, near enough for a healer's offer or
    // a beggar's plea.
    cCharacter* Ai(int32_t type, int x = 102, int y = 100) {
        cCharacter* npc = Human(x, y, "Npc");
        npc->npcAiType = type;
        return npc;
    }
    // Calls the step directly, past the timers that CheckNpc applies. The last test of this
    // fixture takes the way through CheckNpc.
    void Step(cCharacter* npc) { cCharStuff::CheckAI(0, npc); }
    // The sounds of the four attack spells the player heard.
    static int Spells(const Heard& h) {
        // The sound number sits at offset 2 of packet 0x54. Other sounds, such as 0x1FE of a
        // guard's jump, are not counted.
        int n = 0;
        for (const SentPacket& p : Only(h.packets, 0x54)) {
            const uint16_t s = p.U16(2);
            if (s == 0x20A || s == 0x208 || s == 0x204 || s == 0x29) ++n;
        }
        return n;
    }
    // 0xB0 is the packet that opens a gump, so one such packet counts as the offer of life.
    static bool Gump(const Heard& h) { return !Only(h.packets, 0xB0).empty(); }
    // Writes the flags of all 256 regions, so it does not matter which region a character is in.
    // The flags are overwritten, not merged. Region 0 gets the name that the teleporting guard
    // speaks in its line to an innocent.
    void Guarded(bool on) {
        region[255].flags = on ? 0x01 : 0;
        for (uint32_t r = 0; r < 256; ++r) region[r].flags = on ? 0x01 : 0;
        strcpy(region[0].name, "Town");
    }

    // A whole copy of the global parameters, so a test may change a field without noting it for
    // TearDown.
    cSrvParms saved_;
    std::ostringstream console_;
};

// One table: each AI type against the player standing next to it.
TEST_F(NpcAiTest, EachTypeActsOnThePlayerByItsRules) {
    // One row: an NPC of the given type stands dx tiles east of the player and takes one step. The
    // last four fields are what the step must lead to, so a row that expects nothing proves that
    // the NPC stayed passive.
    struct Case {
        const char* name;
        int32_t type;
        bool war;
        // Runs after the loop has set its defaults, so what it writes wins. Rows that change the
        // player capture the fixture for me_.
        std::function<void(cCharacter* npc)> arrange;
        int dx;
        bool attacked;
        // A lone "*" stands for exactly one line of whatever text; an empty list demands silence.
        Texts said;
        int spells;
        bool gump;
    };
    auto none = [](cCharacter*) {};
    // Limits come as pairs of rows on either side: a shopkeeper greets at 3 tiles and not at 4, an
    // evil NPC attacks at 13 and not at 14, a hunter at 10 and not at 11. Most other refusals
    // change one condition of a row that acts, so a failure points at that condition.
    const Case cases[] = {
        {"shopkeeper greets", 0, false, [](cCharacter* n) { n->shop = 1; }, 3, false,
         {"Npc: Hello Speaker, Welcome to my shop, How may i help thee?."}, 0, false},
        {"shopkeeper: too far", 0, false, [](cCharacter* n) { n->shop = 1; }, 4, false, {}, 0, false},
        {"shopkeeper: SHOP 2", 0, false, [](cCharacter* n) { n->shop = 2; }, 1, false, {}, 0, false},
        {"shopkeeper: not human", 0, false, [](cCharacter* n) { n->shop = 1; n->SetBody(0x00D9); }, 1, false, {},
         0, false},
        {"shopkeeper: VENDORGREET 2", 0, false, [](cCharacter* n) { n->shop = 1; srvParms.VENDORGREET = 2; }, 1,
         false, {}, 0, false},
        {"shopkeeper: hidden player", 0, false, [this](cCharacter* n) { n->shop = 1; me_->hidden = 1; }, 1, false,
         {}, 0, false},
        {"shopkeeper: another plane", 0, false, [](cCharacter* n) { n->shop = 1; n->pos.plane = 1; }, 1, false, {},
         0, false},
        {"healer offers", 1, false, [this](cCharacter*) { me_->dead = 1; }, 2, false, {"*"}, 0, true},
        {"healer in war mode", 1, true, [this](cCharacter*) { me_->dead = 1; }, 2, false, {}, 0, false},
        {"healer: murderer ghost", 1, false, [this](cCharacter*) { me_->dead = 1; me_->notoriety = kNotoMurderer; },
         2, false, {"Npc: I will nay give life to a scoundrel like thee!"}, 0, false},
        {"healer: criminal ghost", 1, false, [this](cCharacter*) { me_->dead = 1; me_->notoriety = kNotoCriminal; },
         2, false, {"Npc: I will nay give life to thee for thou art a criminal!"}, 0, false},
        {"healer: ghost without flags", 1, false, [this](cCharacter*) { me_->dead = 1; me_->notoriety = 0; }, 2,
         false, {}, 0, false},
        {"evil healer: innocent ghost", 3, false, [this](cCharacter*) { me_->dead = 1; }, 2, false,
         {"Npc: I dispise all things good. I shall not give thee another chance!"}, 0, false},
        {"evil healer: murderer ghost", 3, false,
         [this](cCharacter*) { me_->dead = 1; me_->notoriety = kNotoMurderer; }, 2, false, {"*"}, 0, true},
        {"evil NPC attacks", 2, false, none, 13, true, {}, 0, false},
        {"evil NPC: beyond ATTACK_DISTANCE", 2, false, none, 14, false, {}, 0, false},
        {"evil NPC: in war mode", 2, true, none, 5, false, {}, 0, false},
        {"evil NPC: its owner", 2, false, [this](cCharacter* n) { n->ownSerial = me_->serial; }, 5, false, {}, 0,
         false},
        {"evil NPC: hidden player", 2, false, [this](cCharacter*) { me_->hidden = 1; }, 5, false, {}, 0, false},
        {"evil NPC: invulnerable player", 2, false, [this](cCharacter*) { me_->priv = 0x04; }, 5, false, {}, 0,
         false},
        {"evil NPC: logged-out player", 2, false, [this](cCharacter*) { me_->MarkOffline(); }, 5, false, {}, 0,
         false},
        {"evil NPC: another plane", 2, false, [](cCharacter* n) { n->pos.plane = 2; }, 5, false, {}, 0, false},
        {"evil NPC Magery 400 stays silent", 2, false,
         [](cCharacter* n) { n->baseSkill[25] = 400; n->hp = 1; n->strength = 50; n->poisoned = 1; }, 5, true, {},
         0, false},
        {"evil NPC Magery 401 heals and cures", 2, false,
         [](cCharacter* n) { n->baseSkill[25] = 401; n->hp = 1; n->strength = 50; n->poisoned = 1; }, 5, true,
         {"Npc: In Vas Mani", "Npc: An Nox"}, 0, false},
        {"guard attacks a murderer", 4, false, [this](cCharacter*) { Guarded(true); me_->notoriety = kNotoMurderer; },
         5, true, {"Npc: Thou shalt regret thine actions, swine!"}, 0, false},
        {"guard: unguarded place", 4, false, [this](cCharacter*) { me_->notoriety = kNotoMurderer; }, 5, false, {},
         0, false},
        {"guard: innocent", 4, false, [this](cCharacter*) { Guarded(true); }, 5, false, {}, 0, false},
        {"guard: across planes", 4, false,
         [this](cCharacter* n) { Guarded(true); me_->notoriety = kNotoMurderer; n->pos.plane = 1; }, 5, false, {}, 0,
         false},
        {"beggar begs", 5, false, none, 3, false, {"*"}, 0, false},
        {"beggar: too far", 5, false, none, 4, false, {}, 0, false},
        {"beggar: criminal", 5, false, [this](cCharacter*) { me_->notoriety = kNotoCriminal; }, 2, false, {}, 0,
         false},
        {"teleporting guard: innocent at 3", 9, false, [this](cCharacter*) { Guarded(true); me_->region = 0; }, 3,
         false, {"Npc: Speaker is an upstanding citizen, I will protect thee in Town."}, 0, false},
        {"teleporting guard: innocent at 4", 9, false, [this](cCharacter*) { Guarded(true); }, 4, false, {}, 0,
         false},
        {"teleporting guard: criminal timer", 9, false,
         [this](cCharacter*) { Guarded(true); me_->criminalTime = 99999; me_->notoriety = kNotoCriminal; }, 3, false,
         {"Npc: You better watch your step Speaker, I am watching thee!!"}, 0, false},
        {"teleporting guard: murderer", 9, false,
         [this](cCharacter*) { Guarded(true); me_->notoriety = kNotoMurderer; }, 3, true,
         {"Npc: Thou shalt regret thine actions, swine!"}, 0, false},
        {"teleporting guard: another plane", 9, false,
         [this](cCharacter* n) { Guarded(true); me_->notoriety = kNotoMurderer; n->pos.plane = 1; }, 3, false, {}, 0,
         false},
        {"hunter: criminal", 11, false, [this](cCharacter*) { me_->notoriety = kNotoCriminal; }, 10, true, {}, 0,
         false},
        {"hunter: at 11 tiles", 11, false, [this](cCharacter*) { me_->notoriety = kNotoCriminal; }, 11, false, {},
         0, false},
        {"hunter: innocent", 11, false, none, 5, false, {}, 0, false},
        {"human hunter: negative karma", 13, false, [this](cCharacter*) { me_->karma = -1; }, 5, true, {}, 0, false},
        {"human hunter: not human", 13, false, [this](cCharacter*) { me_->karma = -1; me_->SetBody(0x00D9); }, 5,
         false, {}, 0, false},
        {"evil-player hunter", 30, false, [this](cCharacter*) { me_->npcAiType = 2; }, 10, true, {}, 0, false},
        {"evil-player hunter: plain player", 30, false, none, 5, false, {}, 0, false},
        {"brawler", 50, false, none, 13, true, {}, 0, false},
        {"brawler: invulnerable", 50, false, [this](cCharacter*) { me_->priv = 0x04; }, 5, false, {}, 0, false},
        {"caster at war casts", 60, true, none, 3, false, {}, 1, false},
        {"caster at peace", 96, false, none, 3, false, {}, 0, false},
        {"caster: hidden player", 60, true, [this](cCharacter*) { me_->hidden = 1; }, 3, false, {}, 0, false},
        {"caster: beyond ATTACK_DISTANCE", 60, true, none, 14, false, {}, 0, false},
        {"no step: banker", 8, false, [this](cCharacter*) { me_->notoriety = kNotoMurderer; }, 1, false, {}, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded anew for each row, so the random choices in a row do not depend on the rows
        // before it.
        ScopedSeed seed(7);
        // The rows share one player and one set of parameters. Without this reset a row's change
        // would reach the next: VENDORGREET 2 would silence later shopkeepers, and the body 0x00D9
        // would hide the player from the human hunter.
        srvParms.VENDORGREET = 1;
        Guarded(false);
        me_->dead = 0;
        me_->hidden = 0;
        me_->priv = 0;
        me_->karma = 0;
        me_->npcAiType = 0;
        me_->region = 0;
        me_->notoriety = kNotoInnocent;
        me_->criminalTime = -1;
        me_->SetBody(0x0190);
        // Undoes the row that logs the player out.
        me_->MarkOnline();
        me_->ClearCombatTarget();
        me_->npcTalkPause = 0;
        cCharacter* npc = Ai(c.type, 100 + c.dx, 100);
        npc->war = c.war ? 1 : 0;
        // Twenty seconds back, past the ten that a healer waits between offers. A new healer would
        // otherwise do nothing in its first step.
        npc->resurrectPause = servertime - 20000;
        // Both skill values are set before arrange runs. The Magery rows then lower baseSkill
        // alone, while skill stays at 1000, so the limit between 400 and 401 is one on the base
        // value.
        npc->baseSkill[25] = 1000;
        npc->skill[25] = 1000;
        // Enough mana that a caster's silence cannot come from the lack of it.
        npc->mana = 500;
        npc->intelligence = 500;
        c.arrange(npc);
        // Drops what placing and arranging the NPC sent, so that the next Output holds the step
        // alone.
        Output();
        Step(npc);
        Heard h = Output();
        // The onlookers' notice of an attack is the attack's own.
        std::erase_if(h.npc, [](const std::string& l) { return l.find(" attacking ") != std::string::npos; });
        // Compares two truth values, so rows that expect no attack also fail when the NPC picks
        // the player unasked. A caster that casts does not take the player as its target.
        EXPECT_EQ(npc->GetCombatTarget() == me_, c.attacked);
        if (c.said.size() == 1 && c.said[0] == "*")
            EXPECT_EQ(h.npc.size(), 1u);
        else
            EXPECT_EQ(h.npc, c.said);
        EXPECT_EQ(Spells(h), c.spells);
        EXPECT_EQ(Gump(h), c.gump);
        // The NPC has to go before the next row places its own beside the player.
        charManager->DeleteChar(npc);
        charManager->PurgeDeleted();
    }
}

// The wait must be longer than 10000 ms, and it counts from the healer's creation or its last
// offer. The test steps at 0 ms, at 10001 ms, then 10000 ms after the offer, which is still too
// early, and at last 1 ms later.
TEST_F(NpcAiTest, HealerOffersOnceInTenSecondsAndEndsItsStep) {
    me_->dead = 1;
    cCharacter* other = nullptr;
    // A second ghost within reach, played on slot 2, so that there are two who could get an offer
    // in the same step.
    const int32_t second = Player(101, 101, 2, &other);
    other->dead = 1;
    other->notoriety = kNotoInnocent;
    cCharacter* healer = Ai(1);
    EXPECT_EQ(healer->resurrectPause, GetClock()) << "a new healer waits 10 s";
    Step(healer);
    EXPECT_FALSE(Gump(Output()));
    // The clock and servertime are separate, so each move forward is made on both by the same
    // amount.
    ScopedClock clock(servertime);
    clock.Advance(10001);
    servertime += 10001;
    Step(healer);
    const bool first = Gump(Output());
    const bool other2 = Gump(Output(second));
    // True when exactly one of the two got the menu; which one is left open.
    EXPECT_NE(first, other2) << "one offer per step";
    EXPECT_EQ(healer->resurrectPause, servertime);
    // With the talk pause cleared, the wait between offers is what can still hold the healer back.
    healer->npcTalkPause = 0;
    clock.Advance(10000);
    servertime += 10000;
    Step(healer);
    EXPECT_FALSE(Gump(Output()));
    EXPECT_FALSE(Gump(Output(second)));
    clock.Advance(1);
    servertime += 1;
    Step(healer);
    EXPECT_EQ(Gump(Output()) + Gump(Output(second)), 1);
}

// The refusal for a ghost's standing comes before the question of the house: a murderer is called
// a scoundrel even in his own home. The evil healer accepts murderers, yet it too refuses one who
// stands in another's house.
TEST_F(NpcAiTest, HealersWeighTheHouseTheGhostStandsIn) {
    // A one-tile house over the ghost's place.
    cMultiWriter writer;
    writer.Add(0x65, {{0x0067, 0, 0, 0, 1}});
    ASSERT_TRUE(writer.Write(Path("multi.idx"), Path("multi.mul")));
    {
        // Keeps the loading of the multi files off the console; the inner block ends the capture
        // right after it.
        ConsoleCapture quiet;
        multiStore = new cMulti(dir_ + "/");
    }
    // The multi must be marked as a house, and the assertion below makes sure that the lookup
    // finds it under the ghost. Otherwise the rows about ownership would prove nothing.
    multiStore->multis[0x65].house = 1;
    // A multi lies on the ground as an item whose graphic is 0x4000 plus its number, so 0x4065 is
    // multi 0x65 written above.
    cWorldItem* house = Ground(100, 100, 0x4065);
    ASSERT_EQ(FindHouseAt(me_->pos), house);
    me_->dead = 1;
    const char* abode = "Npc: I will nay give life to thee for thou art not in thine own abode!";
    struct Case {
        const char* name;
        int32_t type;
        uint8_t notoriety;
        bool own;
        const char* said;  // null: the offer
    };
    const Case cases[] = {
        {"a murderer in his own house", 1, kNotoMurderer, true, "Npc: I will nay give life to a scoundrel like thee!"},
        {"an innocent in another's house", 1, kNotoInnocent, false, abode},
        {"an innocent in his own house", 1, kNotoInnocent, true, nullptr},
        {"evil healer: a murderer in another's house", 3, kNotoMurderer, false, abode},
        {"evil healer: a murderer at home", 3, kNotoMurderer, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        me_->notoriety = c.notoriety;
        // A serial other than the player's is enough to make it another's house.
        house->SetOwnSerial(c.own ? me_->serial : 12345);
        cCharacter* healer = Ai(c.type);
        healer->resurrectPause = servertime - 20000;
        Output();
        Step(healer);
        const Heard h = Output();
        EXPECT_EQ(Gump(h), c.said == nullptr);
        if (c.said != nullptr) {
            EXPECT_EQ(h.npc, Texts{c.said});
        }
        charManager->DeleteChar(healer);
    }
    // The test made the store, so it deletes it, and it clears the global pointer so that later
    // tests do not reach freed memory.
    delete multiStore;
    multiStore = nullptr;
}

// The evil NPC and the murderer both stand 5 tiles from the guard, at x 105 and 95 against 100.
// Such a tie goes to the one the area iterator meets first, so the test walks the same iterator to
// learn which one to expect. The player is innocent and no target.
TEST_F(NpcAiTest, GuardsAttackTheNearestFirstOfEquals) {
    Guarded(true);
    cCharacter* guard = Ai(4, 100, 110);
    cCharacter* evil = Human(105, 110, "Evil");
    evil->npcAiType = 2;
    cCharacter* murderer = Human(95, 110, "Murderer");
    murderer->notoriety = kNotoMurderer;
    cAreaCharIterator it(guard->pos);
    cCharacter* met = nullptr;
    for (cCharacter* c = it.Next(); c != nullptr; c = it.Next())
        if (c == evil || c == murderer) {
            met = c;
            break;
        }
    ASSERT_NE(met, nullptr);
    Step(guard);
    EXPECT_EQ(guard->GetCombatTarget(), met);
    // A nearer one wins.
    cCharacter* nearer = Human(100, 107, "Nearer");
    // At y 107 against 110 it is 3 tiles away, closer than the two at 5.
    nearer->npcAiType = 2;
    // The first attack left its marks on the guard. They are cleared so that the second step
    // chooses afresh.
    guard->ClearCombatTarget();
    guard->war = 0;
    guard->npcTalkPause = 0;
    Step(guard);
    EXPECT_EQ(guard->GetCombatTarget(), nearer);
}

// With the player offline, NPCs are what is left to attack. The animal at 2 tiles is nearer than
// the townsman at 3 and is still passed over.
TEST_F(NpcAiTest, EvilNpcsPickTitledTownsfolkButNoAnimals) {
    me_->MarkOffline();
    cCharacter* evil = Ai(2, 100, 110);
    cCharacter* animal = Npc(102, 110);
    animal->SetBody(0x00D9);
    Step(evil);
    EXPECT_FALSE(evil->HasCombatTarget());
    cCharacter* townsman = Human(103, 110, "Townsman");
    strcpy(townsman->title, "the baker");
    Step(evil);
    EXPECT_EQ(evil->GetCombatTarget(), townsman);
    srvParms.MONSTERS_VS_ANIMALS = 2;
    // An evil NPC in war mode picks nobody, so war must be cleared here, or the last expectation
    // would hold whatever the parameter said.
    evil->ClearCombatTarget();
    evil->war = 0;
    Step(evil);
    EXPECT_FALSE(evil->HasCombatTarget()) << "other values choose no NPC";
}

// Someone near the beggar renews the 30-second pause at each step, even when the beggar says
// nothing. Three steps 20 seconds apart make 60 seconds of silence, twice the pause itself.
TEST_F(NpcAiTest, BeggarsStaySilentWhileSomeoneStaysNear) {
    cCharacter* beggar = Ai(5);
    Step(beggar);
    EXPECT_EQ(Output().npc.size(), 1u);
    EXPECT_EQ(beggar->npcTalkPause, servertime + 30000);
    ScopedClock clock(servertime);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(20000);
        servertime += 20000;
        Step(beggar);
        EXPECT_TRUE(Output().npc.empty());
        EXPECT_EQ(beggar->npcTalkPause, servertime + 30000) << "each step extends the pause";
    }
    // Eight tiles from the beggar is out of its reach, so the step taken here does not renew the
    // pause. When the player returns, the pause has run out and the beggar speaks once.
    me_->pos.x = 110;
    clock.Advance(30001);
    servertime += 30001;
    Step(beggar);
    me_->pos.x = 100;
    Step(beggar);
    EXPECT_EQ(Output().npc.size(), 1u);
}

// At 6 tiles with a clear line the caster jumps onto the archer and casts nothing in that step; at
// 4 tiles it stays and casts one spell. A wall between them stops both.
TEST_F(NpcAiTest, CastersJumpOntoArchersFarAwayAndCastAtNearOnes) {
    Wear(me_, 0x13B2, 2);  // a bow
    ASSERT_NE(me_->GetBowType(), 0);
    // The caster takes over the player's facing when it jumps, which is checked below.
    me_->dir = 3;
    struct Case {
        int dx;
        bool wall;
        bool jumped;
        int spells;
    };
    const Case cases[] = {{6, false, true, 0}, {4, false, false, 1}, {6, true, false, 0}, {3, true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << (c.wall ? " behind a wall" : ""));
        ScopedSeed seed(3);
        cCharacter* caster = Ai(60, 100 + c.dx, 100);
        caster->war = 1;
        caster->SetAttacker(me_);
        caster->baseSkill[25] = caster->skill[25] = 1000;
        caster->mana = caster->intelligence = 500;
        // At x 101 the wall lies between the player at 100 and a caster at 103 or farther.
        cWorldItem* wall = c.wall ? Ground(101, 100, kWallTile) : nullptr;
        Output();
        Step(caster);
        const Heard h = Output();
        // Both stand on y 100, so comparing x is enough to tell a jump.
        EXPECT_EQ(caster->pos.x == me_->pos.x, c.jumped);
        EXPECT_EQ(h.npc, c.jumped ? Texts{"Npc: Foolish Mortal!"} : Texts{});
        if (c.jumped) {
            EXPECT_EQ(caster->dir, 3);
        }
        EXPECT_EQ(Spells(h), c.spells);
        // A wall left behind would block the next row as well.
        if (wall) itemManager->DeleteItem(wall);
        charManager->DeleteChar(caster);
    }
}

// Both offenders are within the guard's 3 tiles: the player is 3 away along x, the second one 2
// along x and 3 along y. Either may be chosen, so the checks follow the target the guard took.
TEST_F(NpcAiTest, TeleportingGuardsJumpOntoOffendersAndStop) {
    Guarded(true);
    me_->notoriety = kNotoMurderer;
    cCharacter* second = Human(101, 103, "Second");
    second->npcAiType = 2;
    cCharacter* guard = Ai(9, 103, 100);
    Step(guard);
    const Heard h = Output();
    cCharacter* target = guard->GetCombatTarget();
    ASSERT_TRUE(target == me_ || target == second);
    EXPECT_EQ(guard->pos.x, target->pos.x);
    EXPECT_EQ(guard->pos.y, target->pos.y);
    // The jump is heard as sound 0x1FE and seen as an effect, packet 0x70.
    bool sound = false;
    for (const SentPacket& p : Only(h.packets, 0x54)) sound = sound || p.U16(2) == 0x1FE;
    EXPECT_TRUE(sound);
    EXPECT_FALSE(Only(h.packets, 0x70).empty());
    cCharacter* other = target == me_ ? second : me_;
    EXPECT_EQ(other->GetCombatTarget(), nullptr) << "the step ends at the first offender";
}

// The whole console text is compared, so the step must print this one line and nothing else. The
// step on a null NPC at the end must simply return.
TEST_F(NpcAiTest, AnInvalidTypeIsReportedOnTheConsole) {
    cCharacter* npc = Ai(200);
    Step(npc);
    char line[128];
    snprintf(line, sizeof line, "ERROR: cCharStuff::CheckAI-> Error npc %i has invalid AI type 200\n", npc->serial);
    EXPECT_EQ(console_.str(), line);
    Step(nullptr);
}

// InstallNpcAiEntries hooks the AI step into CheckNpc, which then calls it with the timers it is
// given. A beggar serves as the probe, because its step shows as one spoken line.
TEST_F(NpcAiTest, TheNpcCheckRunsTheStepOnItsTimer) {
    InstallNpcAiEntries();
    cCharacter* beggar = Ai(5);
    cCheckTimers timers;
    timers.Set(3, 0);
    CheckNpc(beggar, timers, servertime);
    EXPECT_EQ(Output().npc.size(), 1u);
    // The pause from the first plea would silence the beggar anyway; cleared, it leaves
    // stableMaster as the reason for the silence.
    beggar->npcTalkPause = 0;
    beggar->stableMaster = 77;
    CheckNpc(beggar, timers, servertime);
    EXPECT_TRUE(Output().npc.empty()) << "stabled NPCs get no step";
    // The entries are global. Emptied, they keep the AI step out of later tests that call
    // CheckNpc.
    checkEntries = cCheckEntries{};
    passEntries = cPassEntries{};
}

}  // namespace
