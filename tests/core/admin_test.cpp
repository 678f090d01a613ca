// Start locations, the client data directory and the relay address.
#include "core/admin.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/scriptc.h"
#include "map/map_fixtures.h"
#include "script_support.h"

namespace {

// The index is the row of startlocations that a section fills, so this order has to match the
// loader's. Tests compare Cells(k) with rows[k] and expect, for instance, a bad row 6 to be warned
// about as STARTLOCATION_JHOLM.
const char* const kSections[9] = {
    "STARTLOCATION_YEW",     "STARTLOCATION_MINOC", "STARTLOCATION_BRITAIN",    "STARTLOCATION_MOONGLOW",
    "STARTLOCATION_TRINSIC", "STARTLOCATION_MAGICINA", "STARTLOCATION_JHOLM", "STARTLOCATION_SKARA_BRAE",
    "STARTLOCATION_VESPER",
};

using Row = std::vector<std::string>;

// Nine good rows: town k, place k, then x, y, z.
std::vector<Row> GoodRows() {
    // Every row differs from the others, so a row stored in the wrong place, or copied from the
    // wrong one, shows up in a comparison. Row 4, for example, carries 1494 and 1624, well inside
    // the map.
    std::vector<Row> rows;
    for (int k = 0; k < 9; ++k)
        rows.push_back({"Town " + std::to_string(k), "Place " + std::to_string(k), std::to_string(1490 + k),
                        std::to_string(1620 + k), "0"});
    rows[0] = {"Orvalde", "The Crossroads", "1496", "1628", "10"};
    return rows;
}

// One section per row; an empty row leaves its section out.
std::string StartFile(const std::vector<Row>& rows) {
    // Each string becomes one line, so adding or removing a string changes the section's line
    // count, which is how tests make a section bad. More than nine rows would index past
    // kSections.
    std::string text = "// start locations\n";
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].empty()) continue;
        text += "SECTION " + std::string(kSections[k]) + "\n{\n";
        for (const std::string& line : rows[k]) text += line + "\n";
        text += "}\n\n";
    }
    return text + "EOF\n";
}

Row Cells(int row) {
    // Copied into strings so that rows compare by content, not by the address of the table's
    // cells.
    Row out;
    for (int c = 0; c < kStartLocationCells; ++c) out.push_back(startlocations[row][c]);
    return out;
}

class StartLocationTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The table is global and keeps what the last test loaded. Zeroed, each cell reads as an
        // empty string, which NoGoodSectionLeavesTheRowsAsRead counts on for row 5.
        memset(startlocations, 0, sizeof startlocations);
        // A map of plane 0 the size of the shard's: built small, then given
        // the block counts the check reads.
        cMapWriter map(1, 1);
        map.AddStatic(0, 0, 1, 0);
        WriteMapFiles(map, dir_);
        mapList = new cMapList(1);
        ASSERT_EQ(mapList->Add(FixtureDef(1, 1), dir_), 1);
        // At 8 tiles to a block, 768 by 512 blocks make 6144 by 4096 tiles, so 6143 and 4095 are
        // the last good coordinates. The files on disk still hold a single block.
        mapList->At(0)->BLOCKX = 768;
        mapList->At(0)->BLOCKY = 512;
        con_.Clear();
    }
    void TearDown() override {
        FreeMapList();
        ScriptTest::TearDown();
    }
    // Writes the rows out, puts a fresh script for them in the slot and loads. The log is cleared
    // just before the load, so warning counts cover nothing earlier. A test that loads more than
    // once calls ResetScriptManager in between.
    bool Load(const std::vector<Row>& rows) {
        EXPECT_TRUE(WriteFileText("startlocs.scp", StartFile(rows)));
        scriptSlots[SLOT_STARTLOCS] = new cScript("startlocs.scp", 0);
        log_.Clear();
        return LoadStartLocations();
    }
};

TEST_F(StartLocationTest, GoodSectionsAreTakenAsWritten) {
    const std::vector<Row> rows = GoodRows();
    EXPECT_TRUE(Load(rows));
    for (int k = 0; k < 9; ++k) EXPECT_EQ(Cells(k), rows[k]) << k;
    EXPECT_EQ(log_.Count('W'), 0);
    EXPECT_EQ(openings, 0);  // the file was closed again
}

// x and y are judged separately: each one outside the map becomes 666 and costs one warning. With
// -1 for both, both cells turn to 666 and two warnings are logged.
TEST_F(StartLocationTest, CoordinatesOffTheMapAreCorrected) {
    struct Case {
        const char* x;
        const char* y;
        const char* wantX;
        const char* wantY;
        int warnings;
    };
    const Case cases[] = {
        {"1496", "1628", "1496", "1628", 0},
        {"1496 ", "1628", "1496 ", "1628", 0},  // a trailing blank reads the same number
        {"6143", "4095", "6143", "4095", 0},
        {"6144", "1628", "666", "1628", 1},
        {"6200", "1628", "666", "1628", 1},
        {"1496", "4096", "1496", "666", 1},
        {"1496", "-5", "1496", "666", 1},
        {"-1", "-1", "666", "666", 2},
    };
    for (const Case& c : cases) {
        // Starting from good rows each time leaves row 4 as the sole source of warnings.
        std::vector<Row> rows = GoodRows();
        rows[4][2] = c.x;
        rows[4][3] = c.y;
        // A corrected coordinate does not make its section bad, so the load still succeeds.
        EXPECT_TRUE(Load(rows));
        EXPECT_EQ(Cells(4)[2], c.wantX) << c.x;
        EXPECT_EQ(Cells(4)[3], c.wantY) << c.y;
        EXPECT_EQ(log_.Count('W'), c.warnings) << c.x << " " << c.y;
        // The two messages differ by one comma: the text with it is for x, the text without it for
        // y. A wanted value of 666 marks the coordinate as corrected, so it also tells whether the
        // message is due.
        EXPECT_EQ(log_.Contains('W', "A Startlocation has invalid Coords, correcting, plz check startlocation.scp"),
                  std::string(c.wantX) == "666");
        EXPECT_EQ(log_.Contains('W', "A Startlocation has invalid Coords correcting, plz check startlocation.scp"),
                  std::string(c.wantY) == "666");
        ResetScriptManager();
    }
}

// A section needs exactly five lines: six, four or none make it bad. The load then returns false,
// yet the table is left fully usable, with one warning for each replaced row.
TEST_F(StartLocationTest, BadSectionsGetACopyOfTheFirstGoodOne) {
    std::vector<Row> rows = GoodRows();
    rows[0].push_back("a sixth line");  // row 0 is bad: the first good one is row 1
    rows[6].clear();                    // missing
    rows[8].pop_back();                 // four lines
    EXPECT_FALSE(Load(rows));
    // Built anew because rows has been damaged by now.
    const std::vector<Row> good = GoodRows();
    EXPECT_EQ(Cells(0), good[1]);
    EXPECT_EQ(Cells(6), good[1]);
    EXPECT_EQ(Cells(8), good[1]);
    for (int k : {1, 2, 3, 4, 5, 7}) EXPECT_EQ(Cells(k), good[k]) << k;
    EXPECT_TRUE(log_.Contains('W', "STARTLOCATION_YEW"));
    EXPECT_TRUE(log_.Contains('W', "STARTLOCATION_JHOLM"));
    EXPECT_TRUE(log_.Contains('W', "STARTLOCATION_VESPER"));
    EXPECT_EQ(log_.Count('W'), 3);
}

// With nothing good to copy from, the two lines that were read stay in row 2 and the absent
// sections stay empty.
TEST_F(StartLocationTest, NoGoodSectionLeavesTheRowsAsRead) {
    std::vector<Row> rows(9);
    rows[2] = {"Lonely", "Spot"};
    EXPECT_FALSE(Load(rows));
    EXPECT_EQ(std::string(startlocations[2][0]), "Lonely");
    EXPECT_EQ(std::string(startlocations[2][1]), "Spot");
    EXPECT_EQ(std::string(startlocations[5][0]), "");
}

// A cell holds 127 characters and the terminator, so 23 of the 150 are dropped. That earns a
// warning but does not make the section bad.
TEST_F(StartLocationTest, LongLinesAreCut) {
    std::vector<Row> rows = GoodRows();
    rows[3][1] = std::string(150, 'p');
    EXPECT_TRUE(Load(rows));
    EXPECT_EQ(std::string(startlocations[3][1]), std::string(127, 'p'));
    // The cut-off tail must not be taken for the next line, or x would hold the rest of the place
    // name.
    EXPECT_EQ(Cells(3)[2], rows[3][2]);
    EXPECT_TRUE(log_.Contains('W', "STARTLOCATION_MOONGLOW"));
}

// ReadStartLocation is called directly here, so the test opens and closes the script itself. Row 8
// is the last one; row 9 is refused, and so is an unknown section even with a valid row.
TEST_F(StartLocationTest, ARowPastTheTableIsRefused) {
    EXPECT_TRUE(WriteFileText("startlocs.scp", StartFile(GoodRows())));
    scriptSlots[SLOT_STARTLOCS] = new cScript("startlocs.scp", 0);
    OpenScript("startlocs.scp", true);
    EXPECT_TRUE(ReadStartLocation("STARTLOCATION_YEW", 8));
    EXPECT_FALSE(ReadStartLocation("STARTLOCATION_YEW", 9));
    EXPECT_FALSE(ReadStartLocation("STARTLOCATION_NOWHERE", 0));
    CloseScript();
    // The text of the YEW section sits in row 8: the row argument decides the target, not the
    // section name.
    EXPECT_EQ(std::string(startlocations[8][1]), "The Crossroads");
}

class ClientPathTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        LoadServerDefaults();
        const char* named = getenv("ORVALDE_CLIENT_INSTALL");
        // Copied before unsetenv, as the pointer from getenv may not outlive a change to the
        // environment. The flag tells a variable that was unset from one that was empty.
        if (named != nullptr) saved_ = named, hadEnv_ = true;
        unsetenv("ORVALDE_CLIENT_INSTALL");
    }
    void TearDown() override {
        if (hadEnv_) setenv("ORVALDE_CLIENT_INSTALL", saved_.c_str(), 1);
        LoadServerDefaults();
        TempDirTest::TearDown();
    }
    std::string saved_;
    bool hadEnv_ = false;
};

// With autodetection off, MULPATH decides even if an installation is listed. It gets forward
// slashes and a closing slash and is written back, except that an empty one gives "./" and stays
// empty. With it on, the directory of the listed program is used and MULPATH is left alone.
TEST_F(ClientPathTest, DirectoryFromTheInstallationOrTheSetting) {
    struct Case {
        int autodetect;
        const char* install;  // clientinstall.txt, null when absent
        const char* mulpath;
        const char* path;
        const char* mulpathAfter;
        bool warned;
    };
    // "C:\UO\client.exe" is cut after its last separator to "C:/UO/", and a bare "client.exe"
    // gives "./". ExePath beats ThirdDawnExePath even when it comes second. ExePathOld does not
    // pass for ExePath, and an empty ExePath counts as none, so MULPATH is used with a warning.
    const Case cases[] = {
        {0, "ExePath=/opt/uo/client.exe\n", "/srv/mul", "/srv/mul/", "/srv/mul/", false},
        {0, nullptr, "/srv/mul/", "/srv/mul/", "/srv/mul/", false},
        {0, nullptr, "C:\\uo", "C:/uo/", "C:/uo/", false},
        {0, nullptr, "", "./", "", false},
        {1, "ExePath=C:\\UO\\client.exe\n", "/srv/mul", "C:/UO/", "/srv/mul", false},
        {1, "ThirdDawnExePath=/games/uotd/uotd.exe\r\n", "", "/games/uotd/", "", false},
        {1, "ThirdDawnExePath=/games/uotd/uotd.exe\nExePath=/games/uo/client.exe\n", "", "/games/uo/", "", false},
        {1, "ExePath=client.exe\n", "", "./", "", false},
        {1, "ExePathOld=/old/client.exe\nExePath=\n", "/srv/mul", "/srv/mul/", "/srv/mul/", true},
        {1, nullptr, "C:\\uo", "C:/uo/", "C:/uo/", true},
        {1, nullptr, "", "./", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.install ? c.install : "(none)") + " | " + c.mulpath);
        // The previous case may have left its file behind, which would spoil the cases that need
        // it absent.
        remove("clientinstall.txt");
        if (c.install != nullptr) {
            ASSERT_TRUE(WriteFileText("clientinstall.txt", c.install));
        }
        srvParms.AUTODETECT = static_cast<uint8_t>(c.autodetect);
        snprintf(srvParms.MULPATH, sizeof srvParms.MULPATH, "%s", c.mulpath);
        LogCapture log;
        // The result is true even when detection fails; the warning is the only sign of the
        // fallback.
        EXPECT_TRUE(FindClientDataPath());
        EXPECT_STREQ(srvParms.clientDataPath, c.path);
        EXPECT_STREQ(srvParms.MULPATH, c.mulpathAfter);
        EXPECT_EQ(log.Contains('W', "mul autodetection failed, no UO installation found. Set path to mul files manually"),
                  c.warned);
    }
}

TEST_F(ClientPathTest, TheEnvironmentNamesAnotherFile) {
    ASSERT_TRUE(WriteFileText("clientinstall.txt", "ExePath=/here/client.exe\n"));
    ASSERT_TRUE(WriteFileText("elsewhere.txt", "ExePath=/there/client.exe\n"));
    setenv("ORVALDE_CLIENT_INSTALL", Path("elsewhere.txt").c_str(), 1);
    srvParms.AUTODETECT = 1;
    EXPECT_TRUE(FindClientDataPath());
    EXPECT_STREQ(srvParms.clientDataPath, "/there/");
    // A named file that is missing is not replaced by clientinstall.txt, which still exists here:
    // the path becomes "./", not "/here/".
    setenv("ORVALDE_CLIENT_INSTALL", Path("missing.txt").c_str(), 1);
    LogCapture log;
    EXPECT_TRUE(FindClientDataPath());
    EXPECT_STREQ(srvParms.clientDataPath, "./");
    EXPECT_EQ(log.Count('W'), 1);
}

// Answers from a fixed table; no network.
int resolverCalls = 0;
// Follows the getaddrinfo convention: 0 for success, an EAI code for failure, in which case
// address is left untouched. Failed lookups are counted too.
int32_t FakeResolver(const char* name, uint32_t& address) {
    ++resolverCalls;
    in_addr a{};
    if (strcmp(name, "localhost") == 0)
        inet_pton(AF_INET, "127.0.0.1", &a);
    else if (strcmp(name, "shard.example") == 0)
        inet_pton(AF_INET, "10.1.2.254", &a);
    else
        return EAI_NONAME;
    // inet_pton stores the bytes in network order, and they are passed on that way.
    address = a.s_addr;
    return 0;
}

class RelayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        LoadServerDefaults();
        SetRelayResolver(FakeResolver);
        resolverCalls = 0;
    }
    void TearDown() override {
        // The resolver is set globally, so it is taken out again before later tests run.
        SetRelayResolver(nullptr);
        LoadServerDefaults();
        TempDirTest::TearDown();
    }
};

TEST_F(RelayTest, AddressOrResolvedName) {
    struct Case {
        const char* setting;
        const char* address;
        int calls;
        bool failed;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", 0, false},
        {"192.168.10.20", "192.168.10.20", 0, false},
        {"localhost", "127.0.0.1", 1, false},
        {"shard.example", "10.1.2.254", 1, false},
        {"nowhere.invalid", "127.0.0.1", 1, true},
        {"", "127.0.0.1", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // ResolveRelayAddress overwrites the setting with the address it found, so each case has
        // to set it again.
        srvParms.CLIENTRELAYADDRESS = c.setting;
        srvParms.GAMESERVERPORT = 2593;
        resolverCalls = 0;
        LogCapture log;
        ConsoleCapture console;
        EXPECT_TRUE(ResolveRelayAddress());
        EXPECT_EQ(srvParms.CLIENTRELAYADDRESS, c.address);
        EXPECT_EQ(resolverCalls, c.calls);
        const std::string shown = console.Text();
        const std::string host = c.calls ? "client relay host: " + std::string(c.setting) + "\n" : "";
        EXPECT_EQ(shown, "\n" + host + "client relay IP: " + c.address + "\ngameserver port: 2593\n\n");
        EXPECT_EQ(log.Contains('W', "resolving name: " + std::string(c.setting)), c.failed);
        EXPECT_EQ(log.Contains('W', "switching to localhost"), c.failed);
        EXPECT_EQ(log.Contains('W', "warning: " + std::to_string(EAI_NONAME) + " resolving name"), c.failed);
    }
}

}  // namespace
