// Putting a held item on a paperdoll: the layer and hand rules, strength,
// body, rights, guild shields, light, and the worn-item packet.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "core/scriptc.h"
#include "held_fixture.h"
#include "server/consolekeys.h"
#include "society/guildstones.h"

namespace {

using namespace held;
using Texts = std::vector<std::string>;

// Tests what happens when a held item is dropped on a paperdoll. Nearly every case takes the same
// path: Hold puts an item in a pack and picks it up through the connection, Equip asks for a layer
// on some wearer, and the test reads the packets sent and the state left behind. A refused item
// must return to its pack with the slot's drag state cleared, which ExpectBack checks; an accepted
// one ends with the wearer as its container. The slot can hold one item at a time, so each case
// has to finish or undo its hold before the next.
class EquipTest : public HeldTest {
protected:
    // Only the guild test makes a guildManager; for the others the pointer is null and the delete
    // does nothing.
    void TearDown() override {
        delete guildManager;
        guildManager = nullptr;
        HeldTest::TearDown();
    }

    // An item of the graphic in the user's pack, picked up by the slot.
    cWorldItem* Hold(uint16_t id, int32_t hand = 0, int32_t slot = -1, cWorldItem* pack = nullptr) {
        // The defaults stand for the fixture's own user: slot -1 becomes slot_, and a null pack
        // becomes pack_.
        if (slot < 0) slot = slot_;
        cWorldItem* item = Inside((pack ? pack : pack_)->serial, id);
        // An unusual spot inside the pack, so that ExpectBack can tell a real return from an item
        // merely put into the same container.
        item->pos.x = 61;
        item->pos.y = 71;
        item->hand = hand;
        EXPECT_TRUE(Refusals(PickUp(slot, item)).empty());
        EXPECT_EQ(HeldItem(slot), item);
        return item;
    }
    // For wearable graphics the tile's quality field holds the layer.
    uint8_t LayerOf(uint16_t id) const { return SeekTile(id).quality; }
    // The item went back to where Hold took it from.
    void ExpectBack(const cWorldItem* item, const char* what, cWorldItem* pack = nullptr) {
        // Checks the item's place and also the slot: nothing held, the dragging flag off and no
        // dragged weight left on the user.
        EXPECT_EQ(PlaceOf(item), (Place{(pack ? pack : pack_)->serial, 61, 71, 0, 0, 0, 0, 1}))
            << what << ": " << Show(PlaceOf(item));
        EXPECT_EQ(HeldItem(slot_), nullptr) << what;
        EXPECT_EQ(DRAGGED[static_cast<uint32_t>(slot_)], 0) << what;
        EXPECT_EQ(user_->draggedWeight, 0) << what;
    }
    static bool HasSound(const std::vector<SentPacket>& sent, uint16_t sound) {
        // The sound number stands at bytes 2 and 3 of the packet, after the id and the mode.
        for (const auto& p : OfId(sent, 0x54))
            if (p.U16(2) == sound) return true;
        return false;
    }
};

// The messages show how hand is read: 1 is a one-handed weapon, 2 a two-handed one, 3 a shield, 0
// neither. A dagger (1) may join a buckler (3), but a staff (2) tolerates nothing beside it.
// Clothing conflicts by layer alone, so a second shirt is refused while pants go on over a worn
// shirt.
TEST_F(EquipTest, WhatIsWornDecidesWhatMayJoinIt) {
    struct Case {
        uint16_t worn;
        int32_t wornHand;
        uint16_t put;
        int32_t putHand;
        const char* message;  // null: it goes on
    } cases[] = {
        {kDagger, 1, kDagger, 1, "You already have a weapon equipped!"},
        {kStaff, 2, kDagger, 1, "Your hands are both occupied!"},
        {kDagger, 1, kStaff, 2, "You cannot equip a two handed weapon with a weapon equipped!"},
        {kStaff, 2, kStaff, 2, "You cannot equip a two handed weapon with a two handed weapon equipped!"},
        {kStaff, 2, kBuckler, 3, "You cannot equip a shield with a two handed weapon equipped!"},
        {kBuckler, 3, kStaff, 2, "You cannot equip a two handed weapon while holding any other items!"},
        {kShirt, 0, 0x1EFD, 0, "You already have an armor equipped!"},
        {kBuckler, 3, kDagger, 1, nullptr},
        {kShirt, 0, kPants, 0, nullptr},
    };
    for (const auto& c : cases) {
        cWorldItem* worn = Worn(user_, c.worn, LayerOf(c.worn));
        worn->hand = c.wornHand;
        cWorldItem* item = Hold(c.put, c.putHand);
        const auto sent = Equip(slot_, item, LayerOf(c.put), user_);
        const std::string what = std::to_string(c.worn) + " then " + std::to_string(c.put);
        if (c.message != nullptr) {
            EXPECT_EQ(SysTexts(sent), Texts{c.message}) << what;
            // A conflict with worn gear is refused with reason 0; the refusals in the next test
            // carry reason 5.
            EXPECT_EQ(Refusals(sent), std::vector<int>{0}) << what;
            ExpectBack(item, what.c_str());
            EXPECT_TRUE(HasSound(sent, 0x42)) << what << ": the drop sound";
        } else {
            EXPECT_TRUE(SysTexts(sent).empty()) << what;
            EXPECT_TRUE(Refusals(sent).empty()) << what;
            EXPECT_EQ(item->contSerial, user_->serial) << what;
            EXPECT_EQ(item->layer, LayerOf(c.put)) << what;
        }
        // Both items go, whichever way the case ended, so the next pair starts with free hands and
        // layers.
        itemManager->DeleteItem(worn);
        itemManager->DeleteItem(item);
    }
}

TEST_F(EquipTest, RefusalsPutTheItemBack) {
    cCharacter* other = NewChar(11, 10);
    other->SetBody(0x0190);
    // A null message means the item is refused without a word; the refusal packet and the return
    // to the pack are still expected.
    struct Case {
        const char* what;
        uint16_t id;
        std::function<void(cWorldItem*)> arrange;
        int layer;  // -1: the tile's own
        const char* message;
        bool dragging;
    } cases[] = {
        {"gold", kGold, nullptr, 1, "You can't wear that", true},
        {"a shirt on the backpack's layer", kShirt, nullptr, 21, nullptr, true},
        {"a shirt on the mount's layer", kShirt, nullptr, 25, nullptr, true},
        {"too weak", kChainmail, [](cWorldItem* i) { i->st = 61; }, -1, "You are not strong enough to use that.", true},
        {"a male body in female armour", kFemalePlate, nullptr, -1, "You cant wear female armor!", true},
        {"never movable", kShirt, [](cWorldItem* i) { i->movable = 2; }, -1, nullptr, true},
        {"another's owner-only item", kShirt,
         [other](cWorldItem* i) {
             i->movable = 3;
             i->SetOwnSerial(other->serial);
         },
         -1, nullptr, true},
        {"the dragging flag lost", kFemalePlate, nullptr, -1, "You cant wear female armor!", false},
    };
    for (const auto& c : cases) {
        cWorldItem* item = Hold(c.id);
        // The item is changed only after it was lifted, so that the rule is met on equipping and
        // not already by the pick-up.
        if (c.arrange) c.arrange(item);
        // Clears the flag while the item stays in the slot's hand. The return must depend on the
        // held item, not on the flag.
        if (!c.dragging) DRAGGED[static_cast<uint32_t>(slot_)] = 0;
        const uint8_t layer = c.layer < 0 ? LayerOf(c.id) : static_cast<uint8_t>(c.layer);
        const auto sent = Equip(slot_, item, layer, user_);
        EXPECT_EQ(SysTexts(sent), c.message ? Texts{c.message} : Texts{}) << c.what;
        EXPECT_EQ(Refusals(sent), std::vector<int>{5}) << c.what;
        item->movable = 0;
        item->SetOwnSerial(-1);
        ExpectBack(item, c.what);
        itemManager->DeleteItem(item);
    }

    // One who may move everything may also wear what never moves.
    user_->priv2 = 0x01;
    cWorldItem* fixed = Hold(kShirt);
    fixed->movable = 2;
    // priv2 bit 0x01 lifts the rule that turned down movable 2 in the table above.
    EXPECT_TRUE(Refusals(Equip(slot_, fixed, 5, user_)).empty());
    EXPECT_EQ(fixed->contSerial, user_->serial);
    // The right is taken away again, so the chain mail below is judged as for an ordinary player.
    user_->priv2 = 0;

    // Stronger now, the chain mail goes on.
    cWorldItem* chain = Hold(kChainmail);
    // The item's demand drops from the refused 61 to 60, so the two cases stand on either side of
    // the limit.
    chain->st = 60;
    EXPECT_TRUE(Refusals(Equip(slot_, chain, 13, user_)).empty());
    EXPECT_EQ(chain->contSerial, user_->serial);
}

// Graphics of houses and boats read the first tile record; here it names a
// layer, so that only the multi rule stands between a house and the doll.
class MultiEquipTest : public EquipTest {
protected:
    void ArrangeTiles() override { tiles_.Tile(0).quality = 5; }
};

TEST_F(MultiEquipTest, AMultiGraphicGoesBackAndIsShownAgain) {
    cWorldItem* house = Ground(10, 11, 0x4001);
    // Taken before the pick-up, because a ground item has no pack spot for ExpectBack to compare
    // with.
    const Place before = PlaceOf(house);
    ASSERT_TRUE(Refusals(PickUp(slot_, house)).empty());
    const auto sent = Equip(slot_, house, 5, user_);
    EXPECT_EQ(Refusals(sent), std::vector<int>{5});
    EXPECT_EQ(PlaceOf(house), before) << Show(PlaceOf(house));
    // The position alone is not enough: the item must also be back in the map grid, or searches by
    // area would miss it.
    EXPECT_TRUE(InGridAt(house, 10, 11));
    EXPECT_EQ(HeldItem(slot_), nullptr);
    bool shown = false;
    // The top bit of this packet's serial is a flag and not part of the number, so it is masked
    // off before comparing.
    for (const auto& p : OfId(sent, 0x1A))
        shown = shown || (p.U32(3) & 0x7FFFFFFF) == static_cast<uint32_t>(house->serial);
    EXPECT_TRUE(shown) << "sent again";
}

TEST_F(EquipTest, OnlyTheHolderPutsItsItemOn) {
    cCharacter* second = nullptr;
    const int32_t other = Playing(11, 10, 2, &second);
    cWorldItem* shirt = Hold(kShirt);

    // The other connection names the held item: refused, nothing moves.
    DRAGGED[static_cast<uint32_t>(other)] = 1;
    // The second connection's dragging flag was set although it holds nothing, which is what
    // brings the text about things not grabbed.
    const auto sent = Equip(other, shirt, 5, second);
    EXPECT_EQ(Refusals(sent), std::vector<int>{5});
    EXPECT_EQ(SysTexts(sent), Texts{"you can't wear things you haven't grabbed"});
    EXPECT_EQ(HeldItem(slot_), shirt);
    // Bit 0x01 of state marks an item as held; it must survive the other connection's attempt.
    EXPECT_EQ(shirt->state & 0x01, 1);
    // The refusal clears the flag of the connection that asked. The silent refusal below relies on
    // this.
    EXPECT_EQ(DRAGGED[static_cast<uint32_t>(other)], 0);

    // An item in the pack was never grabbed: no word without dragging.
    cWorldItem* pants = Inside(pack_->serial, kPants);
    const auto loose = Equip(other, pants, 4, second);
    EXPECT_EQ(Refusals(loose), std::vector<int>{5});
    EXPECT_TRUE(SysTexts(loose).empty());
    EXPECT_EQ(pants->contSerial, pack_->serial);

    // The holder still can.
    EXPECT_TRUE(Refusals(Equip(slot_, shirt, 5, user_)).empty());
    EXPECT_EQ(shirt->contSerial, user_->serial);
}

TEST_F(EquipTest, DressingSomeoneElse) {
    cCharacter* lady = NewChar(11, 10);
    lady->SetBody(0x0191);
    // The base is fixed at 40 so that the bonus can be read off later: 40 plus the plate's st2 of
    // 4 gives 44.
    lady->SetBaseStrength(40);
    lady->poison = 1;

    // A player may not.
    cWorldItem* plate = Hold(kFemalePlate);
    auto sent = Equip(slot_, plate, 13, lady);
    EXPECT_EQ(SysTexts(sent), Texts{"You cant put items on other players!"});
    EXPECT_EQ(Refusals(sent), std::vector<int>{5});
    ExpectBack(plate, "a player");

    // A Game Master may; the wearer's body, gear and poison count.
    user_->priv |= 0x01;
    // The refusal put the plate back in the pack, so it has to be lifted again before the second
    // try.
    plate = Hold(kFemalePlate);
    plate->st2 = 4;
    plate->poisoned = 3;
    Worn(user_, kChainmail, 13);  // the dresser's own armour is no conflict
    sent = Equip(slot_, plate, 13, lady);
    EXPECT_TRUE(Refusals(sent).empty()) << (SysTexts(sent).empty() ? "" : SysTexts(sent)[0]);
    EXPECT_EQ(plate->contSerial, lady->serial);
    EXPECT_EQ(lady->GetStrength(), 44);
    // The wearer's poison goes from 1 to the 3 of the item, while the dresser's stays 0.
    EXPECT_EQ(lady->poison, 3);
    EXPECT_EQ(user_->poison, 0);

    // A male wearer cannot take it, whoever dresses him.
    cCharacter* man = NewChar(11, 9);
    man->SetBody(0x0190);
    cWorldItem* second = Hold(kFemalePlate);
    sent = Equip(slot_, second, 13, man);
    EXPECT_EQ(SysTexts(sent), Texts{"You cant wear female armor!"});
    ExpectBack(second, "a male wearer");
    // Nor what the wearer already wears on that layer.
    cWorldItem* third = Hold(kChainmail);
    // The lady still wears the plate on layer 13, and the chain mail wants the same layer.
    sent = Equip(slot_, third, 13, lady);
    EXPECT_EQ(SysTexts(sent), Texts{"You already have an armor equipped!"});
    ExpectBack(third, "the wearer's layer taken");
}

TEST_F(EquipTest, GuildShieldsAndLight) {
    guildManager = new cGuildStuff();
    // Puts guild 5 in use. The user joins it only further down, so the first two shields are tried
    // without a guild.
    guildManager->guilds[5].free = 0;
    guildManager->guilds[5].type = 2;  // Chaos

    cWorldItem* order = Hold(kOrderShield);
    auto sent = Equip(slot_, order, 2, user_);
    EXPECT_EQ(SysTexts(sent), (Texts{"You can't wear Order shields", "The shield destroys itself"}));
    // Unlike other refusals this one destroys the item, so ExpectBack does not apply; the slot
    // must still be empty.
    EXPECT_NE(order->deleted, 0);
    EXPECT_EQ(HeldItem(slot_), nullptr);

    cWorldItem* chaos = Hold(kChaosShield);
    sent = Equip(slot_, chaos, 2, user_);
    EXPECT_EQ(SysTexts(sent), (Texts{"You can't wear Chaos shields", "The shield destroys itself"}));
    // The guild number is the only thing changed: the same kind of shield that was just destroyed
    // now goes on.
    user_->guildNumber = 5;
    chaos = Hold(kChaosShield);
    sent = Equip(slot_, chaos, 2, user_);
    EXPECT_TRUE(SysTexts(sent).empty());
    EXPECT_EQ(chaos->contSerial, user_->serial);
    // The shield was worn on layer 2, which the torch needs next.
    itemManager->DeleteItem(chaos);

    // Putting on a light reveals a hidden wearer, unless priv2 bit 0x08 is set: then he stays
    // hidden and gets no message.
    struct Case {
        uint8_t priv2;
        uint8_t hiddenAfter;
        const char* message;
    } light[] = {{0, 0, "The light reveal you"}, {0x08, 1, nullptr}};
    for (const auto& c : light) {
        user_->hidden = 1;
        user_->priv2 = c.priv2;
        cWorldItem* torch = Hold(kTorch);
        sent = Equip(slot_, torch, 2, user_);
        EXPECT_EQ(SysTexts(sent), c.message ? Texts{c.message} : Texts{}) << int(c.priv2);
        EXPECT_EQ(user_->hidden, c.hiddenAfter) << int(c.priv2);
        EXPECT_EQ(torch->contSerial, user_->serial);
        itemManager->DeleteItem(torch);
    }
}

TEST_F(EquipTest, TheWornItemPacketAndWhatFollows) {
    cCharacter* watcher = nullptr;
    const int32_t viewer = Playing(12, 12, 2, &watcher);
    // Throws away what the viewer's arrival produced, so that only the effects of equipping
    // remain.
    Sent(viewer);
    // Static so that the hook below can reach it without a capture. It outlives the test body,
    // hence the clear.
    static std::vector<std::pair<int32_t, int32_t>> wornSent;
    wornSent.clear();
    laterEntries.sendWornItems = [](int32_t slot, const cCharacter* c) { wornSent.push_back({slot, c->serial}); };
    cWorldItem* pants = Hold(kPants);
    pants->SetColor(0x0455);
    pants->dx2 = 7;
    const auto sent = Equip(slot_, pants, 4, user_);
    ASSERT_TRUE(Refusals(sent).empty());

    const auto worn = OfId(sent, 0x2E);
    ASSERT_FALSE(worn.empty());
    const SentPacket& p = worn[0];
    // The length is id 1, serial 4, graphic 2, a zero byte, layer 1, wearer 4 and colour 2,
    // together 15.
    EXPECT_EQ(p.bytes.size(), 15u);
    EXPECT_EQ(p.U32(1), static_cast<uint32_t>(pants->serial));
    EXPECT_EQ(p.U16(5), kPants);
    EXPECT_EQ(p.U8(7), 0);
    EXPECT_EQ(p.U8(8), 4);
    EXPECT_EQ(p.U32(9), static_cast<uint32_t>(user_->serial));
    EXPECT_EQ(p.U16(13), 0x0455);
    EXPECT_TRUE(HasSound(sent, 0x42));
    EXPECT_FALSE(OfId(sent, 0x11).empty()) << "the status window";

    EXPECT_EQ(PlaceOf(pants).cont, user_->serial);
    EXPECT_EQ(pants->layer, 4);
    EXPECT_EQ(pants->state & 0x01, 0);
    EXPECT_EQ(HeldItem(slot_), nullptr);
    EXPECT_EQ(user_->draggedWeight, 0);
    // dx2 is a bonus on top of the base value, which itself stays as it was.
    EXPECT_EQ(user_->GetDexterity(), user_->GetBaseDexterity() + 7);

    // One call for each connection that sees the wearer, his own first; both name the wearer's
    // serial, not the viewer's.
    EXPECT_EQ(wornSent, (std::vector<std::pair<int32_t, int32_t>>{{slot_, user_->serial}, {viewer, user_->serial}}))
        << "those around see what the wearer wears";
}

// The demo tile data puts every wearable of the item scripts on the layer
// its section names.
TEST_F(EquipTest, DemoTileLayersMatchTheItemScripts) {
    FILE* f = fopen((std::string(ORV_SOURCE_DIR) + "/data/items.scp").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::map<int, int> layers;
    char line[256];
    int id = -1;
    while (fgets(line, sizeof line, f)) {
        unsigned value = 0;
        // A new section forgets the last id, so a LAYER line that comes before any ID cannot be
        // credited to the item above it.
        if (strncmp(line, "SECTION", 7) == 0) id = -1;
        if (sscanf(line, "ID %x", &value) == 1) id = static_cast<int>(value);
        if (id >= 0 && sscanf(line, "LAYER %u", &value) == 1) layers[id] = static_cast<int>(value);
    }
    fclose(f);
    // Guards against a parse that finds next to nothing, which would leave the comparison below
    // without much meaning.
    ASSERT_GT(layers.size(), 20u);
    for (const auto& item : demo::DemoItems()) {
        const auto found = layers.find(item.id);
        // A demo item whose section names no layer must have layer 0, so stray layers are caught
        // as well as wrong ones.
        EXPECT_EQ(item.layer, found == layers.end() ? 0 : found->second) << std::hex << item.id;
        EXPECT_EQ(SeekTile(item.id).quality, item.layer) << std::hex << item.id;
    }
}

// The operator's layer display names the layer of each item put on.
TEST_F(EquipTest, LayerDisplayPrintsTheLayer) {
    for (int32_t display : {1, 0}) {
        layerDisplay = display;
        cWorldItem* item = Hold(kChainmail);
        // Created after the pick-up, so the captured text belongs to equipping alone.
        ConsoleCapture con;
        EXPECT_TRUE(Refusals(Equip(slot_, item, LayerOf(kChainmail), user_)).empty());
        // Compares two truth values: the line must appear with the display on and must be missing
        // with it off.
        EXPECT_EQ(con.Text().find("Item equipped on layer 13.\n") != std::string::npos, display == 1);
        if (itemManager != nullptr) itemManager->DeleteItem(item);
    }
    // The switch is a global and would otherwise carry over into later tests.
    layerDisplay = 0;
}

}  // namespace
