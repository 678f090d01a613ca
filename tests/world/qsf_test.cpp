// QSF files in the test's directory: names, squares, export, removal and
// import, includes and the line reader.
#include "world/qsf.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "map/terrain_fixture.h"
#include "platform/filesteps.h"

namespace {

// Checks how QSF files are named, exported, imported and removed on a small fixture map. The first
// two tests need no world: they pin how a name becomes an id, and how the id's upper half picks a
// square and its lower half a filter. The others place items or write file text by hand, call
// QsfSave, QsfUnload or QsfLoad with a file name, and read back the file, the object store and the
// captured log. The id ties these calls together: loading marks objects with it and unloading
// finds them by it.
TEST(QsfNames, IdsOfFileNames) {
    struct Case {
        const char* name;
        int32_t id;
    };
    // A name is eight hex digits, then nothing or a tail opened by a dot or an underscore.
    // "0C01800.qsf" has only seven digits, and the x in "0C018000x" opens no tail. Slashes,
    // backslashes, spaces, line breaks and two dots in a row give -1, so an accepted name cannot
    // hold a path.
    const Case cases[] = {
        {"0C018000", 0x0C018000},
        {"0C018000.qsf", 0x0C018000},
        {"0C018000_town", 0x0C018000},
        {"0c018000.QSF", 0x0C018000},
        {"0C018000_old-2.qsf", 0x0C018000},
        {"00000000", 0},
        {"0C01800.qsf", -1},
        {"0C018000x", -1},
        {"0C01800G", -1},
        {"data/0C018000.qsf", -1},
        {"0C018000_/../x", -1},
        {"0C018000.\\..\\x", -1},
        {"0C018000_..", -1},
        {"0C018000...qsf", -1},
        {"../0C018000", -1},
        {"/tmp/0C018000", -1},
        {"0C018000.q sf", -1},
        {"0C018000 ", -1},
        {"0C018000.qsf\n", -1},
        {"FFFFFFFF", -1},
        {"", -1},
    };
    // FFFFFFFF has eight digits, but as a signed id it equals -1, the value for failure. The
    // brackets make a trailing space or line break visible in the failure text.
    for (const Case& k : cases) EXPECT_EQ(QsfIdFromFileName(k.name), k.id) << "<" << k.name << ">";
    EXPECT_EQ(QsfIdFromFileName(nullptr), -1);
}

TEST(QsfNames, SquaresAndBlocks) {
    struct Case {
        uint32_t id;
        int32_t x0, y0, x1, y1;
        uint8_t filter;
    };
    // The top byte is 4 * column + row of a 1024-tile square; the low four bits of the next byte
    // give the 256-tile quarter in the same way. In 0x1F0F0800, 0x1F is 4 * 7 + 3 and 0x0F is 4 *
    // 3 + 3, so x0 is 7 * 1024 + 3 * 256 = 7936. Bit 0x10 of the second byte selects the whole
    // 1024-tile square, and the third byte is the filter.
    const Case cases[] = {
        {0x0C018000, 3072, 256, 3327, 511, 0x80},
        {0x00108000, 0, 0, 1023, 1023, 0x80},
        {0x001F2000, 0, 0, 1023, 1023, 0x20},  // the quarter bits do not count for a whole square
        {0x1F0F0800, 7 * 1024 + 768, 3 * 1024 + 768, 7 * 1024 + 1023, 3 * 1024 + 1023, 0x08},
    };
    for (const Case& k : cases) {
        const cQsfSquare s = QsfSquareOf(static_cast<int32_t>(k.id));
        EXPECT_EQ(s.x0, k.x0) << std::hex << k.id;
        EXPECT_EQ(s.y0, k.y0) << std::hex << k.id;
        EXPECT_EQ(s.x1, k.x1) << std::hex << k.id;
        EXPECT_EQ(s.y1, k.y1) << std::hex << k.id;
        EXPECT_EQ(s.filter, k.filter) << std::hex << k.id;
    }
    // 1300 is in column 1 and 2100 in row 2, so the top byte is 4 * 1 + 2 = 6. Inside that square
    // they fall in quarter column 1, row 0, so the low byte is 4 * 1 + 0 = 4.
    EXPECT_EQ(QsfBlockAt(1300, 2100), 0x0604);
    EXPECT_EQ(QsfBlockAt(0, 0), 0x0000);
    // A position's block is the top half of its square's id.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3072, 256}, {3327, 511}, {5000, 3000}, {700, 300}}) {
        // The shift is done unsigned because a set top bit would overflow a signed one. The lower
        // half stays zero, as only the bounds are compared here.
        const cQsfSquare s = QsfSquareOf(static_cast<int32_t>(static_cast<uint32_t>(QsfBlockAt(x, y)) << 16));
        EXPECT_TRUE(s.x0 <= x && x <= s.x1 && s.y0 <= y && y <= s.y1) << x << "," << y;
    }
}

class QsfTest : public terrain::TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        Load();
        // QITEM blocks with ITEM_SCP 5 build this template. Its ID is read as hex, so the placed
        // item has graphic 0x0EED.
        ASSERT_TRUE(WriteFileText(Path("items.scp"), "SECTION ITEM 5\n{\nID 0eed\nNAME gold pile\n}\n"));
        ConsoleCapture quiet;
        scriptSlots[SLOT_ITEMS] = new cScript("items.scp", 0);
        worldHooks.isDoor = [](uint16_t id) { return id == terrain::kDoor; };
        // The list is static and outlives each test, so entries of an earlier one must go.
        npcs_.clear();
    }
    void TearDown() override {
        // The hook is global: left set, it would make file steps fail in later tests too.
        SetFileStepHook(nullptr);
        TerrainTest::TearDown();
    }

    // The result keeps the iterator's order. PlacementsOfTemplates indexes into it and depends on
    // that order; NamesWithQsf sorts to be free of it.
    static std::vector<cWorldItem*> WithQsf(int32_t id) {
        std::vector<cWorldItem*> out;
        cAllItemsIterator all;
        for (cWorldItem* i = all.Current(); i != nullptr; all.Next(), i = all.Current())
            if (i->qsfId == id) out.push_back(i);
        return out;
    }
    static std::vector<std::string> NamesWithQsf(int32_t id) {
        std::vector<std::string> out;
        for (cWorldItem* i : WithQsf(id)) out.push_back(i->name);
        std::sort(out.begin(), out.end());
        return out;
    }
    static cWorldItem* Named(int32_t id, const std::string& name) {
        for (cWorldItem* i : WithQsf(id))
            if (name == i->name) return i;
        return nullptr;
    }

    // An item's position and its entry in the sector grid are separate, so a correct pos does not
    // prove that the item was filed. The walk starts from slot -1 and ends when NextItemSlot
    // returns -1.
    static bool InGridCell(const cWorldItem* item) {
        const int32_t cell = cMapRegions::GetCell(item->pos.x, item->pos.y);
        for (int32_t at = mapRegions->NextItemSlot(cell, -1); at != -1; at = mapRegions->NextItemSlot(cell, at))
            if (mapRegions->GetItemEntry(cell, at) == static_cast<int32_t>(item->index)) return true;
        return false;
    }

    struct Made {
        int32_t number, x, y, z;
    };
    // Static because the addNpcAtXYZ lambda captures nothing and could not reach a member of the
    // test object.
    static std::vector<Made> npcs_;
};
std::vector<QsfTest::Made> QsfTest::npcs_;

TEST_F(QsfTest, ExportRemoveImportByFilter) {
    struct Case {
        const char* file;
        std::vector<std::string> exported;
    };
    // All five ids name block 0x0000, tiles 0 to 255 on both axes, and differ only in the filter
    // byte: 0x80 takes every kind made here, 0x40 doors, 0x20 signs, 0x08 spawners and 0 nothing.
    const Case cases[] = {
        {"00008000.qsf", {"crate", "door", "sign", "spawner"}},
        {"00004000.qsf", {"door"}},
        {"00002000_signs", {"sign"}},
        {"00000800", {"spawner"}},
        {"00000000.qsf", {}},
    };
    for (const Case& k : cases) {
        const int32_t id = QsfIdFromFileName(k.file);
        // Every item carries the case's id from the start, so unloading also removes the far and
        // the contained one. Had the export written either, it would return with the import and
        // break the comparison of names.
        auto make = [id](const char* name, uint16_t graphic, int x, int y) {
            cWorldItem* i = GroundItem(x, y, 3);
            i->SetId(graphic);
            strcpy(i->name, name);
            i->qsfId = id;
            return i;
        };
        cWorldItem* crate = make("crate", terrain::kCrate, 10, 12);
        crate->SetColor(0x0455);
        crate->lockDownMax = 7;
        crate->secureMax = 3;
        crate->more1 = 9;
        make("door", terrain::kDoor, 11, 12);
        make("sign", 2965, 0, 0);
        make("spawner", 0x1F13, 31, 31)->type = 61;
        // Neither outside the square nor inside a container is exported.
        make("far", terrain::kCrate, 256, 5);
        // Its position is inside the square, so only the container serial can keep it out of the
        // export.
        cWorldItem* inside = make("inside", 2965, 10, 12);
        inside->SetContSerial(crate->serial);

        QsfSave(k.file);
        // Filter 0 matches no item, yet the file must still be written.
        ASSERT_TRUE(FileExists(Path(k.file))) << k.file;
        QsfUnload(k.file);
        // Unloading only marks items as deleted; the purge takes them out before they are counted.
        itemManager->PurgeDeleted();
        EXPECT_TRUE(WithQsf(id).empty()) << k.file;

        QsfLoad(k.file, 0);
        EXPECT_EQ(NamesWithQsf(id), k.exported) << k.file;
        for (cWorldItem* i : WithQsf(id)) {
            EXPECT_EQ(i->contSerial, -1) << k.file;
            EXPECT_TRUE(InGridCell(i)) << i->name;
        }
        if (cWorldItem* c = Named(id, "crate")) {
            EXPECT_EQ(c->GetId(), terrain::kCrate);
            EXPECT_EQ(c->pos.x, 10);
            EXPECT_EQ(c->pos.y, 12);
            EXPECT_EQ(c->pos.z, 3);
            EXPECT_EQ(c->GetColor(), 0x0455);
            EXPECT_EQ(c->lockDownMax, 7);
            EXPECT_EQ(c->secureMax, 3);
            EXPECT_EQ(c->more1, 9);
        }
        if (cWorldItem* s = Named(id, "spawner")) {
            EXPECT_EQ(s->type, 61);
        }
        // Export selects by position and filter, not by id. A door left over from the first case
        // would appear in the second case's file and make two.
        QsfUnload(k.file);
        itemManager->PurgeDeleted();
    }
}

TEST_F(QsfTest, ExportedBlocksAndCleanTexts) {
    cWorldItem* item = GroundItem(5, 6, 0);
    item->SetId(terrain::kCrate);
    // Written unchanged, this line break would end the NAME line and let the rest open a QNPC
    // section at the next import. The export turns it into a space.
    strcpy(item->name, "crate\nSECTION QNPC");
    LogCapture log;
    QsfSave("00008000");
    const std::string text = ReadFileText(Path("00008000"));
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(text.rfind("SECTION ITEM\n{\n", 0), 0u) << text;
    EXPECT_NE(text.find("NAME crate SECTION QNPC\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "}\n\n");
    EXPECT_EQ(log.Count('W'), 0);
}

TEST_F(QsfTest, WholeSquareBorders) {
    // No map limits here: positions beyond the fixture map are only compared.
    FreeMapList();
    // Both ends of the square are inclusive: 3072 to 3327 and 256 to 511. Each outside point
    // misses by a single tile on one side.
    const std::vector<std::pair<int, int>> in = {{3072, 256}, {3327, 511}, {3200, 400}};
    const std::vector<std::pair<int, int>> out = {{3071, 256}, {3328, 300}, {3100, 255}, {3100, 512}};
    for (auto [x, y] : in) GroundItem(x, y)->SetId(terrain::kCrate);
    for (auto [x, y] : out) GroundItem(x, y)->SetId(terrain::kCrate);
    QsfSave("0C018000.qsf");
    const std::string text = ReadFileText(Path("0C018000.qsf"));
    size_t blocks = 0;
    for (size_t at = text.find("SECTION ITEM"); at != std::string::npos; at = text.find("SECTION ITEM", at + 1))
        ++blocks;
    // Seven items were placed, so three blocks mean that no outside item was written; the loop
    // below then confirms which three were.
    EXPECT_EQ(blocks, in.size());
    for (auto [x, y] : in)
        EXPECT_NE(text.find("X " + std::to_string(x) + "\nY " + std::to_string(y) + "\n"), std::string::npos)
            << x << "," << y;
}

TEST_F(QsfTest, PlacementsOfTemplates) {
    // Records the request and returns a real character, because the loader puts the file's id on
    // the character it gets back.
    worldHooks.addNpcAtXYZ = [](int32_t number, int16_t x, int16_t y, int8_t z) -> cCharacter* {
        npcs_.push_back({number, x, y, z});
        return CharAt(x, y);
    };
    // The first two blocks are placed. X 0, NPC_SCP 0 and the block after EOF place nothing, while
    // 40 and 32 lie past the last tile, 31. The block with COLOR draws a warning but is still
    // placed. Block 0x0001 spans y 256 to 511, yet y 4 and 8 are accepted: loading uses the id as
    // a mark and does not hold positions to its square.
    ASSERT_TRUE(WriteFileText(Path("00018000.qsf"),
                              "SECTION QNPC\n{\nNPC_SCP 12\nX 7\nY 8\nZ 50\n}\n"
                              "SECTION QITEM\n{\nITEM_SCP 5\nX 9\nY 4\nZ 2\n}\n"
                              "SECTION QITEM\n{\nITEM_SCP 5\nX 0\nY 4\n}\n"
                              "SECTION QITEM\n{\nITEM_SCP 5\nX 40\nY 4\n}\n"
                              "SECTION QNPC\n{\nNPC_SCP 12\nX 7\nY 32\n}\n"
                              "SECTION QNPC\n{\nNPC_SCP 0\nX 7\nY 8\n}\n"
                              "SECTION QITEM\n{\nITEM_SCP 5\nX 3\nY 3\nCOLOR 5\n}\n"
                              "EOF\n"
                              "SECTION QITEM\n{\nITEM_SCP 5\nX 6\nY 6\n}\n"));
    LogCapture log;
    QsfLoad("00018000.qsf", 0);
    const int32_t id = 0x00018000;
    // The NPC stands on the land (0 here), not at the block's Z.
    ASSERT_EQ(npcs_.size(), 1u);
    EXPECT_EQ(npcs_[0].number, 12);
    EXPECT_EQ(npcs_[0].x, 7);
    EXPECT_EQ(npcs_[0].y, 8);
    EXPECT_EQ(npcs_[0].z, 0);
    cAllCharsIterator chars;
    ASSERT_NE(chars.GetChar(), nullptr);
    EXPECT_EQ(chars.GetChar()->qsfId, id);

    const auto items = WithQsf(id);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->pos.x, 9);
    EXPECT_EQ(items[0]->pos.y, 4);
    EXPECT_EQ(items[0]->pos.z, 2);
    EXPECT_EQ(items[0]->pos.plane, 0);
    EXPECT_EQ(items[0]->GetId(), 0x0EED);
    EXPECT_TRUE(InGridCell(items[0]));
    EXPECT_EQ(items[1]->pos.x, 3);
    // Off the map: refused as imported items are.
    EXPECT_TRUE(log.Contains('E', "INVALID COORDS3 !!!! maxX:32 maxY:32 x:40 y:4 name:QITEM 5"));
    EXPECT_TRUE(log.Contains('E', "INVALID COORDS3 !!!! maxX:32 maxY:32 x:7 y:32 name:QNPC 12"));
    EXPECT_TRUE(log.Contains('W', "invalid keyword <COLOR> detected in file <00018000.qsf>. Ignored!"));
    EXPECT_TRUE(log.Contains('M', "including <00018000.qsf>"));
}

TEST_F(QsfTest, ImportedItemBlocks) {
    // SERIAL and BOGUS are skipped with a warning and the lamp is still made, with a serial of its
    // own. An unknown section costs only its own line. The last block has CRLF line ends and stops
    // without a newline or closing brace, and must still give an item.
    ASSERT_TRUE(WriteFileText(Path("00028000.qsf"),
                              "// decoration\n"
                              "SECTION ITEM\n{\nNAME lamp\nID 4303\nX 4\nY 5\nZ 6\nSERIAL 77\nBOGUS 1\n}\n\n"
                              "SECTION ITEM\n{\nNAME lost\nID 4303\nX 33\nY 5\n}\n"
                              "SECTION WHATEVER\n"
                              "SECTION ITEM\r\n{\r\nNAME tail\r\nX 1\r\nY 2"));
    LogCapture log;
    QsfLoad("00028000.qsf", 0);
    EXPECT_EQ(NamesWithQsf(0x00028000), (std::vector<std::string>{"lamp", "tail"}));
    cWorldItem* lamp = Named(0x00028000, "lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_NE(lamp->serial, 77);
    EXPECT_EQ(lamp->GetId(), 4303);
    EXPECT_TRUE(log.Contains('W', "invalid keyword <SERIAL> detected in file <00028000.qsf>. Ignored!"));
    EXPECT_TRUE(log.Contains('W', "invalid keyword <BOGUS> detected in file <00028000.qsf>. Ignored!"));
    EXPECT_TRUE(log.Contains('W', "invalid keyword <WHATEVER> detected in file <00028000.qsf>"));
    EXPECT_TRUE(log.Contains('E', "INVALID COORDS3 !!!! maxX:32 maxY:32 x:33 y:5 name:lost"));
}

TEST_F(QsfTest, TenNestedFilesAreRead) {
    auto name = [](int level) {
        char n[32];
        // Level 1 becomes 00000100.qsf and level 11 becomes 00000B00.qsf. The names all differ, so
        // only the depth limit can stop the chain.
        snprintf(n, sizeof n, "%08X.qsf", static_cast<unsigned>(level) << 8);
        return std::string(n);
    };
    for (int level = 1; level <= 11; ++level)
        ASSERT_TRUE(WriteFileText(Path(name(level)), "SECTION ITEM\n{\nNAME level " + std::to_string(level) +
                                                         "\nX 2\nY 2\n}\n#include " + name(level + 1) + "\n"));
    LogCapture log;
    QsfLoad(name(1).c_str(), 0);
    for (int level = 1; level <= 11; ++level) {
        const int32_t id = level << 8;
        const auto names = NamesWithQsf(id);
        if (level <= 10) {
            ASSERT_EQ(names.size(), 1u) << level;
            EXPECT_EQ(names[0], "level " + std::to_string(level));
        } else {
            EXPECT_TRUE(names.empty());
        }
    }
    // Had level 11 been opened, its include of level 12, which does not exist, would have added a
    // second warning.
    EXPECT_EQ(log.Count('W'), 1);
    EXPECT_TRUE(log.Contains('W', "nesting level has reached 10! Probably recursive includes! include aborted!"));
}

TEST_F(QsfTest, AFileBeingReadIsNotIncludedAgain) {
    const std::string self = "SECTION ITEM\n{\nNAME self\nX 2\nY 2\n}\n";
    std::string includes;
    for (int i = 0; i < 4; ++i) includes += "#include 00000100.qsf\n";
    ASSERT_TRUE(WriteFileText(Path("00000100.qsf"), self + includes));
    // Two files including each other twice; one known by two names.
    ASSERT_TRUE(WriteFileText(Path("00000200.qsf"), "SECTION ITEM\n{\nNAME a\nX 2\nY 2\n}\n"
                                                     "#include 00000300.qsf\n#include 00000300.qsf\n"));
    ASSERT_TRUE(WriteFileText(Path("00000300.qsf"), "SECTION ITEM\n{\nNAME b\nX 2\nY 2\n}\n"
                                                     "#include 00000200.qsf\n#include 00000200_alias.qsf\n"));
    // A hard link gives the same file a second name, which a comparison of name texts alone would
    // let through.
    ASSERT_EQ(link(Path("00000200.qsf").c_str(), Path("00000200_alias.qsf").c_str()), 0);
    struct Case {
        const char* file;
        int32_t id;
        size_t items;    // made under the file's own id
        int refused;     // one 'W' per include refused
        int opened;      // files read
    } cases[] = {
        {"00000100.qsf", 0x100, 1, 4, 1},
        {"00000200.qsf", 0x200, 1, 4, 3},  // b is read twice, each time refusing a and its alias
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        // In the second case a opens b twice, and each time b has both its includes refused: 2 * 2
        // = 4 warnings and 1 + 2 = 3 files read. The refusal uses the same message as the depth
        // limit.
        QsfLoad(c.file, 0);
        EXPECT_EQ(WithQsf(c.id).size(), c.items);
        int refused = 0;
        for (const LoggedLine& line : log.Lines())
            if (line.level == 'W')
                refused += line.text.find("nesting level has reached 10! Probably recursive includes! include "
                                          "aborted!") != std::string::npos;
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(log.Count('W'), c.refused);
        EXPECT_EQ(log.Count('M'), c.opened);
    }
    // Only a file still being read is refused. Once b is finished it may be included again, and
    // its item is then made a second time.
    EXPECT_EQ(WithQsf(0x300).size(), 2u);
}

TEST_F(QsfTest, IncludesNamingPathsAreRefused) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    // The file really exists, so the first include is refused for its name and not because nothing
    // is there.
    ASSERT_TRUE(WriteFileText(Path("sub/00000200.qsf"), "SECTION ITEM\n{\nNAME hidden\nX 2\nY 2\n}\n"));
    ASSERT_TRUE(WriteFileText(Path("00000100.qsf"),
                              "#include sub/00000200.qsf\n#include ./00000200.qsf\n#include ../00000200.qsf\n"
                              "#include 00000200_\\..\\x\n#include 00000300.qsf\n"
                              "SECTION ITEM\n{\nNAME after\nX 2\nY 2\n}\n"));
    LogCapture log;
    QsfLoad("00000100.qsf", 0);
    EXPECT_TRUE(NamesWithQsf(0x200).empty());
    EXPECT_EQ(NamesWithQsf(0x100), std::vector<std::string>{"after"});
    for (const char* bad : {"sub/00000200.qsf", "./00000200.qsf", "../00000200.qsf", "00000200_\\..\\x"})
        EXPECT_TRUE(log.Contains('W', std::string("Filename <") + bad + "> invalid for QSF. Skipped.")) << bad;
    // A well-formed name without a file gets a different message. None of the five failed includes
    // stops the reading, as the item after them shows.
    EXPECT_TRUE(log.Contains('W', "<00000300.qsf> not found...nothing to load"));
}

TEST_F(QsfTest, StaffNamesNeverLeaveTheFolder) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    // Gives the export something to write, so a missing file cannot be put down to an empty
    // square.
    GroundItem(5, 5)->SetId(terrain::kCrate);
    LogCapture log;
    for (const char* bad : {"sub/00008000", "../00008000", "00008000_/../x", "/tmp/00008000"}) {
        QsfSave(bad);
        QsfUnload(bad);
        QsfLoad(bad, 0);
        int warnings = 0;
        for (const LoggedLine& l : log.Lines()) warnings += l.level == 'W';
        // One warning each from saving, unloading and loading. The log is cleared after every name
        // so that the count starts afresh.
        EXPECT_EQ(warnings, 3) << bad;
        EXPECT_TRUE(log.Contains('W', std::string("Filename <") + bad + "> invalid for QSF. Skipped.")) << bad;
        log.Clear();
    }
    EXPECT_FALSE(FileExists(Path("sub/00008000")));
    EXPECT_FALSE(FileExists(Path("../00008000")));
    DIR* d = opendir(dir_.c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    // Matching any part of the name also catches leftovers with an added prefix or suffix.
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).find("00008000") != std::string::npos) ++entries;
    closedir(d);
    EXPECT_EQ(entries, 0);
}

TEST_F(QsfTest, OverlongLineIsCutNotSplit) {
    const std::string longName = "NAME " + std::string(1019, 'a');
    // "NAME " is 5 characters and 5 + 1019 = 1024, the limit, so COLOR begins at the first
    // character beyond it. If the rest were read as a line of its own, the item could take colour
    // 99; it must be dropped up to the line break.
    ASSERT_EQ(longName.size(), kQsfLineMax);
    ASSERT_TRUE(WriteFileText(Path("00030000.qsf"), "SECTION ITEM\n{\n" + longName + "COLOR 99\nX 2\nY 3\n}\n"));
    LogCapture log;
    QsfLoad("00030000.qsf", 0);
    const auto items = WithQsf(0x00030000);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetColor(), 0);
    // The line after the cut one is read normally.
    EXPECT_EQ(items[0]->pos.y, 3);
    EXPECT_TRUE(log.Contains('W', "00030000.qsf"));
    EXPECT_FALSE(log.Contains('W', "invalid keyword"));
}

TEST_F(QsfTest, FailedExportKeepsTheOldFile) {
    GroundItem(5, 5)->SetId(terrain::kCrate);
    // Static so that the hook's lambda, which captures nothing, can read it.
    static eFileStep failing;
    for (eFileStep step : {eFileStep::Open, eFileStep::Write, eFileStep::Sync, eFileStep::Rename}) {
        ASSERT_TRUE(WriteFileText(Path("00008000.qsf"), "SECTION ITEM\n{\nNAME old\n}\n"));
        failing = step;
        // Returning false makes that one step fail; the others go through. The old text must
        // survive a failure at any of the four, even at the final rename.
        SetFileStepHook([](eFileStep s, uint32_t) { return s != failing; });
        LogCapture log;
        QsfSave("00008000.qsf");
        SetFileStepHook(nullptr);
        EXPECT_EQ(ReadFileText(Path("00008000.qsf")), "SECTION ITEM\n{\nNAME old\n}\n");
        // A failed export is reported with the message otherwise used for a missing file.
        EXPECT_TRUE(log.Contains('W', "<00008000.qsf> not found...nothing to load"));
        // The new text is built in a file whose name adds a dot and more to the target's; none may
        // remain after a failure. The target itself lacks that dot and does not match.
        DIR* d = opendir(dir_.c_str());
        ASSERT_NE(d, nullptr);
        while (dirent* e = readdir(d))
            EXPECT_EQ(std::string(e->d_name).rfind("00008000.qsf.", 0), std::string::npos) << e->d_name;
        closedir(d);
    }
    // Without the hook the same call replaces the old text, so the failures above came from the
    // hook.
    QsfSave("00008000.qsf");
    EXPECT_NE(ReadFileText(Path("00008000.qsf")).find("SECTION ITEM"), std::string::npos);
    EXPECT_EQ(ReadFileText(Path("00008000.qsf")).find("NAME old"), std::string::npos);
}

TEST_F(QsfTest, RemovalTakesEveryObjectWithTheId) {
    cWorldItem* a = GroundItem(1, 1);
    a->qsfId = 0x00008000;
    cWorldItem* b = GroundItem(2, 2);
    // Same square but another filter byte: removal compares the whole id, so this item stays.
    b->qsfId = 0x00004000;
    cCharacter* c = CharAt(3, 3);
    c->qsfId = 0x00008000;
    // No such file was written: unloading needs only the id in the name, and the tail is ignored.
    QsfUnload("00008000_whatever");
    EXPECT_EQ(a->deleted, 1);
    EXPECT_EQ(b->deleted, 0);
    EXPECT_EQ(c->freeFlag, 1);
}

}  // namespace
