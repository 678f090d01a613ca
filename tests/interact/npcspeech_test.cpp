// NPCs answering what a player says, at set distances, behind a wall and on
// another map plane: their words, the state they change, the cursors sent.
#include <gtest/gtest.h>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/serialmultimap.h"
#include "interact/npc_fixture.h"
#include "interact/speech.h"
#include "server/Timing.h"
#include "society/guildstones.h"
#include "testclient.h"

namespace {

using Texts = std::vector<std::string>;

// The same line is tried with and without the 0x01 bit in priv: with it cursor 71 opens, without
// it the line is left alone and no cursor is sent.
TEST_F(NpcSpeechTest, EmptyingNeedsAGmAndDeadOrOfflineSpeakersAreNotHeard) {
    me_->priv = 0x01;
    EXPECT_TRUE(Hear("#empty"));
    Heard h = Output();
    EXPECT_EQ(h.cursors, std::vector<int32_t>{71});
    EXPECT_EQ(h.system, Texts{"Select container to empty:"});
    me_->priv = 0;
    EXPECT_FALSE(Hear("#empty"));
    EXPECT_TRUE(Output().cursors.empty());

    // The banker stands one tile away, within his hearing, so both refusals below come from the
    // speaker's own state and not from a lack of listeners.
    cCharacter* banker = Human(101, 100, "Banker");
    banker->npcAiType = 8;
    me_->dead = 1;
    EXPECT_FALSE(Hear("bank"));
    // Death is undone before he goes offline, so each cause is tested alone.
    me_->dead = 0;
    me_->MarkOffline();
    EXPECT_FALSE(Hear("bank"));
    EXPECT_TRUE(Output().packets.empty());
}

TEST_F(NpcSpeechTest, PetsObeyWithinSevenTilesAndLeaveTheLineToOthers) {
    // The speaker is at x 100, so Rex at 107 is on the last tile that counts and Fang at 108 is
    // one too far. Tom is near enough, but loses his owner below and must ignore the order.
    cCharacter* near = Pet(107, 100, "Rex", me_);
    cCharacter* far = Pet(108, 100, "Fang", me_);
    cCharacter* stranger = Pet(101, 100, "Tom", me_);
    stranger->SetOwnSerial(-1);
    cCharacter* banker = Human(101, 101, "Banker");
    banker->npcAiType = 8;
    // Set beforehand so that the follow order can be seen to clear it.
    me_->guarded = 1;
    EXPECT_FALSE(Hear("all follow me")) << "pets never end the line";
    EXPECT_EQ(near->followTarget, me_->serial);
    EXPECT_EQ(near->wanderMode, 1);
    EXPECT_EQ(far->followTarget, -1);
    EXPECT_EQ(stranger->followTarget, -1);
    EXPECT_EQ(me_->guarded, 0);
    // Drops the answers to the first order, so the checks below see the second line alone.
    Output();

    // By name, the banker then still serves the same line.
    EXPECT_TRUE(Hear("rex follow, bank"));
    Heard h = Output();
    EXPECT_EQ(h.cursors, std::vector<int32_t>{117});
    // Without "me" the order asks whom to follow. The cursor's answer comes later, so the pet's
    // serial is kept in addx under the speaker's slot until then.
    EXPECT_EQ(addx[static_cast<uint32_t>(speaker_)], near->serial);
    EXPECT_FALSE(Only(h.packets, 0x24).empty()) << "the bank box opened as well";

    // A GM commands any creature.
    me_->priv = 0x01;
    EXPECT_FALSE(Hear("tom come"));
    EXPECT_EQ(stranger->followTarget, me_->serial);
}

// Each row gives an order, the cursor it should open and the system message that goes with it.
// Orders without a cursor act at once, so for them the kept pet serial is not checked.
TEST_F(NpcSpeechTest, PetCommandsAndTheirCursors) {
    struct Case {
        const char* line;
        std::vector<int32_t> cursors;
        Texts system;
    } cases[] = {
        {"rex fetch", {124}, {"Click on the object to fetch."}},
        {"rex get", {124}, {"Click on the object to fetch."}},
        {"rex guard me", {120}, {"Click on the char to guard."}},
        {"rex guard", {120}, {"Click on the char to guard."}},
        {"rex transfer", {119}, {"Select character to transfer your pet to."}},
        {"rex kill", {118}, {"Select the target to attack."}},
        {"rex come", {}, {"Your pet begins following you."}},
        {"rex sit", {}, {}},
    };
    cCharacter* rex = Pet(102, 100, "Rex", me_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        addy[static_cast<uint32_t>(speaker_)] = 7;
        Hear(c.line);
        Heard h = Output();
        EXPECT_EQ(h.cursors, c.cursors);
        EXPECT_EQ(h.system, c.system);
        if (!c.cursors.empty()) {
            EXPECT_EQ(addx[static_cast<uint32_t>(speaker_)], rex->serial);
        }
    }
    // Both guard orders open cursor 120, so addy alone tells them apart: 1 for guarding the
    // speaker, 0 for guarding whoever is clicked. Asking in this order also shows that the second
    // clears the 1 left by the first.
    Hear("rex guard me");
    EXPECT_EQ(addy[static_cast<uint32_t>(speaker_)], 1);
    Hear("rex guard");
    EXPECT_EQ(addy[static_cast<uint32_t>(speaker_)], 0);

    // All four fields start away from their resting values, so each check proves that "stay" reset
    // that field. followTarget holds a serial, while combatTarget holds a character index.
    rex->war = 1;
    rex->SetFollowTarget(me_);
    rex->combatTarget = me_->GetIndex();
    rex->wanderMode = 1;
    Hear("rex stay");
    EXPECT_EQ(rex->war, 0);
    EXPECT_EQ(rex->followTarget, -1);
    EXPECT_EQ(rex->combatTarget, -1);
    EXPECT_EQ(rex->wanderMode, 0);
}

// "all kill" is turned down pet by pet, so two pets give the same message twice, and no target
// cursor opens for either.
TEST_F(NpcSpeechTest, NoAttackInTownOncePerPet) {
    region[255].flags |= 0x01;  // where no rectangle lies
    Pet(101, 100, "Rex", me_);
    Pet(102, 100, "Fang", me_);
    EXPECT_FALSE(Hear("all kill"));
    Heard h = Output();
    EXPECT_EQ(h.system, (Texts{"You cant have pets attack in town!", "You cant have pets attack in town!"}));
    EXPECT_TRUE(h.cursors.empty());
}

// Runs the release twice, with the setting off and on. The pet loses its owner and says its
// farewell both times; the setting decides only whether it is deleted afterwards.
TEST_F(NpcSpeechTest, ReleaseFreesAndTamedDisappearDeletes) {
    for (int32_t disappear : {0, 1}) {
        SCOPED_TRACE(disappear);
        srvParms.TAMED_DISAPPEAR = disappear;
        cCharacter* rex = Pet(101, 100, "Rex", me_);
        // One minute ahead in milliseconds, so that the release can be seen to pull the lifetime
        // back to the present.
        rex->lifetime = servertime + 60000;
        rex->priv2 = 0x20;
        Hear("rex release");
        EXPECT_EQ(rex->ownSerial, -1);
        EXPECT_EQ(rex->wanderMode, 4);
        EXPECT_EQ(rex->lifetime, servertime);
        EXPECT_EQ(rex->priv2 & 0x20, 0);
        // The setting's values 0 and 1 double as the expected flag: 0 keeps the pet, 1 frees its
        // slot.
        EXPECT_EQ(rex->freeFlag, disappear);
        const Heard h = Output();
        // Said by the pet (gone from the table once deleted).
        ASSERT_EQ(h.npc.size(), 1u);
        // Searches for the text after the name, because Output shows "Rex" for the pet that stays
        // and "?" for the deleted one.
        EXPECT_NE(h.npc[0].find(": *Rex appears to have decided that it is better off without a master *"),
                  std::string::npos);
        EXPECT_EQ(Only(h.packets, 0x1C)[0].U32(3), static_cast<uint32_t>(rex->serial));
        ASSERT_EQ(Only(h.packets, 0x54).size(), 1u);
        EXPECT_EQ(Only(h.packets, 0x54)[0].U16(2), 0x1FE);
        // A surviving Rex would hear the second round's order too and add a second farewell, so he
        // is removed here.
        if (!disappear) charManager->DeleteChar(rex);
    }
}

// Follows one pet into the stable and out again. Stabling must set the pet's stableMaster, add it
// to stabledpets and take it from view; claiming must undo all three, and only once the fee is
// paid.
TEST_F(NpcSpeechTest, StableAndClaim) {
    cCharacter* master = Human(102, 100, "Groom");
    master->npcType = 1;
    const int32_t watcher = Player(104, 100);
    cCharacter* rex = Pet(103, 101, "Rex", me_);
    cCharacter* ridden = Pet(101, 101, "Blaze", me_);
    // Blaze is given the state of a ridden animal. Though owned and correctly named, he gets the
    // same "which pet?" as Spot, a name that no pet here has.
    ridden->doppelganger = -4;

    EXPECT_TRUE(Hear("stable blaze"));
    EXPECT_EQ(Output().npc, Texts{"Groom: which pet?"});
    EXPECT_EQ(ridden->stableMaster, 0);
    EXPECT_TRUE(Hear("stable spot"));
    EXPECT_EQ(Output().npc, Texts{"Groom: which pet?"});

    // War mode is switched on first, to show that stabling the pet ends it.
    me_->war = 1;
    EXPECT_TRUE(Hear("stable rex"));
    EXPECT_EQ(Output().npc, Texts{"Groom: Your pet is now stabled, say claim REX to claim your pet"});
    EXPECT_EQ(rex->stableMaster, master->serial);
    EXPECT_TRUE(stabledpets.Find(master->serial, rex->serial));
    EXPECT_EQ(me_->war, 0);
    EXPECT_EQ(Only(Sent(watcher), 0x1D).size(), 1u) << "gone from every view";

    // Two hours later the fee is 7200 / 600 x 0.25 + 5.
    rex->stablingTime = 7200;
    // The price is told before the purse is looked at, so a speaker without gold hears both lines
    // and the pet stays in the stable.
    EXPECT_TRUE(Hear("claim rex"));
    EXPECT_EQ(Output().npc, (Texts{"Groom: That's 8 gold pieces", "Groom: you can't afford that 8"}));
    EXPECT_EQ(rex->stableMaster, master->serial);
    cWorldItem* pack = Box(me_, 21);
    // Ten gold covers the fee of 8 and leaves the 2 checked below. The failed claim for "tom"
    // comes in between, so that 2 also shows that it cost nothing.
    Into(pack, kGoldId, 10)->pileable = 1;
    // This player is sixty tiles off. The packets sent to him so far are read and dropped, so
    // anything found later could only come from the claim.
    const int32_t stranger = Player(160, 160);
    Output(stranger);
    EXPECT_TRUE(Hear("claim tom"));
    EXPECT_EQ(Output().npc, Texts{"Groom: sorry, I can't return that pet"});
    EXPECT_TRUE(Hear("claim rex"));
    EXPECT_EQ(Output().npc, (Texts{"Groom: That's 8 gold pieces", "Groom: Thx! Here's your pet"}));
    EXPECT_EQ(GoldIn(pack), 2);
    EXPECT_EQ(rex->stableMaster, 0);
    EXPECT_FALSE(stabledpets.Find(master->serial, rex->serial));
    EXPECT_EQ(Only(Sent(watcher), 0x78).size(), 1u);
    EXPECT_TRUE(Only(Sent(stranger), 0x78).empty()) << "drawn only where it can be seen";
}

// A guard with AI 6 deals in chaos shields and one with AI 7 in order shields, and each leaves the
// other's line unhandled. The guild's type then decides: 2 counts as chaos, 1 as order, and a
// guild of type 0 ends the line without a word.
TEST_F(NpcSpeechTest, GuildShieldsByGuildType) {
    cGuildStuff guilds;
    // The global points at a local object, so it has to be cleared again before the test returns.
    guildManager = &guilds;
    guilds.guilds[3].free = 0;
    guilds.guilds[3].type = 2;
    guilds.guilds[4].free = 0;
    guilds.guilds[4].type = 1;
    guilds.guilds[5].free = 0;
    guilds.guilds[5].type = 0;
    cWorldItem* pack = Box(me_, 21);
    struct Case {
        int32_t guardAi;
        const char* line;
        int32_t guild;
        bool shieldInPack;
        bool handled;
        Texts said;
    } cases[] = {
        {6, "chaos shield", 0, false, true, {"Guard: You must be in a chaos guild to get a shield!"}},
        {6, "chaos shield", 4, false, true, {"Guard: Sorry but you are in a order guild!"}},
        {6, "chaos shield", 5, false, true, {}},
        {6, "chaos shield", 3, false, true, {"Guard: Hi fellow guild member,here is your new shield."}},
        {6, "chaos shield", 3, true, true, {"Guard: you already have a shield!"}},
        {7, "order shield", 0, false, true, {"Guard: You must be in a order guild to get a shield!"}},
        {7, "order shield", 3, false, true, {"Guard: Sorry but you are in a chaos guild!"}},
        {7, "order shield", 4, false, true, {"Guard: Hi fellow guild member,here is your new shield."}},
        {7, "chaos shield", 3, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " guild " + std::to_string(c.guild));
        cCharacter* guard = Human(102, 100, "Guard");
        guard->npcAiType = c.guardAi;
        me_->guildNumber = c.guild;
        // The speaker holds a shield of the guard's own kind in every round. That alone does not
        // stop a new one from being given; a shield in the pack does, as the fifth row shows.
        cWorldItem* held = Wear(me_, c.guardAi == 6 ? 0x1BC3 : 0x1BC4, 2);
        cWorldItem* kept = c.shieldInPack ? Into(pack, 0x1BC3) : nullptr;
        EXPECT_EQ(Hear(c.line), c.handled);
        EXPECT_EQ(Output().npc, c.said);
        // Whether a shield was handed over is read from the expected words, which saves the table
        // another column.
        const bool given = c.said.size() == 1 && c.said[0].find("here is") != std::string::npos;
        EXPECT_EQ(held->deleted != 0, given) << "a shield in the hands goes for the new one";
        // A shield given away has already deleted the held one, so only a kept one is removed
        // here. The guard goes as well, or the next round would have two of them answering.
        if (held->deleted == 0) itemManager->DeleteItem(held);
        if (kept != nullptr) itemManager->DeleteItem(kept);
        charManager->DeleteChar(guard);
    }
    guildManager = nullptr;
}

// The answers are ordinary speech, so a second player five tiles from the speaker must get the
// same lines. Hour and minute are padded to two digits: 3 and 7 are said as "03 : 07".
TEST_F(NpcSpeechTest, SmallTalkOfTownsfolk) {
    cCharacter* clerk = Human(103, 100, "Mira");
    snprintf(region[255].name, sizeof region[255].name, "%s", "Orvalde");
    timeLightParms.HOUR = 3;
    timeLightParms.MINUTE = 7;
    timeLightParms.AMPM = 1;
    me_->region = 255;
    me_->pos.z = 5;
    const int32_t near = Player(105, 100);
    struct Case {
        const char* line;
        Texts said;
    } cases[] = {
        {"what is thy name", {"Mira: Hi my name is Mira."}},
        {"time please", {"Mira: It is now 03 : 07 in the evening."}},
        {"where am i", {"Mira: You are in Orvalde", "Mira: 100 100 (5)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(Hear(c.line));
        EXPECT_EQ(Output().npc, c.said);
        EXPECT_EQ(Output(near).npc, c.said) << "said to all around";
    }
    // With AMPM at 0 the hour still matters: 12 is told as evening and 11 as morning.
    timeLightParms.AMPM = 0;
    timeLightParms.HOUR = 12;
    Hear("time");
    EXPECT_EQ(Output().npc, Texts{"Mira: It is now 12 : 07 in the evening."});
    timeLightParms.HOUR = 11;
    Hear("time");
    EXPECT_EQ(Output().npc, Texts{"Mira: It is now 11 : 07 in the morning."});
    // A region without a name is spoken of as the wilderness; the coordinates follow all the same.
    region[255].name[0] = 0;
    Hear("location");
    EXPECT_EQ(Output().npc, (Texts{"Mira: You are in the wilderness", "Mira: 100 100 (5)"}));

    // Too far, evil, or not human: no answer.
    clerk->pos.x = 104;
    // At x 104 the clerk is four tiles away and silent, while at 103 she answered. Each obstacle
    // is taken away before the next one is tried, so each refusal has one cause.
    EXPECT_FALSE(Hear("name"));
    clerk->pos.x = 103;
    clerk->npcAiType = 2;
    EXPECT_FALSE(Hear("name"));
    clerk->npcAiType = 0;
    clerk->SetBody(0x00D9);
    EXPECT_FALSE(Hear("name"));
}

// Starts with an NPC who is near but on plane 1, then moves him to the speaker's plane and behind
// a wall. Distance is never the reason for silence, as three tiles is still within reach for
// "name".
TEST_F(NpcSpeechTest, OnlyNpcsOnThePlaneInSightAnswer) {
    cCharacter* other = Human(100, 101, "Elsewhere", 1);
    EXPECT_FALSE(Hear("name")) << "another plane, though at one tile";
    other->pos.plane = 0;
    // A wall item between speaker and NPC hides the NPC, not its pets.
    other->pos.y = 103;
    cWorldItem* wall = Ground(100, 102, kWallTile);
    (void)wall;
    EXPECT_FALSE(Hear("name"));
    // The pet stands even farther behind the same wall and obeys, so its hearing depends on
    // distance and not on sight.
    cCharacter* rex = Pet(100, 104, "Rex", me_);
    EXPECT_FALSE(Hear("rex come"));
    EXPECT_EQ(rex->followTarget, me_->serial);
    // With the wall gone the same line is answered from the same place, which shows that the wall
    // was what silenced him.
    itemManager->DeleteItem(wall);
    EXPECT_TRUE(Hear("name"));
}

// Gold and goods are tried one at a time, and either is enough to keep the vendor in place. Only
// with both gone is he deleted and replaced by a deed in the owner's pack.
TEST_F(NpcSpeechTest, PackUpOnlyAnEmptyVendor) {
    cCharacter* vendor = Human(102, 100, "Hawker");
    vendor->npcAiType = 17;
    vendor->SetOwnSerial(me_->serial);
    cWorldItem* vendorPack = Box(vendor, 21);
    Box(me_, 21);
    vendor->holdGold = 5;
    EXPECT_TRUE(Hear("packup"));
    EXPECT_EQ(Output().system, Texts{"Take your gold and goods first."});
    vendor->holdGold = 0;
    cWorldItem* goods = Into(vendorPack, 0x0F0E);
    EXPECT_TRUE(Hear("packup"));
    EXPECT_EQ(Output().system, Texts{"Take your gold and goods first."});
    EXPECT_EQ(vendor->freeFlag, 0);
    itemManager->DeleteItem(goods);
    EXPECT_TRUE(Hear("packup"));
    EXPECT_EQ(Output().system, Texts{"Packed up vendor Hawker."});
    EXPECT_EQ(vendor->freeFlag, 1);
    int32_t cursor = 0;
    // The pack was empty until now, so the first item found in it must be the deed.
    const cWorldItem* deed = NextItemInContainer(me_->GetBackpack()->serial, cursor);
    ASSERT_NE(deed, nullptr);
    EXPECT_STREQ(deed->name, "employment deed");
    EXPECT_EQ(deed->type, 217);
    EXPECT_EQ(deed->value, 2000);
}

// Takes one escort through its states: free, led by the speaker, and led by someone else. Every
// state has its own answer, and an escort hears only from the next tile, so the offer from two
// tiles away goes unheard.
TEST_F(NpcSpeechTest, EscortsAtOneTile) {
    snprintf(region[9].name, sizeof region[9].name, "%s", "Brightwater");
    cCharacter* escort = Human(102, 100, "Ada");
    escort->questType = 255;
    escort->questDestRegion = 9;
    // The setting is in seconds and the lifetime in milliseconds, so 600 becomes the 600000
    // checked below.
    srvParms.ESCORTACTIVEEXPIRE = 600;
    EXPECT_FALSE(Hear("i will take thee")) << "two tiles away";
    escort->pos.x = 101;
    EXPECT_TRUE(Hear("destination?"));
    EXPECT_EQ(Output().npc, Texts{"Ada: I am seeking an escort to Brightwater. Wilt thou take me there?"});
    EXPECT_TRUE(Hear("i will take thee"));
    EXPECT_EQ(Output().npc, Texts{"Ada: Lead on! Payment shall be made when we arrive at Brightwater."});
    EXPECT_EQ(escort->followTarget, me_->serial);
    EXPECT_EQ(escort->lifetime, servertime + 600000u);
    // The same offer from the one already leading gets a reminder, not a second start.
    EXPECT_TRUE(Hear("i will take thee"));
    EXPECT_EQ(Output().npc, Texts{"Ada: Lead on to Brightwater. I shall pay thee when we arrive."});
    // The leader is far out of sight, so his name must come from the escort's followTarget and not
    // from who is near.
    cCharacter* leader = Human(300, 300, "Bo");
    escort->SetFollowTarget(leader);
    EXPECT_TRUE(Hear("destination"));
    EXPECT_EQ(Output().npc, Texts{"Ada: I am already being escorted to Brightwater by Bo."});
    // A line without an escort keyword is left for others, even at one tile.
    EXPECT_FALSE(Hear("hello"));
}

// The rows build on each other, as bank and pack are never refilled: 200000 - 5000 = 195000, then
// - 100 = 194900, - 10 = 194890 and - 70000 = 124890. The check moves gold into a paper in the
// bank, so the pack gains only from withdrawals. Keep the order when adding rows.
TEST_F(NpcSpeechTest, BankerServices) {
    cCharacter* banker = Human(104, 100, "Banker");
    banker->npcAiType = 8;
    cWorldItem* pack = Box(me_, 21);
    cWorldItem* bank = Bank(me_, 200000);
    struct Case {
        const char* line;
        bool handled;
        Texts said;
        int32_t bankAfter;
        int32_t packAfter;
    } cases[] = {
        {"balance", true, {"Banker: Speaker's balance as of now is 200000."}, 200000, 0},
        {"check 4999", true, {"Banker: Speaker you can only get checks worth 5000gp to 1000000gp."}, 200000, 0},
        {"check 1000001", true, {"Banker: Speaker you can only get checks worth 5000gp to 1000000gp."}, 200000, 0},
        {"check 5000", true, {"Banker: Speaker your check has been placed in your bankbox, it is worth 5000."},
         195000, 0},
        {"withdraw 100", true, {"Banker: There you go sir!"}, 194900, 100},
        {"withdraw 0", false, {}, 194900, 100},
        {"withdraw -5", false, {}, 194900, 100},
        {"withdraw", false, {}, 194900, 100},
        {"withdraw 010", true, {"Banker: There you go sir!"}, 194890, 110},
        {"withdraw 70000", true, {"Banker: There you go sir!"}, 124890, 70110},
        {"withdraw 900000", true, {"Banker: Sorry you don't have enough gold in your bank account for that!"},
         124890, 70110},
        {"i want a check 5000", false, {}, 124890, 70110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The talk pause is cleared so that the answer to one row cannot keep the banker quiet in
        // the next.
        banker->npcTalkPause = 0;
        EXPECT_EQ(Hear(c.line), c.handled);
        EXPECT_EQ(Output().npc, c.said);
        EXPECT_EQ(GoldIn(bank), c.bankAfter);
        EXPECT_EQ(GoldIn(pack), c.packAfter);
    }
    // No pile holds more than a full stack.
    int32_t cursor = 0;
    // The loop has a fixed limit, so a search that failed to move on would not hang the test. The
    // 70000 withdrawn above is more than one pile can hold and has to arrive split.
    for (int n = 0; n < 20; ++n) {
        const cWorldItem* item = NextItemInContainer(pack->serial, cursor);
        if (item == nullptr) break;
        EXPECT_LE(item->amount, 65535);
    }
    int32_t checks = 0;
    cursor = 0;
    for (int n = 0; n < 20; ++n) {
        const cWorldItem* item = NextItemInContainer(bank->serial, cursor);
        if (item == nullptr) break;
        if (item->type == 405) {
            ++checks;
            EXPECT_EQ(item->morex, 5000);
            EXPECT_EQ(item->GetId(), 0x14F0);
        }
    }
    EXPECT_EQ(checks, 1);

    // "bank" anywhere in the line opens the box.
    EXPECT_TRUE(Hear("withdraw 5 from my bank"));
    const Heard h = Output();
    ASSERT_EQ(Only(h.packets, 0x24).size(), 1u);
    EXPECT_EQ(Only(h.packets, 0x24)[0].U32(1), static_cast<uint32_t>(bank->serial));
    // Opening the box takes the place of the withdrawal: the pack still holds 70110, without the 5
    // asked for.
    EXPECT_EQ(GoldIn(pack), 70110);
    // Beyond six tiles the banker does not hear.
    banker->pos.x = 107;
    EXPECT_FALSE(Hear("balance"));
}

// The keyword must open the line, and words after the number are ignored. A leading zero does not
// mean octal, "0X10" stops at the X and reads as 0, and a number too large is held at INT32_MAX.
// Zero stands for no usable amount, which is why the banker leaves such lines alone.
TEST_F(NpcSpeechTest, BankAmountsAreDecimal) {
    struct Case {
        const char* line;
        int32_t amount;
    } cases[] = {{"WITHDRAW 100", 100}, {"WITHDRAW 010", 10}, {"WITHDRAW 0X10", 0}, {"WITHDRAW -5", 0},
                 {"WITHDRAW 0", 0},     {"WITHDRAW", 0},      {"WITHDRAW  7 GOLD", 7}, {"GIVE WITHDRAW 7", 0},
                 {"WITHDRAW 99999999999", INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(ReadBankAmount(c.line, "WITHDRAW"), c.amount) << c.line;
}

TEST_F(NpcSpeechTest, TrainersTeachWhatTheyKnow) {
    cCharacter* trainer = Human(102, 100, "Tutor");
    trainer->canTrain = 1;
    trainer->baseSkill[25] = 800;  // magery
    trainer->baseSkill[27] = 10;   // tactics: listed, not taught
    srvParms.SKILLCAP = 700;
    EXPECT_TRUE(Hear("what can you teach"));
    EXPECT_EQ(Output().npc, Texts{"Tutor: I can teach thee the following skills: Magery, Tactics."});
    // The value 0xFF means that no skill has been chosen yet; naming one replaces it with the
    // skill's number.
    EXPECT_EQ(trainer->skillTaught, 0xFF);
    EXPECT_TRUE(Hear("train tactics"));
    EXPECT_EQ(Output().npc, Texts{"Tutor: I am sorry but I cannot train thee in that skill."});
    EXPECT_TRUE(Hear("teach me magery"));
    EXPECT_EQ(Output().npc, Texts{"Tutor: Thou wishest to learn of magery? Very well I, can train thee up to the "
                                  "level of 25 percent for 250 gold. Pay for less and I shall teach thee less."});
    // Both sides remember the deal: the pupil keeps the trainer's serial and the trainer the skill
    // number.
    EXPECT_EQ(me_->traineeSerial, trainer->serial);
    EXPECT_EQ(trainer->skillTaught, 25);

    // Skills count in tenths, so 250 is the 25 percent on offer and nothing is left to teach. The
    // refusal also ends the earlier deal.
    me_->baseSkill[25] = 250;
    EXPECT_TRUE(Hear("learn magery"));
    EXPECT_EQ(Output().npc, Texts{"Tutor: Thou wishest to learn of magery? I can teach thee no more than thou "
                                  "already knowest!"});
    EXPECT_EQ(me_->traineeSerial, -1);
    // Magery is lowered again so that it cannot be the reason. The sum is now 6900 + 100 = 7000
    // tenths, which is the cap of 700.
    me_->baseSkill[25] = 100;
    me_->baseSkill[0] = 6900;
    EXPECT_TRUE(Hear("learn magery"));
    EXPECT_EQ(Output().npc, Texts{"Tutor: Thou wishest to learn of magery? I can teach thee no more. Thou already "
                                  "knowest too much!"});
    trainer->canTrain = 0;
    EXPECT_TRUE(Hear("train"));
    EXPECT_EQ(Output().npc, Texts{"Tutor: I am sorry, but I have nothing to teach thee"});
}

// The vendor keeps a share and pays out the rest: of 95 he keeps 9 and pays 86, but a sum as small
// as 7 he keeps whole. One payout covers at most 65535, so from 70000 he pays 58981, keeps 6554
// and still holds 70000 - 65535 = 4465.
TEST_F(NpcSpeechTest, PlayerVendorPaysOut) {
    cCharacter* vendor = Human(102, 100, "Hawker");
    vendor->npcAiType = 17;
    vendor->SetOwnSerial(me_->serial);
    cWorldItem* pack = Box(me_, 21);
    struct Case {
        int32_t holds;
        const char* said;
        int32_t paid;
        int32_t stillHolds;
    } cases[] = {
        {95, "Today's purchases total 95 gold. I am keeping 9 gold for myself. Here is the remaining 86 gold. Have "
             "a nice day.",
         86, 0},
        {7, "Today's purchases total 7 gold. I am keeping 7 gold for myself. Here is the remaining 0 gold. Have a "
            "nice day.",
         0, 0},
        {70000, "Today's purchases total 65535 gold. I am keeping 6554 gold for myself. Here is the remaining 58981 "
                "gold. Have a nice day.",
         58981, 4465},
        {0, "I have no gold waiting for you.", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holds);
        vendor->holdGold = c.holds;
        // Payments pile up in the same pack from row to row, so only the difference is compared.
        const int32_t before = GoldIn(pack);
        EXPECT_TRUE(Hear("vendor gold"));
        EXPECT_EQ(Output().npc, Texts{std::string("Hawker: ") + c.said});
        EXPECT_EQ(GoldIn(pack) - before, c.paid);
        EXPECT_EQ(vendor->holdGold, c.stillHolds);
    }
    EXPECT_FALSE(Hear("gold")) << "not addressed";
    // Without an owner the vendor turns the speaker away, and the 50 gold must stay untouched.
    vendor->SetOwnSerial(-1);
    vendor->holdGold = 50;
    EXPECT_TRUE(Hear("hawker gold"));
    EXPECT_EQ(Output().npc, Texts{"Hawker: I don't work for you!"});
    EXPECT_EQ(vendor->holdGold, 50);

    // Buying is open to those who do not own the vendor. The cursor asks for the goods, and addx
    // keeps the vendor's serial for the answer.
    EXPECT_TRUE(Hear("vendor buy"));
    const Heard h = Output();
    EXPECT_EQ(h.npc, Texts{"Hawker: What would you like to buy?"});
    EXPECT_EQ(h.cursors, std::vector<int32_t>{224});
    EXPECT_EQ(addx[static_cast<uint32_t>(speaker_)], vendor->serial);
}

// The shop's worn boxes steer the trade: layer 26 holds what it sells and layer 28 samples of what
// it will buy. A line must address the shop, by a word such as "vendor" or by its name.
TEST_F(NpcSpeechTest, ShopkeepersSellAndBuy) {
    cCharacter* shop = Human(103, 100, "Grocer");
    cWorldItem* stock = Box(shop, 26);
    Box(shop, 27);
    cWorldItem* buys = Box(shop, 28);
    cWorldItem* apples = Into(stock, 0x09D0, 5);
    apples->value = 3;
    Into(buys, 0x09D0);
    EXPECT_FALSE(Hear("buy")) << "the keyword needs a word before it";
    EXPECT_FALSE(Hear("i buy")) << "not addressed";
    EXPECT_TRUE(Hear("vendor buy"));
    Heard h = Output();
    EXPECT_EQ(Only(h.packets, 0x3C).size(), 1u);
    EXPECT_EQ(Only(h.packets, 0x74).size(), 1u);
    EXPECT_EQ(Only(h.packets, 0x24).size(), 1u);
    // The shop is noted under the speaker's slot, with separate fields for buying and selling.
    EXPECT_EQ(vendorWindow[static_cast<uint32_t>(speaker_)].buyVendor, shop->serial);
    EXPECT_TRUE(Hear("grocer, I would like to buy"));
    Output();

    // Selling: nothing of interest, then an apple in the pack.
    cWorldItem* pack = Box(me_, 21);
    EXPECT_TRUE(Hear("shopkeeper sell"));
    h = Output();
    EXPECT_EQ(h.npc, Texts{"Grocer: Thou doth posses nothing of interest to me."});
    Into(pack, 0x09D0);
    EXPECT_TRUE(Hear("shopkeeper sell"));
    h = Output();
    EXPECT_EQ(Only(h.packets, 0x9E).size(), 1u);
    EXPECT_EQ(vendorWindow[static_cast<uint32_t>(speaker_)].sellVendor, shop->serial);

    // With nothing at all to sell, BUY goes on to the other responders.
    itemManager->DeleteItem(apples);
    EXPECT_FALSE(Hear("vendor buy"));
    EXPECT_EQ(Output().npc, Texts{"Grocer: I have nothing to sell"});
}

// Through the whole speech path: a line a responder answered is echoed to the
// speaker only; one it left alone reaches the players around.
TEST_F(NpcSpeechTest, AnsweredLinesReachNoOtherPlayer) {
    // Here the line arrives as a client packet through Dispatch and not through Hear, so the real
    // routes and speech handlers must be in place first.
    UseServerRoutes();
    InstallSpeechHandlers();
    // The server settings are global, so the old value is kept and put back at the end for the
    // tests that follow.
    const int8_t savedLog = srvParms.SPEECH_LOG;
    srvParms.SPEECH_LOG = 0;
    const int32_t listener = Player(101, 100);
    cCharacter* banker = Human(102, 100, "Banker");
    banker->npcAiType = 8;
    struct Case {
        const char* said;
        bool answered;
    } cases[] = {
        {"bank", true},
        {"withdraw -5", false},  // no amount: the banker leaves the line alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        Dispatch(speaker_, testclient::SpeechPacket(c.said));
        // Reading takes the packets away, so they are kept in a variable for the two checks.
        const auto own = Sent(speaker_);
        EXPECT_EQ(Only(own, 0xAE).size(), 1u) << "always echoed";
        EXPECT_EQ(Only(own, 0x24).empty(), !c.answered);
        EXPECT_EQ(Only(Sent(listener), 0xAE).size(), c.answered ? 0u : 1u);
    }
    srvParms.SPEECH_LOG = savedLog;
}

}  // namespace
