// The item maker: the material test by id and colour, the check over the
// entry's window, what each skill pays on success and on failure, the item
// with its rank, quality mark and maker, and the extras of chests and maps.
#include <cstring>
#include <string>
#include <vector>

#include "core/random.h"
#include "skills/blankmap.h"
#include "skills/crafting_fixture.h"

namespace {

// These numbers index ch_->skill and go to cSkills::MakeItem as its skill argument, so a made
// item's mark can be derived from them.
constexpr int32_t kBlacksmithing = 7;
constexpr int32_t kBowcraft = 8;
constexpr int32_t kCarpentry = 11;
constexpr int32_t kCartography = 12;
constexpr int32_t kTailoring = 34;
constexpr int32_t kTinkering = 37;
constexpr uint16_t kIngot = 0x1BF2;
constexpr uint16_t kLogs = 0x1BDD;
constexpr uint16_t kFeathers = 0x1BD1;
constexpr uint16_t kCloth = 0x1766;

// The SECTION number is what MakeItem is given, while ID is the hexadecimal graphic that Made()
// looks for. Items 1517 and 1518 share ID 1517, so only the colour tells them apart. The %NAME% in
// item 2002 is replaced by the test of the smith's mark, and item 339 is the key a chest gets.
const char* kItems =
    "SECTION ITEM 1517\n{\nID 1517\nNAME a shirt\n}\n"
    "SECTION ITEM 1518\n{\nID 1517\nNAME a red shirt\nCOLOR 0026\n}\n"
    "SECTION ITEM 2000\n{\nID 13FF\nNAME a katana\nNAME2 a fine katana\nLODAMAGE 10\nHIDAMAGE 20\nHP 50\nMAXHP 50\n}\n"
    "SECTION ITEM 2001\n{\nID 0E42\nNAME a wooden chest\nTYPE 1\n}\n"
    "SECTION ITEM 2002\n{\nID 1B73\nNAME %NAME%\nHP 40\nMAXHP 40\nDEF 10\n}\n"
    "SECTION ITEM 339\n{\nID 100F\nNAME a key\nTYPE 7\n}\n"
    "SECTION ITEM 70005\n{\nID 14EB\nNAME a map\n}\n";

class MakeItemTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        UseItems(kItems);
    }
    // A second call replaces the script written in SetUp, so a test can drop an item or rename one
    // before it calls MakeItem.
    void UseItems(const std::string& text) { WriteScript(SLOT_ITEMS, "items.scp", text); }

    // The crafting state as a chosen entry leaves it.
    void Entry(uint16_t material, int32_t needed, int32_t minSkill, uint16_t colour = 0xFFFF) {
        // Only five fields are written. Ranks, madeColour and secondMaterialId keep what they had,
        // so a test may set those before or after this call.
        ItemMakeState& m = Make();
        m.materialId = material;
        m.materialColour = colour;
        m.needed = needed;
        m.minSkill = minSkill;
        // The upper end of the window is five times the minimum but at least 200: a minimum of 300
        // gives 1500, while 0 gives 200.
        m.maxSkill = minSkill * 5 < 200 ? 200 : minSkill * 5;
    }
    // There is no separate amount for the second material. The state's needed figure applies to
    // both, so needed 2 costs two logs and two feathers.
    void Second(uint16_t material) { Make().secondMaterialId = material; }

    // NextInside advances the cursor and returns null at the end of the pack. Tests that loop
    // without a new character delete what this finds, or the next round would count the old items
    // too.
    std::vector<cWorldItem*> Made(uint16_t id) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        while (cWorldItem* item = pack_->NextInside(cursor))
            if (item->GetId() == id) out.push_back(item);
        return out;
    }
    // The sound's number is the 16-bit value at offset 2 of packet 0x54. Packet order is kept, so
    // comparing whole vectors also checks that no extra sound was sent.
    static std::vector<uint16_t> Sounds(const std::vector<SentPacket>& sent) {
        std::vector<uint16_t> out;
        for (const SentPacket& p : OfId(sent, 0x54)) out.push_back(p.U16(2));
        return out;
    }
    // The values of a state with no entry chosen. Here 0xFFFF stands for no recorded colour, since
    // colour 0 is itself a colour that can be asked for.
    void ExpectReset() {
        EXPECT_EQ(Make().materialId, 0);
        EXPECT_EQ(Make().needed, 0);
        EXPECT_EQ(Make().maxSkill, 0);
        EXPECT_EQ(Make().materialColour, 0xFFFF);
        EXPECT_EQ(Make().highestRank, 10);
    }
};

TEST_F(MakeItemTest, SuccessPaysInTheSkillsWayWithItsSound) {
    struct Case {
        const char* what;
        int32_t skill;
        uint16_t material;
        uint16_t second;
        int32_t needed;
        int32_t itemNumber;
        uint16_t madeId;
        std::vector<uint16_t> sounds;
    } cases[] = {
        {"smith", kBlacksmithing, kIngot, 0, 3, 2000, 0x13FF, {0x002A}},
        {"bowyer with feathers", kBowcraft, kLogs, kFeathers, 2, 2000, 0x13FF, {}},
        {"carpenter", kCarpentry, kLogs, 0, 4, 2000, 0x13FF, {0x023D}},
        {"tailor", kTailoring, kCloth, 0, 4, 1517, 0x1517, {0x0248}},
        {"tinker", kTinkering, kIngot, 0, 2, 2000, 0x13FF, {0x002A}},
    };
    srvParms.RANKSYSTEM = 2;  // rank set, no scaling: the figures stay readable
    for (const Case& c : cases) {
        // Each round gets a new character with an empty pack, which keeps the counts exact.
        // MakeItem is given a slot and not a character, so currchar has to point at the new one
        // before the call.
        pack_ = PackOf(ch_ = NewChar(1000, 1000));
        currchar[static_cast<uint32_t>(slot_)] = static_cast<int32_t>(ch_->GetIndex());
        snprintf(ch_->name, sizeof ch_->name, "%s", "Tess");
        // 500 lies inside the window of 300 to 1500 and below the 950 from which the sign of
        // madeWithSkill would matter.
        ch_->skill[c.skill] = 500;
        Stack(c.material, 10);
        if (c.second != 0) Stack(c.second, 10);
        Entry(c.material, c.needed, 300);
        if (c.second != 0) Second(c.second);
        // Takes the packets that the setup caused, so that the sounds and texts read later come
        // from MakeItem alone.
        Sent(slot_);
        calls_.clear();
        cSkills::MakeItem(slot_, c.itemNumber, c.skill);
        const auto sent = Sent(slot_);
        const auto made = Made(c.madeId);
        ASSERT_EQ(made.size(), 1u) << c.what;
        EXPECT_EQ(Count(c.material), 10 - c.needed) << c.what;
        if (c.second != 0) {
            EXPECT_EQ(Count(c.second), 10 - c.needed) << c.what;
        }
        EXPECT_EQ(Sounds(sent), c.sounds) << c.what;
        // The full list is compared, so a quality text, such as the rank test gets at rank 7,
        // would fail here.
        EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"You create the item and place it in your backpack."})
            << c.what;
        EXPECT_FALSE(OfId(sent, 0x11).empty()) << "the status window: " << c.what;
        ASSERT_EQ(calls_.size(), 1u) << c.what;
        EXPECT_EQ(calls_[0].skill, c.skill);
        EXPECT_EQ(calls_[0].low, 300);
        EXPECT_EQ(calls_[0].high, 1500);
        EXPECT_STREQ(made[0]->creator, "Tess") << c.what;
        // The stored figure is the skill number plus one, negated: blacksmithing, 7, gives -8. The
        // added one keeps a skill numbered 0 apart from the 0 of an unmarked item.
        EXPECT_EQ(made[0]->madeWithSkill, -(c.skill + 1)) << "not above 95.0: " << c.what;
        EXPECT_EQ(made[0]->movable, 1) << c.what;
        ExpectReset();
    }
}

// The cost is needed / 2 rounded down, raised to 1 when that gives 0: 7 costs 3, while both 1 and
// 0 cost 1.
TEST_F(MakeItemTest, FailureCostsHalfAtLeastOneWithTheSkillsSoundAndText) {
    struct Case {
        int32_t needed;
        int32_t taken;
    } cases[] = {{1, 1}, {7, 3}, {0, 1}};
    for (const Case& c : cases) {
        cWorldItem* ingots = Stack(kIngot, 10);
        Entry(kIngot, c.needed, 300);
        // Sets the result of the coming skill check. It is assigned again in each round because
        // the check of the round before has used it.
        checks_ = {false};
        cSkills::MakeItem(slot_, 2000, kBlacksmithing);
        const auto sent = Sent(slot_);
        EXPECT_EQ(Count(kIngot), 10 - c.taken) << c.needed;
        EXPECT_TRUE(Made(0x13FF).empty());
        EXPECT_EQ(Sounds(sent), std::vector<uint16_t>{0x002A});
        EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"You fail to create the item."});
        ExpectReset();
        // Removes the ingots left over, since Count adds up all stacks and the next round expects
        // to start from 10.
        itemManager->DeleteItem(ingots);
    }
}

// Id and colour must both match. In the first row the state asks for colour 0x0973 and the pack
// holds ingots of colours 0 and 0x0455, so nothing is made although there are 20 ingots of the
// right id.
TEST_F(MakeItemTest, MaterialIsCountedByTheStatesIdAndColour) {
    struct Case {
        const char* what;
        uint16_t stockId;
        uint16_t stockColour;
        uint16_t stateId;
        uint16_t stateColour;
        bool made;
    } cases[] = {
        {"plain ingots for coloured ones", kIngot, 0, kIngot, 0x0973, false},
        {"coloured ingots", kIngot, 0x0973, kIngot, 0x0973, true},
        {"ingots of the other id", 0x1BEF, 0, 0x1BEF, 0, true},
        {"the other id is not these", kIngot, 0, 0x1BEF, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        cWorldItem* other = Stack(kIngot, 10, 0x0455);  // never the right colour
        cWorldItem* stock = Stack(c.stockId, 10, c.stockColour);
        Entry(c.stateId, 3, 300, c.stateColour);
        cSkills::MakeItem(slot_, 2000, kBlacksmithing);
        const auto texts = SysTexts(Sent(slot_));
        EXPECT_EQ(Made(0x13FF).size(), c.made ? 1u : 0u) << c.what;
        // Three of ten are paid when the item is made. On a refusal the stack must still hold all
        // ten, so the test of the material comes before any payment.
        EXPECT_EQ(stock->amount, c.made ? 7 : 10) << c.what;
        EXPECT_EQ(other->amount, 10) << "another colour is never taken: " << c.what;
        if (!c.made) {
            EXPECT_EQ(texts, std::vector<std::string>{"You do not have enough resources anymore!!"}) << c.what;
            EXPECT_EQ(Make().needed, 3) << "not reset before the material test passes: " << c.what;
        }
        for (cWorldItem* item : Made(0x13FF)) itemManager->DeleteItem(item);
        itemManager->DeleteItem(other);
        itemManager->DeleteItem(stock);
    }
}

// One feather is there where two are needed. The logs would be enough, yet they stay at 10, so
// both materials are tested before either is paid.
TEST_F(MakeItemTest, SecondMaterialGoneAfterTheMenuMakesNothing) {
    Stack(kLogs, 10);
    cWorldItem* feathers = Stack(kFeathers, 1);
    Entry(kLogs, 2, 100);
    Second(kFeathers);
    cSkills::MakeItem(slot_, 2000, kBowcraft);
    EXPECT_EQ(SysTexts(Sent(slot_)), std::vector<std::string>{"You do not have enough resources anymore!!"});
    EXPECT_EQ(Count(kLogs), 10);
    EXPECT_EQ(feathers->amount, 1);
    EXPECT_TRUE(Made(0x13FF).empty());
}

// The item is created after the material test but before the skill check and the payment. An
// unknown number therefore costs nothing, and unlike a lack of material it does reset the state.
TEST_F(MakeItemTest, MissingScriptItemKeepsTheMaterial) {
    Stack(kIngot, 10);
    Entry(kIngot, 3, 300);
    cSkills::MakeItem(slot_, 4242, kBlacksmithing);
    EXPECT_EQ(Count(kIngot), 10);
    EXPECT_TRUE(Logged('W', "bad script item # 4242(Item Not found)."));
    EXPECT_TRUE(calls_.empty()) << "no check for an item that cannot be made";
    ExpectReset();
}

TEST_F(MakeItemTest, PrivilegedMakerNeedsNoMaterialAndLeavesNoMark) {
    // Account 0 is what makes this maker privileged.
    ch_->account = 0;
    Stack(kIngot, 1);
    Entry(kIngot, 3, 900);
    // Both results are failures on purpose. The first shows that a failed check does not stop a
    // privileged maker, and the second would bring an ordinary maker a key, so the missing key is
    // due to the privilege.
    checks_ = {false, false};
    cSkills::MakeItem(slot_, 2001, kCarpentry);
    const auto chest = Made(0x0E42);
    ASSERT_EQ(chest.size(), 1u);
    // Three ingots are asked for and one is there: the shortage is no refusal, and the single
    // ingot is still taken.
    EXPECT_EQ(Count(kIngot), 0) << "takes what there is";
    EXPECT_STREQ(chest[0]->creator, "");
    EXPECT_EQ(chest[0]->madeWithSkill, 0);
    EXPECT_EQ(calls_.size(), 1u) << "only the chest's check";
    EXPECT_TRUE(Made(0x100F).empty());
    int32_t cursor = 0;
    EXPECT_EQ(chest[0]->NextInside(cursor), nullptr) << "a privileged maker never gets a key";
}

// The first check decides whether the chest is made. The second, on tinkering, works the other way
// round: passing it leaves the chest without a key and failing it puts one inside.
TEST_F(MakeItemTest, ChestGetsItsKeyWhenTheSecondCheckFails) {
    struct Case {
        bool secondPasses;
        bool key;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        Stack(kLogs, 10);
        Entry(kLogs, 2, 400);
        checks_ = {true, c.secondPasses};
        calls_.clear();
        cSkills::MakeItem(slot_, 2001, kCarpentry);
        const auto texts = SysTexts(Sent(slot_));
        const auto chests = Made(0x0E42);
        ASSERT_EQ(chests.size(), 1u);
        cWorldItem* chest = chests[0];
        ASSERT_EQ(calls_.size(), 2u);
        EXPECT_EQ(calls_[1].skill, kTinkering);
        EXPECT_EQ(calls_[1].low, 400);
        // The second check uses the window of the chest's own entry, 400 to 400 * 5 = 2000, with
        // only the skill exchanged.
        EXPECT_EQ(calls_[1].high, 2000);
        int32_t cursor = 0;
        cWorldItem* key = chest->NextInside(cursor);
        ASSERT_EQ(key != nullptr, c.key);
        if (c.key) {
            EXPECT_EQ(key->type, 7);
            // Key and chest belong together by carrying the same number, the chest's serial, in
            // their more value.
            EXPECT_EQ(chest->GetMore(), static_cast<uint32_t>(chest->serial));
            EXPECT_EQ(key->GetMore(), chest->GetMore());
            EXPECT_STREQ(key->creator, "Tess");
            EXPECT_EQ(texts.back(), "You create a corresponding key and put it in the chest");
        }
        ExpectReset();
        // Without this the next round would find two chests in the pack. The unused logs may pile
        // up, since nothing counts them here.
        itemManager->DeleteItem(chest);
    }
}

TEST_F(MakeItemTest, StateIsResetWhenTheKeyCannotBeMade) {
    // This script has the chest but no item 339, so the key that the failed second check calls for
    // cannot be created. The chest stays and the state must be reset on this path too.
    UseItems("SECTION ITEM 2001\n{\nID 0E42\nNAME a wooden chest\nTYPE 1\n}\n");
    Stack(kLogs, 10);
    Entry(kLogs, 2, 400);
    checks_ = {true, false};
    cSkills::MakeItem(slot_, 2001, kCarpentry);
    EXPECT_EQ(Made(0x0E42).size(), 1u);
    EXPECT_TRUE(Logged('W', "Couldn't create ITEM <339>") || Logged('W', "ITEM <339>"));
    ExpectReset();
}

TEST_F(MakeItemTest, RankScalesTheFiguresAndTellsTheQuality) {
    Stack(kIngot, 10);
    Entry(kIngot, 1, 300);
    // Equal bounds leave CalcRank a single possible answer, which makes the scaled figures
    // predictable.
    Make().lowestRank = Make().highestRank = 7;
    cSkills::MakeItem(slot_, 2000, kBlacksmithing);
    const auto made = Made(0x13FF);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->rank, 7);
    // Figures are multiplied by rank / 10: damage 10 to 20 becomes 7 to 14, and 50 hit points
    // become 35.
    EXPECT_EQ(made[0]->loDamage, 7);
    EXPECT_EQ(made[0]->hiDamage, 14);
    EXPECT_EQ(made[0]->hp, 35);
    EXPECT_STREQ(made[0]->name, "a fine katana") << "NAME2 names what was made";
    const auto texts = SysTexts(Sent(slot_));
    // The quality text comes first and the usual text about the created item second.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "You made a good quality item!");
}

// The c in the notes below is skill - minSkill + 50: 600 - 700 + 50 = -50, and 1000 - 0 + 50 =
// 1050.
TEST_F(MakeItemTest, CalcRankDrawsBetweenTheBounds) {
    Make().lowestRank = 2;
    Make().highestRank = 9;
    Make().minSkill = 700;
    ch_->skill[kBlacksmithing] = 600;  // c = -50: the highest is never drawn directly
    // A fixed seed makes the 2000 draws the same in each run, so the check that rank 2 turns up
    // cannot fail by chance.
    ScopedSeed seed(5);
    std::vector<int> seen(11, 0);
    for (int i = 0; i < 2000; ++i) ++seen[static_cast<size_t>(cSkills::CalcRank(slot_, ch_, kBlacksmithing))];
    for (int r = 0; r < 2; ++r) EXPECT_EQ(seen[static_cast<size_t>(r)], 0);
    EXPECT_EQ(seen[10], 0);
    EXPECT_GT(seen[2], 0);
    ch_->skill[kBlacksmithing] = 1000;
    Make().minSkill = 0;  // c = 1050: always the highest
    for (int i = 0; i < 50; ++i) EXPECT_EQ(cSkills::CalcRank(slot_, ch_, kBlacksmithing), 9);
    // Without a character the answer is 10, the top rank, and not the 9 that the state allows.
    EXPECT_EQ(cSkills::CalcRank(slot_, nullptr, kBlacksmithing), 10);
}

TEST_F(MakeItemTest, SmithsMarkTakesTheFirstSuffixThatFits) {
    // With ranks off, the growth of the figures comes from the smith's mark alone.
    srvParms.RANKSYSTEM = 0;
    ch_->skill[kBlacksmithing] = 1000;
    // The attempt with the item named `name` under a seed; the made item.
    auto attempt = [&](const std::string& name, uint32_t seedValue) {
        // Starts from a fresh copy of kItems each time, because the replacement removes the
        // placeholder. The 6 is the length of %NAME%.
        std::string items = kItems;
        const size_t at = items.find("%NAME%");
        items.replace(at, 6, name);
        UseItems(items);
        Stack(kIngot, 10);
        Entry(kIngot, 1, 500);
        // Seeded as the last step before MakeItem, so that draws made during the setup cannot
        // shift the result. The same seed then gives the same mark for each name.
        SeedRandom(seedValue);
        cSkills::MakeItem(slot_, 2002, kBlacksmithing);
        Sent(slot_);
        const auto made = Made(0x1B73);
        EXPECT_EQ(made.size(), 1u);
        cWorldItem* item = made.empty() ? nullptr : made[0];
        if (item != nullptr) itemManager->DeleteItem(item);
        return item;
    };
    uint32_t seedValue = 1;
    // The strength of the mark is drawn at random, so a seed that gives the wanted one is searched
    // for first and then reused for all the name lengths.
    for (; seedValue < 2000; ++seedValue) {
        const cWorldItem* item = attempt("a shield", seedValue);
        if (item != nullptr && strcmp(item->name, "a shield of high quality") == 0) break;
    }
    ASSERT_LT(seedValue, 2000u) << "a seed that marks with m = 10";
    // The suffixes are 16, 8 and 4 characters long and are tried in that order. 40 + 16 = 56 is
    // too long but 40 + 8 = 48 fits; 44 + 8 = 52 is too long but 44 + 4 = 48 fits; 46 + 4 = 50 no
    // longer fits, so the name stays as it is.
    struct Case {
        size_t length;
        const char* suffix;
    } cases[] = {{8, " of high quality"}, {40, " of h.q."}, {44, "(hQ)"}, {46, ""}};
    for (const Case& c : cases) {
        std::string name(c.length, 'x');
        name[0] = 'a';
        const cWorldItem* item = attempt(name, seedValue);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(std::string(item->name), name + c.suffix) << c.length;
        // 40 grows to 44 and DEF 10 to 11. The last case shows that this happens even when no
        // suffix fits the name.
        EXPECT_EQ(item->hp, 44) << "the figures grow by a tenth: " << c.length;
        EXPECT_EQ(item->maxHp, 44);
        EXPECT_EQ(item->def, 11);
    }
    ScopedSeed restore(1);
}

TEST_F(MakeItemTest, TailorsShirtTakesTheClothColourAndTheRecordedColourOnly) {
    srvParms.RANKSYSTEM = 2;
    cWorldItem* plain = Stack(kCloth, 10, 0);
    cWorldItem* rare = Stack(kCloth, 1, 0x0481);
    Entry(kCloth, 1, 100, 0x0481);
    // Two separate colours: materialColour selects the cloth that pays, madeColour is what the
    // shirt is dyed with.
    Make().madeColour = 0x0481;
    cSkills::MakeItem(slot_, 1517, kTailoring);
    auto shirts = Made(0x1517);
    ASSERT_EQ(shirts.size(), 1u);
    EXPECT_EQ(shirts[0]->GetColor(), 0x0481);
    EXPECT_EQ(plain->amount, 10) << "the recorded colour is what pays";
    // The stack held a single piece, so paying uses it up. Either sign of that is accepted.
    EXPECT_TRUE(rare->deleted != 0 || Count(kCloth, 0x0481) == 0);
    // A second rare shirt: no rare cloth left.
    Entry(kCloth, 1, 100, 0x0481);
    // Ten plain pieces are still in the pack, but the recorded colour rules them out.
    cSkills::MakeItem(slot_, 1517, kTailoring);
    EXPECT_EQ(Made(0x1517).size(), 1u);
    EXPECT_EQ(SysTexts(Sent(slot_)).back(), "You do not have enough resources anymore!!");
    // A shirt with a colour of its own keeps it.
    Entry(kCloth, 1, 100);
    Make().madeColour = 0x0481;
    cSkills::MakeItem(slot_, 1518, kTailoring);
    // With no colour recorded, plain cloth pays for this one.
    EXPECT_EQ(plain->amount, 9);
    bool red = false;
    // The first shirt is still in the pack with the same id, so the red one has to be looked for
    // among both.
    for (const cWorldItem* s : Made(0x1517)) red = red || s->GetColor() == 0x0026;
    EXPECT_TRUE(red);
}

// The area is 1000 wide and high and is shifted, not cut, at the edges. Centred on 300, 4000 it
// would run from -200 to 800 and from 3500 to 4500; moved inside it runs from 0 to 1000 and from
// 3095 to 4095.
TEST_F(MakeItemTest, DrawnMapCoversTheAreaAroundTheMakerMovedIntoTheWorld) {
    ch_->pos.x = 300;
    ch_->pos.y = 4000;
    Entry(kBlankMapId, 1, 0);
    Make().materialColour = 0xFFFF;
    srvParms.RANKSYSTEM = 2;
    cWorldItem* blank = Stack(kBlankMapId, 1);
    // The id alone is not enough: HasEmptyMap and DelEmptyMap accept only maps with this type.
    blank->type = kBlankMapType;
    cSkills::MakeItem(slot_, 70005, kCartography);
    const auto maps = Made(0x14EB);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0]->GetMoreHigh(), 0);
    EXPECT_EQ(maps[0]->GetMoreLow(), 3095);
    EXPECT_EQ(maps[0]->GetMoreBHigh(), 1000);
    EXPECT_EQ(maps[0]->GetMoreBLow(), 4095);
    EXPECT_FALSE(HasEmptyMap(ch_)) << "the blank map was drawn on";
    // Without a blank map there is nothing to draw on.
    Entry(kBlankMapId, 0, 0);
    // The entry needs 0 of the material, so the general test of resources does not refuse first
    // and the answer comes from the search for a blank map.
    cSkills::MakeItem(slot_, 70005, kCartography);
    EXPECT_EQ(SysTexts(Sent(slot_)).back(), "You don't have your blank map anymore!!");
}

// Two near misses are set up first: a map of the right id with another type, and a proper blank
// one inside a bag. Neither may be found or deleted.
TEST_F(MakeItemTest, BlankMapsAreMapsOfTheirTypeDirectlyInThePack) {
    cWorldItem* drawn = Stack(kBlankMapId, 1);
    drawn->type = 0;
    cWorldItem* bag = Inside(pack_->serial, 0x0E76);
    bag->type = 1;
    cWorldItem* deep = Inside(bag->serial, kBlankMapId);
    deep->type = kBlankMapType;
    EXPECT_FALSE(HasEmptyMap(ch_));
    lines_.clear();
    EXPECT_FALSE(DelEmptyMap(ch_));
    EXPECT_TRUE(Logged('E', "No map found in pack in DelEmptyMap."));
    cWorldItem* blank = Stack(kBlankMapId, 1);
    blank->type = kBlankMapType;
    EXPECT_TRUE(HasEmptyMap(ch_));
    EXPECT_TRUE(DelEmptyMap(ch_));
    // Only the matching map is flagged as deleted, although the one with the other type has the
    // same id and was put in the pack earlier.
    EXPECT_NE(blank->deleted, 0);
    EXPECT_EQ(drawn->deleted, 0);
    EXPECT_EQ(deep->deleted, 0);
    cCharacter* packless = NewChar(1000, 1000);
    lines_.clear();
    EXPECT_FALSE(HasEmptyMap(packless));
    EXPECT_FALSE(DelEmptyMap(packless));
    EXPECT_TRUE(Logged('E', "No backpack found in DelEmptyMap."));
    // No character is answered with false, just like no pack.
    EXPECT_FALSE(DelEmptyMap(nullptr));
}

}  // namespace
