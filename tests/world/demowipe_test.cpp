// The first-start decoration keeps through a staff wipe: its standing pieces
// are the items of their templates, each protected from wipes.
#include <cstdio>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "demoset.h"
#include "gm/targeting.h"
#include "script_world_fixture.h"
#include "support/demotiles.h"
#include "world/qsf.h"

namespace {

// Checks that the decoration's standing pieces match their templates and outlast a staff wipe.
// StandingPieces cuts the marked blocks out of the QSF text; one test rebuilds each block from its
// template and compares the text, the other imports the file and wipes the town. The two views
// meet in the kept count, so every marked block must come out of the import as an item with its
// wipe flag set.
constexpr const char* kDecoration = "05108000_demo.qsf";

// A standing piece: the template named above its block, and the block.
struct Piece {
    int32_t number;
    std::string block;
    int x = 0, y = 0, z = 0;
};

// Each mark gives the template number, and the block runs from the next line through the first
// closing brace line. Both are found by exact text, so the brace must be followed directly by a
// newline.
std::vector<Piece> StandingPieces(const std::string& text) {
    std::vector<Piece> out;
    const std::string mark = "// items.scp ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        Piece p;
        p.number = std::stoi(text.substr(at + mark.size()));
        const size_t begin = text.find('\n', at) + 1;
        const size_t end = text.find("}\n", begin);
        // The 13 characters are the header's twelve and its newline; a mark not directly above an
        // item section fails here.
        EXPECT_EQ(text.compare(begin, 13, "SECTION ITEM\n"), 0) << p.number;
        p.block = text.substr(begin, end + 2 - begin);
        // The leading newline in each key matches only at a line start, and skipping 3 characters
        // passes newline, letter and space: "\nX 1527" gives 1527. A coordinate the block lacks
        // stays 0.
        for (auto [key, field] : {std::pair{"\nX ", &p.x}, {"\nY ", &p.y}, {"\nZ ", &p.z}}) {
            const size_t k = p.block.find(key);
            if (k != std::string::npos) *field = std::stoi(p.block.substr(k + 3));
        }
        out.push_back(p);
    }
    return out;
}

class DemoWipeTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        ASSERT_TRUE(WriteDemoTiles(dir_));
        // The demo tiles are on disk by now, so the global can be replaced with a table read from
        // them.
        delete tileData;
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);
        UseScript(SLOT_ITEMS, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/items.scp"));
        text_ = ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + kDecoration);
        ASSERT_TRUE(WriteFileText(Path(kDecoration), text_));
    }
    static std::vector<cWorldItem*> Ground() {
        std::vector<cWorldItem*> out;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && item->contSerial == -1) out.push_back(item);
        }
        return out;
    }
    std::string text_;
};

TEST_F(DemoWipeTest, EveryStandingPieceIsItsTemplatesItemProtectedFromWipes) {
    const std::vector<Piece> pieces = StandingPieces(text_);
    // Keeps the loop below from passing on an empty or badly cut list.
    ASSERT_GE(pieces.size(), 17u);
    cWorldItem defaults;
    defaults.index = 0;
    defaults.Init(false);
    for (const Piece& p : pieces) {
        cWorldItem* made = itemManager->CreateScriptItem(-1, p.number);
        ASSERT_NE(made, nullptr) << p.number;
        // A template has no place on the map, so position and wipe flag are set by hand before
        // writing. Any other difference between the template's item and the block shows up as a
        // text mismatch, so a changed template needs its block changed too.
        made->pos = cCoord(static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y), static_cast<int8_t>(p.z), 0);
        made->wipe = 1;
        std::string written;
        QsfWriteItemSection(written, *made, defaults);
        EXPECT_EQ(written.substr(0, written.find("}\n") + 2), p.block) << "items.scp " << p.number;
    }
}

TEST_F(DemoWipeTest, AStaffWipeOverTheTownLeavesTheDecoration) {
    LogCapture log;
    QsfLoad(kDecoration, 0);
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
    // Taken before the litter exists, so the litter stays out of the kept count. The pointers are
    // read again after the wipe for their deleted flags.
    const std::vector<cWorldItem*> imported = Ground();
    cWorldItem* litter = itemManager->NewItem(true);
    litter->SetId(0x0EED);
    litter->pos = cCoord(demo::kTownX, demo::kTownY, 0, 0);
    mapRegions->AddItem(litter);

    // 'WIPE x1 y1 x2 y2 over the whole town square.
    cCharacter* gm = charManager->NewChar(true);
    gm->pos = cCoord(demo::kTownX, demo::kTownY, 0, 0);
    const int32_t slot = 0;
    addid1[slot] = 0;
    // One corner goes into the click arrays under the slot and the opposite one into the reply, so
    // t.slot must name the same slot.
    clickx[slot] = demo::kTownX - demo::kTownHalf;
    clicky[slot] = demo::kTownY - demo::kTownHalf;
    TargetContext t{};
    t.slot = slot;
    t.reply.x = demo::kTownX + demo::kTownHalf;
    t.reply.y = demo::kTownY + demo::kTownHalf;
    t.replier = gm;
    cTargets::WipeTarget(t);

    EXPECT_NE(litter->deleted, 0) << "the wipe ran over the square";
    int32_t kept = 0;
    for (const cWorldItem* item : imported) {
        // The wipe flag decides the outcome: a piece with 0 must be gone and have movable bit 0x02
        // clear, so a fixed piece left unprotected fails here.
        if (item->wipe == 0) {
            EXPECT_NE(item->deleted, 0) << item->GetNameString() << ": only what is meant to be picked up goes";
            EXPECT_EQ(item->movable & 0x02, 0) << item->GetNameString();
        } else {
            EXPECT_EQ(item->deleted, 0) << item->GetNameString() << " at " << item->pos.x << "," << item->pos.y;
            ++kept;
        }
    }
    EXPECT_EQ(kept, static_cast<int32_t>(StandingPieces(text_).size()));
    struct Kept {
        const char* what;
        uint16_t id;
    } expected[] = {
        {"the shop's door", 0x0675}, {"the inn's keg", 0x1940},  {"the guide", 0x0FF0},
        {"the forge", 0x0FB1},       {"the anvil", 0x0FAF},      {"the oven", 0x0461},
        {"the house sign", 0x0BD2},  {"the board", 0x1E5E},      {"the traveller's spawner", 0x1F13},
    };
    for (const Kept& k : expected) {
        bool found = false;
        // Ground is scanned afresh and skips deleted items, so a match is a survivor; only the
        // graphic is compared, not the place.
        for (const cWorldItem* item : Ground()) found = found || item->GetId() == k.id;
        EXPECT_TRUE(found) << k.what;
    }
}

}  // namespace
