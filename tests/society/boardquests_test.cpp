// Board quests: notices composed from msgboard.scp, the escort's life from
// its spawner to its pay or its end, and bounties placed and raised.
#include "core/random.h"
#include "map/npcmove.h"
#include "server/Timing.h"
#include "server/checks.h"
#include "society/board_fixture.h"
#include "society/boardquests.h"
#include "society/msgboard.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

using Texts = std::vector<std::string>;

// Each list section names a single template, so whichever way one is picked the composed text is
// the same and the tests can compare whole notices. The number in the list leads to the section of
// the same kind and number: BOUNTY 7 leads to SECTION BOUNTY 7.
constexpr const char* kTemplates =
    "SECTION ESCORTS\n{\nESCORT 1\n}\n\n"
    "SECTION BOUNTYS\n{\nBOUNTY 7\n}\n\n"
    "SECTION ESCORT 1\n{\n%n %t waits at %l in %R\nand wants to go to %r.\n}\n\n"
    "SECTION BOUNTY 7\n{\n%g gold for %n %t\nlast seen in %R\n}\n";

class QuestTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        InstallBoardQuestHooks();
        WriteScript(SLOT_MSGBOARD, "msgboard.scp", kTemplates);
        // Regions 1 and 2 are the whole choice of destinations. An escort that starts in region 1
        // can therefore only be sent to region 2, and the tests expect that without fixing a seed.
        validEscortRegion[0] = 1;
        validEscortRegion[1] = 2;
        escortRegionCount = 2;
        // The expiry settings are in seconds, while servertime and lifetime count milliseconds.
        // That is why the tests multiply them by 1000.
        srvParms.ESCORTINITEXPIRE = 86400;
        srvParms.ESCORTACTIVEEXPIRE = 1800;
        srvParms.ESCORTDONEEXPIRE = 1800;
        PackOf(ch_);
    }
    void TearDown() override {
        // checkEntries is global and outlives the fixture, so the hook is cleared before the base
        // class takes the world down.
        checkEntries.escortRemove = nullptr;
        BoardTest::TearDown();
    }
    // Makes a character with no account that counts as an NPC. A test that needs a player's
    // character sets npc back to 0 afterwards. Name and title are cut to the size of their fields.
    static cCharacter* Person(const char* name, const char* title, int x, int y) {
        cCharacter* c = NewChar(x, y);
        c->npc = 1;
        c->account = -1;
        snprintf(c->name, sizeof c->name, "%s", name);
        snprintf(c->title, sizeof c->title, "%s", title);
        return c;
    }
    // The first seed from which the next draws make `holds` true.
    static uint32_t SeedWhere(bool (*holds)()) {
        // Each candidate seed starts a fresh generator, so holds() must make its draws in the same
        // order and with the same ranges as the code under test. ADD_FAILURE is used because the
        // fatal assertions cannot return a value; the caller then goes on with seed 1.
        for (uint32_t seed = 1; seed < 200000; ++seed) {
            ScopedSeed replica(seed);
            if (holds()) return seed;
        }
        ADD_FAILURE() << "no seed found";
        return 1;
    }
    // Keeps the speech packets whose serial at offset 3 is the speaker's, in the order they were
    // sent. The front of the result is thus the first thing said and the back the last.
    static std::vector<std::string> Heard(const std::vector<SentPacket>& sent, const cCharacter* speaker) {
        std::vector<std::string> out;
        for (const SentPacket& p : OfId(sent, 0x1C))
            if (p.U32(3) == static_cast<uint32_t>(speaker->serial)) out.push_back(p.Text(44));
        return out;
    }
    int32_t Gold() const { return ch_->CountItems(0x0EED, -1, -1); }
    // Runs the NPC's periodic check once at the current servertime. The check may delete the NPC,
    // so callers keep its serial beforehand and look it up again instead of using the pointer.
    void Expire(cCharacter* npc) {
        cCheckTimers timers;
        CheckNpc(npc, timers, servertime);
    }
};

// An unknown letter ends the expansion for the rest of the line, not just for itself: in the line
// with %q the name before it is filled in, but the known %t after it stays as written. A percent
// sign with no letter behind it is kept too.
TEST_F(QuestTest, PlaceholdersAreFilledUntilAnUnknownLetter) {
    cCharacter* subject = Person("Mira", "the weaver", 120, 130);
    subject->questDestRegion = 2;
    subject->questBountyReward = 450;
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {"%n %t", "Mira the weaver"},
        {"at %l", "at 120, 130"},
        {"from %R to %r", "from Brightvale to the Marsh"},
        {"%g gold", "450 gold"},
        {"100%", "100%"},
        {"%x then %n", "%x then %n"},
        {"%n and %q %t stays", "Mira and %q %t stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandQuestLine(c.line, subject), c.expected) << c.line;
}

TEST_F(QuestTest, AnExpandedLineIsCutTo254Characters) {
    cCharacter* subject = Person(std::string(40, 'n').c_str(), "", 1, 1);
    // The 260 plain letters alone pass the limit, so the cut falls before the placeholder and no
    // part of the name may show up in the result.
    const std::string line = std::string(260, 'a') + "%n";
    const std::string out = ExpandQuestLine(line.c_str(), subject);
    EXPECT_EQ(out.size(), 254u);
    EXPECT_EQ(out, std::string(254, 'a'));
}

TEST_F(QuestTest, AnEscortIsPostedOnItsRegionsBoardsAndListedThere) {
    cCharacter* npc = Person("Tobin", "the traveller", 105, 100);
    // Both fields start with values other than 0, so the zeros expected below prove that becoming
    // an escort resets them and makes the NPC stand still.
    npc->wanderMode = 2;
    npc->npcAiType = 1;
    ASSERT_TRUE(MsgBoardQuestEscortCreate(npc));
    EXPECT_EQ(npc->questType, 255);
    EXPECT_EQ(npc->questDestRegion, 2);
    // The NPC stands at 105, 100 in region 1. That region becomes the origin of the quest and also
    // gives the board files their name, region1.
    EXPECT_EQ(npc->questOrigRegion, 1);
    EXPECT_EQ(npc->wanderMode, 0);
    EXPECT_EQ(npc->npcAiType, 0);
    EXPECT_EQ(npc->lifetime, servertime + 86400u * 1000u);
    const IndexFile idx = ReadIndex("region1.bbi");
    ASSERT_EQ(idx.records.size(), 1u);
    // The status byte of an index record carries the kind of the post, 0xFF for an escort, the
    // same value as questType 255. A removed post has status 0 instead.
    EXPECT_EQ(idx.records[0].status, 0xFF);
    EXPECT_EQ(idx.records[0].subject, static_cast<uint32_t>(npc->serial));
    const std::vector<MessageRecord> msgs = ReadMessages("region1.bbp");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].kind, 0xFF);
    EXPECT_EQ(msgs[0].owner, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(msgs[0].author, "");
    EXPECT_EQ(msgs[0].subject, "Escort: Needed for the day.");
    EXPECT_EQ(msgs[0].lines, (Texts{"Tobin the traveller waits at 105, 100 in Brightvale", "and wants to go to the Marsh."}));
    const std::vector<SentPacket> list = OfId(OpenBoard(), 0x3C);
    ASSERT_EQ(list.size(), 1u);
    // The list packet holds the number of posts at offset 3 and its first entry from offset 5 on.
    // An entry begins with the post's serial, and its byte 6 is the kind.
    ASSERT_EQ(list[0].U16(3), 1);
    EXPECT_EQ(list[0].U8(5 + 6), 0xFF);
}

TEST_F(QuestTest, WithOneEscortRegionThatIsItsOwnTheNpcIsNoEscort) {
    // The one region left is region 1, where the NPC stands, so there is nowhere to send it. The
    // refusal comes before any post is written, hence no index file.
    escortRegionCount = 1;
    cCharacter* npc = Person("Tobin", "", 105, 100);
    ConsoleCapture con;
    EXPECT_FALSE(MsgBoardQuestEscortCreate(npc));
    EXPECT_NE(con.Text().find("No valid regions defined for escort quests"), std::string::npos);
    EXPECT_FALSE(FileExists(BoardPath("region1.bbi")));
}

TEST_F(QuestTest, ASpawnedEscortWithoutADestinationIsDeleted) {
    escortRegionCount = 1;
    cWorldItem* spawner = Ground(105, 100, 0x1F13);
    spawner->type = 125;
    WriteScript(SLOT_NPC, "npc.scp", "SECTION NPC 2180\n{\nNAME Tobin\nID 190\n}\n");
    ConsoleCapture con;
    // The NPC is made first and found to have no destination afterwards. The null result and the
    // spawner's count of 0 show that it is not left behind in the world as the spawner's child.
    EXPECT_EQ(cCharStuff::AddNPCForSpawner(spawner, 2180), nullptr);
    EXPECT_EQ(spawner->CountSpawnedChars(), 0);
    escortRegionCount = 2;
    cCharacter* escort = cCharStuff::AddNPCForSpawner(spawner, 2180);
    ASSERT_NE(escort, nullptr) << "with a destination it stays";
    EXPECT_EQ(escort->questType, 255);
    // One record after two attempts: the failed one left no notice on the board.
    EXPECT_EQ(ReadIndex("region1.bbi").records.size(), 1u);
}

TEST_F(QuestTest, AnUnacceptedEscortExpiresWithItsPost) {
    cCharacter* npc = Person("Tobin", "", 105, 100);
    ASSERT_TRUE(MsgBoardQuestEscortCreate(npc));
    const int32_t serial = npc->serial;
    // The deadline itself counts as expired. One millisecond before it the escort lives, and at
    // servertime equal to lifetime it goes.
    servertime += 86400u * 1000u - 1;
    Expire(npc);
    ASSERT_NE(FindCharBySerial(serial), nullptr) << "not yet";
    servertime += 1;
    Expire(npc);
    EXPECT_EQ(FindCharBySerial(serial), nullptr);
    // Removing a post does not shorten the index. The record stays in its place and its status
    // becomes 0.
    EXPECT_EQ(ReadIndex("region1.bbi").records.at(0).status, 0);
}

TEST_F(QuestTest, AnAcceptedEscortThatExpiresVanishesWithASound) {
    cCharacter* npc = Person("Tobin", "", 102, 100);
    ASSERT_TRUE(MsgBoardQuestEscortCreate(npc));
    const int32_t serial = npc->serial;
    MsgBoardQuestEscortRemovePost(npc);
    EXPECT_EQ(ReadIndex("region1.bbi").records.at(0).status, 0) << "taken on, the notice goes";
    // From here the test sets by hand what an accepted escort carries: a player to follow and the
    // shorter active lifetime of 1800 seconds. The queue is then emptied, so the sound found below
    // can only come from the expiry.
    npc->SetFollowTarget(ch_);
    npc->lifetime = servertime + 1800u * 1000u;
    Sent(slot_);
    servertime += 1800u * 1000u;
    Expire(npc);
    EXPECT_EQ(FindCharBySerial(serial), nullptr);
    bool sound = false;
    for (const SentPacket& p : OfId(Sent(slot_), 0x54)) sound |= p.U16(2) == 0x1FE;
    EXPECT_TRUE(sound);
}

// The draw is the product of the two random numbers made on arrival; low and high bound the gold
// paid for it.
struct PayCase {
    int32_t draw;
    int32_t low, high;
};
// SeedWhere takes a plain function pointer, and a lambda converts to one only if it captures
// nothing. The wanted product therefore travels through this global.
int32_t gWantedDraw = 0;

TEST_F(QuestTest, ArrivalPaysByTheDrawAndTheEscortLingers) {
    // The bounds for a draw of 20 are 20 + 75 and 20 + 100, so a small draw is paid with an
    // addition. A draw of 75 is paid as it is, and a draw of 0 pays nothing.
    const PayCase cases[] = {{20, 95, 120}, {75, 75, 75}, {0, 0, 0}};
    for (const PayCase& c : cases) {
        SCOPED_TRACE(c.draw);
        cCharacter* npc = Person("Tobin", "the traveller", 1101, 100);
        npc->questType = 255;
        npc->questDestRegion = 2;
        npc->SetFollowTarget(ch_);
        gWantedDraw = c.draw;
        const uint32_t seed = SeedWhere([] {
            // The first number goes into a variable because C++ does not fix the order in which
            // the operands of a product are evaluated. A product of 75 comes from 15 * 5 or 25 *
            // 3, for example, and 0 needs a second draw of 0.
            const int a = RandomInt(1, 30);
            return a * RandomInt(0, 20) == gWantedDraw;
        });
        // The same player collects in each round, so the pay is measured as the difference to what
        // he held before.
        const int32_t before = Gold();
        Sent(slot_);
        {
            // The seed must be set right before the arrival, since a draw in between would shift
            // the sequence that SeedWhere found.
            ScopedSeed draws(seed);
            MsgBoardQuestEscortArrive(npc, slot_);
        }
        const std::vector<SentPacket> sent = Sent(slot_);
        const int32_t paid = Gold() - before;
        EXPECT_GE(paid, c.low);
        EXPECT_LE(paid, c.high);
        const Texts said = Heard(sent, npc);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0], "Thank you Aldric for thy service. We have made it safely to the Marsh.");
        if (c.draw == 0)
            EXPECT_EQ(said.back(), "Alas, I seem to be a little short on gold. I have nothing to pay you with.");
        else
            EXPECT_EQ(said.back(), "Here is thy pay as promised.");
        // The system message is sent in the unpaid case too, and then names 0 gold coins.
        const std::string received = "You have just received " + std::to_string(paid) + " gold coins from Tobin the traveller";
        EXPECT_EQ(SysTexts(sent), Texts{received});
        EXPECT_EQ(npc->wanderMode, 2);
        EXPECT_FALSE(npc->HasFollowTarget());
        EXPECT_EQ(npc->questType, 0);
        EXPECT_EQ(npc->questDestRegion, 0);
        EXPECT_EQ(npc->ownSerial, -1);
        // The quest fields are cleared, but the NPC is not deleted. It wanders on with a new
        // lifetime taken from ESCORTDONEEXPIRE.
        EXPECT_EQ(npc->lifetime, servertime + 1800u * 1000u);
    }
}

TEST_F(QuestTest, ASecondBountyAddsTheFirstAndReplacesItsPost) {
    cCharacter* murderer = Person("Grimm", "the cutthroat", 300, 300);
    murderer->npc = 0;
    ASSERT_TRUE(BountyCreate(murderer, 300));
    EXPECT_EQ(murderer->questBountyReward, 300);
    EXPECT_EQ(murderer->questBountyPostSerial, 0x01000000);
    // The second bounty is added to the first, 300 + 500 = 800, and a new post with the next
    // serial announces the sum. The old record stays in the index with status 0, which is why the
    // board lists one post although the file holds two.
    ASSERT_TRUE(BountyCreate(murderer, 500));
    EXPECT_EQ(murderer->questBountyReward, 800);
    EXPECT_EQ(murderer->questBountyPostSerial, 0x01000001);
    const IndexFile idx = ReadIndex("global.bbi");
    ASSERT_EQ(idx.records.size(), 2u);
    EXPECT_EQ(idx.records[0].status, 0);
    EXPECT_EQ(idx.records[1].status, 0xFE);
    EXPECT_EQ(idx.records[1].subject, static_cast<uint32_t>(murderer->serial));
    const std::vector<MessageRecord> msgs = ReadMessages("global.bbp");
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].subject, "Bounty: Reward for capture.");
    EXPECT_EQ(msgs[1].lines, (Texts{"800 gold for Grimm the cutthroat", "last seen in Brightvale"}));
    const std::vector<SentPacket> list = OfId(OpenBoard(), 0x3C);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].U16(3), 1) << "one bounty post shows";

    // Deletion goes by the character's serial. It clears the reward and the post serial on the
    // character as well as the status of the record.
    ASSERT_TRUE(BountyDelete(murderer->serial));
    EXPECT_EQ(murderer->questBountyReward, 0);
    EXPECT_EQ(murderer->questBountyPostSerial, 0);
    EXPECT_EQ(ReadIndex("global.bbi").records[1].status, 0);
}

TEST_F(QuestTest, ABountyBelowOneIsRefused) {
    cCharacter* murderer = Person("Grimm", "", 300, 300);
    LogCapture log;
    EXPECT_FALSE(BountyCreate(murderer, 0));
    EXPECT_TRUE(log.Contains('W', "FAILED to place a bounty of 0 on Grimm"));
    EXPECT_FALSE(FileExists(BoardPath("global.bbi")));
}

TEST_F(QuestTest, WithdrawingABountyTakesOnlyWhatTheBankHolds) {
    cWorldItem* bank = ch_->GetBankBox(1);
    ASSERT_NE(bank, nullptr);
    cWorldItem* gold = Inside(bank->serial, 0x0EED);
    gold->amount = 100;
    gold->pileable = 1;
    const struct {
        int32_t amount;
        bool taken;
        int32_t left;
    } cases[] = {{0, false, 100}, {-5, false, 100}, {101, false, 100}, {60, true, 40}, {40, true, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(BountyWithdrawGold(ch_, c.amount), c.taken) << c.amount;
        EXPECT_EQ(ch_->CountBankGold(), c.left) << c.amount;
    }
}

TEST_F(QuestTest, WithoutABankBoxNothingIsWithdrawn) { EXPECT_FALSE(BountyWithdrawGold(ch_, 1)); }

TEST_F(QuestTest, QuestKindsOtherThanEscortAndBountyAreNotPosted) {
    cCharacter* subject = Person("Mira", "", 100, 100);
    ConsoleCapture con;
    // Post serials are not 0, so 0 serves as the answer for a quest that was not posted. The
    // console message prints 0xFD in decimal, as 253.
    EXPECT_EQ(MsgBoardPostQuest(subject->serial, 0xFD), 0u);
    EXPECT_EQ(MsgBoardPostQuest(subject->serial, 0x05), 0u);
    EXPECT_NE(con.Text().find("Invalid questType 253"), std::string::npos);
    EXPECT_NE(con.Text().find("undefined questType, aborting quest!"), std::string::npos);
}

TEST_F(QuestTest, ATemplateLongerThanAPostStopsBeforeTheBufferEnds) {
    std::string text = "SECTION ESCORTS\n{\nESCORT 1\n}\nSECTION ESCORT 1\n{\n";
    // The template has 200 lines of 200 letters, some 40,000 characters. The bounds below ask that
    // a good part of it is posted, more than 50 lines, but not all of it.
    for (int i = 0; i < 200; ++i) text += std::string(200, 'w') + "\n";
    text += "}\n";
    WriteScript(SLOT_MSGBOARD, "msgboard.scp", text);
    cCharacter* npc = Person("Tobin", "", 105, 100);
    ASSERT_TRUE(MsgBoardQuestEscortCreate(npc));
    const std::vector<MessageRecord> msgs = ReadMessages("region1.bbp");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_GT(msgs[0].lines.size(), 50u);
    EXPECT_LT(msgs[0].lines.size(), 200u);
    EXPECT_LE(msgs[0].length, kPostBufferSize + 64);
}

}  // namespace

namespace {

// The shipped demo data: the town's board and escort spawner from the
// first-start file, the shipped regions, templates and escort.
class DemoBoardTest : public QuestTest {
protected:
    void SetUp() override {
        QuestTest::SetUp();
        // The shipped scripts are copied into the test's directory, because they are opened there
        // by their bare names.
        for (const char* name : {"regions.scp", "msgboard.scp", "npc.scp"})
            ASSERT_TRUE(WriteFileText(name, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name)));
        ConsoleCapture quiet;
        // The slot owns its script, so the old one is deleted before the pointer is replaced.
        // LoadRegions then reads the new one from the slot.
        delete scriptSlots[SLOT_REGIONS];
        scriptSlots[SLOT_REGIONS] = new cScript("regions.scp", 0);
        ASSERT_TRUE(LoadRegions());
        WriteScript(SLOT_MSGBOARD, "msgboard.scp", ReadFileText("msgboard.scp"));
        WriteScript(SLOT_NPC, "npc.scp", ReadFileText("npc.scp"));
    }
    // X and Y of the first-start item of that template.
    static std::pair<int, int> DemoPlace(int number) {
        const std::string text = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/05108000_demo.qsf");
        // The newline in the search text keeps 5800 from matching a longer number such as 58001.
        // The second form finds items that carry their template number only in a comment.
        size_t at = text.find("ITEM_SCP " + std::to_string(number) + "\n");
        if (at == std::string::npos) at = text.find("// items.scp " + std::to_string(number) + "\n");
        EXPECT_NE(at, std::string::npos) << number;
        if (at == std::string::npos) return {0, 0};
        int x = 0, y = 0;
        sscanf(text.c_str() + text.find("X ", at), "X %d", &x);
        sscanf(text.c_str() + text.find("Y ", at), "Y %d", &y);
        return {x, y};
    }
};

TEST_F(DemoBoardTest, TheTownBoardShowsTheEscortAndLeadingItToTheFieldsPays) {
    const auto [bx, by] = DemoPlace(5800);
    const auto [sx, sy] = DemoPlace(5801);
    board_->pos = cCoord(static_cast<uint16_t>(bx), static_cast<uint16_t>(by), 0, 0);
    ch_->pos = cCoord(static_cast<uint16_t>(bx + 1), static_cast<uint16_t>(by + 1), 0, 0);
    cWorldItem* spawner = Ground(sx, sy, 0x1F13);
    spawner->type = 125;
    spawner->morex = 2180;
    ConsoleCapture quiet;
    cCharacter* npc = cCharStuff::AddNPCForSpawner(spawner, 2180);
    ASSERT_NE(npc, nullptr);
    EXPECT_STREQ(region[static_cast<uint32_t>(npc->questOrigRegion)].name, "Orvalde");
    EXPECT_STREQ(region[static_cast<uint32_t>(npc->questDestRegion)].name, "the Orvalde fields");

    const std::vector<SentPacket> list = OfId(OpenBoard(), 0x3C);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].U16(3), 1);
    // The first entry of the list starts with the serial of the post, which the next request uses
    // to ask for its summary.
    const uint32_t post = list[0].U32(5);
    const std::vector<SentPacket> summary = OfId(Send(Request(4, Board(), post)), 0x71);
    ASSERT_EQ(summary.size(), 1u);
    // Offset 16 holds the length of the first string. Adding 1 and that length leads to the length
    // byte of the second string, the subject, whose text begins one byte later.
    size_t at = 16;
    at += 1 + summary[0].U8(at);
    EXPECT_EQ(summary[0].Text(at + 1), "Escort: Needed for the day.");

    // Taken on, and led into the fields at the player's side.
    npc->SetFollowTarget(ch_);
    npc->wanderMode = 1;
    MsgBoardQuestEscortRemovePost(npc);
    npc->MoveTo(1600, 1600, 0, true);
    ch_->pos = cCoord(1601, 1600, 0, 0);
    npc->region = FindRegion(1600, 1600);  // as its walk sets it
    ASSERT_EQ(npc->region, npc->questDestRegion);
    Sent(slot_);
    // The NPC stands in its destination region, so this movement pass takes the arrival path and
    // pays. No seed is fixed here, so the amount is open and only the start of the message is
    // compared.
    npcMovement2(servertime, npc);
    const std::vector<SentPacket> sent = Sent(slot_);
    ASSERT_EQ(SysTexts(sent).size(), 1u);
    EXPECT_EQ(SysTexts(sent)[0].rfind("You have just received ", 0), 0u);
    EXPECT_EQ(npc->questType, 0);
    EXPECT_EQ(OfId(OpenBoard(), 0x3C).at(0).U16(3), 0) << "the notice left the board";
}

}  // namespace
