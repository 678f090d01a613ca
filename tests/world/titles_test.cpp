// Titles from titles.scp: the pieces, the paperdoll title and the
// single-click name line as the viewer's client receives it.
#include "world/titles.h"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <functional>
#include <string>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "net/game_fixture.h"
#include "society/guildstones.h"

namespace {

// Short, distinct words make a wrong pick visible in a failed comparison. The gaps are deliberate
// test input: MAGERY appears twice and the later line wins, NO_TITLE stands for an empty text, the
// K<10000 row has two of its five words, and no row covers a karma of 10000 or more.
const char kTitles[] =
    "SECTION OTHER\n{\n"
    "1_4KILLS K1\n5_9KILLS K5\n10_19KILLS K10\n20_49KILLS K20\n50_99KILLS K50\n>100KILLS K100\n"
    "ADMINTAG Adm\nSQUELCHEDTAG Sq\nOFFLINETAG Off\nLADYTAG Lady\nLORDTAG Lord\nINVULTAG Inv\n"
    "GMTAG Gm\nFROZENTAG Fz\nGUARDEDTAG Gd\nGUARDINGTAG Gg\nVENDORTAG Vd\nWARTAG War\n"
    "CRIMINALTAG Crim\nMURDERERTAG Mur\n}\n\n"
    "SECTION SKILL\n{\nALCHEMY Alchemist\nANATOMY NO_TITLE\nMAGERY Mage\nSWORDSMANSHIP Swordsman\n"
    "MAGERY Wizard\nNECROMANCY Necro\n}\n\n"
    "SECTION PROWESS\n{\nSK10 P10\nSK20 P20\nSK30 P30\nSK40 P40\nSK50 P50\nSK60 P60\nSK70 P70\n"
    "SK80 P80\nSK90 P90\nSK100 P100\nSK110 P110\nSK120 P120\n}\n\n"
    "SECTION FAME\n{\n"
    "K<-625 a0 a1 a2 a3 a4\n"
    "K<625 N0 N1 N2 N3 NO_TITLE\n"
    "K<10000 h0 h1\n"
    "}\n";

// Indices into baseSkill. They follow the order of the names listed in RandomSkillTitles, where
// ALCHEMY is 0 and MAGERY is 25; NECROMANCY comes right after those 49 names.
constexpr int32_t kMagery = 25;
constexpr int32_t kAnatomy = 1;
constexpr int32_t kNecromancy = 49;

// Gives every test freshly loaded titles, a connected viewer and a target named Bob one tile away.
// Tests change fields of the two characters, then either compare the returned title or let
// GetSingleClickName send to the viewer's slot and decode the packets with NameLines. Titles,
// guilds, accounts and script slots are globals, so SetUp fills them and TearDown clears them and
// restores AOSMODE.
class TitlesTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        ResetScriptManager();
        savedAos_ = srvParms.AOSMODE;
        accountManager = new cAccounts();
        guildManager = new cGuildStuff();
        // Loads the titles after AOSMODE has been saved and the account and guild managers exist.
        UseTitles(kTitles);
        viewerSlot_ = Playing(100, 100, 2, &viewer_);
        strcpy(viewer_->name, "Viewer");
        bob_ = NewChar(101, 100);
        strcpy(bob_->name, "Bob");
        bob_->npc = 1;  // no offline tag unless a case asks for it
    }

    void TearDown() override {
        delete titles;
        // Deleted globals are set to null so that the base teardown and the next test do not meet
        // a dangling pointer.
        titles = nullptr;
        delete guildManager;
        guildManager = nullptr;
        delete accountManager;
        accountManager = nullptr;
        srvParms.AOSMODE = savedAos_;
        ResetScriptManager();
        GameNetTest::TearDown();
    }

    // titles.scp with this text, in its slot, and the titles loaded from it.
    void UseTitles(const std::string& text) {
        // The old titles and the old script go first, since the cTitles constructor takes its
        // texts from whatever is in the slot. An empty text leaves the slot null, which is how a
        // missing file is played.
        delete titles;
        titles = nullptr;
        delete scriptSlots[SLOT_TITLES];
        scriptSlots[SLOT_TITLES] = nullptr;
        if (!text.empty()) {
            // A failed write ends just this helper, not the calling test, and leaves titles null.
            ASSERT_TRUE(WriteFileText(scriptNames[SLOT_TITLES], text));
            ConsoleCapture quiet;
            scriptSlots[SLOT_TITLES] = new cScript(scriptNames[SLOT_TITLES], 0);
        }
        titles = new cTitles();
    }

    // The 0x1C packets the viewer got, checked for the name-line layout.
    struct NameLine {
        uint32_t serial;
        uint16_t colour;
        std::string text;
    };
    // Checks the fixed fields of each 0x1C packet and returns the varying ones: serial at 3,
    // colour at 10 and text from 44. It expects type 6 at offset 9, so a test that also gets a
    // guild line has to read Sent itself. Callers looping over cases rely on Sent handing out just
    // what arrived since the last call.
    std::vector<NameLine> NameLines(int32_t slot) {
        std::vector<NameLine> out;
        for (const SentPacket& p : Sent(slot)) {
            if (p.id != 0x1C) continue;
            EXPECT_GE(p.Size(), 46u);
            // EXPECT_GE records the failure but goes on, so this stops the fixed offsets from
            // being read out of a short packet.
            if (p.Size() < 46) continue;
            EXPECT_EQ(p.U16(1), p.Size());
            EXPECT_EQ(p.U16(7), 0x0101);
            EXPECT_EQ(p.U8(9), 6);
            EXPECT_EQ(p.U16(12), 3);
            // The 30 bytes from 14 to 43 stay zero; the name travels in the text instead.
            for (size_t i = 14; i < 44; ++i) EXPECT_EQ(p.U8(i), 0) << "name block byte " << i;
            const std::string text = p.Text(44);
            // The text, then two zero bytes: 46 + text length in all.
            EXPECT_EQ(p.Size(), 46 + text.size());
            EXPECT_EQ(p.U8(p.Size() - 1), 0);
            EXPECT_EQ(p.U8(p.Size() - 2), 0);
            out.push_back({p.U32(3), p.U16(10), text});
        }
        return out;
    }

public:
    // Bob as an online player: his own connection and account.
    void BobOnline() {
        // Public because the case lambdas call it through a TitlesTest reference, which protected
        // access would not allow from a derived test class.
        const int32_t slot = Open(true);
        currchar[static_cast<uint32_t>(slot)] = bob_->GetIndex();
        perm[static_cast<uint32_t>(slot)] = 1;
        // A player counts as offline unless the account manager knows him as online, so the npc
        // mark is removed together with the SetOnline call below.
        bob_->npc = 0;
        // Counts up across calls and tests, starting with 8, so no two Bobs share an account and
        // none gets account 0, which would show the admin tag.
        static int32_t account = 7;
        bob_->account = ++account;
        accountManager->SetOnline(bob_->account, bob_);
    }

protected:
    // The type decides the relation between guilds: 1 is Order, 2 is its opponent in the colour
    // test, and 0 is neither.
    static void Guild(int32_t number, const char* abbreviation, int32_t type) {
        cGuild& g = guildManager->guilds[number];
        g.free = 0;
        strcpy(g.abbreviation, abbreviation);
        g.type = type;
    }

    int8_t savedAos_ = 0;
    int32_t viewerSlot_ = -1;
    cCharacter* viewer_ = nullptr;
    cCharacter* bob_ = nullptr;
};

// Asks the four selectors separately about one character, so a wrong piece is not hidden inside a
// composed title.
TEST_F(TitlesTest, SelectorsPickTheEntryOfTheRules) {
    struct Case {
        const char* what;
        std::function<void(cCharacter&)> set;
        // Karma picks the first row whose limit lies above it, so -625 is not in K<-625 but in
        // K<625. Fame then picks the word within the row.
        const char* karmaFame;
        const char* kill;
        // Skills are stored in tenths. A value of 99 is 9.9 and below the first step, 999 still
        // gives P90, and 1300 stays at the last step, P120.
        const char* prowess;
        // With all skills at zero the first one, alchemy, is the best, which is why most rows
        // expect Alchemist. Necromancy at 900 is passed over while AOSMODE is off.
        const char* skill;
    };
    const Case cases[] = {
        {"karma -625 is the neutral row", [](cCharacter& c) { c.karma = -625; }, "N0", "", "", "Alchemist"},
        {"karma -626 is the row below", [](cCharacter& c) { c.karma = -626; }, "a0", "", "", "Alchemist"},
        {"fame 1250",
         [](cCharacter& c) {
             // Row K<-625 and the second word: fame 1250 has just reached the second step, giving
             // a1.
             c.karma = -626;
             c.fame = 1250;
         },
         "a1", "", "", "Alchemist"},
        {"fame 9999", [](cCharacter& c) { c.fame = 9999; }, "N3", "", "", "Alchemist"},
        {"fame 10000 on the female body",
         [](cCharacter& c) {
             // Fame 10000 selects the fifth word, here NO_TITLE and so empty. The tag is appended
             // with its leading space, which leaves " Lady".
             c.fame = 10000;
             c.SetBody(0x191);
         },
         " Lady", "", "", "Alchemist"},
        {"fame 10000 on the male body",
         [](cCharacter& c) {
             c.fame = 10000;
             c.SetBody(0x190);
         },
         " Lord", "", "", "Alchemist"},
        {"a negative fame counts as huge",
         [](cCharacter& c) {
             // Read as unsigned, -5 becomes 4294967291, which is far above 10000. It takes the
             // last word a4 and the lord tag as well.
             c.karma = -626;
             c.fame = -5;
             c.SetBody(0x190);
         },
         "a4 Lord", "", "", "Alchemist"},
        {"a missing word is empty",
         [](cCharacter& c) {
             // Karma 5000 uses the K<10000 row. Fame 2500 asks for its third word, but the row
             // ends after h1.
             c.karma = 5000;
             c.fame = 2500;
         },
         "", "", "", "Alchemist"},
        {"a row without a line",
         [](cCharacter& c) {
             // The fame would earn the lord tag, yet without a line for this karma the whole text
             // stays empty.
             c.karma = 20000;
             c.fame = 20000;
         },
         "", "", "", "Alchemist"},
        {"murderer with 4 kills",
         [](cCharacter& c) {
             // Four is the upper end of 1_4KILLS; the fifth kill moves on to K5.
             c.notoriety = 1;
             c.kills = 4;
         },
         "N0", "K1", "", "Alchemist"},
        {"criminal with 5 kills",
         [](cCharacter& c) {
             // Notoriety 2 gets a kill title just like notoriety 1.
             c.notoriety = 2;
             c.kills = 5;
         },
         "N0", "K5", "", "Alchemist"},
        {"murderer with 100 kills",
         [](cCharacter& c) {
             // Exactly 100 already takes the >100KILLS entry, despite the sign in its key.
             c.notoriety = 1;
             c.kills = 100;
         },
         "N0", "K100", "", "Alchemist"},
        {"innocent with 200 kills",
         [](cCharacter& c) {
             // Kills alone give no title: notoriety 4 leaves it empty even at 200.
             c.notoriety = 4;
             c.kills = 200;
         },
         "N0", "", "", "Alchemist"},
        {"best skill 9.9", [](cCharacter& c) { c.baseSkill[kMagery] = 99; }, "N0", "", "", "Wizard"},
        {"best skill 10.0", [](cCharacter& c) { c.baseSkill[kMagery] = 100; }, "N0", "", "P10", "Wizard"},
        {"best skill 99.9", [](cCharacter& c) { c.baseSkill[kMagery] = 999; }, "N0", "", "P90", "Wizard"},
        {"best skill 100.0", [](cCharacter& c) { c.baseSkill[kMagery] = 1000; }, "N0", "", "P100", "Wizard"},
        {"best skill 130.0", [](cCharacter& c) { c.baseSkill[kMagery] = 1300; }, "N0", "", "P120", "Wizard"},
        {"a NO_TITLE skill", [](cCharacter& c) { c.baseSkill[kAnatomy] = 500; }, "N0", "", "P50", ""},
        {"necromancy without AOSMODE does not count", [](cCharacter& c) { c.baseSkill[kNecromancy] = 900; }, "N0", "",
         "", "Alchemist"},
    };
    for (const Case& k : cases) {
        // A fresh character for each case keeps skills and body of the previous one from leaking
        // in.
        cCharacter* c = NewChar(10, 10);
        c->karma = 0;
        c->fame = 0;
        c->notoriety = 4;
        c->SetBody(0x190);
        k.set(*c);
        EXPECT_EQ(titles->KarmaFameTitle(c), k.karmaFame) << k.what;
        EXPECT_EQ(titles->KillTitle(c), k.kill) << k.what;
        EXPECT_EQ(titles->ProwessTitle(c), k.prowess) << k.what;
        EXPECT_EQ(titles->SkillTitle(c), k.skill) << k.what;
    }
}

TEST_F(TitlesTest, AosModeReadsTheThreeLaterSkills) {
    // Set ahead of the reload so that both reading the script and choosing the best skill happen
    // in this mode.
    srvParms.AOSMODE = 1;
    UseTitles(kTitles);
    cCharacter* c = NewChar(10, 10);
    c->baseSkill[kNecromancy] = 900;
    EXPECT_EQ(titles->SkillTitle(c), "Necro");
    EXPECT_EQ(titles->ProwessTitle(c), "P90");
}

// RAND makes SkillTitle draw another skill's title, and that one may be RAND again. The draws have
// to be limited, or a file with nothing but RAND would never give an answer.
TEST_F(TitlesTest, RandomSkillTitles) {
    std::string allRand = "SECTION SKILL\n{\n";
    const char* names[] = {"ALCHEMY",       "ANATOMY",         "ANIMALLORE",    "ITEMID",      "ARMSLORE",
                           "PARRYING",      "BEGGING",         "BLACKSMITHING", "BOWCRAFT",    "PEACEMAKING",
                           "CAMPING",       "CARPENTRY",       "CARTOGRAPHY",   "COOKING",     "DETECTINGHIDDEN",
                           "ENTICEMENT",    "EVALUATINGINTEL", "HEALING",       "FISHING",     "FORENSICS",
                           "HERDING",       "HIDING",          "PROVOCATION",   "INSCRIPTION", "LOCKPICKING",
                           "MAGERY",        "MAGICRESISTANCE", "TACTICS",       "SNOOPING",    "MUSICIANSHIP",
                           "POISONING",     "ARCHERY",         "SPIRITSPEAK",   "STEALING",    "TAILORING",
                           "TAMING",        "TASTEID",         "TINKERING",     "TRACKING",    "VETERINARY",
                           "SWORDSMANSHIP", "MACEFIGHTING",    "FENCING",       "WRESTLING",   "LUMBERJACKING",
                           "MINING",        "MEDITATION",      "STEALTH",       "REMOVETRAPS"};
    for (const char* n : names) allRand += std::string(n) + " RAND\n";
    // The section is still open here, so one more MINING line can be added; being the later of the
    // two, it replaces the RAND. The closing brace for the first text follows afterwards.
    std::string oneReal = allRand + "MINING Miner\n}\n";
    allRand += "}\n";

    cCharacter* c = NewChar(10, 10);
    // Magery becomes the best skill, and its own title is RAND in both files, so every call has to
    // draw.
    c->baseSkill[kMagery] = 500;
    UseTitles(allRand);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        ScopedSeed s(seed);
        EXPECT_EQ(titles->SkillTitle(c), "") << "seed " << seed;
    }
    // Only one title is real: a draw answers it or, after six "RAND"s, nothing.
    UseTitles(oneReal);
    int32_t miners = 0;
    // A separate seed per call makes the 400 results vary while the total stays the same on every
    // run.
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        ScopedSeed s(seed);
        const std::string t = titles->SkillTitle(c);
        EXPECT_TRUE(t == "Miner" || t.empty()) << t;
        if (t == "Miner") ++miners;
    }
    // 1 - (48/49)^6 of the draws find it: about 46 of 400.
    EXPECT_GT(miners, 15);
    // The standard deviation is about 6.4, so the limits lie almost five deviations below the mean
    // and more than six above it.
    EXPECT_LT(miners, 90);
}

// Compares whole titles. The order is "The", kill title, karma and fame title, staff tag and name,
// then ", The" with prowess and skill title; empty pieces leave no extra space.
TEST_F(TitlesTest, ComplexTitles) {
    struct Case {
        const char* what;
        std::function<void(cCharacter&)> set;
        const char* expected;
    };
    const Case cases[] = {
        {"own title",
         [](cCharacter& c) {
             // A title of the character's own replaces all computed pieces, the 50 kills included.
             // The space after the name belongs to the expected result.
             strcpy(c.title, "Sir");
             c.notoriety = 1;
             c.kills = 50;
         },
         "Sir Bob "},
        {"plain player", [](cCharacter&) {}, "The N0 Bob, The Alchemist"},
        {"account 0",
         [](cCharacter& c) {
             // Account 0 takes precedence: with the GM bit set as well, the tag is Adm and not Gm.
             c.account = 0;
             c.priv = 1;
         },
         "The N0 Adm Bob, The Alchemist"},
        {"GM restricted elsewhere",
         [](cCharacter& c) {
             c.priv = 1;
             // A gmRegion other than 0 limits the tag to that region, and 5 is not 7.
             c.gmRegion = 5;
             c.region = 7;
         },
         "The N0 Bob, The Alchemist"},
        {"GM in his region",
         [](cCharacter& c) {
             c.priv = 1;
             c.gmRegion = 5;
             c.region = 5;
         },
         "The N0 Gm Bob, The Alchemist"},
        {"unrestricted GM",
         [](cCharacter& c) {
             c.priv = 1;
             // Zero means no restriction, so the tag shows in region 7 too.
             c.gmRegion = 0;
             c.region = 7;
         },
         "The N0 Gm Bob, The Alchemist"},
        {"murderer mage",
         [](cCharacter& c) {
             // All pieces at once: 10 kills give K10, karma -626 gives a0, and skill 1000 gives
             // P100 with the later MAGERY title, Wizard.
             c.notoriety = 1;
             c.kills = 10;
             c.karma = -626;
             c.baseSkill[kMagery] = 1000;
         },
         "The K10 a0 Bob, The P100 Wizard"},
        {"no skill title, no prowess", [](cCharacter& c) { c.baseSkill[kAnatomy] = 50; }, "The N0 Bob"},
    };
    for (const Case& k : cases) {
        cCharacter* c = NewChar(10, 10);
        strcpy(c->name, "Bob");
        c->notoriety = 4;
        k.set(*c);
        EXPECT_EQ(titles->GetComplexTitle(c), k.expected) << k.what;
    }
    // A null character is answered with a text instead of being read.
    EXPECT_EQ(titles->GetComplexTitle(nullptr), "error");
}

// Everything that normally adds a word is set on the character, so what remains shows that no text
// is invented without a file. The leading space before Bob stays.
TEST_F(TitlesTest, MissingFileGivesPlainNames) {
    UseTitles("");
    cCharacter* c = NewChar(10, 10);
    strcpy(c->name, "Bob");
    c->account = 0;
    c->notoriety = 1;
    c->kills = 30;
    c->fame = 20000;
    c->baseSkill[kMagery] = 1000;
    EXPECT_EQ(titles->GetComplexTitle(c), " Bob");
    titles->GetSingleClickName(viewerSlot_, c, true);
    const auto lines = NameLines(viewerSlot_);
    ASSERT_EQ(lines.size(), 1u);
    char serial[40];
    const uint32_t s = static_cast<uint32_t>(c->serial);
    // The serial is split into its four bytes from the highest down, printed in hexadecimal
    // without padding.
    snprintf(serial, sizeof serial, "Bob[%x %x %x %x]", s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF);
    EXPECT_EQ(lines[0].text, serial);
}

TEST_F(TitlesTest, ReloadReplacesEveryText) {
    cCharacter* c = NewChar(10, 10);
    strcpy(c->name, "Bob");
    c->notoriety = 4;
    // Shows that the old texts were in use before the file is replaced.
    EXPECT_EQ(titles->GetComplexTitle(c), "The N0 Bob, The Alchemist");
    ASSERT_TRUE(WriteFileText(scriptNames[SLOT_TITLES],
                              "SECTION SKILL\n{\nALCHEMY Brewer\n}\nSECTION FAME\n{\nK<625 Plain\n}\n"));
    // Newer than the index, so the next lookup reads it again.
    struct utimbuf later {};
    later.actime = later.modtime = time(nullptr) + 100;
    ASSERT_EQ(utime(scriptNames[SLOT_TITLES], &later), 0);
    // Load runs on the existing object. UseTitles would build a new one, and texts left over from
    // the first file could not be noticed.
    titles->Load();
    EXPECT_EQ(titles->GetComplexTitle(c), "The Plain Bob, The Brewer");
    // Texts the new file lacks are gone, not kept from before.
    c->notoriety = 1;
    EXPECT_EQ(titles->KillTitle(c), "");
    // The new file has no OTHER section, so both the kill titles and the tags must end up empty.
    EXPECT_EQ(titles->tags[TAG_GM], "");
}

TEST_F(TitlesTest, PaperdollEntryAnswersTheComplexTitle) {
    // Fills the laterEntries hook that the next call goes through, so this covers the connection
    // and not just GetComplexTitle.
    InstallTitleEntries();
    strcpy(bob_->title, "Sir");
    EXPECT_STREQ(laterEntries.complexTitle(bob_), "Sir Bob ");
}

TEST_F(TitlesTest, SingleClickTexts) {
    // Static so that the lambda can read them without a capture and still serve as a plain
    // function pointer.
    static bool bobGuarded, viewerGuarded;
    // Statics survive a repeated run within one process, so they are reset here and again before
    // every case.
    bobGuarded = viewerGuarded = false;
    laterEntries.isGuarded = [](const cCharacter* c) {
        // Bob and the viewer are told apart by name, which lets a case guard one of them without
        // the other.
        return std::string(c->name) == "Bob" ? bobGuarded : viewerGuarded;
    };
    struct Case {
        const char* what;
        // Receives the fixture, the viewer and Bob, since some results depend on who looks or on
        // whether Bob is connected.
        std::function<void(TitlesTest&, cCharacter&, cCharacter&)> set;
        const char* expected;
    };
    const Case cases[] = {
        {"plain NPC", [](TitlesTest&, cCharacter&, cCharacter&) {}, "Bob"},
        {"squelched lord, offline",
         [](TitlesTest&, cCharacter&, cCharacter& b) {
             // Neither an NPC nor online, so the offline tag follows the name. The squelch tag and
             // the lord tag both stand before it, and the outer spaces are part of the text.
             b.npc = 0;
             b.squelched = 2;
             b.fame = 10000;
             b.SetBody(0x190);
         },
         " [Sq] Lord Bob [Off] "},
        {"online lady",
         [](TitlesTest& t, cCharacter&, cCharacter& b) {
             // Works on the bob_ member, which the loop has already pointed at this case's
             // character.
             t.BobOnline();
             b.fame = 12000;
             b.SetBody(0x191);
         },
         "Lady Bob"},
        {"a GM is no lord",
         [](TitlesTest& t, cCharacter&, cCharacter& b) {
             t.BobOnline();
             b.fame = 12000;
             b.SetBody(0x190);
             // This priv bit suppresses the lord tag although fame and body would earn it.
             b.priv = 0x80;
         },
         "Bob"},
        {"the viewer sees serials",
         [](TitlesTest&, cCharacter& v, cCharacter& b) {
             // The serial shows because of the viewer's bit, not Bob's. Bytes print without
             // padding: 0x0001A2B3 becomes 0 1 a2 b3.
             v.priv = 0x08;
             b.SetSerial(0x0001A2B3);
         },
         "Bob[0 1 a2 b3]"},
        {"invulnerable", [](TitlesTest&, cCharacter&, cCharacter& b) { b.priv = 0x04; }, "Bob [Inv]"},
        {"invulnerable admin",
         [](TitlesTest&, cCharacter&, cCharacter& b) {
             b.priv = 0x04;
             // Account 0 turns the invulnerable tag into the admin tag; the two are not shown
             // together.
             b.account = 0;
         },
         "Bob [Adm]"},
        {"GM", [](TitlesTest&, cCharacter&, cCharacter& b) { b.priv = 0x01; }, "Bob [Gm]"},
        {"GM restricted elsewhere",
         [](TitlesTest&, cCharacter&, cCharacter& b) {
             b.priv = 0x01;
             b.gmRegion = 5;
             b.region = 7;
         },
         "Bob"},
        {"frozen", [](TitlesTest&, cCharacter&, cCharacter& b) { b.priv2 = 0x02; }, "Bob [Fz]"},
        {"guarded", [](TitlesTest&, cCharacter&, cCharacter&) { bobGuarded = true; }, "Bob [Gd]"},
        {"guarding its guarded owner",
         [](TitlesTest&, cCharacter& v, cCharacter& b) {
             // The tag needs all of these: a tamed NPC of type 32, the viewer as its owner, and
             // that viewer being guarded.
             b.tamed = 1;
             b.npcAiType = 32;
             b.ownSerial = v.serial;
             viewerGuarded = true;
         },
         "Bob [Gg]"},
        {"guarding someone else",
         [](TitlesTest&, cCharacter& v, cCharacter& b) {
             b.tamed = 1;
             b.npcAiType = 32;
             // One off the viewer's serial, so the viewer's guarded state no longer matters.
             b.ownSerial = v.serial + 1;
             viewerGuarded = true;
         },
         "Bob"},
        {"owned vendor",
         [](TitlesTest&, cCharacter&, cCharacter& b) {
             // Type 17 alone is not enough, as the unowned vendor below shows; tamed has to be set
             // too.
             b.tamed = 1;
             b.npcAiType = 17;
         },
         "Bob [Vd]"},
        {"unowned vendor", [](TitlesTest&, cCharacter&, cCharacter& b) { b.npcAiType = 17; }, "Bob"},
        {"war", [](TitlesTest&, cCharacter&, cCharacter& b) { b.war = 1; }, "Bob [War]"},
        {"criminal",
         [](TitlesTest&, cCharacter&, cCharacter& b) {
             b.criminalTime = 100;
             // Three kills are still below the murderer limit, so the criminal tag shows. At 4 it
             // gives way to the murderer tag.
             b.kills = 3;
         },
         "Bob [Crim]"},
        {"murderer is no criminal",
         [](TitlesTest&, cCharacter&, cCharacter& b) {
             b.criminalTime = 100;
             b.kills = 4;
         },
         "Bob [Mur]"},
        {"tags in order",
         [](TitlesTest&, cCharacter&, cCharacter& b) {
             b.kills = 9;
             b.war = 1;
             b.priv2 = 0x02;
             // Both bits at once: 0x04 for invulnerable and 0x01 for GM. Without account 0 each
             // gets its own tag.
             b.priv = 0x05;
         },
         "Bob [Inv] [Gm] [Fz] [War] [Mur]"},
        {"temporal storage body", [](TitlesTest&, cCharacter&, cCharacter& b) { b.doppelganger = -1; },
         "Bob [temporal storage body]"},
    };
    for (const Case& k : cases) {
        bobGuarded = viewerGuarded = false;
        // Earlier Bobs keep their changed fields, so each case gets a new one. It is stored in the
        // member because BobOnline reads it from there.
        bob_ = NewChar(101, 100);
        strcpy(bob_->name, "Bob");
        bob_->npc = 1;
        // One case gives the viewer the serial bit, which would add a serial to every later name.
        viewer_->priv = 0;
        k.set(*this, *viewer_, *bob_);
        titles->GetSingleClickName(viewerSlot_, bob_, false);
        const auto lines = NameLines(viewerSlot_);
        ASSERT_EQ(lines.size(), 1u) << k.what;
        EXPECT_EQ(lines[0].text, k.expected) << k.what;
        EXPECT_EQ(lines[0].serial, static_cast<uint32_t>(bob_->serial)) << k.what;
    }
}

TEST_F(TitlesTest, ShowSerialFlag) {
    bob_->SetSerial(0x00123456);
    // The flag alone brings up the serial; the viewer has not been given the priv bit for it.
    titles->GetSingleClickName(viewerSlot_, bob_, true);
    const auto lines = NameLines(viewerSlot_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Bob[0 12 34 56]");
    EXPECT_EQ(lines[0].serial, 0x00123456u);
}

// Covers the order of precedence: storage body, same guild, admin account, opposed guilds and last
// notoriety, which is compared as a whole value. Notoriety 5 combines 1 and 4 but matches neither,
// so it gets the same colour as 2.
TEST_F(TitlesTest, NameColours) {
    Guild(1, "ONE", 1);
    Guild(2, "TWO", 2);
    Guild(3, "TRI", 0);
    struct Case {
        const char* what;
        std::function<void(cCharacter&, cCharacter&)> set;
        uint16_t colour;
    };
    const Case cases[] = {
        {"same guild",
         [](cCharacter& v, cCharacter& b) {
             // The shared guild wins over account 0, which would otherwise give 0x0035.
             v.guildNumber = b.guildNumber = 3;
             b.account = 0;
         },
         0x0043},
        {"Order and Chaos",
         [](cCharacter& v, cCharacter& b) {
             // Types 1 and 2 oppose each other, so the innocent notoriety does not decide the
             // colour.
             v.guildNumber = 1;
             b.guildNumber = 2;
             b.notoriety = 4;
         },
         0x0030},
        {"other guilds at peace",
         [](cCharacter& v, cCharacter& b) {
             // Types 1 and 0 are not opposed, and the colour falls back to the one for notoriety
             // 4.
             v.guildNumber = 1;
             b.guildNumber = 3;
             b.notoriety = 4;
         },
         0x005A},
        {"admin",
         [](cCharacter&, cCharacter& b) {
             // The admin colour hides the murderer notoriety.
             b.account = 0;
             b.notoriety = 1;
         },
         0x0035},
        {"murderer", [](cCharacter&, cCharacter& b) { b.notoriety = 1; }, 0x0026},
        {"innocent", [](cCharacter&, cCharacter& b) { b.notoriety = 4; }, 0x005A},
        {"notoriety 8", [](cCharacter&, cCharacter& b) { b.notoriety = 8; }, 0x0049},
        {"notoriety 16", [](cCharacter&, cCharacter& b) { b.notoriety = 16; }, 0x0030},
        {"criminal", [](cCharacter&, cCharacter& b) { b.notoriety = 2; }, 0x03B2},
        {"murderer and innocent bits", [](cCharacter&, cCharacter& b) { b.notoriety = 5; }, 0x03B2},
        {"temporal storage body in the same guild",
         [](cCharacter& v, cCharacter& b) {
             // Even in the viewer's own guild this body gets 0x0026, the colour of a murderer.
             v.guildNumber = b.guildNumber = 3;
             b.doppelganger = -1;
         },
         0x0026},
    };
    for (const Case& k : cases) {
        bob_ = NewChar(101, 100);
        strcpy(bob_->name, "Bob");
        bob_->npc = 1;
        // Guild membership set by one case would otherwise turn up in the next.
        viewer_->guildNumber = 0;
        k.set(*viewer_, *bob_);
        titles->GetSingleClickName(viewerSlot_, bob_, false);
        const auto lines = NameLines(viewerSlot_);
        ASSERT_EQ(lines.size(), 1u) << k.what;
        EXPECT_EQ(lines[0].colour, k.colour) << k.what;
    }
}

TEST_F(TitlesTest, GuildLineComesFirst) {
    Guild(4, "KOV", 1);
    bob_->guildNumber = 4;
    // Switches on the extra guild line, which then carries title, abbreviation and guild type in
    // the emote colour.
    bob_->guildToggle = 1;
    strcpy(bob_->guildTitle, "Knight");
    bob_->emoteColor = 0x0222;
    titles->GetSingleClickName(viewerSlot_, bob_, false);
    // Read directly since NameLines would report the guild line's type 0 as an error. The order of
    // the packets matters here as well.
    const auto packets = Sent(viewerSlot_);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].U8(9), 0);  // the guild line is plain speech
    EXPECT_EQ(packets[0].Text(44), "[Knight, KOV] [Order]");
    EXPECT_EQ(packets[0].U16(10), 0x0222);
    EXPECT_EQ(packets[1].U8(9), 6);
    EXPECT_EQ(packets[1].Text(44), "Bob");
}

TEST_F(TitlesTest, NothingForAnUnknownViewerOrNoCharacter) {
    // Has to exist before the calls so that the message about the bad index is caught.
    LogCapture log;
    titles->GetSingleClickName(viewerSlot_, nullptr, false);
    EXPECT_TRUE(Sent(viewerSlot_).empty());
    // An index with no character behind it: the viewer cannot be found, so nothing is sent and the
    // index is logged.
    currchar[static_cast<uint32_t>(viewerSlot_)] = 99999;
    titles->GetSingleClickName(viewerSlot_, bob_, false);
    EXPECT_TRUE(Sent(viewerSlot_).empty());
    EXPECT_TRUE(log.Contains('C', "invalid char index <99999>"));
}

}  // namespace

namespace {

// Runs the data file from the source tree through the same loader as the small test texts.
// UseTitles writes a copy to the test's own path. An unreadable file would come back empty and
// fail the checks below rather than pass unnoticed.
TEST_F(TitlesTest, ShippedTitlesFillEveryEntry) {
    // Set before loading so that the skills which count just in this mode must have titles too.
    srvParms.AOSMODE = 1;
    UseTitles(ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/titles.scp"));
    for (int32_t i = 0; i < kNameTags; ++i) EXPECT_FALSE(titles->tags[i].empty()) << "tag " << i;
    for (int32_t i = 0; i < kSkillTitleSlots; ++i) EXPECT_FALSE(titles->skillTitles[i].empty()) << "skill " << i;
    for (int32_t i = 0; i < kProwessTitles; ++i) EXPECT_FALSE(titles->prowess[i].empty()) << "prowess " << i;
    for (int32_t r = 0; r < kKarmaRows; ++r) {
        // The first word may be empty, but it must not consist of the lord tag alone. The four
        // higher fame steps need a text in every karma row.
        EXPECT_NE(titles->karmaFame[r][0], " " + titles->tags[TAG_LORD]) << "row " << r;
        for (int32_t e = 1; e < 5; ++e) EXPECT_FALSE(titles->karmaFame[r][e].empty()) << "row " << r << " " << e;
    }
}

}  // namespace
