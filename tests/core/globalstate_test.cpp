/*
 * Checks the server's global tables: the name and bound a table reports when indexed past its end,
 * the values left by the start-up reset and by the reset of one connection slot, and the helpers
 * that store add-id serials, command text and command tokens. The two resets are not
 * interchangeable: start-up leaves currchar and acctno at 0, while a slot reset sets them to -1.
 * The tables are globals shared by the tests, so the fixture clears slots and tokens after each
 * test, and some tests put other values back by hand.
 */
#include <cstring>
#include <functional>
#include <string>

#include "core/globalstate.h"
#include "core/worldtables.h"
#include "support/slotstate.h"
#include "support/support.h"
#include "world/pointer.h"

namespace {

class GlobalStateTest : public TempDirTest {
protected:
    void TearDown() override {
        ClearAllSlots();
        ClearCommandTokens();
        TempDirTest::TearDown();
    }
};

// Holds what a table says about itself plus a deferred bad access, so that the access runs later,
// inside the loop that captures the log.
struct NameCase {
    std::string name;
    uint32_t bound;
    std::function<void()> touchPastEnd;
};

template <typename Array>
NameCase Named(Array& a) {
    // The lambda keeps a reference, which works because the tables passed in are globals that
    // outlive the case list. Index a.Bound() is the first bad one: 129 for a table with entries
    // 0..128.
    return {a.Name(), a.Bound(), [&a] { (void)a[a.Bound()]; }};
}

TEST_F(GlobalStateTest, EveryTableReportsUnderItsOwnNameAndBound) {
    const NameCase cases[] = {
        Named(runebookg), Named(Antimacro), Named(LASTRECEIVETME), Named(LSD), Named(DRAGGED),
        Named(EVILDRAGG), Named(firstpacket), Named(FBERRCNT), Named(priv3a), Named(priv3b),
        Named(priv3c), Named(priv3d), Named(priv3e), Named(priv3f), Named(priv3g), Named(buffer),
        Named(whomenudata), Named(client), Named(walksequence), Named(acctno), Named(currchar),
        Named(itemmake), Named(tempint), Named(addid1), Named(addid2), Named(addid3), Named(addid4),
        Named(dyeall), Named(addx), Named(addy), Named(addx2), Named(addy2), Named(addz2),
        Named(addmitem), Named(perm), Named(cryptclient), Named(clickx), Named(clicky),
        Named(currenspelltype), Named(targetok), Named(clietndimension), Named(addid5), Named(noweather),
        Named(itemsp), Named(charsp), Named(spawnsp), Named(contsp), Named(cownspsp), Named(cspawnsp),
        Named(glowsp), Named(owns), Named(gatex), Named(gatey), Named(gatez), Named(region),
        Named(metagm), Named(comm), Named(validEscortRegion), Named(jails), Named(layers),
        Named(boltAnimation),
    };
    const struct {
        const char* name;
        uint32_t bound;
    } expected[] = {
        {"runebookg", 129}, {"Antimacro", 129}, {"LASTRECEIVETME", 130}, {"LSD", 129}, {"DRAGGED", 129},
        {"EVILDRAGG", 129}, {"firstpacket", 129}, {"FBERRCNT", 129}, {"priv3a", 129}, {"priv3b", 129},
        {"priv3c", 129}, {"priv3d", 129}, {"priv3e", 129}, {"priv3f", 129}, {"priv3g", 129}, {"buffer", 129},
        {"whomenudata", 129 * 1290}, {"client", 129}, {"walksequence", 129}, {"acctno", 129}, {"currchar", 129},
        {"itemmake", 129}, {"tempint", 129}, {"addid1", 129}, {"addid2", 129}, {"addid3", 129}, {"addid4", 129},
        {"dyeall", 129}, {"addx", 129}, {"addy", 129}, {"addx2", 129}, {"addy2", 129}, {"addz2", 129},
        {"addmitem", 129}, {"perm", 129}, {"cryptclient", 129}, {"clickx", 129}, {"clicky", 129},
        {"currenspelltype", 129}, {"targetok", 129}, {"clietndimension", 129}, {"addid5", 129},
        {"noweather", 130}, {"itemsp", 4973}, {"charsp", 4973}, {"spawnsp", 4973}, {"contsp", 4973},
        {"cownspsp", 4973}, {"cspawnsp", 4973}, {"glowsp", 4973}, {"owns", 4973}, {"gatex", 100},
        {"gatey", 100}, {"gatez", 100}, {"region", 256}, {"metagm", 256}, {"comm", 40},
        {"validEscortRegion", 256}, {"jails", 11}, {"layers", 50}, {"noname", 3},
    };
    // The two lists are paired by position. This stops the build when a table is added to only one
    // of them; a swapped pair shows up in the name check instead.
    static_assert(std::size(cases) == std::size(expected));
    ConsoleCapture con;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A new capture per table keeps a line logged for an earlier table from satisfying the
        // check for this one.
        LogCapture log;
        EXPECT_EQ(cases[i].name, expected[i].name);
        EXPECT_EQ(cases[i].bound, expected[i].bound) << expected[i].name;
        cases[i].touchPastEnd();
        // For whomenudata the bound is 129 * 1290 = 166410, so the text reads "whomenudata[166410]
        // (0..166409)". The last case is boltAnimation, which reports as "noname[3] (0..2)".
        std::string text = "index out of range error: " + std::string(expected[i].name) + "[" +
                           std::to_string(expected[i].bound) + "] (0.." +
                           std::to_string(expected[i].bound - 1) + ")";
        EXPECT_TRUE(log.Contains('E', text)) << text;
    }
}

TEST_F(GlobalStateTest, StartUpResetSetsItsDefaultsAndLeavesEverythingElseZero) {
    // Both globals are made non-zero first, so the zeros checked below must come from the reset
    // and not from their initial state.
    boltAnimation[1] = 9;
    now = 5;
    ResetGlobalState();
    EXPECT_EQ(now, 0);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(boltAnimation[i], 0);
    for (uint32_t s = 0; s < kSlotCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(clietndimension[s], 2);
        EXPECT_EQ(noweather[s], 1);
        // Values joined with | give 0 only if each one is 0, so a single check covers the whole
        // group, though a failure does not tell which table was wrong.
        EXPECT_EQ(LSD[s] | DRAGGED[s] | EVILDRAGG[s] | firstpacket[s] | perm[s] | cryptclient[s], 0);
        EXPECT_EQ(FBERRCNT[s], 0);
        EXPECT_EQ(client[s] | acctno[s] | currchar[s] | runebookg[s] | addx[s] | addy[s] | tempint[s], 0);
        EXPECT_EQ(walksequence[s], 0);
        // A zero serial covers addid1 to addid4 at once, since it is put together from those four
        // bytes.
        EXPECT_EQ(GetAddIdSerial(static_cast<int32_t>(s)), 0);
        EXPECT_EQ(LASTRECEIVETME[s], 0u);
        EXPECT_EQ(commandtext[s][0], 0);
        EXPECT_EQ(itemmake[s].materialColour, 0);
        EXPECT_EQ(Antimacro[s].queryTime, 0u);
        EXPECT_TRUE(Antimacro[s].expectedText.empty());
    }
}

TEST_F(GlobalStateTest, BannerPicturesHoldAllTheirLines) {
    ResetGlobalState();
    EXPECT_EQ(bannerPicture1Lines, 8);
    EXPECT_EQ(bannerPicture2Lines, 13);
    EXPECT_EQ(bannerPicture1[0], " _______________________________________ ");
    EXPECT_EQ(bannerPicture1[3], "|  | | | |  |  | | | | | |  |  | | | |  |");
    EXPECT_EQ(bannerPicture1[4], "|  |_| |_|  |  |_| |_| |_|  |  |_| |_|  |");
    EXPECT_EQ(bannerPicture1[7], "|___|___|___|___|___|___|___|___|___|___|");
    EXPECT_EQ(bannerPicture2[2], "  _ -                       \\");
    // The escaped '\\' is a single character: the line is one bar followed by 37 backslashes.
    EXPECT_EQ(bannerPicture2[9], "|" + std::string(37, '\\'));
    EXPECT_EQ(bannerPicture2[12], "[]              `UUU'              []");
    // A picture with fewer texts than lines would leave empty strings at its end, which the spot
    // checks above could miss.
    for (const auto& line : bannerPicture1) EXPECT_FALSE(line.empty());
    for (const auto& line : bannerPicture2) EXPECT_FALSE(line.empty());
}

// The serial is split over four tables: 0x12345678 puts 0x12 in addid1, 0x34 in addid2, 0x56 in
// addid3 and 0x78 in addid4. Reading it back must restore the sign too, so -1 goes in as four 0xFF
// bytes and comes out as -1.
TEST_F(GlobalStateTest, AddIdSerialPacksFourBytesMostSignificantFirst) {
    const struct {
        int32_t serial;
        uint8_t b1, b2, b3, b4;
    } cases[] = {
        {0x40000000, 0x40, 0, 0, 0},
        {-1, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x12345678, 0x12, 0x34, 0x56, 0x78},
        {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SetAddIdSerial(3, c.serial);
        EXPECT_EQ(addid1[3], c.b1);
        EXPECT_EQ(addid2[3], c.b2);
        EXPECT_EQ(addid3[3], c.b3);
        EXPECT_EQ(addid4[3], c.b4);
        EXPECT_EQ(GetAddIdSerial(3), c.serial);
    }
}

TEST_F(GlobalStateTest, AddIdSerialWithBadSlotReportsEachByteAndSparesSlotZero) {
    ConsoleCapture con;
    // Slot 0 gets four different bytes, so a stray write into any one of the four tables would
    // change the serial read back below.
    SetAddIdSerial(0, 0x01020304);
    LogCapture log;
    SetAddIdSerial(129, 0x40000000);
    // One store touches four tables and each reports its own bad index, hence four lines for a
    // single call.
    EXPECT_EQ(log.Count('E'), 4);
    for (const char* name : {"addid1[129]", "addid2[129]", "addid3[129]", "addid4[129]"})
        EXPECT_TRUE(log.Contains('E', name)) << name;
    EXPECT_EQ(GetAddIdSerial(0), 0x01020304);
    log.Clear();
    // Reads fall back to entry 0 in each of the four tables, so the bad slot returns slot 0's
    // serial, again with four log lines.
    EXPECT_EQ(GetAddIdSerial(-1), 0x01020304) << "a bad slot reads entry 0";
    EXPECT_EQ(log.Count('E'), 4);
}

TEST_F(GlobalStateTest, LocatedBadSlotNamesArrayFileAndLine) {
    ConsoleCapture con;
    LogCapture log;
    currchar[0] = 42;
    // The expected line number is that of the very next line, so the CARRAY_AT call must stay
    // directly below this one.
    int line = __LINE__ + 1;
    int32_t got = CARRAY_AT(currchar, 129);
    EXPECT_EQ(got, 42);
    std::string text = "index out of range error: currchar[129] (0..128) file:globalstate_test.cpp " +
                       std::to_string(line);
    EXPECT_TRUE(log.Contains('E', text)) << text;
    EXPECT_NE(con.Text().find(text), std::string::npos);
}

// Fills slot 5 with the remains of an earlier connection, resets it and checks what is cleared,
// what gets a special start value and what is kept.
TEST_F(GlobalStateTest, NewConnectionValues) {
    const int32_t s = 5;
    // The reset adds 137000 to the server time, so LASTRECEIVETME must come out as 138000.
    servertime = 1000;
    // Leftovers of a previous occupant.
    FBERRCNT[s] = 3;
    currchar[s] = 17;
    acctno[s] = 4;
    walksequence[s] = 12;
    runebookg[s] = 0x40000001;
    clietndimension[s] = 3;
    noweather[s] = 0;
    buffer[s][100] = 0xAA;
    StoreCommandText(s, "old text");
    // Sets two times and two texts. The reset must zero the times but leave the texts, so 10 and
    // 20 go while "ABC" stays.
    Antimacro[s] = {10, "ABC", 20, "ABD"};
    itemmake[s].materialCount = 30;
    itemmake[s].madeColour = 0x0481;
    itemmake[s].lowestRank = 3;
    // Offset 1289 is the last of the 1290 entries that whoListCount claims for the slot, so a
    // clear that stops short would leave 0x777 behind.
    whomenudata[s * kWhoListPerSlot + 1289] = 0x777;
    whoListCount[s] = 1290;
    // A serial of -1 sets all four add-id bytes to 0xFF.
    SetAddIdSerial(s, -1);
    addid5[s] = addx[s] = addy[s] = addx2[s] = addy2[s] = addz2[s] = 1;
    addmitem[s] = clickx[s] = clicky[s] = tempint[s] = currenspelltype[s] = 2;
    targetok[s] = dyeall[s] = LSD[s] = DRAGGED[s] = EVILDRAGG[s] = firstpacket[s] = cryptclient[s] = perm[s] = 1;
    priv3a[s] = priv3g[s] = 0x7F;

    ResetSlotState(s);

    // These four become -1, whereas 0 is what they hold after the start-up reset.
    EXPECT_EQ(currchar[s], -1);
    EXPECT_EQ(acctno[s], -1);
    EXPECT_EQ(walksequence[s], -1);
    EXPECT_EQ(runebookg[s], -1);
    EXPECT_EQ(clietndimension[s], 2);
    EXPECT_EQ(noweather[s], 1);
    // The time lies ahead of servertime, not at it, so a comparison with the current time has to
    // allow for a value in the future.
    EXPECT_EQ(LASTRECEIVETME[s], 1000u + 137000u);
    EXPECT_EQ(buffer[s][100], 0);
    EXPECT_EQ(commandtext[s][0], 0);
    EXPECT_EQ(Antimacro[s].queryTime, 0u);
    EXPECT_EQ(Antimacro[s].replyTime, 0u);
    EXPECT_EQ(Antimacro[s].expectedText, "ABC") << "the texts are kept";
    EXPECT_EQ(GetAddIdSerial(s), 0);
    EXPECT_EQ(addid5[s] | addx[s] | addy[s] | addx2[s] | addy2[s] | addz2[s], 0);
    EXPECT_EQ(addmitem[s] | clickx[s] | clicky[s] | tempint[s] | currenspelltype[s], 0);
    EXPECT_EQ(targetok[s] | dyeall[s] | LSD[s] | DRAGGED[s] | EVILDRAGG[s] | firstpacket[s] | cryptclient[s] |
                  perm[s],
              0);
    EXPECT_EQ(priv3a[s] | priv3g[s], 0);
    EXPECT_EQ(FBERRCNT[s], 3) << "drop count belongs to the slot";
    // A new occupant does not inherit the crafting state or the who list.
    EXPECT_EQ(itemmake[s].materialCount, 0);
    EXPECT_EQ(itemmake[s].madeColour, 0);
    // A reset slot has 0xFFFF here and 10 as its lowest rank, so a cleared crafting state is not
    // all zero.
    EXPECT_EQ(itemmake[s].materialColour, 0xFFFF);
    EXPECT_EQ(itemmake[s].lowestRank, 10);
    EXPECT_EQ(whomenudata[s * kWhoListPerSlot + 1289], 0);
    EXPECT_EQ(whoListCount[s], 0);
}

// Reset() on its own leaves the made colour and its flag alone. The slot reset ends with a made
// colour of 0, so it has to clear more than this method does.
TEST(ItemMakeStateTest, ResetKeepsTheMadeColour) {
    ItemMakeState st{};
    st.materialCount = 5;
    st.secondMaterialCount = 6;
    st.needed = 7;
    st.minSkill = 300;
    st.maxSkill = 1500;
    st.madeColour = 0x21;
    st.madeColourFlag = 1;
    st.materialId = 0x1BF2;
    st.secondMaterialId = 0x1BD4;
    st.itemNumber = 99;
    st.Reset();
    EXPECT_EQ(st.materialCount | st.secondMaterialCount | st.needed | st.minSkill | st.maxSkill | st.itemNumber, 0);
    EXPECT_EQ(st.materialId | st.secondMaterialId, 0);
    EXPECT_EQ(st.materialColour, 0xFFFF);
    EXPECT_EQ(st.secondMaterialColour, 0xFFFF);
    EXPECT_EQ(st.lowestRank, 10);
    EXPECT_EQ(st.highestRank, 10);
    EXPECT_EQ(st.madeColour, 0x21);
    EXPECT_EQ(st.madeColourFlag, 1);
}

// A row takes 120 characters. A text of 121 is refused and the old one kept, unless the third
// argument is true, in which case it is cut to the first 120.
TEST_F(GlobalStateTest, CommandTextNeverPassesItsRow) {
    const std::string fits(120, 'a');
    const std::string tooLong(121, 'b');
    commandtext[8][0] = 'z';  // the next row must stay untouched
    // With exactly 120 characters, a terminator written one place too far would be the likeliest
    // way to overwrite the 'z' of row 8.
    EXPECT_TRUE(StoreCommandText(7, fits.c_str()));
    EXPECT_EQ(std::string(commandtext[7]), fits);
    EXPECT_EQ(commandtext[8][0], 'z');

    EXPECT_FALSE(StoreCommandText(7, tooLong.c_str())) << "a longer text is not stored";
    EXPECT_EQ(std::string(commandtext[7]), fits) << "the row keeps its previous text";

    EXPECT_TRUE(StoreCommandText(7, tooLong.c_str(), true));
    EXPECT_EQ(std::string(commandtext[7]), std::string(120, 'b'));
    EXPECT_EQ(commandtext[8][0], 'z');

    LogCapture log;
    // A bad slot on either side is refused, and each refusal logs one line.
    EXPECT_FALSE(StoreCommandText(129, "x"));
    EXPECT_FALSE(StoreCommandText(-1, "x"));
    EXPECT_EQ(log.Count('E'), 2);
}

TEST_F(GlobalStateTest, FortyFirstCommandTokenIsDropped) {
    ClearCommandTokens();
    char words[41][8];
    for (int i = 0; i < 41; ++i) snprintf(words[i], sizeof words[i], "w%d", i);
    // Forty words fill entries 0..39, so the next one would need index 40, the first that comm
    // does not have.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(AddCommandToken(words[i]));
    ConsoleCapture con;
    LogCapture log;
    EXPECT_FALSE(AddCommandToken(words[40]));
    EXPECT_TRUE(log.Contains('E', "index out of range error: comm[40] (0..39)")) << "reported under the table's name";
    // The count must not move on a refused token, or it would claim an entry that does not exist.
    EXPECT_EQ(tokencount, 40);
    EXPECT_STREQ(comm[0], "w0") << "entry 0 keeps the command word";
    EXPECT_STREQ(comm[39], "w39");
    ClearCommandTokens();
    EXPECT_EQ(tokencount, 0);
    EXPECT_EQ(comm[0], nullptr);
}

TEST_F(GlobalStateTest, ClearanceTemplateBounds) {
    ConsoleCapture con;
    // Templates 0 and 255 get different marks, so reading one in place of the other is noticed.
    metagm[0][2] = 0x11;
    metagm[255][6] = 0x22;
    LogCapture log;
    EXPECT_EQ(metagm[255][6], 0x22);
    EXPECT_EQ(log.Count('E'), 0);
    EXPECT_EQ(metagm[256][2], 0x11) << "template 256 reads template 0";
    EXPECT_TRUE(log.Contains('E', "index out of range error: metagm[256] (0..255)"));
    metagm[256][2] = 0x55;
    EXPECT_EQ(metagm[0][2], 0x11) << "a write through a bad template never lands in template 0";
    // The marks are taken out again so that tests running later find the table as it was.
    metagm[0][2] = 0;
    metagm[255][6] = 0;
}

TEST_F(GlobalStateTest, WorldRecordsKeepTheirLayout) {
    EXPECT_EQ(sizeof(cJailCell), 14u);
    ConsoleCapture con;
    LogCapture log;
    // Row 99 is the last of the 100 gates, and the -3 checks that gatez holds signed values.
    gatex[99][1] = 5;
    gatez[99][1] = -3;
    EXPECT_EQ(gatex[99][1], 5);
    EXPECT_EQ(gatez[99][1], -3);
    (void)gatex[99][2];
    EXPECT_TRUE(log.Contains('E', "index out of range error: noname[2] (0..1)")) << "rows carry the name noname";
    gatex[99][1] = 0;
    gatez[99][1] = 0;
}

}  // namespace
