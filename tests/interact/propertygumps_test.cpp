// The staff's property gumps of items and characters as the client
// receives them, and their round trip through the text entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interact/cGumps.h"
#include "interact/interact_fixture.h"
#include "interact/propertygumps.h"

namespace {

using Lines = std::vector<std::string>;
using serverstream::ReadGump;
using serverstream::WireGump;

// Each test starts with a staff character playing at (100, 100) on slot_. The helpers rely on Sent
// handing over what was sent since it was last called, so a count covers one step of a test.
class PropertyGumpTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        slot_ = Playing(100, 100, 2, &gm_);
        // Account 0 stands for staff. It is set after Playing, which fills in gm_.
        gm_->account = 0;
    }
    // Takes the whole queue but decodes only its 0xB0 packets. The others taken with them are
    // gone, so a test that wants those calls Sent itself, as the text entry test does for 0xAB.
    std::vector<WireGump> Gumps() {
        std::vector<WireGump> out;
        for (const auto& p : OfId(Sent(slot_), 0xB0)) out.push_back(ReadGump(p));
        return out;
    }
    // Drops what was queued earlier, so that the one gump expected comes from this call. If none
    // arrives the test is marked failed but goes on with an empty WireGump, so check ok or a size
    // before indexing into it.
    WireGump Show(int32_t serial) {
        Sent(slot_);
        SendPropertyGump(slot_, serial);
        const auto gumps = Gumps();
        EXPECT_EQ(gumps.size(), 1u) << serial;
        return gumps.empty() ? WireGump{} : gumps[0];
    }

    int32_t slot_ = -1;
    cCharacter* gm_ = nullptr;
};

TEST_F(PropertyGumpTest, BothKindsHaveTheirLinesTextsAndType) {
    cWorldItem* item = Ground(120, 120, 0x0F43);
    cCharacter* ch = NewChar(130, 130);
    const struct {
        const char* what;
        int32_t serial;
        uint32_t type;
        size_t lines, texts;
        std::string title;
    } cases[] = {
        {"item", item->serial, 1, 105, 59, "Item Properties"},
        {"character", ch->serial, 2, 71, 37, "Character Properties"},
    };
    for (const auto& c : cases) {
        const WireGump g = Show(c.serial);
        ASSERT_TRUE(g.ok) << c.what;
        EXPECT_EQ(g.serial, static_cast<uint32_t>(c.serial)) << c.what;
        EXPECT_EQ(g.type, c.type) << c.what;
        const Lines commands = g.Commands();
        EXPECT_EQ(commands.size(), c.lines) << c.what;
        ASSERT_EQ(g.texts.size(), c.texts) << c.what;
        EXPECT_EQ(g.texts[0], c.title) << c.what;
        EXPECT_EQ(g.texts[1], "Next page");
        EXPECT_EQ(g.texts[2], "Previous page");
        // The generators give the same lines, then "}".
        for (size_t n = 1; n <= commands.size(); ++n)
            ASSERT_EQ(PropertyGumpLayoutLine(static_cast<int32_t>(n), c.serial), commands[n - 1]) << c.what << n;
        EXPECT_EQ(PropertyGumpLayoutLine(static_cast<int32_t>(c.lines + 1), c.serial), "}") << c.what;
        EXPECT_EQ(PropertyGumpTextLine(static_cast<int32_t>(c.texts), c.serial), g.texts.back()) << c.what;
        EXPECT_EQ(PropertyGumpTextLine(static_cast<int32_t>(c.texts + 1), c.serial), "}") << c.what;
        EXPECT_EQ(PropertyGumpLayoutLine(0, c.serial), "}") << c.what;
    }
}

TEST_F(PropertyGumpTest, TheItemGumpOpensWithItsTileAndFirstRow) {
    cWorldItem* item = Ground(120, 120, 0x0F43);
    const Lines commands = Show(item->serial).Commands();
    ASSERT_EQ(commands.size(), 105u);
    // Five lines of page 0, three that open page 1 and the three of its first row. The tile number
    // is the graphic in decimal: 0x0F43 is 3907.
    const Lines head(commands.begin(), commands.begin() + 11);
    EXPECT_EQ(head, (Lines{"page 0", "resizepic 0 0 2520 400 350", "text 40 10 32 0", "button 35 280 2130 2129 1 0 1",
                           "tilepic 300 180 3907", "page 1", "button 366 320 2224 2224 0 2", "text 288 317 32 1",
                           "text 90 70 0 3", "text 200 70 16 4", "button 30 70 2116 2115 1 0 2"}));
    // The last row of page 1 is the layer's, button 10, at place 7.
    EXPECT_EQ(commands[8 + 3 * 7 + 2], "button 30 245 2116 2115 1 0 10");
    // A row is three lines, name, value and button, so place 7 starts at index 8 + 21 = 29. Rows
    // are 25 apart: 70 + 7 * 25 = 245. The text number does not follow from the place in the same
    // way: 3 + 2 * 7 gives 17, while this row has 19.
    EXPECT_EQ(commands[8 + 3 * 7], "text 90 245 0 19");
}

TEST_F(PropertyGumpTest, TheCharacterGumpsLastPageHoldsOnlyItsWayBack) {
    cCharacter* ch = NewChar(130, 130);
    const Lines commands = Show(ch->serial).Commands();
    ASSERT_EQ(commands.size(), 71u);
    EXPECT_EQ(Lines(commands.end() - 3, commands.end()),
              (Lines{"page 4", "button 40 320 2223 2223 0 3", "text 65 317 32 2"}));
    // Page 3 holds only the jail time's row.
    EXPECT_EQ(Lines(commands.end() - 11, commands.end() - 3),
              (Lines{"page 3", "button 40 320 2223 2223 0 2", "text 65 317 32 2", "button 366 320 2224 2224 0 4",
                     "text 288 317 32 1", "text 90 70 0 35", "text 200 70 16 36", "button 30 70 2116 2115 1 0 18"}));
}

TEST_F(PropertyGumpTest, ValuesShowInTheirFormats) {
    cWorldItem* item = Ground(300, 310, 0x8001, -5);
    // Values with the top bit set show which fields are read as signed: 0xFFFF comes out as -1 and
    // layer 200 as 200 - 256 = -56, with the hex form widened to 32 bits. Skin 0x83EA stays
    // positive, 33770.
    item->SetColor(0xFFFF);
    item->layer = 200;
    item->SetMore(0x40001234);
    item->amount = 7;
    memcpy(item->creator, "Smith", 6);
    cCharacter* ch = NewChar(130, 131);
    ch->SetBody(0x8000);
    ch->skin = 0x83EA;
    ch->pos.z = -7;
    ch->karma = -1200;
    ch->jailTimer.SetSeconds(90);
    struct Case {
        int32_t serial;
        // Index of the value in texts, which is twice the row's button number: the amount has
        // button 11 and text 22, the jail time button 18 and text 36. The name sits one before it.
        size_t text;
        std::string value;
    } cases[] = {
        {item->serial, 6, "0xffff8001 (-32767)"},  // graphic, signed 16-bit
        {item->serial, 8, "0xffffffff (-1)"},      // hue
        {item->serial, 10, "300 (0x12c)"},
        {item->serial, 12, "310 (0x136)"},
        {item->serial, 14, "-5 (0xfffffffb)"},     // z, signed 8-bit
        {item->serial, 20, "-56 (0xffffffc8)"},    // layer, signed 8-bit
        {item->serial, 22, "7"},
        {item->serial, 24, "0x40001234"},
        {item->serial, 58, "Smith"},
        {ch->serial, 12, "-7"},
        {ch->serial, 16, "(0xffff8000) -32768"},   // body, signed 16-bit
        {ch->serial, 18, "(0x83ea) 33770"},
        {ch->serial, 30, "-1200"},
        {ch->serial, 36, "90"},                    // jail seconds left
    };
    for (const Case& c : cases) {
        const WireGump g = Show(c.serial);
        ASSERT_GT(g.texts.size(), c.text);
        EXPECT_EQ(g.texts[c.text], c.value) << c.serial << " text " << c.text;
    }
    const WireGump tile = Show(item->serial);
    // The picture uses the same signed reading as the text: 0x8001 - 0x10000 = -32767.
    EXPECT_EQ(tile.Commands()[4], "tilepic 300 180 -32767");
}

TEST_F(PropertyGumpTest, ASerialThatNamesNothingSendsNothing) {
    for (int32_t serial : {0x00000FFF, 0x40FFFFFF, 0, -1}) {
        SendPropertyGump(slot_, serial);
        EXPECT_TRUE(Gumps().empty()) << serial;
        EXPECT_EQ(PropertyGumpLayoutLine(1, serial), "}") << serial;
        EXPECT_EQ(PropertyGumpTextLine(1, serial), "}") << serial;
    }
}

TEST_F(PropertyGumpTest, AFieldButtonAsksAndTheAnswerShowsTheGumpAgain) {
    cWorldItem* item = Ground(120, 120, 0x0F43);
    Show(item->serial);
    const uint32_t serial = static_cast<uint32_t>(item->serial);
    // Button 11: the amount.
    Dispatch(slot_, Variable(0xB1, Concat({Be32(serial), Be32(1), Be32(11), Be32(0), Be32(0)})));
    const auto asks = OfId(Sent(slot_), 0xAB);
    ASSERT_EQ(asks.size(), 1u);
    // Byte 8 comes after the id, two length bytes, the serial and the type. It repeats the button,
    // and the answer names its field by the same number.
    EXPECT_EQ(asks[0].U8(8), 11);
    const std::string text = "25";
    // Type 1, button 11, accepted, then a length of 3: two digits and the terminator.
    Bytes entry = Concat({Be32(serial), Bytes{1, 11, 1, 0, 3}});
    entry.insert(entry.end(), text.begin(), text.end());
    entry.push_back(0);
    Dispatch(slot_, Variable(0xAC, entry));
    EXPECT_EQ(item->amount, 25);
    const auto again = Gumps();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].serial, serial);
    EXPECT_EQ(again[0].texts[22], "25");
}

}  // namespace
