// Gump buttons and text entries as they arrive from the client, for gumps
// the connection was sent: what each one opens, edits, moves or refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "interact/cGumps.h"
#include "interact/gumpreply.h"
#include "interact/interact_fixture.h"
#include "interact/virtuegumps.h"
#include "map/mapS.h"
#include "world/mapregions.h"

namespace {

// Feeds gump replies and text entries to the server as raw packets and checks what they open,
// change or refuse. GumpReply and TextEntry build the bytes. Press and Enter first record the gump
// or entry as sent to the slot and then dispatch the answer, because an answer to something never
// sent is dropped. The forged-reply test dispatches directly for that very reason. The user starts
// as account 0, which carries the rights for editing, and tests that need an ordinary player
// change that in the middle.
Bytes GumpReply(int32_t serial, int32_t type, int32_t button, bool withSwitch = false, int32_t firstSwitch = 0) {
    Bytes body;
    for (uint32_t v : {static_cast<uint32_t>(serial), static_cast<uint32_t>(type), static_cast<uint32_t>(button),
                       withSwitch ? 1u : 0u}) {
        const Bytes b = Be32(v);
        body.insert(body.end(), b.begin(), b.end());
    }
    if (withSwitch) {
        const Bytes b = Be32(static_cast<uint32_t>(firstSwitch));
        body.insert(body.end(), b.begin(), b.end());
    }
    // The reply ends with a count of text fields, here zero.
    body.insert(body.end(), {0, 0, 0, 0});
    return Variable(0xB1, body);
}

// The length counts the closing zero: "eed" is sent as length 4. ok false stands for a cancelled
// entry, which still carries its text.
Bytes TextEntry(int32_t serial, uint8_t type, uint8_t index, bool ok, const std::string& text) {
    Bytes body = Be32(static_cast<uint32_t>(serial));
    body.push_back(type);
    body.push_back(index);
    body.push_back(ok ? 1 : 0);
    body.push_back(static_cast<uint8_t>((text.size() + 1) >> 8));
    body.push_back(static_cast<uint8_t>(text.size() + 1));
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return Variable(0xAC, body);
}

class GumpReplyTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        // 64 blocks of 8 tiles make a map of 512 by 512, so the 300 and 310 used below are on it
        // and 9000 is not.
        cMapDef def;
        def.CODE = 0;
        def.BLOCKX = 64;
        def.BLOCKY = 64;
        mapList = new cMapList(1);
        // Keeps the console output of making the map out of the test's own output; the directory
        // given is not one with real map data.
        ConsoleCapture quiet;
        mapList->maps[0] = std::make_unique<cMap>(def, dir_ + "/nomaps/");
        mapList->count = 1;
        slot_ = Playing(100, 100, 2, &gm_);
        gm_->account = 0;
        resent_ = 0;
    }
    void TearDown() override {
        delete mapList;
        mapList = nullptr;
        InteractTest::TearDown();
    }
    // Answers a gump of the type and serial as if it had been sent.
    std::vector<SentPacket> Press(int32_t slot, int32_t serial, int32_t type, int32_t button, bool withSwitch = false,
                                  int32_t firstSwitch = 0) {
        // The button, and the switch if there is one, are recorded as offered by the gump, since a
        // reply may only use what was offered.
        std::vector<int32_t> ids{button};
        if (withSwitch) ids.push_back(firstSwitch);
        RememberGump(slot, type, serial, ids);
        Dispatch(slot, GumpReply(serial, type, button, withSwitch, firstSwitch));
        return Sent(slot);
    }
    void Enter(int32_t serial, uint8_t type, uint8_t index, const std::string& text, bool ok = true) {
        // Text entries have a record of their own, kept by serial, type and index.
        RememberTextEntry(slot_, serial, type, index);
        Dispatch(slot_, TextEntry(serial, type, index, ok, text));
        // The property gump shown again carries the object's serial.
        for (const auto& p : OfId(Sent(slot_), 0xB0))
            if (p.U32(3) == static_cast<uint32_t>(serial)) ++resent_;
    }

    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
    // Counts the property gumps shown again after an entry. Enter only adds to it, so tests set it
    // to 0 before they count.
    int resent_ = 0;
};

TEST_F(GumpReplyTest, PropertyButtonsOpenTheirTextEntry) {
    struct Case {
        int32_t type, button;
        uint16_t max;
        std::string prompt;
    } cases[] = {
        {1, 2, 50, "Enter a new name for the item. (# = default name)"},
        {1, 3, 4, "Enter the new ID number for the item in hex."},
        {1, 20, 1, "Enter the new magic value for the item in decimal."},
        {1, 29, 50, "Enter the new Creator name for the item."},
        {2, 2, 50, "Enter a new Name for the character."},
        {2, 11, 1, "Enter a new Hunger value for the character in decimal(0-6)."},
        {2, 18, 5, "Enter a new Jail time for the character in seconds"},
    };
    for (const Case& c : cases) {
        const auto entries = OfId(Press(slot_, 0x40000010, c.type, c.button), 0xAB);
        ASSERT_EQ(entries.size(), 1u) << c.prompt;
        const SentPacket& p = entries[0];
        EXPECT_EQ(p.U32(3), 0x40000010u);
        EXPECT_EQ(p.U8(7), c.type);
        EXPECT_EQ(p.U8(8), c.button);
        EXPECT_EQ(p.Text(11), c.prompt);
        // Skips the prompt and its closing zero. Two single bytes follow, the cancel flag and the
        // style, then the largest length allowed.
        const size_t after = 11 + c.prompt.size() + 1;
        EXPECT_EQ(p.U32(after + 2), c.max) << c.prompt;
    }
    // Buttons without a field.
    EXPECT_TRUE(OfId(Press(slot_, 1, 1, 1), 0xAB).empty());
    // The fields of the item gump end before 30 and those of the character gump before 19; such a
    // button must open no entry.
    EXPECT_TRUE(OfId(Press(slot_, 1, 1, 30), 0xAB).empty());
    EXPECT_TRUE(Logged('E', "Unknown button pressed 30"));
    EXPECT_TRUE(OfId(Press(slot_, 1, 2, 19), 0xAB).empty());
}

TEST_F(GumpReplyTest, ResurrectionOnlySaysSoWhenItHappened) {
    // The user is alive, so the resurrection button has nothing to do: no message and no effect
    // packet may follow.
    gm_->dead = 0;
    const auto sent = Press(slot_, gm_->serial, 3, 1);
    for (const auto& t : SysTexts(sent)) EXPECT_NE(t, "You have been resurrected.");
    EXPECT_TRUE(OfId(sent, 0x70).empty());
}

// A dead player answers gumps nobody sent him: none of the shipped gumps
// (resurrection, logout, hair dye) opens, he stays dead, and the drop is
// logged once for the connection. The virtue button still shows its gump,
// and a chain from a gump he was sent still works.
TEST_F(GumpReplyTest, ForgedRepliesOpenNothing) {
    // The shipped scripts are loaded so that the chained gumps really exist. Without them nothing
    // could open and the test would prove nothing.
    WriteScript(SLOT_GUMPS, "gumps.scp", ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/gumps.scp"));
    virtueGumps = new cVirtueGumps();
    struct Case {
        const char* what;
        int32_t type, button;
    } cases[] = {
        {"virtue type chaining to the resurrection gump", kVirtueButtonGumpType, 10007},
        {"virtue type chaining to the logout gump", kVirtueButtonGumpType, 10006},
        {"virtue type chaining to the hair dye gump", kVirtueButtonGumpType, 10009},
        {"virtue type chaining to gump 1", kVirtueButtonGumpType, 10001},
        {"virtue type, the overview's button", kVirtueButtonGumpType, 2},
        {"virtue type, closed", kVirtueButtonGumpType, 0},
        {"the resurrection type unsent", 3, 1},
        {"the resurrection type chaining", 3, 10007},
        {"a script gump type chaining", 18, 10007},
        {"the overview's type unsent", 10014, 2},
        {"the logout type unsent", 8, 1},
    };
    for (const Case& c : cases) {
        cCharacter* ghost = nullptr;
        // A fresh connection for each case, because the warning comes once per connection and is
        // counted below.
        const int32_t slot = Playing(150, 150, 2, &ghost);
        ghost->dead = 1;
        lines_.clear();
        Dispatch(slot, GumpReply(ghost->serial, c.type, c.button));
        // Script gumps go out with serial 1: the press a chained gump would take.
        Dispatch(slot, GumpReply(1, 3, 1));
        const auto sent = Sent(slot);
        EXPECT_TRUE(OfId(sent, 0xB0).empty()) << c.what;
        EXPECT_EQ(ghost->dead, 1) << c.what;
        EXPECT_TRUE(SysTexts(sent).empty()) << c.what;
        int warned = 0;
        for (const auto& l : lines_)
            if (l.level == 'W' && l.text.find("packet 0xb1 from slot") != std::string::npos) ++warned;
        // Two forged replies went in, yet exactly one warning is expected.
        EXPECT_EQ(warned, 1) << c.what;
        EXPECT_GE(now, slot + 1) << c.what << ": still connected";
    }

    cCharacter* ghost = nullptr;
    const int32_t slot = Playing(160, 160, 2, &ghost);
    ghost->dead = 1;
    Dispatch(slot, GumpReply(ghost->serial, kVirtueButtonGumpType, 1));
    auto gumps = OfId(Sent(slot), 0xB0);
    ASSERT_EQ(gumps.size(), 1u);
    // In the gump packet the serial stands at 3 and the type at 7.
    EXPECT_EQ(gumps[0].U32(7), 10014u) << "the virtue overview";
    // A gump he was sent that offers 10007 leads to the resurrection gump,
    // whose button he may then press.
    RememberGump(slot, 18, 0x40000077, {10007});
    // Works because 10007 is in the list remembered for this gump. The same type and button were
    // dropped in the table above, where nothing had been sent.
    Dispatch(slot, GumpReply(0x40000077, 18, 10007));
    gumps = OfId(Sent(slot), 0xB0);
    ASSERT_EQ(gumps.size(), 1u);
    EXPECT_EQ(gumps[0].U32(7), 3u);
    // Answers with the serial of the gump that was really sent; the server recorded it on sending,
    // so no RememberGump is needed here.
    Dispatch(slot, GumpReply(gumps[0].U32(3), 3, 1));
    EXPECT_EQ(ghost->dead, 0);
    delete virtueGumps;
    virtueGumps = nullptr;
}

TEST_F(GumpReplyTest, WhoListsNeedRightsAndALiveSelection) {
    cCharacter* other = nullptr;
    const int32_t otherSlot = Playing(300, 300, 2, &other);
    const uint32_t s = static_cast<uint32_t>(slot_);
    // The table is flat: entry n of a slot lies at slot * kWhoListPerSlot + n. With a count of 3,
    // entries 0 to 2 are valid.
    whomenudata[s * kWhoListPerSlot + 2] = other->serial;
    whoListCount[s] = 3;
    Press(slot_, gm_->serial, 4, 9);  // name button of entry 2
    EXPECT_EQ(whoSelection[s], 2);
    // Button 200 takes the user to the selected character, and 201 brings that character to the
    // user.
    Press(slot_, gm_->serial, 4, 200);
    EXPECT_EQ(gm_->pos.x, 300);
    gm_->MoveTo(100, 100, 0, true);
    Press(slot_, gm_->serial, 4, 201);
    EXPECT_EQ(other->pos.x, 100);
    Press(slot_, gm_->serial, 4, 205);
    EXPECT_TRUE(Logged('E', "Fallout of switch"));
    // The selection is checked when the button is pressed, not when it was made, so an index past
    // the list gives the message and moves nobody.
    whoSelection[s] = 5;
    EXPECT_EQ(SysTexts(Press(slot_, gm_->serial, 4, 201)), std::vector<std::string>{"selected character not found"});
    // An entry past what the list holds names nobody, whatever the table keeps there.
    whomenudata[s * kWhoListPerSlot + 3] = other->serial;
    whoSelection[s] = 3;
    EXPECT_EQ(SysTexts(Press(slot_, gm_->serial, 4, 201)), std::vector<std::string>{"selected character not found"});

    // Without rights at the time of the press nothing happens.
    gm_->account = 5;
    gm_->priv = 0;
    whoSelection[s] = 2;
    // Moved away again first, so that a summons which wrongly worked would show in the position.
    other->MoveTo(300, 300, 0, true);
    Press(slot_, gm_->serial, 4, 201);
    EXPECT_EQ(other->pos.x, 300);
    (void)otherSlot;
}

TEST_F(GumpReplyTest, HouseGumpServesOnlyItsSignsOwner) {
    cWorldItem* house = Ground(110, 110, 0x4064);
    cWorldItem* sign = Ground(111, 110, 0x0BD2);
    // The sign points to its house through more; the gump finds the sign through the serial
    // remembered for the slot.
    sign->SetMore(static_cast<uint32_t>(house->serial));
    SetAddIdSerial(slot_, sign->serial);
    gm_->account = 5;
    gm_->priv = 0;
    // Someone else's sign: nothing at all.
    EXPECT_TRUE(Press(slot_, gm_->serial, 5, 2).empty());
    sign->SetOwnSerial(gm_->serial);
    SetAddIdSerial(slot_, sign->serial);
    auto sent = Press(slot_, gm_->serial, 5, 2);
    ASSERT_EQ(OfId(sent, 0x6C).size(), 1u);
    // Bytes 2 to 5 of the target packet hold the number that tells which action the chosen target
    // belongs to.
    EXPECT_EQ(OfId(sent, 0x6C)[0].U32(2), 227u);
    EXPECT_EQ(GetAddIdSerial(slot_), sign->serial) << "button 2 keeps the sign";
    // The first switch carries the new graphic of the sign.
    sent = Press(slot_, gm_->serial, 5, 20, true, 0x0BD0);
    EXPECT_EQ(sign->GetId(), 0x0BD0);
    EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"House sign changed."});
    SetAddIdSerial(slot_, sign->serial);
    EXPECT_EQ(SysTexts(Press(slot_, gm_->serial, 5, 12)), std::vector<std::string>{"HouseGump Called - Button=12"});
    // Button 12 swaps the remembered sign for its house, whereas button 2 left the sign in place.
    EXPECT_EQ(GetAddIdSerial(slot_), house->serial);
}

TEST_F(GumpReplyTest, HairDyeTakesOnlyHairHues) {
    cWorldItem* hair = Inside(gm_->serial, 0x203B);
    hair->layer = 11;
    // Worn by the same character, so it shows that the dye reaches the hair only.
    cWorldItem* shirt = Inside(gm_->serial, 0x1517);
    shirt->layer = 5;
    // The hue comes from the client's switch and cannot be taken on trust. The cases test both
    // ends of one range, 0x044D to 0x047B, with the neighbours just outside, and the upper end of
    // another at 0x097C.
    struct Case {
        int32_t hue;
        bool dyed;
    } cases[] = {{0x044D, true}, {0x047B, true}, {0x044C, false}, {0x047C, false}, {0x097C, true}, {0x097D, false}};
    for (const Case& c : cases) {
        // Reset before each press, so that a refused hue is seen as an unchanged 1 and not as the
        // colour of the case before.
        hair->SetColor(0x0001);
        Press(slot_, gm_->serial, 6, 1, true, c.hue);
        EXPECT_EQ(hair->GetColor(), c.dyed ? c.hue : 0x0001) << c.hue;
        EXPECT_EQ(shirt->GetColor(), 0) << c.hue;
    }
}

TEST_F(GumpReplyTest, LogoutPacksNearbyBeddingTheUserMayMove) {
    struct Case {
        const char* what;
        int dx;
        bool locked;
        bool packed;
    } cases[] = {{"two tiles away", 2, false, true}, {"three tiles away", 3, false, false}, {"locked down", 1, true, false}};
    for (const Case& c : cases) {
        cCharacter* ch = nullptr;
        // Each case has a new character with his own pack. Beds left lying by earlier cases do no
        // harm, as only the new bed is checked.
        const int32_t slot = Playing(200, 200, 2, &ch);
        cWorldItem* pack = PackOf(ch);
        cWorldItem* bed = Ground(200 + c.dx, 200, 0x0A55);
        if (c.locked) bed->movable = 3;
        Press(slot, ch->serial, 8, 1);
        EXPECT_EQ(bed->contSerial == pack->serial, c.packed) << c.what;
        if (c.packed) {
            // Packing also changes the graphic, from the laid-out 0x0A55 to 0x0A58.
            EXPECT_EQ(bed->GetId(), 0x0A58) << c.what;
        }
    }
}

TEST_F(GumpReplyTest, ItemTextEntries) {
    cWorldItem* item = Ground(120, 120);
    // The cases run in order on one item. Hex is read with or without 0x, and a decimal skips
    // leading blanks and stops at the first other character, so " 12abc" gives 12. A name of 60
    // letters is cut to 49. The two names after it, with a control character and with a leading
    // blank, are rejected, so the 49 letters must still be there.
    struct Case {
        uint8_t index;
        std::string text;
        std::function<bool(const cWorldItem*)> check;
    } cases[] = {
        {3, "0x0EED", [](const cWorldItem* i) { return i->GetId() == 0x0EED; }},
        {3, "eed", [](const cWorldItem* i) { return i->GetId() == 0x0EED; }},
        {4, "1F", [](const cWorldItem* i) { return i->GetColor() == 0x1F; }},
        {20, "3", [](const cWorldItem* i) { return i->movable == 2; }},
        {11, " 12abc", [](const cWorldItem* i) { return i->amount == 12; }},
        {2, "#", [](const cWorldItem* i) { return std::string(i->name) == "#"; }},
        {2, std::string(60, 'n'), [](const cWorldItem* i) { return std::string(i->name) == std::string(49, 'n'); }},
        {2, "bad\x01name", [](const cWorldItem* i) { return std::string(i->name) == std::string(49, 'n'); }},
        {2, " edge", [](const cWorldItem* i) { return std::string(i->name) == std::string(49, 'n'); }},
    };
    for (const Case& c : cases) {
        resent_ = 0;
        Enter(item->serial, 1, c.index, c.text);
        EXPECT_TRUE(c.check(item)) << int(c.index) << " " << c.text;
        // The gump is shown again after a rejected text too, exactly once per entry.
        EXPECT_EQ(resent_, 1);
    }
    // X and Y through the setter: the area iterator finds it at the new place.
    Enter(item->serial, 1, 5, "300");
    Enter(item->serial, 1, 6, "310");
    bool found = false;
    // The iterator searches by area, so it finds the item only if the edit moved it in the map's
    // records and not just in its pos.
    cAreaItemIterator area(cCoord(300, 310, 0, 0));
    for (cWorldItem* i = area.Next(); i != nullptr; i = area.Next()) found = found || i == item;
    EXPECT_TRUE(found);
    // Off the map: nothing written, the gump still shown again.
    resent_ = 0;
    Enter(item->serial, 1, 5, "9000");
    EXPECT_EQ(item->pos.x, 300);
    EXPECT_EQ(resent_, 1);
    // OK 0: nothing written.
    Enter(item->serial, 1, 4, "22", false);
    EXPECT_EQ(item->GetColor(), 0x1F);
    // Without rights, or for an object gone: dropped silently.
    gm_->account = 5;
    resent_ = 0;
    // A missing right is silent: no change and no gump, unlike a rejected value, which shows the
    // gump again.
    Enter(item->serial, 1, 4, "22");
    EXPECT_EQ(item->GetColor(), 0x1F);
    EXPECT_EQ(resent_, 0);
    gm_->account = 0;
    // No object has this serial; the entry must end without a reply.
    Enter(0x40FFFFFF, 1, 4, "22");
    EXPECT_EQ(resent_, 0);
}

TEST_F(GumpReplyTest, CharacterTextEntries) {
    cCharacter* ch = NewChar(130, 130);
    // Order matters here as well: x 9000 must leave the 140 of the case before. Numbers out of
    // range go to the nearest bound, so hunger 9 becomes 6 and -2 becomes 0. Body and skin values
    // that are not accepted end as 0x0190 and 0xF000 instead. A direction of 10 is kept, while 17
    // comes out as 1.
    struct Case {
        uint8_t index;
        std::string text;
        std::function<bool(const cCharacter*)> check;
    } cases[] = {
        {11, "9", [](const cCharacter* c) { return c->hunger == 6; }},
        {11, "-2", [](const cCharacter* c) { return c->hunger == 0; }},
        {7, "10", [](const cCharacter* c) { return c->dir == 10; }},
        {7, "17", [](const cCharacter* c) { return c->dir == 1; }},
        {8, "3E2", [](const cCharacter* c) { return c->GetBody() == 0x0190; }},
        {9, "4455", [](const cCharacter* c) { return c->skin == 0xF000; }},
        {9, "8000", [](const cCharacter* c) { return c->skin == 0xF000; }},
        {9, "0455", [](const cCharacter* c) { return c->skin == 0x0455 && c->trueSkin == 0x0455; }},
        {3, "Lord", [](const cCharacter* c) { return std::string(c->title) == "Lord"; }},
        {4, "140", [](const cCharacter* c) { return c->pos.x == 140; }},
        {4, "9000", [](const cCharacter* c) { return c->pos.x == 140; }},
        // Karma and fame stay within -10000..10000 and 0..10000.
        {15, "-2147483648", [](const cCharacter* c) { return c->karma == -10000; }},
        {15, "10001", [](const cCharacter* c) { return c->karma == 10000; }},
        {15, "-9999", [](const cCharacter* c) { return c->karma == -9999; }},
        {16, "2147483647", [](const cCharacter* c) { return c->fame == 10000; }},
        {16, "-1", [](const cCharacter* c) { return c->fame == 0; }},
        {16, "9999", [](const cCharacter* c) { return c->fame == 9999; }},
        // Past the 32-bit range a number keeps its sign: the bound of that side.
        {15, "-2147483649", [](const cCharacter* c) { return c->karma == -10000; }},
        {15, "4294967296", [](const cCharacter* c) { return c->karma == 10000; }},
        {15, "-99999999999", [](const cCharacter* c) { return c->karma == -10000; }},
        {16, "99999999999", [](const cCharacter* c) { return c->fame == 10000; }},
        {16, "-4294967295", [](const cCharacter* c) { return c->fame == 0; }},
        {15, "+5", [](const cCharacter* c) { return c->karma == 5; }},
    };
    for (const Case& c : cases) {
        Enter(ch->serial, 2, c.index, c.text);
        EXPECT_TRUE(c.check(ch)) << int(c.index) << " " << c.text;
    }
    bool found = false;
    // Only x was edited, from 130 to 140, so the character must be found at (140, 130).
    cAreaCharIterator area(cCoord(140, 130, 0, 0));
    for (cCharacter* c = area.Next(); c != nullptr; c = area.Next()) found = found || c == ch;
    EXPECT_TRUE(found);
}

}  // namespace
