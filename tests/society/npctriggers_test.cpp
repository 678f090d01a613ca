// NPC triggers: how a word, a speech line and a targeted tool start them,
// the NPC's disable time, and the NPC command vocabulary.
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/globalstate.h"
#include "core/SrvParms.h"
#include "interact/npcspeech.h"
#include "interact/speech.h"
#include "net/SndPkg.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "server/Timing.h"
#include "server/checks.h"
#include "society/npctriggers.h"
#include "society/trigger_fixture.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

// The tool scripts name their sections by body in hex, so this body runs SECTION x190 of
// wtrigrs.scp.
constexpr uint16_t kHermitBody = 0x0190;

// A run starts in one of two ways. Mode 1, used for the spoken word, runs the section of
// ntrigrs.scp that the NPC's trigger field names. Mode 0, used for a targeted tool, runs the
// section of wtrigrs.scp named after the NPC's body. Tests write the sections first, start a run
// and read with Collect what the player was sent.
class NpcTriggerTest : public TriggerTest {
protected:
    void SetUp() override {
        TriggerTest::SetUp();
        // The player stands at (10, 10), so the hermit is two tiles east and one south, inside
        // hearing range.
        npc_ = NewChar(12, 11, 0);
        npc_->npc = 1;
        npc_->account = -1;
        npc_->SetBody(kHermitBody);
        snprintf(npc_->name, sizeof npc_->name, "%s", "hermit");
        npc_->trigger = 1;
        // Stored in lower case while the tests pass the speech in capitals, so the match must not
        // depend on case.
        snprintf(npc_->trigWord, sizeof npc_->trigWord, "%s", "blessing");
        // The template that NADD 7 uses to make a creature.
        WriteScript(SLOT_NPC, "npc.scp", "SECTION NPC 7\n{\nNAME rabbit\nID 00CD\n}\n");
    }
    // Sections of ntrigrs.scp, each "TRG n".
    void NpcSections(const std::vector<std::pair<int, std::string>>& sections) {
        // Builds the whole file: {1, "TALK hi\n"} becomes SECTION TRG 1, a brace, the line and the
        // closing brace. A body has to end with a line break, or the brace would land on its last
        // command.
        std::string text;
        for (const auto& [n, body] : sections) text += "SECTION TRG " + std::to_string(n) + "\n{\n" + body + "}\n";
        WriteScript(SLOT_NTRIGRS, "ntrigrs.scp", text);
    }
    struct Heard {
        Texts system;
        Texts npc;  // what the NPC said
        std::vector<SentPacket> packets;
    };
    // Takes the packets sent since the last call to Sent and sorts the texts. Speech packet 0x1C
    // has the speaker's serial at offset 3 and its text at 44, after the 30-byte name, so words of
    // other speakers stay out of npc.
    Heard Collect() {
        Heard h;
        h.packets = Sent(slot_);
        for (const SentPacket& p : h.packets)
            if (p.id == 0x1C && p.U32(3) == static_cast<uint32_t>(npc_->serial)) h.npc.push_back(p.Text(44));
        h.system = SysTexts(h.packets);
        return h;
    }
    // Writes the body as section 1, so it runs in mode 1 while the NPC's trigger is still 1.
    // Earlier packets are dropped first, so the result holds this run alone.
    Heard RunNpc(const std::string& body, int32_t mode = 1) {
        NpcSections({{1, body}});
        Sent(slot_);
        TriggerNpc(slot_, npc_, mode);
        return Collect();
    }
    // Returns whether the NPC took the line as its word. That is true even when a disabled NPC
    // merely refuses.
    bool Say(const char* upper) {
        Sent(slot_);
        return NpcTriggerWord(npc_, upper, user_, slot_);
    }
    // Finds a creature by the name that NEWNAME gave it. Freed slots are skipped, and the result
    // is null when there is no match.
    cCharacter* Made(const char* name) {
        for (int32_t i = 0; i < charManager->GetCapacity(); ++i) {
            cCharacter* c = charManager->GetChar(i);
            if (c != nullptr && c->freeFlag == 0 && strcmp(c->name, name) == 0) return c;
        }
        return nullptr;
    }
    cCharacter* npc_ = nullptr;
};

// The limit is 4 tiles on each axis and 5 units of height, up or down. Each limit has a row on it
// and one just past it, such as 5 and 6 above or -5 and -6 below.
TEST_F(NpcTriggerTest, TheWordIsHeardWithinFourTilesAndFiveUp) {
    NpcSections({{1, "TALK bless you\n"}});
    struct Case {
        int dx, dy, dz;
        bool heard;
    };
    const Case cases[] = {{4, 0, 0, true},  {5, 0, 0, false}, {0, -4, 0, true}, {0, 5, 0, false},
                          {1, 1, 5, true},  {1, 1, 6, false}, {1, 1, -5, true}, {1, 1, -6, false}};
    for (const Case& c : cases) {
        npc_->pos.x = static_cast<uint16_t>(user_->pos.x + c.dx);
        npc_->pos.y = static_cast<uint16_t>(user_->pos.y + c.dy);
        npc_->pos.z = static_cast<int8_t>(user_->pos.z + c.dz);
        EXPECT_EQ(Say("MAY I HAVE YOUR BLESSING"), c.heard) << c.dx << "," << c.dy << "," << c.dz;
        EXPECT_EQ(Collect().npc, c.heard ? Texts{"bless you"} : Texts{}) << c.dx << "," << c.dy << "," << c.dz;
    }
    EXPECT_FALSE(Say("HELLO"));
}

// The run itself sets the pause with DISABLE 60. Until it ends, the spoken word gets a spoken
// refusal, and the tool gets a system message, which the NPC's own disableMsg replaces when it is
// set.
TEST_F(NpcTriggerTest, ADisabledNpcRefusesInBothModes) {
    // The tool's section exists, so the refusal in mode 0 comes from the pause and not from a
    // missing section.
    WriteScript(SLOT_WTRIGRS, "wtrigrs.scp", "SECTION x190\n{\nTALK worked\n}\n");
    NpcSections({{1, "TALK worked\nDISABLE 60\n"}});
    EXPECT_TRUE(Say("BLESSING"));
    EXPECT_EQ(Collect().npc, Texts{"worked"});
    EXPECT_TRUE(Say("BLESSING"));
    EXPECT_EQ(Collect().npc, Texts{"I'm a little busy now! Leave me be!"});
    Sent(slot_);
    TriggerNpc(slot_, npc_, 0);
    EXPECT_EQ(Collect().system, Texts{"You cant work now! Wait more time!"});
    snprintf(npc_->disableMsg, sizeof npc_->disableMsg, "%s", "Meditating.");
    TriggerNpc(slot_, npc_, 0);
    EXPECT_EQ(Collect().system, Texts{"Meditating."});
    // A time in the past ends the pause without moving the clock.
    npc_->disabledUntil = servertime - 1;
    EXPECT_TRUE(Say("BLESSING"));
    EXPECT_EQ(Collect().npc, Texts{"worked"});
}

// The second run also uses mode 1, where the stock refusal is spoken by the NPC. A text set by
// DISABLEMSG goes to the player as a system message instead.
TEST_F(NpcTriggerTest, TheDisableTextOfTheSectionStaysWithTheNpc) {
    RunNpc("DISABLEMSG Come back later.\nDISABLE 30\n");
    EXPECT_STREQ(npc_->disableMsg, "Come back later.");
    EXPECT_EQ(RunNpc("TALK again\n").system, Texts{"Come back later."});
}

// IFOWNER ends the section with a message when the NPC's owner is not the player, so TALK is not
// reached. MISC BALANCE has the NPC speak the amount of gold in the player's bank box, here one
// pile of 150.
TEST_F(NpcTriggerTest, OwnershipAndTheBankBalance) {
    cCharacter* other = nullptr;
    Playing(30, 30, 2, &other);
    npc_->SetOwnSerial(other->serial);
    EXPECT_EQ(RunNpc("IFOWNER\nTALK yes master\n").system, Texts{"You do not own this creature."});
    npc_->SetOwnSerial(user_->serial);
    EXPECT_EQ(RunNpc("IFOWNER\nTALK yes master\n").npc, Texts{"yes master"});

    cWorldItem* bank = user_->GetBankBox(1);
    ASSERT_NE(bank, nullptr);
    cWorldItem* gold = Inside(bank->serial, held::kGold);
    gold->amount = 150;
    EXPECT_EQ(RunNpc("MISC BALANCE\n").npc, Texts{"You have 150 gp in your bank account!"});
}

// The second number of NADD is a lifetime in seconds. With the clock at 50000, 20 seconds end at
// 70000: the check at 69000 leaves the creature alone and the one at 71000 removes it. Without the
// number, lifetime stays 0 and the creature stays.
TEST_F(NpcTriggerTest, ASummonedCreatureVanishesWhenItsTimeIsUp) {
    ScopedClock clock(50000);
    // servertime does not follow the test clock by itself, so it is set to the same start.
    servertime = GetClock();
    // NEWNAME names the creature made last, which lets Made tell the two apart.
    RunNpc("NADD 7 20\nNEWNAME brief\nNADD 7\nNEWNAME lasting\n");
    cCharacter* brief = Made("brief");
    cCharacter* lasting = Made("lasting");
    ASSERT_NE(brief, nullptr);
    ASSERT_NE(lasting, nullptr);
    EXPECT_EQ(brief->pos.x, user_->pos.x + 1);
    EXPECT_EQ(brief->pos.y, user_->pos.y + 1);
    EXPECT_EQ(lasting->lifetime, 0u);
    const cCheckTimers timers;
    clock.Advance(19000);
    CheckNpc(brief, timers, GetClock());
    EXPECT_EQ(brief->freeFlag, 0);
    clock.Advance(2000);
    CheckNpc(brief, timers, GetClock());
    CheckNpc(lasting, timers, GetClock());
    EXPECT_NE(brief->freeFlag, 0);
    EXPECT_EQ(lasting->freeFlag, 0);
}

// SETID takes the body as two hex bytes, so 00 20 is 0x0020. The NPC shows body 1 instead, while
// trueBody keeps the number that was asked for. A valid body, 0x00CD, goes into both.
TEST_F(NpcTriggerTest, AnInvalidBodyShowsAsOneAndKeepsTheAskedOne) {
    RunNpc("SETID 00 20\n");  // 32 is no body
    EXPECT_EQ(npc_->GetBody(), 1);
    EXPECT_EQ(npc_->trueBody, 0x0020);
    const Heard h = RunNpc("SETID 00 CD\n");
    EXPECT_EQ(npc_->GetBody(), 0x00CD);
    EXPECT_EQ(npc_->trueBody, 0x00CD);
    EXPECT_FALSE(OfId(h.packets, 0x78).empty()) << "drawn anew";
}

TEST_F(NpcTriggerTest, TheTargetedNpcsOwnBodyChoosesTheSection) {
    WriteScript(SLOT_WTRIGRS, "wtrigrs.scp",
                "SECTION x190\n{\nTALK as a human\n}\nSECTION xcd\n{\nTALK as a rabbit\n}\n");
    // The cursor and the reply both carry the number 24, which leads the reply to the tool's
    // handler.
    TargetCursor(slot_, 24, "?");
    Sent(slot_);
    // The reply claims the rabbit's graphic: the hermit's body holds.
    Dispatch(slot_, testclient::TargetReplyPacket(24, static_cast<uint32_t>(npc_->serial), npc_->pos.x, npc_->pos.y,
                                                  0, 0x00CD));
    EXPECT_EQ(Collect().npc, Texts{"as a human"});

    // Far away the section does not run.
    npc_->pos.x = static_cast<uint16_t>(user_->pos.x + 19);
    Sent(slot_);
    TriggerNpc(slot_, npc_, 0);
    EXPECT_TRUE(Collect().npc.empty());
    // Back to 2 tiles, so that the plane is the one thing that keeps the NPC out of reach.
    npc_->pos.x = static_cast<uint16_t>(user_->pos.x + 2);
    npc_->pos.plane = 1;
    TriggerNpc(slot_, npc_, 0);
    EXPECT_TRUE(Collect().npc.empty()) << "another plane is out of reach";
    npc_->pos.plane = 0;
    // No section is named x191, which the player is told in a system message.
    npc_->SetBody(0x0191);
    TriggerNpc(slot_, npc_, 0);
    EXPECT_EQ(Collect().system, Texts{"You cant think of a way to use that."});
}

// Section 7 exists both as an item trigger and as an NPC section. REQCOLOR goes on to the item
// trigger, and the rest of section 1 is not run.
TEST_F(NpcTriggerTest, ChainsGoIntoItemTriggersOrTheNpcsOwnSections) {
    Triggers({{7, "MSG item seven\n"}});
    cWorldItem* tool = InPack(0x0F51);
    // Triggers that ask about the tool look at the item used last, so it is set here by hand.
    user_->lastUsedItem = tool->serial;
    NpcSections({{1, "REQCOLOR 00 00 7\nTALK not here\n"}, {7, "TALK npc seven\n"}});
    Sent(slot_);
    TriggerNpc(slot_, npc_, 1);
    Heard h = Collect();
    EXPECT_EQ(h.system, Texts{"item seven"});
    EXPECT_TRUE(h.npc.empty());

    // IFREQ runs NPC section 2 once; it does not come back to section 1.
    NpcSections({{1, "TALK one\nIFREQ xf51 2\nTALK one again\n"}, {2, "TALK two\n"}});
    Sent(slot_);
    TriggerNpc(slot_, npc_, 1);
    EXPECT_EQ(Collect().npc, (Texts{"one", "two"}));
    EXPECT_EQ(npc_->trigger, 1) << "the NPC keeps its own trigger";
}

// Section 1 chains to itself, since a skill of 1000 passes the check of CSKL each time. The 33
// lines are the first run and 32 chained ones; then the chain is cut and the console names the
// section.
TEST_F(NpcTriggerTest, AChainCycleStops) {
    NpcSections({{1, "TALK tick\nCSKL 0 1\n"}});
    user_->baseSkill[0] = 1000;
    ConsoleCapture console;
    Sent(slot_);
    TriggerNpc(slot_, npc_, 1);
    EXPECT_EQ(Collect().npc.size(), 33u);
    EXPECT_NE(console.Text().find("TRG 1"), std::string::npos);
}

// REMOVENPC marks the NPC as freed, but the object can still be read and written, so the commands
// after it in the same section take effect.
TEST_F(NpcTriggerTest, ARemovedNpcFinishesTheRun) {
    const Heard h = RunNpc("REMOVENPC\nTALK farewell\nSETWORD gone\n");
    EXPECT_NE(npc_->freeFlag, 0);
    EXPECT_EQ(h.npc, Texts{"farewell"});
    EXPECT_STREQ(npc_->trigWord, "gone");
}

// Words may still follow a removal, but a redraw would bring the NPC back on the client's screen,
// and a chained section would act for an NPC that is gone.
TEST_F(NpcTriggerTest, ARemovedNpcIsNeitherDrawnAgainNorChainedOn) {
    user_->baseSkill[0] = 1000;  // CSKL always passes
    InstallItemPacketHooks();      // the removal tells the clients (0x1D)
    struct Case {
        const char* first;
        const char* name;
    } cases[] = {
        {"REMOVENPC\nSETID 00 CD\n", "a new body in the same section"},
        {"REMOVENPC\nCSKL 0 2\n", "a chain to a section with a new body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run of the row before removed its NPC, so each row needs a new one.
        npc_ = NewChar(12, 11, 0);
        npc_->npc = 1;
        npc_->account = -1;
        npc_->SetBody(kHermitBody);
        npc_->trigger = 1;
        // Section 2 would both speak and redraw, so entering it would show in either check.
        NpcSections({{1, c.first}, {2, "SETID 00 CD\nTALK two\n"}});
        Sent(slot_);
        TriggerNpc(slot_, npc_, 1);
        const Heard h = Collect();
        EXPECT_NE(npc_->freeFlag, 0);
        EXPECT_TRUE(h.npc.empty()) << "the chain ends with its NPC";
        bool removed = false;
        for (const SentPacket& p : h.packets) {
            if (p.id == 0x1D && p.U32(1) == static_cast<uint32_t>(npc_->serial)) removed = true;
            // Order matters: a 0x78 before the removal is harmless, one after it fails the test.
            if (p.id == 0x78 && p.U32(3) == static_cast<uint32_t>(npc_->serial)) {
                EXPECT_FALSE(removed) << "drawn after its removal, body " << p.U16(7);
            }
        }
        // Without a removal packet the check in the loop could never fail, so the packet itself is
        // required.
        EXPECT_TRUE(removed);
    }
}

// 70000 does not fit a 16-bit coordinate; cut to size it would be 4464, a place that looks valid.
// The command must therefore be refused before anything is stored, with a warning that names the
// section. The second PUT shows that the one moved is the player, not the NPC.
TEST_F(NpcTriggerTest, APutOffTheMapMovesNobody) {
    LogCapture log;
    RunNpc("PUT 70000 70000 0\nTALK still here\n");
    EXPECT_EQ(user_->pos.x, 10);
    EXPECT_EQ(user_->pos.y, 10);
    EXPECT_TRUE(log.Contains('W', "PUT in SECTION TRG 1 of ntrigrs.scp"));
    RunNpc("PUT 20 21 0\n");
    EXPECT_EQ(user_->pos.x, 20);
}

// Keywords that make sense for items alone are skipped and do not end the section; REMOVE in
// particular leaves the NPC there to speak. TALK is said by the NPC, while MSG reaches the player
// as a system message.
TEST_F(NpcTriggerTest, ItemOnlyKeywordsAreIgnored) {
    npc_->hp = 10;
    const Heard h = RunNpc("TRONSK 52 5\nREMOVE\nCALCUSES 1\nONMSG on\nTALK still going\nMSG to you\n");
    EXPECT_EQ(h.npc, Texts{"still going"});
    EXPECT_EQ(h.system, Texts{"to you"});
}

TEST_F(NpcTriggerTest, TheNpcChangesForLaterConversations) {
    RunNpc("SETTRG 4\nSETWORD a very long trigger word that cannot fit\nSPEECH 9\nSETOWNER\nNPCACT 10\n");
    EXPECT_EQ(npc_->trigger, 4);
    // The text has 40 characters and 30 are kept, so the stored word is "a very long trigger word
    // that " with the space at its end.
    EXPECT_EQ(std::string(npc_->trigWord), std::string("a very long trigger word that cannot fit").substr(0, 30));
    EXPECT_EQ(npc_->speech, 9);
    EXPECT_EQ(npc_->ownSerial, user_->serial);
}

// SKL adds to the base skill, 500 + 100 = 600, and sends no skill packet 0x3A. For skill 60 the
// console gets a message that names the section.
TEST_F(NpcTriggerTest, SkillsChangeWithoutAnUpdate) {
    user_->baseSkill[3] = 500;
    const Heard h = RunNpc("SKL 3 100\n");
    EXPECT_EQ(user_->baseSkill[3], 600);
    EXPECT_TRUE(OfId(h.packets, 0x3A).empty());
    ConsoleCapture console;
    RunNpc("SKL 60 100\n");
    EXPECT_NE(console.Text().find("TRG 1"), std::string::npos);
}

// NEWNAME does not reach an item given by IDADD, so the gift keeps its own name.
TEST_F(NpcTriggerTest, GiftsAndEffectsFromTheNpc) {
    const Heard h = RunNpc("IDADD 0E ED\nNEWNAME renamed\nIDFX 36 D5\n");
    const auto gold = PackItems(held::kGold);
    ASSERT_EQ(gold.size(), 1u);
    EXPECT_EQ(gold[0]->amount, 1);
    EXPECT_STRNE(gold[0]->name, "renamed") << "an NPC gift is not the last item";
    // The effect flies from the NPC to the player: the serials sit at offsets 2 and 6, the
    // target's x at 17, and the explosion flag at 27 is 0.
    const auto fx = OfId(h.packets, 0x70);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].U32(2), static_cast<uint32_t>(npc_->serial));
    EXPECT_EQ(fx[0].U32(6), static_cast<uint32_t>(user_->serial));
    EXPECT_EQ(fx[0].U16(17), user_->pos.x);
    EXPECT_EQ(fx[0].U8(27), 0);
}

// At 10000 fame a further gain of 5 is answered with this text, spelled as the server sends it.
TEST_F(NpcTriggerTest, AFameAtTheTopHasItsOwnText) {
    user_->fame = 10000;
    EXPECT_EQ(RunNpc("FAME 5\n").system, Texts{"You are already the most gloriosus person in this world!"});
}

// The word PRAY in the player's line matches ON PRAY in the NPC's speech section 3. Its TRG 5
// writes 5 into the NPC's trigger, which was 1, and runs that section at once.
TEST_F(NpcTriggerTest, AScriptedSpeechLineStartsTheSectionItNames) {
    WriteScript(SLOT_SPEECH, "speech.scp", "SECTION SPEECH 3\n{\nON PRAY\nTRG 5\n}\n");
    npc_->speech = 3;
    const int32_t savedLog = srvParms.SPEECH_LOG;
    // Logging of speech is off while the line is dispatched. This fixture does not save the
    // parameters, so the test puts the old value back itself.
    srvParms.SPEECH_LOG = 0;
    InstallSpeechHandlers();
    NpcSections({{5, "TALK let us pray\n"}});
    Sent(slot_);
    Dispatch(slot_, testclient::SpeechPacket("pray with me"));
    EXPECT_EQ(npc_->trigger, 5);
    EXPECT_EQ(Collect().npc, Texts{"let us pray"});
    srvParms.SPEECH_LOG = savedLog;
}

// ---- The demo shard's scripts ----

class DemoNpcTriggerTest : public NpcTriggerTest {
protected:
    // Loads copies of the shipped script files, so these tests fail when a change to the data
    // breaks them. The base must run first, because it writes its own small npc.scp, which the
    // loop then replaces.
    void SetUp() override {
        NpcTriggerTest::SetUp();
        const std::pair<int, const char*> slots[] = {{SLOT_ITEMS, "items.scp"},
                                                     {SLOT_TRIGGERS, "triggers.scp"},
                                                     {SLOT_NTRIGRS, "ntrigrs.scp"},
                                                     {SLOT_NPC, "npc.scp"}};
        ConsoleCapture quiet;
        for (const auto& [slot, name] : slots)
            WriteScript(slot, name, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name));
    }
};

TEST_F(DemoNpcTriggerTest, TheHermitBlessesOnceAMinute) {
    ScopedClock clock(100000);
    servertime = GetClock();
    cCharacter* hermit = cCharStuff::AddNPC(-1, nullptr, 2170, 12, 11, 0);
    ASSERT_NE(hermit, nullptr);
    // Say and Collect work on npc_, so pointing it at the scripted hermit makes them address and
    // hear that one.
    npc_ = hermit;
    // Counts the pack anew at each call. The candle comes with the blessing, so a refusal must
    // leave the count as it was.
    const auto candles = [&] { return PackItems(0x0A28).size(); };
    EXPECT_TRUE(Say("GIVE ME YOUR BLESSING"));
    EXPECT_EQ(Collect().npc, Texts{"May the virtues guide thee, traveller."});
    EXPECT_EQ(candles(), 1u);
    EXPECT_TRUE(Say("BLESSING"));
    EXPECT_EQ(Collect().npc, Texts{"I'm a little busy now! Leave me be!"});
    EXPECT_EQ(candles(), 1u);
    // 61 seconds is just past the minute for which the blessing disables the hermit.
    clock.Advance(61000);
    servertime = GetClock();
    EXPECT_TRUE(Say("BLESSING"));
    EXPECT_EQ(Collect().npc, Texts{"May the virtues guide thee, traveller."});
    EXPECT_EQ(candles(), 2u);
}

// The ring's bonus must come off exactly as it went on, 60 to 65 and back to 60, whether the
// player takes the ring off or the strength check does.
TEST_F(DemoNpcTriggerTest, TheRingLendsStrengthWhileWornAndTheCiderHeals) {
    cWorldItem* ring = itemManager->SpawnScriptItem(-1, 5700, false);
    ASSERT_NE(ring, nullptr);
    ring->MoveTo(10, 11, 0);
    user_->strength = 60;
    PickUp(slot_, ring);
    EXPECT_EQ(SysTexts(Equip(slot_, ring, 8, user_)), Texts{"You feel the strength of the ring flow into you."});
    ASSERT_EQ(ring->contSerial, user_->serial);
    EXPECT_EQ(user_->strength, 65);
    EXPECT_EQ(SysTexts(PickUp(slot_, ring)), Texts{"The strength of the ring leaves you."});
    EXPECT_EQ(user_->strength, 60);

    // Too weak to keep it on: the check takes the ring off as a hand would.
    PickUp(slot_, ring);
    Equip(slot_, ring, 8, user_);
    ASSERT_EQ(user_->strength, 65);
    // The ring now asks for 200 strength against the 65 the player has with it on.
    ring->st = 200;
    InstallMessageHooks();
    Sent(slot_);
    // The check sends its own message first, then the ring's trigger runs as it would for a hand.
    // The bonus is gone, trigOn is 0 and the ring lies in the pack.
    user_->CheckEquipmentStrength();
    EXPECT_EQ(SysTexts(Sent(slot_)), (Texts{"You are not strong enough to keep ring of strength equipped!",
                                            "The strength of the ring leaves you."}));
    EXPECT_EQ(user_->strength, 60);
    EXPECT_EQ(ring->trigOn, 0);
    EXPECT_EQ(ring->contSerial, pack_->serial);

    cWorldItem* cider = itemManager->CreateScriptItem(-1, 5701);
    ASSERT_NE(cider, nullptr);
    pack_->AddItem(cider, -1, -1, false);
    user_->hp = 20;
    EXPECT_EQ(SysTexts(DoubleClickOn(cider)), Texts{"You drink the cider and feel refreshed."});
    EXPECT_EQ(user_->hp, 30);
    // The cider is used up by the drink; its object can still be read here, marked as deleted.
    EXPECT_TRUE(cider->deleted);
}

}  // namespace
