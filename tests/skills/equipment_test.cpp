// The combat skill of what a character holds and the defence of what it wears.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "skills/skills.h"
#include "world/script_world_fixture.h"

namespace {

// Dresses a fresh character from a short list of rows, each giving an item's id, layer, defence
// and name, then compares one number computed from that outfit with the expected one. One table of
// outfits covers the choice of skill number, the other the armour total. Both lookups are also
// called with a null character.
constexpr uint16_t kBow = 5042;
constexpr uint16_t kSpear = 3938;
constexpr uint16_t kShield = 7026;
constexpr uint16_t kPlateChest = 5136;
constexpr uint16_t kLeatherTunic = 5061;
constexpr uint16_t kStuddedTunic = 5076;
constexpr uint16_t kPlainItem = 0x1000;

class EquipmentTest : public ScriptWorldTest {
protected:
    struct Worn {
        uint16_t id;
        uint8_t layer;
        int32_t def;
        const char* name;  // "#": the tile's name
    };
    // An item counts as worn once its container serial is the character's own. Layer and defence
    // come straight from the row, so a case can put a bow on layer 20 to show that the layer
    // matters.
    static cCharacter* Wearing(const std::vector<Worn>& items, uint16_t body = 0x190) {
        cCharacter* ch = CharAt(100, 100);
        ch->trueBody = body;
        ch->SetBody(body);
        for (const Worn& w : items) {
            cWorldItem* item = itemManager->NewItem(true);
            item->SetId(w.id);
            item->layer = w.layer;
            item->def = w.def;
            strncpy(item->name, w.name, sizeof item->name - 1);
            item->SetContSerial(ch->serial);
        }
        return ch;
    }
};

// 43 is the answer when no weapon counts: empty hands, a shield alone, a bow outside the hand
// layers, or no character. A shield listed before the spear must not hide the spear's 42.
TEST_F(EquipmentTest, TheHeldWeaponChoosesTheCombatSkill) {
    struct Case {
        const char* what;
        std::vector<Worn> items;
        int32_t skill;
    } cases[] = {
        {"a bow", {{kBow, 2, 0, "bow"}}, 31},
        {"a spear", {{kSpear, 1, 0, "spear"}}, 42},
        {"only a shield", {{kShield, 2, 8, "shield"}}, 43},
        {"empty hands", {}, 43},
        {"a bow worn elsewhere", {{kBow, 20, 0, "bow"}}, 43},
        {"a shield and a spear", {{kShield, 2, 8, "shield"}, {kSpear, 1, 0, "spear"}}, 42},
    };
    for (const Case& c : cases) EXPECT_EQ(cSkills::GetCombatSkill(Wearing(c.items)), c.skill) << c.what;
    EXPECT_EQ(cSkills::GetCombatSkill(nullptr), 43);
}

TEST_F(EquipmentTest, TheArmourSumLeavesOutLeatherBootsAndMasks) {
    // The row named "#" takes its name from the tile, so the tile itself has to be called boots
    // before the sums run.
    std::strcpy(Tile(kPlainItem + 1).name, "thigh boots");
    struct Case {
        const char* what;
        std::vector<Worn> items;
        uint16_t body;
        int32_t sum;
    } cases[] = {
        {"plate and a shield", {{kPlateChest, 13, 5, "plate"}, {kShield, 2, 3, "shield"}}, 0x190, 8},
        {"boots by name", {{kPlateChest, 13, 5, "plate"}, {kPlainItem, 3, 4, "Leather Boots"}}, 0x191, 5},
        {"boots by the tile's name", {{kPlainItem + 1, 3, 4, "#"}}, 0x190, 0},
        {"a mask, any case", {{kPlainItem, 6, 4, "Bear MASK"}}, 0x190, 0},
        {"leather and studded", {{kLeatherTunic, 13, 3, "tunic"}, {kStuddedTunic, 13, 4, "tunic"}}, 0x190, 0},
        {"outside layers 2 to 24",
         {{kPlainItem, 1, 6, "club"}, {kPlainItem, 25, 7, "mount"}, {kPlainItem, 24, 2, "robe"}}, 0x190, 2},
        {"a non-human body", {{kPlateChest, 13, 5, "plate"}}, 0x00C8, 0},
    };
    // In the layer case the club on 1 (6) and the mount on 25 (7) drop out and the robe on 24
    // counts, leaving 2.
    for (const Case& c : cases) EXPECT_EQ(cSkills::ArmorSum(Wearing(c.items, c.body)), c.sum) << c.what;
    EXPECT_EQ(cSkills::ArmorSum(nullptr), 0);
}

}  // namespace
