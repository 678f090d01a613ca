// Privileges by target: SETPRIV, MAKEGM, MAKECNS, the clearance targets,
// the account comment and the GM log; nobody grants rights he lacks.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/globalstate.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/gm_fixture.h"
#include "gm/privtargets.h"
#include "net/prompts.h"
#include "server/death.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/worldhooks.h"

namespace {

constexpr const char* kRefusal = "You cannot grant rights you do not have.";

// Items whose trigger hook fired with mode 1, in call order. The hook lambda in SetUp captures
// nothing and so needs a global; SetUp empties it between tests.
std::vector<cWorldItem*> triggered;

std::string ScrollText(const SlotOutput& out) {
    for (const SentPacket& p : out.packets)
        if (p.id == 0xA6 && p.Size() >= 10) return p.Text(10, p.Size() - 10);
    return "<none>";
}

}  // namespace

class PrivTargetTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        InstallPrivTargets();
        saved_ = srvParms;
        savedHooks_ = worldHooks;
        triggered.clear();
        worldHooks.triggerwitem = [](int32_t, cWorldItem* item, int32_t mode) {
            if (mode == 1) triggered.push_back(item);
        };
        // Row 0 (GM) holds every bit of row 1 (Counselor) and two more.
        for (uint32_t w = 0; w < 7; ++w) {
            // The pattern moves up one bit per word, so a mixed-up word index shows. In word 6 its
            // highest bit is 17, below the two extra bits 20 and 21, so row 0 stays a strict
            // superset of row 1 in each word.
            metagm[1][w] = static_cast<int32_t>(0x00000F0Fu << w);
            metagm[0][w] = metagm[1][w] | static_cast<int32_t>(0x00300000u);
        }
        std::filesystem::create_directory("logs");
        snprintf(srvParms.LOGGINGPATH, sizeof srvParms.LOGGINGPATH, "logs");
        slot_ = Maker(kAdmin, &maker_);
    }
    void TearDown() override {
        srvParms = saved_;
        worldHooks = savedHooks_;
        // Deleting a null pointer does nothing, so tests that load no accounts need no special
        // case.
        delete accountManager;
        accountManager = nullptr;
        GmTest::TearDown();
    }

    // The order matters: the grant test casts 0 to 2 to a Rank and uses the same number to index
    // byRank and its list of rank names.
    enum Rank { kAdmin, kGm, kCounselor };

    // Returns the slot and hands the character back through out. An admin gets account 0 and no
    // clearance words, so whatever he may do rests on the account; the others keep account 5 and
    // get a full template.
    int32_t Maker(Rank rank, cCharacter** out) {
        cCharacter* c = nullptr;
        const int32_t slot = Staff(0, 5, &c);
        snprintf(c->name, sizeof c->name, "Maker");
        if (rank == kAdmin) {
            c->account = 0;
        } else {
            // Bytes and row match what MAKEGM and MAKECNS hand out in the tests below, so a maker
            // holds just his own rank's rights.
            const uint32_t row = rank == kGm ? 0 : 1;
            c->priv = rank == kGm ? 0xF7 : 0xB6;
            c->priv2 = rank == kGm ? 0xD9 : 0x8D;
            for (uint32_t w = 0; w < 7; ++w) c->priv3[w] = metagm[row][w];
        }
        *out = c;
        return slot;
    }

    cCharacter* Target(const char* name, int32_t account = 9) {
        cCharacter* c = nullptr;
        Staff(0, account, &c);
        snprintf(c->name, sizeof c->name, "%s", name);
        return c;
    }

    static cWorldItem* Wear(cCharacter* c, uint8_t layer, uint16_t id = 0x1517) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->layer = layer;
        item->SetContSerial(c->serial);
        return item;
    }

    // Arms the target cursor, throws away what that sent, then answers with the serial, so the
    // result holds just the effects of the answer. A negative slot means the admin from SetUp.
    SlotOutput Run(int32_t number, int32_t serial, int32_t slot = -1) {
        if (slot < 0) slot = slot_;
        TargetCursor(slot, number, "x");
        Output(slot);
        Answer(slot, static_cast<uint32_t>(serial));
        return Output(slot);
    }

    cSrvParms saved_;
    cWorldHooks savedHooks_;
    int32_t slot_ = -1;
    cCharacter* maker_ = nullptr;
};

// ---- MAKEGM, MAKECNS ----

TEST_F(PrivTargetTest, MakeGmTurnsAPlayerIntoAGameMaster) {
    cCharacter* p = Target("Bob");
    p->gmRegion = 4;
    p->strength = 20;
    cWorldItem* hair = Wear(p, 11);
    cWorldItem* beard = Wear(p, 16);
    cWorldItem* pack = Wear(p, 21, 0x0E75);
    pack->type = 1;
    cWorldItem* bank = Wear(p, 29, 0x09AB);
    cWorldItem* ring = Wear(p, 8);
    // Ring and robe carry the same trigger settings and differ in layer, 8 against 22, so the
    // layer alone decides which one fires.
    ring->trigOn = 1;
    ring->trigType = 2;
    cWorldItem* robe = Wear(p, 22);
    robe->trigOn = 1;
    robe->trigType = 2;  // layer 19 and up: no trigger

    Run(14, p->serial);
    EXPECT_EQ(std::string(p->name), "GM Bob");
    EXPECT_EQ(p->GetBody(), 0x03DB);
    EXPECT_EQ(p->trueBody, 0x03DB);
    EXPECT_EQ(p->skin, 0x8021);
    EXPECT_EQ(p->trueSkin, 0x8021);
    EXPECT_EQ(p->priv, 0xF7);
    EXPECT_EQ(p->priv2, 0xD9);
    EXPECT_EQ(p->gmRegion, 0);
    for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(p->priv3[w], metagm[0][w]);
    EXPECT_EQ(p->baseSkill[0], 1000);
    EXPECT_EQ(p->skill[48], 1000);
    EXPECT_EQ(p->strength, 100);
    EXPECT_EQ(p->hp, 100);
    EXPECT_EQ(p->mana, 100);
    EXPECT_TRUE(hair->deleted || hair->contSerial != p->serial);
    EXPECT_TRUE(beard->deleted || beard->contSerial != p->serial);
    EXPECT_EQ(pack->contSerial, p->serial);
    EXPECT_EQ(bank->contSerial, p->serial);
    for (cWorldItem* moved : {ring, robe}) {
        EXPECT_EQ(moved->contSerial, pack->serial);
        EXPECT_EQ(moved->layer, 0);
        EXPECT_EQ(moved->pos.z, 9);
        EXPECT_GE(moved->pos.x, 50);
        EXPECT_LT(moved->pos.x, 130);
    }
    // One entry proves that the ring fired once, and that neither the robe on layer 22 nor the
    // items without a trigger did.
    EXPECT_EQ(triggered, std::vector<cWorldItem*>{ring});
}

TEST_F(PrivTargetTest, MakeGmNamesAccountZeroAndNpcs) {
    struct Case {
        std::string before;
        std::string after;
    };
    const std::string long48(48, 'a');
    // A name that already begins with the letters GM stays as it is, even without a space: GMaster
    // is unchanged, while Gail gets the prefix. Forty-eight letters plus "GM " make 51, and the
    // expected name keeps the first 49.
    const Case cases[] = {{"GMaster", "GMaster"}, {"Gail", "GM Gail"}, {long48, ("GM " + long48).substr(0, 49)}};
    for (const Case& k : cases) {
        cCharacter* p = Target(k.before.c_str());
        Run(14, p->serial);
        EXPECT_EQ(std::string(p->name), k.after);
    }
    cCharacter* admin = Target("Root", 0);
    Run(14, admin->serial);
    // An account 0 target gets all bits in all seven words, -1 each, rather than a copy of
    // template row 0.
    for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(admin->priv3[w], -1);

    // An NPC has no connection: stripped by character, no crash.
    cCharacter* npc = Npc();
    snprintf(npc->name, sizeof npc->name, "Horse");
    Wear(npc, 5);
    Run(14, npc->serial);
    EXPECT_EQ(std::string(npc->name), "GM Horse");
    ASSERT_NE(npc->GetBackpack(), nullptr);
}

TEST_F(PrivTargetTest, MakeCounselorKeepsSkillsStatsAndRestriction) {
    // The name already carries the rank, so it must not be doubled; plain Ann further down does
    // get it. Unlike MAKEGM, this command must leave region, skill and strength alone.
    cCharacter* p = Target("Counselor Ann");
    p->gmRegion = 4;
    p->baseSkill[3] = 321;
    p->strength = 44;
    Run(15, p->serial);
    EXPECT_EQ(std::string(p->name), "Counselor Ann");
    EXPECT_EQ(p->skin, 0x8003);
    EXPECT_EQ(p->trueSkin, 0x8002);
    EXPECT_EQ(p->priv, 0xB6);
    EXPECT_EQ(p->priv2, 0x8D);
    EXPECT_EQ(p->gmRegion, 4);
    EXPECT_EQ(p->baseSkill[3], 321);
    EXPECT_EQ(p->strength, 44);
    for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(p->priv3[w], metagm[1][w]);
    cCharacter* q = Target("Ann");
    Run(15, q->serial);
    EXPECT_EQ(std::string(q->name), "Counselor Ann");
}

// ---- The GM log ----

TEST_F(PrivTargetTest, GmLogLinesUnderTheMakersSafeName) {
    const uint32_t s = static_cast<uint32_t>(slot_);
    cCharacter* p = Target("Bob");
    srvParms.GM_LOG = 0;
    // For target 9 these per-slot bytes carry the new priv and priv2, so Bob is to get 0x81 and
    // 0x00.
    addid1[s] = 0x81;
    addid2[s] = 0x00;
    Run(9, p->serial);
    EXPECT_EQ(p->priv, 0x81);
    // The grant itself went through, so an empty directory shows that the switch stops the log and
    // not the command.
    EXPECT_TRUE(std::filesystem::is_empty("logs"));

    srvParms.GM_LOG = 1;
    // The file name must lose the path part: used as it stands, logs/../x.gm_log would come out as
    // x.gm_log beside the logs directory. The lines inside still carry the full name.
    snprintf(maker_->name, sizeof maker_->name, "../x");
    Run(9, p->serial);
    Run(14, p->serial);
    Run(15, Target("Cid")->serial);
    EXPECT_FALSE(FileExists("x.gm_log"));
    ASSERT_TRUE(FileExists("logs/x.gm_log"));
    const std::string text = ReadFileText("logs/x.gm_log");
    EXPECT_NE(text.find("../x as given Bob Priv [81][0]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("../x as made Bob a GM.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("../x as made Cid a Counselor.\n"), std::string::npos) << text;
    EXPECT_LT(text.find("Priv [81][0]"), text.find("a GM."));
}

// ---- Grants never exceed the maker's rights ----

TEST_F(PrivTargetTest, GrantsStayWithinTheMakersRights) {
    const int32_t gmRow = FindCommandRow("MAKEGM");
    ASSERT_GE(gmRow, 0);
    const CommandTableEntry& row = commandTable[gmRow];
    ASSERT_NE(row.word, kNoClearance);
    // Only the GM template holds this command.
    metagm[0][row.word] |= static_cast<int32_t>(1u << row.bit);
    // Both row changes must come before the loop below calls Maker, which copies the rows into the
    // maker's own clearance words.
    metagm[1][row.word] &= static_cast<int32_t>(~(1u << row.bit));

    // One kind of grant. apply fills the maker's per-slot arguments, may alter the target and
    // returns the target number; applied tells whether the grant took.
    struct Change {
        const char* name;
        std::function<int32_t(int32_t slot, cCharacter* target)> apply;  // target number
        std::function<bool(const cCharacter*)> applied;
        bool byRank[3];  // admin, GM, Counselor
    };
    const Change changes[] = {
        {"SETPRIV to GM bits",
         [](int32_t slot, cCharacter*) {
             // A Counselor's 0xB6 lacks the bits 0x41 of 0xF7, and his 0x8D lacks 0x10 of 0x91, so
             // he is refused. A GM's 0xF7 and 0xD9 cover both bytes.
             addid1[static_cast<uint32_t>(slot)] = 0xF7;
             addid2[static_cast<uint32_t>(slot)] = 0x91;
             return 9;
         },
         [](const cCharacter* c) { return c->priv == 0xF7; }, {true, true, false}},
        {"SETPRIV to states only",
         [](int32_t slot, cCharacter*) {
             addid1[static_cast<uint32_t>(slot)] = 0x00;
             // 0x6E is the complement of the 0x91 above. A GM's 0xD9 lacks 0x26 of it and a
             // Counselor's 0x8D lacks 0x62, yet all three ranks may set it: these bits count as
             // states, not as rights.
             addid2[static_cast<uint32_t>(slot)] = 0x6E;
             return 9;
         },
         [](const cCharacter* c) { return c->priv2 == 0x6E; }, {true, true, true}},
        {"MAKEGM", [](int32_t, cCharacter*) { return 14; }, [](const cCharacter* c) { return c->priv == 0xF7; },
         {true, true, false}},
        {"MAKECNS", [](int32_t, cCharacter*) { return 15; }, [](const cCharacter* c) { return c->priv == 0xB6; },
         {true, true, true}},
        {"+ row",
         [gmRow](int32_t slot, cCharacter*) {
             // For target 225 addx names the command row and addy chooses, 1 to grant and 0 to
             // revoke.
             addx[static_cast<uint32_t>(slot)] = gmRow;
             addy[static_cast<uint32_t>(slot)] = 1;
             return 225;
         },
         [&row](const cCharacter* c) { return (static_cast<uint32_t>(c->priv3[row.word]) >> row.bit & 1u) != 0; },
         {true, true, false}},
        {"template 0",
         [](int32_t slot, cCharacter*) {
             const uint32_t s = static_cast<uint32_t>(slot);
             // Row 0 is exactly what the GM holds, while the Counselor lacks at least bits 20 and
             // 21 of each word.
             priv3a[s] = metagm[0][0];
             priv3b[s] = metagm[0][1];
             priv3c[s] = metagm[0][2];
             priv3d[s] = metagm[0][3];
             priv3e[s] = metagm[0][4];
             priv3f[s] = metagm[0][5];
             priv3g[s] = metagm[0][6];
             return 250;
         },
         [](const cCharacter* c) { return c->priv3[0] == metagm[0][0] && c->priv3[6] == metagm[0][6]; },
         {true, true, false}},
        {"seven words",
         [](int32_t slot, cCharacter*) {
             const uint32_t s = static_cast<uint32_t>(slot);
             priv3a[s] = priv3b[s] = priv3c[s] = priv3d[s] = priv3e[s] = priv3f[s] = priv3g[s] = -1;
             return 250;
         },
         [](const cCharacter* c) { return c->priv3[3] == -1; }, {true, false, false}},
        {"account-0 target",
         [](int32_t slot, cCharacter* target) {
             // 0x02 lies within the state bits that all ranks may set above, so a refusal here
             // comes from the target's account alone.
             target->account = 0;
             addid1[static_cast<uint32_t>(slot)] = 0x00;
             addid2[static_cast<uint32_t>(slot)] = 0x02;
             return 9;
         },
         [](const cCharacter* c) { return c->priv2 == 0x02; }, {true, false, false}},
    };
    ConsoleCapture quiet;
    const char* ranks[] = {"admin", "GM", "Counselor"};
    for (int32_t r = 0; r < 3; ++r) {
        cCharacter* maker = nullptr;
        const int32_t slot = Maker(static_cast<Rank>(r), &maker);
        for (const Change& k : changes) {
            cCharacter* target = Target("Bob");
            const int32_t number = k.apply(slot, target);
            // Taken after apply, which may change the target, and before the command runs.
            const uint8_t priv = target->priv, priv2 = target->priv2;
            const int32_t word = target->priv3[3];
            const SlotOutput out = Run(number, target->serial, slot);
            const bool expected = k.byRank[r];
            EXPECT_EQ(k.applied(target), expected) << ranks[r] << ": " << k.name;
            // The message must appear exactly when the grant fails, so a silent refusal is an
            // error too.
            EXPECT_EQ(std::find(out.messages.begin(), out.messages.end(), kRefusal) != out.messages.end(), !expected)
                << ranks[r] << ": " << k.name;
            if (!expected) {
                EXPECT_EQ(target->priv, priv) << ranks[r] << ": " << k.name;
                EXPECT_EQ(target->priv2, priv2) << ranks[r] << ": " << k.name;
                EXPECT_EQ(target->priv3[3], word) << ranks[r] << ": " << k.name;
                EXPECT_EQ(std::string(target->name), "Bob") << ranks[r] << ": " << k.name;
            }
        }
    }
}

TEST_F(PrivTargetTest, GrantRevokeAndListCommands) {
    const int32_t r = FindCommandRow("MAKEGM");
    ASSERT_GE(r, 0);
    const CommandTableEntry& e = commandTable[r];
    const uint32_t s = static_cast<uint32_t>(slot_);
    cCharacter* p = Target("Bob");
    addx[s] = r;
    addy[s] = 1;
    ConsoleCapture console;
    SlotOutput out = Run(225, p->serial);
    EXPECT_EQ(console.Text(), "setpriv3target: Bob\n");
    EXPECT_EQ(out.messages, std::vector<std::string>{"Bob has been granted access to the MAKEGM command."});
    EXPECT_EQ(static_cast<uint32_t>(p->priv3[e.word]), 1u << e.bit);
    // Bob can run the rows that need no clearance and those that share MAKEGM's word and bit.
    // Building the list from the table keeps it in row order.
    std::string expected = "Bob can execute the following commands:\n";
    for (int32_t n = 0; n < kCommandRows && commandTable[n].name != nullptr; ++n)
        if (commandTable[n].word == kNoClearance || (commandTable[n].word == e.word && commandTable[n].bit == e.bit))
            expected += std::string(" ") + commandTable[n].name;
    EXPECT_EQ(ScrollText(Run(226, p->serial)), expected);

    addy[s] = 0;
    out = Run(225, p->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Bob has been revoked access to the MAKEGM command."});
    for (int32_t w : p->priv3) EXPECT_EQ(w, 0);
    Run(225, p->serial);  // already clear: nothing changes
    for (int32_t w : p->priv3) EXPECT_EQ(w, 0);
}

// ---- Account comment ----

TEST_F(PrivTargetTest, AccountCommentAnswers) {
    ASSERT_TRUE(WriteFileText(kAccountFile, "SECTION ACCOUNT 3\n{\nNAME carol\nPASS pw\nCOMMENT warned twice\n}\n\n"
                                            "SECTION ACCOUNT 4\n{\nNAME dave\nPASS pw\n}\n\nEOF\n"));
    accountManager = new cAccounts();
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(accountManager->Load());
    }
    struct Case {
        int32_t account;
        const char* text;
    };
    // The two failures differ: 8 is a number that no account in the file has, while -1 means the
    // character has no account at all.
    const Case cases[] = {{3, "Account Comment: warned twice"},
                          {4, "No comment available for that character's account."},
                          {8, "Can't find character's account in ACCOUNTS.ADM file!!!"},
                          {-1, "No account available for that character."}};
    for (const Case& k : cases) {
        cCharacter* c = Npc();
        c->account = k.account;
        EXPECT_EQ(Run(48, c->serial).messages, std::vector<std::string>{k.text}) << k.account;
    }
}
