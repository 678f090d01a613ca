// The single click: the labels an item shows by its kind, the name of a
// character, and nothing for what the client was never shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/scripts.h"
#include "interact/interact_fixture.h"
#include "interact/singleclick.h"
#include "skills/skilllevel.h"
#include "world/titles.h"

namespace {

// One label as the client receives it. A colour of 0 on either side matches any colour, so {"bag",
// 0} equals {"bag", 946} and a case names a colour just where it matters. Equality is therefore
// not transitive and suits comparison with expectations, not sorting or lookup.
struct Line {
    std::string text;
    uint16_t colour;
    bool operator==(const Line& o) const { return text == o.text && (colour == 0 || o.colour == 0 || colour == o.colour); }
};
// Lets a failed comparison print the text and colour instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << '"' << l.text << "\" " << l.colour; }
using Lines = std::vector<Line>;

// Gives the tests a clicking player with a pack and a global titles object. Click sends the packet
// through the dispatcher, so the checks on what the client may see run as well as the label code.
class SingleClickTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        {
            // The capture lives just for this block and takes what is printed while the titles
            // object is built. The script slot is emptied first, so the object is built without a
            // titles script.
            ConsoleCapture quiet;
            delete scriptSlots[SLOT_TITLES];
            scriptSlots[SLOT_TITLES] = nullptr;
            titles = new cTitles();
        }
        slot_ = Playing(100, 100, 2, &me_);
        me_->SetBody(0x0190);
        snprintf(me_->name, sizeof me_->name, "%s", "Clicker");
        pack_ = PackOf(me_);
    }
    void TearDown() override {
        delete titles;
        // Nulled after the delete so that nothing run later through the global meets a dangling
        // pointer.
        titles = nullptr;
        InteractTest::TearDown();
    }
    // What the slot was told about the object of that serial.
    Lines Click(int32_t serial) {
        // Drops what was sent before, so that the result belongs to this click alone.
        Sent(slot_);
        // The id 0x09 is followed by the serial, high byte first.
        Dispatch(slot_, {0x09, static_cast<uint8_t>(serial >> 24), static_cast<uint8_t>(serial >> 16),
                         static_cast<uint8_t>(serial >> 8), static_cast<uint8_t>(serial)});
        Lines out;
        // System messages can share the id 0x1C, so the serial at offset 3 decides which labels
        // belong to the object; the colour is read at 10 and the text at 44.
        for (const auto& p : OfId(Sent(slot_), 0x1C))
            if (p.U32(3) == static_cast<uint32_t>(serial)) out.push_back({p.Text(44), p.U16(10)});
        return out;
    }
    // Both names are set alike on purpose: an item whose name2 differs from its name counts as
    // unidentified, which the wand case below relies on.
    static cWorldItem* Named(cWorldItem* item, const char* name) {
        snprintf(item->name, sizeof item->name, "%s", name);
        snprintf(item->name2, sizeof item->name2, "%s", name);
        return item;
    }

    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
};

// The made word is looked up with madeWithSkill less one: a stored 8 gives the word of skill 7,
// and 35 that of skill 34. A stored 0 can then mean that no skill made the item.
TEST_F(SingleClickTest, ItemLabelsByKind) {
    cCharacter* vendor = NewChar(101, 101);
    vendor->npc = 1;
    vendor->SetNpcAiType(17);
    cWorldItem* vendorPack = PackOf(vendor);
    const std::string smithed = std::string("a sword ") + cSkills::GetMadeWord(7) + " by Bob";
    const std::string tailored = std::string("fine shirt ") + cSkills::GetMadeWord(34) + " by Ann at 30gp";
    // Each item is built by a function, so it comes into being just before its own click. The
    // order of the lines counts: spell count, check value, corpse and lock tags come before the
    // name, a bag's contents after it.
    struct Case {
        const char* what;
        std::function<cWorldItem*()> make;
        Lines lines;
    } cases[] = {
        {"a pile gets its s", [this] { auto* i = Named(Inside(pack_->serial), "arrow"); i->pileable = 1; i->amount = 12; return i; },
         {{"arrows : 12", 0}}},
        {"a pile ending in s", [this] { auto* i = Named(Inside(pack_->serial), "bolts"); i->pileable = 1; i->amount = 12; return i; },
         {{"bolts : 12", 0}}},
        {"a pile of one", [this] { auto* i = Named(Inside(pack_->serial), "arrow"); i->pileable = 1; i->amount = 1; return i; },
         {{"arrow", 0}}},
        {"an unidentified wand", [this] { auto* i = Named(Inside(pack_->serial), "wand of fire"); i->type = 15; i->morez = 3;
             // With name2 different, the label shows the name but leaves out the 3 charges.
             snprintf(i->name2, sizeof i->name2, "%s", "magic wand"); return i; },
         {{"wand of fire", 0}}},
        {"a wand of one charge", [this] { auto* i = Named(Inside(pack_->serial), "wand"); i->type = 15; i->morez = 1; return i; },
         {{"wand 1 charge", 0}}},
        {"a fireworks wand", [this] { auto* i = Named(Inside(pack_->serial), "fireworks"); i->type = 181; i->morex = 4; return i; },
         {{"fireworks 4 charges", 0}}},
        {"a made item", [this] { auto* i = Named(Inside(pack_->serial), "a sword"); snprintf(i->creator, sizeof i->creator, "Bob");
             i->madeWithSkill = 8; return i; },
         {{smithed, 0}}},
        {"a bag with three", [this] {
             auto* bag = Named(Inside(pack_->serial, 0x0E76), "bag"); bag->type = 1;
             // Weights are in hundredths of a stone: 50 + 50 + 100 is 200, shown as 2 stones.
             for (int w : {50, 50, 100}) Inside(bag->serial)->weight = w;
             return bag; },
         {{"bag", 0}, {"[3 items, 2 stones]", 0}}},
        {"an empty bag", [this] { auto* bag = Named(Inside(pack_->serial, 0x0E76), "bag"); bag->type = 1; return bag; },
         {{"bag", 0}, {"[0 items, 0 stones]", 0}}},
        {"goods on a player vendor", [vendorPack] {
             // On a vendor the description and price replace the name "shirt", and type 1, which
             // gives a bag its contents line, adds none here.
             auto* i = Named(Inside(vendorPack->serial), "shirt"); i->type = 1; i->value = 30;
             snprintf(i->desc, sizeof i->desc, "fine shirt"); snprintf(i->creator, sizeof i->creator, "Ann");
             i->madeWithSkill = 35; return i; },
         {{tailored, 0}}},
        {"a spellbook", [this] { auto* i = Named(Inside(pack_->serial), "spellbook"); i->type = 9; return i; },
         {{"[0 spells]", 1153}, {"spellbook", 0}}},
        {"a spellbook with spells in both values", [this] {
             // Each set bit is one spell: 0x11 has two and 0x80000000 has one, which makes 3 over
             // both values.
             auto* i = Named(Inside(pack_->serial), "spellbook"); i->type = 9; i->SetMore(0x11); i->SetMoreB(0x80000000);
             return i; },
         {{"[3 spells]", 1153}, {"spellbook", 0}}},
        {"a bank check", [this] { auto* i = Named(Inside(pack_->serial), "check"); i->type = 405; i->morex = 500; return i; },
         {{"value: 500", 1153}, {"check", 0}}},
        {"a murderer's corpse", [] { auto* i = Named(Ground(101, 100), "corpse of Vile"); i->corpse = 1; i->more2 = 3; return i; },
         {{"[Murderer]", 38}, {"corpse of Vile", 0}}},
        {"an innocent's corpse", [] { auto* i = Named(Ground(101, 100), "corpse"); i->corpse = 1; i->more2 = 1; return i; },
         {{"[Innocent]", 90}, {"corpse", 0}}},
        {"a criminal's corpse", [] { auto* i = Named(Ground(101, 100), "corpse"); i->corpse = 1; i->more2 = 2; return i; },
         {{"[Criminal]", 946}, {"corpse", 0}}},
        {"a locked-down chair", [] { auto* i = Named(Ground(101, 100), "chair"); i->movable = 4 | 1; return i; },
         {{"[locked down]", 1153}, {"chair", 0}}},
        {"a secure chest", [] { auto* i = Named(Ground(101, 100), "chest"); i->movable = 4; i->secureIt = 1; return i; },
         {{"[locked down & secure]", 1153}, {"chest", 0}}},
        {"a locked-down door", [] { auto* i = Named(Ground(101, 100), "door"); i->movable = 4; i->type = 12; return i; },
         {{"door", 0}}},
        {"an empty keg", [this] { auto* i = Named(Inside(pack_->serial), "keg"); i->type = 327; return i; },
         {{"An empty keg", 0}}},
    };
    // The corpse cases choose their tag by more2: 1 innocent, 2 criminal, 3 murderer. In the lock
    // cases a movable of 4|1 still reads as locked down, and a door (type 12) keeps its bare name
    // although it is locked down too.
    for (const Case& c : cases) {
        cWorldItem* item = c.make();
        EXPECT_EQ(Click(item->serial), c.lines) << c.what;
    }
}

TEST_F(SingleClickTest, SerialViewShowsSerialsAndAmounts) {
    // This privilege bit turns on the serial view. The serial is in hexadecimal, the amount
    // follows without a space before the colon, and the pile's name gets no plural s.
    me_->priv |= 0x08;
    cWorldItem* pile = Named(Inside(pack_->serial), "arrow");
    pile->pileable = 1;
    pile->amount = 5;
    char expected[64];
    snprintf(expected, sizeof expected, "arrow [%x]: 5", static_cast<uint32_t>(pile->serial));
    EXPECT_EQ(Click(pile->serial), (Lines{{expected, 0}}));
    // A single item drops the amount but keeps the serial.
    pile->amount = 1;
    snprintf(expected, sizeof expected, "arrow [%x]", static_cast<uint32_t>(pile->serial));
    EXPECT_EQ(Click(pile->serial), (Lines{{expected, 0}}));
}

TEST_F(SingleClickTest, OnlyWhatTheClientSees) {
    cWorldItem* far = Named(Ground(130, 100), "rock");
    EXPECT_TRUE(Click(far->serial).empty());
    cCharacter* other = NewChar(102, 100);
    other->SetBody(0x0190);
    snprintf(other->name, sizeof other->name, "%s", "Banker");
    // The container on layer 29 with morex 1 is a bank box. Gold inside another character's box
    // stays unlabelled, while the ring in the clicker's own box is named.
    cWorldItem* bank = Inside(other->serial, 0x09AB);
    bank->type = 1;
    bank->morex = 1;
    bank->layer = 29;
    cWorldItem* gold = Named(Inside(bank->serial), "gold");
    EXPECT_TRUE(Click(gold->serial).empty());
    cWorldItem* myBank = Inside(me_->serial, 0x09AB);
    myBank->type = 1;
    myBank->morex = 1;
    myBank->layer = 29;
    cWorldItem* mine = Named(Inside(myBank->serial), "ring");
    EXPECT_EQ(Click(mine->serial), (Lines{{"ring", 0}}));
    // Things in another character's ordinary pack do get a label, so it is the bank box that hides
    // the gold. The pack is created if there is none yet.
    cWorldItem* carried = Named(Inside(GetBackpackOf(other) ? GetBackpackOf(other)->serial : PackOf(other)->serial), "apple");
    EXPECT_EQ(Click(carried->serial), (Lines{{"apple", 0}}));

    // The visible character comes first as a control. Each later step changes one field and resets
    // it, so that every empty answer has a single cause.
    EXPECT_EQ(Click(other->serial).size(), 1u);
    other->hidden = 1;
    EXPECT_TRUE(Click(other->serial).empty());
    other->hidden = 0;
    other->stableMaster = 55;
    EXPECT_TRUE(Click(other->serial).empty());
    other->stableMaster = 0;
    other->pos.plane = 1;
    EXPECT_TRUE(Click(other->serial).empty());
    // Staff see everything.
    me_->account = 0;
    // The character still stands on the other plane here, and the rock is still 30 tiles away;
    // account 0 lifts both limits.
    EXPECT_EQ(Click(other->serial).size(), 1u);
    EXPECT_EQ(Click(far->serial), (Lines{{"rock", 0}}));
    EXPECT_EQ(Click(gold->serial), (Lines{{"gold", 0}}));
}

TEST_F(SingleClickTest, AnUnknownSerialIsLoggedOncePerConnection) {
    ConsoleCapture console;
    EXPECT_TRUE(Click(0x40FFFFF0).empty());
    EXPECT_TRUE(Click(0x40FFFFF0).empty());
    // Serials below 0x40000000 belong to characters, and a failed lookup there must not produce
    // the item message.
    EXPECT_TRUE(Click(0x123456).empty());  // a character serial nobody has
    const std::string text = console.Text();
    // The serial is logged in decimal, so 0x40FFFFF0 appears as 1090519024.
    const std::string line = "singleclick() couldn't find item serial: " + std::to_string(0x40FFFFF0) + "\n";
    EXPECT_NE(text.find(line), std::string::npos);
    // Searching again from one past the first hit finds a second copy if the repeated click was
    // logged too.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
    EXPECT_EQ(text.find("couldn't find item serial: " + std::to_string(0x123456)), std::string::npos);
}

}  // namespace
