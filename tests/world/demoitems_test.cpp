// The shipped item scripts on the demo tile data, end to end: templates,
// names, weights, gold, a new character's kit, and where a new player gets
// each thing the crafts, spells and the town ask of him.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "core/random.h"
#include "demoitems.h"
#include "magic/magic.h"
#include "script_world_fixture.h"
#include "society/houses.h"
#include "society/triggers.h"
#include "support/demotiles.h"
#include "world/itemids.h"
#include "world/newbie.h"
#include "world/qsf.h"
#include "world/weight.h"

namespace {

class DemoItemsTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        ASSERT_TRUE(WriteDemoTiles(dir_));
        delete tileData;
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);
        for (int slot : {SLOT_ITEMS, SLOT_NEWBIE, SLOT_COLORS, SLOT_HARDITEMS, SLOT_TOWNHOUSE})
            UseScript(slot, ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + scriptNames[slot]));
        // The townhouse deed reads its townhouse when made.
        worldHooks.loadTownhouse = LoadTownhouse;
    }
    void TearDown() override {
        currchar[0] = 0;
        ScriptWorldTest::TearDown();
    }
};

TEST_F(DemoItemsTest, EveryTemplateMakesANamedItem) {
    LogCapture log;
    ScopedSeed seed(9);
    int made = 0;
    for (const auto& [name, entry] : scriptSlots[SLOT_ITEMS]->sections) {
        if (name.rfind("ITEM ", 0) != 0) continue;
        cWorldItem* item = itemManager->CreateScriptItem(-1, std::stoi(name.substr(5)));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_NE(item->GetId(), 2325) << name;
        EXPECT_FALSE(item->GetNameString().empty()) << name;
        ++made;
    }
    EXPECT_GE(made, 50);
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);

    struct Case {
        int32_t number;
        const char* name;
        uint8_t pileable;
        int32_t weight;  // hundredths of a stone
    } cases[] = {
        {1000, "gold coin", 1, 2},
        {1001, "a backpack", 0, 300},
        {1003, "a pouch", 0, 100},
        {1021, "clean bandages", 1, 2},
        {1040, "a robe", 0, 300},
        {1061, "a katana", 0, 600},
        {1070, "loaves of bread", 1, 100},
        {1100, "agility potion", 1, 100},
        {1112, "empty bottle", 1, 100},
        {1117, "a sextant", 0, 200},
        {4500, "bolt of cloth", 1, 500},
        {4511, "Dull Copper Ingot", 1, 20},
        {4536, "gears", 1, 100},
    };
    for (const Case& c : cases) {
        cWorldItem* item = itemManager->CreateScriptItem(-1, c.number);
        ASSERT_NE(item, nullptr) << c.number;
        EXPECT_EQ(item->GetNameString(), c.name) << c.number;
        EXPECT_EQ(item->pileable, c.pileable) << c.number;
        EXPECT_EQ(item->GetWeight(), c.weight) << c.number;
    }
    std::set<uint16_t> colours;
    for (int i = 0; i < 40; ++i) colours.insert(itemManager->CreateScriptItem(-1, 1040)->GetColor());
    EXPECT_GT(colours.size(), 5u) << "robes are dyed from the colour list";
    EXPECT_EQ(colours.count(0), 0u);
}

TEST_F(DemoItemsTest, ANewMageGetsItsKit) {
    cCharacter* ch = CharWithPack();
    ch->SetBaseStrength(40);
    ch->baseSkill[25] = 500;  // Magery
    ch->baseSkill[46] = 400;  // Meditation
    ch->baseSkill[17] = 300;  // Healing
    currchar[0] = ch->index;
    itemManager->SpawnBankGold(ch, 1000);
    LogCapture log;
    AddNewbieItems(0, ch);
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);

    cWorldItem* pack = ch->GetBackpack();
    EXPECT_EQ(pack->CountItems(0x0EFA, -1, -1), 1) << "spellbook";
    for (cWorldItem* item : Inside(pack)) {
        if (item->GetId() == 0x0EFA) {
            EXPECT_EQ(item->GetMore(), 0xFFu) << "the eight spells of the first circle";
        }
    }
    // Reagents as both spell systems count them: by graphic, and of type 40.
    for (const uint16_t reagent : {0x0F7A, 0x0F7B, 0x0F84, 0x0F85, 0x0F86, 0x0F88, 0x0F8C, 0x0F8D})
        EXPECT_EQ(pack->CountItems(reagent, -1, 40), 10) << std::hex << reagent;
    EXPECT_EQ(pack->CountItems(0x0F7A, -1, -1), 10) << "black pearls";
    EXPECT_EQ(pack->CountItems(0x1F03, -1, -1), 1) << "Meditation's robe";
    EXPECT_EQ(pack->CountItems(0x0E21, -1, -1), 25) << "Healing's bandages";
    EXPECT_EQ(pack->CountItems(0x103B, -1, -1), 3) << "everyone's bread";
    EXPECT_EQ(pack->CountItems(0x0EED, -1, -1), 500) << "everyone's purse";
    cWorldItem* bank = ch->FindBankBox(1);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->CountItems(0x0E34, -1, -1), 5) << "the blank scrolls inscription takes, in the bank";
    EXPECT_EQ(ch->CountBankGold(), 1000);
    for (cWorldItem* item : Inside(pack)) EXPECT_EQ(item->priv & 0x02, 0x02) << item->GetNameString();

    // Pack 3, spellbook 3, robe 3, bread 3 x 1; 80 reagents and 25 bandages
    // at 0.02 each make 2.1 more, 500 coins at the gold weight per coin
    // another 2.
    EXPECT_EQ(Weight.CalcCharWeight(ch), 16);
}

}  // namespace

TEST_F(DemoItemsTest, TheFirstStartDecorationPlacesItsItems) {
    const char* name = "05108000_demo.qsf";
    ASSERT_TRUE(WriteFileText(Path(name), ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/" + name)));
    LogCapture log;
    QsfLoad(name, 0);  // QSF files are named relative to the working folder
    EXPECT_EQ(log.Count('W') + log.Count('E'), 0);
    struct Placed {
        uint16_t id;
        uint16_t x, y;
    } expected[] = {
        {0x0ED3, 1470, 1660},  // the grave
        {0x108A, 1473, 1657},  // the ring of strength by the hermit
        {0x09C8, 1474, 1657},  // the jug of cider
        {0x0675, 1509, 1606},  // the shop's door, in the gap of its south wall
        {0x1940, 1482, 1642},  // the inn's keg
        {0x0FF0, 1484, 1642},  // the inn's guide
        {0x0FB1, 1527, 1611},  // the forge
        {0x0FAF, 1529, 1611},  // the anvil
        {0x10A4, 1507, 1642},  // the spinning wheel
        {0x105F, 1509, 1642},  // the loom
        {0x1E5E, 1497, 1620},  // the bulletin board
    };
    for (const Placed& p : expected) {
        bool found = false;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            const cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && item->deleted == 0 && item->GetId() == p.id && item->pos.x == p.x &&
                item->pos.y == p.y && item->contSerial == -1)
                found = true;
        }
        EXPECT_TRUE(found) << std::hex << p.id;
    }
}

namespace {

// A shipped script as its sections in file order: the header's name and the
// body's lines, comments and blank lines left out.
using Section = std::pair<std::string, std::vector<std::string>>;

std::vector<Section> Shipped(const std::string& file) {
    std::vector<Section> out;
    std::istringstream in(ReadFileText(std::string(ORV_SOURCE_DIR) + "/" + file));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.rfind("SECTION ", 0) == 0) {
            out.push_back({line.substr(8), {}});
        } else if (line == "{") {
            inside = true;
        } else if (line == "}") {
            inside = false;
        } else if (inside && !out.empty() && !line.empty() && line.rfind("//", 0) != 0) {
            out.back().second.push_back(line);
        }
    }
    return out;
}

const std::vector<std::string>* Find(const std::vector<Section>& script, const std::string& name) {
    for (const Section& s : script)
        if (s.first == name) return &s.second;
    return nullptr;
}

// The numbers after the key in the section's lines ("PACKITEM 1070" gives
// 1070); a value's later words are left out.
std::vector<int> Values(const std::vector<std::string>* lines, const std::set<std::string>& keys) {
    std::vector<int> out;
    if (lines == nullptr) return out;
    for (const std::string& line : *lines) {
        std::istringstream words(line);
        std::string key;
        int value = 0;
        if (words >> key && keys.count(key) != 0 && words >> value) out.push_back(value);
    }
    return out;
}

class DemoNeedsTest : public DemoItemsTest {
protected:
    void SetUp() override {
        DemoItemsTest::SetUp();
        ASSERT_TRUE(WriteFileText("envoke.scp", ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/envoke.scp")));
        npcs_ = Shipped("data/npc.scp");
        town_ = Shipped("data/05108000_demo.qsf");
        triggers_ = Shipped("data/triggers.scp");
        newbie_ = Shipped("data/newbie.scp");
    }

    // The templates a source hands a new player: "kit <section>" what that
    // newbie.scp section packs or banks, "shops" what the vendors standing in
    // the town sell, "town" what the town's decoration places.
    std::vector<int> From(const std::string& where) const {
        if (where.rfind("kit ", 0) == 0) return Values(Find(newbie_, where.substr(4)), {"PACKITEM", "BANKITEM"});
        std::vector<int> out;
        if (where == "town") {
            // The wipe-protected pieces stand as copies of their templates,
            // each named by the comment above it (the wipe test holds them
            // to it); the rest are placed by template.
            std::istringstream text(ReadFileText(std::string(ORV_SOURCE_DIR) + "/data/05108000_demo.qsf"));
            int number = 0;
            for (std::string line; std::getline(text, line);)
                if (sscanf(line.c_str(), "// items.scp %d", &number) == 1) out.push_back(number);
        }
        for (const Section& placed : town_) {
            if (where == "town" && placed.first == "QITEM") {
                for (int n : Values(&placed.second, {"ITEM_SCP"})) out.push_back(n);
            }
        }
        if (where == "shops")
            for (const ShopLine& line : ShopLines()) out.push_back(line.number);
        return out;
    }

    // The stock lines of the vendors standing in the town, and whether each
    // restocks: "RSHOPITEM n" in the NPC's own section, "SHOPITEM n R" in a
    // shop list.
    struct ShopLine {
        int number;
        bool restocks;
        std::string where;
    };
    std::vector<ShopLine> ShopLines() const {
        std::vector<ShopLine> out;
        for (const Section& placed : town_) {
            if (placed.first != "QNPC") continue;
            for (int npc : Values(&placed.second, {"NPC_SCP"})) {
                const std::string section = "NPC " + std::to_string(npc);
                const auto* vendor = Find(npcs_, section);
                for (int n : Values(vendor, {"SHOPITEM"})) out.push_back({n, false, section});
                for (int n : Values(vendor, {"RSHOPITEM"})) out.push_back({n, true, section});
                for (int list : Values(vendor, {"SHOPLIST"})) {
                    const std::string name = "SHOPLIST " + std::to_string(list);
                    const auto* lines = Find(npcs_, name);
                    if (lines == nullptr) continue;
                    for (const std::string& line : *lines) {
                        std::istringstream words(line);
                        std::string key, flag;
                        int n = 0;
                        if (words >> key >> n && key == "SHOPITEM")
                            out.push_back({n, static_cast<bool>(words >> flag) && flag[0] == 'R', name});
                    }
                }
            }
        }
        return out;
    }

    const cWorldItem* Made(int number) {
        auto at = made_.find(number);
        if (at == made_.end()) at = made_.emplace(number, itemManager->CreateScriptItem(-1, number)).first;
        return at->second;
    }

    // A line of the item's trigger section that begins with the word.
    std::string TriggerLine(const cWorldItem* item, const std::string& word) const {
        const auto* lines = Find(triggers_, "TRG " + std::to_string(item->trigger));
        if (item->trigger <= 0 || lines == nullptr) return "";
        for (const std::string& line : *lines)
            if (line.rfind(word + " ", 0) == 0 || line == word) return line;
        return "";
    }

    std::vector<Section> npcs_, town_, triggers_, newbie_;
    std::map<int, const cWorldItem*> made_;
};

std::string Hex(uint16_t id) {
    char text[8];
    snprintf(text, sizeof text, "x%x", id);
    return text;
}

TEST_F(DemoNeedsTest, ANewPlayerGetsWhatHisCraftsAndSpellsNeed) {
    using Fits = std::function<bool(const cWorldItem*)>;
    const auto graphic = [](uint16_t id) { return Fits([id](const cWorldItem* i) { return i->GetId() == id; }); };
    const auto reagent = [](uint16_t id) {
        return Fits([id](const cWorldItem* i) { return i->GetId() == id && i->type == 40; });
    };
    struct Need {
        std::string what, where;
        Fits fits;
    };
    std::vector<Need> needs = {
        {"gold to shop with", "kit DEFAULT", graphic(0x0EED)},
        {"an empty bottle for the alchemist's potions", "kit BESTSKILL 0", graphic(0x0F0E)},
        {"an empty bottle", "shops", graphic(0x0F0E)},
        {"a blank book", "shops", [](const cWorldItem* i) { return i->GetId() == 0x0FEF && i->type == 11; }},
        {"a blank scroll to inscribe", "shops", graphic(0x0E34)},
        {"a blank recall rune", "shops", [](const cWorldItem* i) { return i->type == 50; }},
        {"a blade, not a script tool",
         "shops",
         [](const cWorldItem* i) {
             const uint16_t id = i->GetId();
             return (IsBladeId(id) || IsDaggerId(id) || IsFencingBladeId(id)) && !IsEnvokeItem(id);
         }},
        {"a whole fish a blade cuts into steaks", "shops", [](const cWorldItem* i) { return IsFishId(i->GetId()); }},
        {"flour", "shops", graphic(0x103A)},
        {"water", "shops", graphic(0x0FF8)},
        {"a topping", "shops", graphic(0x09C0)},
        {"wool for the loom", "shops", graphic(0x0DF8)},
        {"a treasure map", "shops", [](const cWorldItem* i) { return i->type == 301; }},
        {"a book of necromancy with spells", "shops",
         [](const cWorldItem* i) { return i->type == 35 && i->GetMore() != 0; }},
        {"a book of chivalry with spells", "shops",
         [](const cWorldItem* i) { return i->type == 36 && i->GetMore() != 0; }},
        {"the loom its weaving trigger names",
         "town",
         [this](const cWorldItem* i) {
             const std::string req = TriggerLine(i, "REQ");
             return TriggerLine(i, "CSKL") == "CSKL 34" && req.find(Hex(i->GetId())) != std::string::npos;
         }},
        {"a horse of one's own",
         "shops",
         [this](const cWorldItem* i) {
             std::istringstream nadd(TriggerLine(i, "NADD"));
             std::string word;
             int npc = 0;
             if (!(nadd >> word >> npc) || TriggerLine(i, "NEWOWNER").empty()) return false;
             const auto* lines = Find(npcs_, "NPC " + std::to_string(npc));
             if (lines == nullptr) return false;
             for (const std::string& line : *lines)
                 for (const char* horse : {"ID C8", "ID CC", "ID E2", "ID E4"})
                     if (line == horse) return true;
             return false;
         }},
    };
    for (int spell = 1; spell <= 64; ++spell)
        needs.push_back({"a scroll of spell " + std::to_string(spell), "shops",
                         [spell](const cWorldItem* i) { return cMagic::SpellFromScroll(i->GetId()) == spell; }});
    for (uint16_t id : {0x0F7A, 0x0F7B, 0x0F84, 0x0F85, 0x0F86, 0x0F88, 0x0F8C, 0x0F8D})
        needs.push_back({"the magery reagent " + Hex(id), "shops", reagent(id)});
    // The necromancy spells' own reagents, as their sections name them.
    std::set<uint16_t> necro;
    for (const Section& s : Shipped("data/spells.scp")) {
        if (s.first.rfind("SPELL 1", 0) != 0 || s.first.size() != 9) continue;
        for (const std::string& line : s.second) {
            unsigned amount = 0, id = 0;
            if (sscanf(line.c_str(), "REAG %u %x", &amount, &id) == 2) necro.insert(static_cast<uint16_t>(id));
        }
    }
    EXPECT_GE(necro.size(), 3u) << "the necromancy sections name their reagents";
    for (uint16_t id : necro) needs.push_back({"the necromancy reagent " + Hex(id), "shops", reagent(id)});

    // What a player gets must be drawn by the demo client data too.
    std::set<uint16_t> drawn;
    for (const demo::cDemoItem& tile : demo::DemoItems()) drawn.insert(tile.id);
    for (const Need& need : needs) {
        bool found = false;
        for (int number : From(need.where)) {
            const cWorldItem* item = Made(number);
            if (item == nullptr || !need.fits(item)) continue;
            found = true;
            EXPECT_EQ(drawn.count(item->GetId()), 1u) << need.what << ": no demo tile for " << Hex(item->GetId());
        }
        EXPECT_TRUE(found) << need.what << ", from " << need.where;
    }

    // A line sold once would serve one player for the shard's whole life.
    for (const ShopLine& line : ShopLines()) {
        const cWorldItem* item = Made(line.number);
        if (item == nullptr) continue;
        for (const Need& need : needs)
            if (need.where == "shops" && need.fits(item)) {
                EXPECT_TRUE(line.restocks) << line.where << " line " << line.number << " (" << need.what
                                           << ") restocks";
            }
    }
}

// "vendor buy" is answered by the first vendor within four tiles of the
// speaker: beside any one of the town's vendors, no other is that near.
TEST_F(DemoNeedsTest, BesideEachVendorOfTheTownNoOtherHearsVendorBuy) {
    struct Spot {
        int npc, x, y;
    };
    std::vector<Spot> vendors;
    for (const Section& placed : town_) {
        if (placed.first != "QNPC") continue;
        const std::vector<int> npc = Values(&placed.second, {"NPC_SCP"}), x = Values(&placed.second, {"X"}),
                               y = Values(&placed.second, {"Y"});
        ASSERT_TRUE(npc.size() == 1 && x.size() == 1 && y.size() == 1);
        const auto* lines = Find(npcs_, "NPC " + std::to_string(npc[0]));
        if (lines != nullptr && std::find(lines->begin(), lines->end(), "SHOPKEEPER") != lines->end())
            vendors.push_back({npc[0], x[0], y[0]});
    }
    ASSERT_GE(vendors.size(), 2u) << "the shop's provisioner and mage";
    for (const Spot& a : vendors) {
        for (const Spot& b : vendors) {
            if (&a == &b) continue;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const cCoord speaker(static_cast<uint16_t>(a.x + dx), static_cast<uint16_t>(a.y + dy), 0, 0);
                    const cCoord other(static_cast<uint16_t>(b.x), static_cast<uint16_t>(b.y), 0, 0);
                    EXPECT_FALSE(speaker.WithinDistance(other, 4))
                        << "beside NPC " << a.npc << " at " << speaker.x << "," << speaker.y << ", NPC " << b.npc
                        << " hears it";
                }
            }
        }
    }
}

TEST_F(DemoNeedsTest, EveryCharactersDaggerIsABladeAndPlayersMayPostOnBoards) {
    // Character creation puts a dagger of this graphic into every hand.
    EXPECT_TRUE(IsDaggerId(0x0F51));
    EXPECT_FALSE(IsEnvokeItem(0x0F51)) << "the starting dagger: envoke.scp would take it from the blade uses";

    // The demo settings, as tools/run-demo.sh writes them.
    bool boards = false, open = false;
    std::istringstream demo(ReadFileText(std::string(ORV_SOURCE_DIR) + "/tools/run-demo.sh"));
    for (std::string line; std::getline(demo, line);) {
        if (line.rfind("SECTION ", 0) == 0) boards = line == "SECTION MSGBOARDS";
        int access = 0;
        if (boards && sscanf(line.c_str(), "MSGPOSTACCESS %d", &access) == 1) open = access != 0;
    }
    EXPECT_TRUE(open) << "board posting open to players";
}

}  // namespace
