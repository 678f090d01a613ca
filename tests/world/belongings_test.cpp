// What characters wear and carry: finders, backpacks and bank boxes, gold,
// the move and strength rules, gifts and light sources.
#include <algorithm>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "script_world_fixture.h"

namespace {

// Puts items on characters and into containers by hand, then checks what the character methods
// find, count or move. The hook recorders are static because the hook lambdas capture nothing and
// can reach only static storage. A test that reads messages, sounds or triggers has to call
// CaptureHooks first; otherwise the lists stay empty whatever happens.
class BelongingsTest : public ScriptWorldTest {
protected:
    // The base set-up runs first, as the world must exist before a test adds to it. The three
    // lists are static and outlive a test, so they are emptied here.
    void SetUp() override {
        ScriptWorldTest::SetUp();
        messages.clear();
        sounds.clear();
        triggers.clear();
    }
    // An item worn by the character on a layer.
    static cWorldItem* Wear(cCharacter* ch, uint16_t id, uint8_t layer) {
        // Links the item to the character through its fields alone. No stat bonus is applied on
        // the way, so a test that needs one calls AddItemStatBonus itself after setting the item's
        // bonus fields.
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->layer = layer;
        item->SetContSerial(ch->serial);
        return item;
    }
    // Makes an item whose container is another item, not a character. Its layer is not set, so the
    // item counts as contents and not as something worn.
    static cWorldItem* Put(cWorldItem* container, uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        item->SetContSerial(container->serial);
        return item;
    }
    static void CaptureHooks() {
        worldHooks.sysMessage = [](int32_t, const char* text) { messages.push_back(text); };
        worldHooks.itemDropSound = [](int32_t, uint16_t id) { sounds.push_back(id); };
        worldHooks.triggerwitem = [](int32_t, cWorldItem* item, int32_t mode) {
            // Keeps the serial instead of the pointer, so the record can still be compared after a
            // trigger has deleted the item.
            triggers.push_back({item->serial, mode});
        };
    }
    static inline std::vector<std::string> messages;
    static inline std::vector<uint16_t> sounds;
    static inline std::vector<std::pair<int32_t, int32_t>> triggers;
};

TEST_F(BelongingsTest, CanMoveItem) {
    // The two weights split the cases: at code 0 the item of weight 10 may be moved and the one of
    // weight 255 may not.
    Tile(0x0100).weight = 255;
    Tile(0x0101).weight = 10;
    cCharacter* ch = CharAt(10, 10);
    struct Case {
        // Code 0 leaves the answer to the weight, 1 allows the move at any weight, 2 refuses it,
        // and 3 asks for the owner and still minds the weight. Adding 4 locks the item down, so 1
        // | 4 is refused even for its owner.
        uint8_t movable;
        uint16_t id;  // 0x100 weighs 255 in the tile data
        // Overrides the weight and code 2, but not a lock, a corpse or code 3: the row {3, 0x0101,
        // true, false, false} is still refused.
        bool mayMoveAll;
        bool corpse;
        bool owned;
        bool expected;
    } cases[] = {
        {0, 0x0101, false, false, false, true},
        {0, 0x0100, false, false, false, false},
        {1, 0x0100, false, false, false, true},
        {2, 0x0101, false, false, false, false},
        {2, 0x0101, true, false, false, true},
        {0, 0x0100, true, false, false, true},
        {0 | 4, 0x0101, true, false, false, false},  // locked down
        {1 | 4, 0x0101, false, false, true, false},
        {0, 0x0101, true, true, false, false},       // a corpse
        {3, 0x0101, true, false, false, false},      // owner only
        {3, 0x0101, false, false, true, true},
        {3, 0x0100, false, false, true, false},
    };
    for (const Case& c : cases) {
        // Each row gets a new item because the owner is set only when the row asks for it; a
        // reused item would carry the owner of an earlier row along. The character is shared, so
        // its priv2 is written in both cases.
        cWorldItem* item = GroundItem(10, 10);
        item->SetId(c.id);
        item->movable = c.movable;
        item->corpse = c.corpse ? 1 : 0;
        if (c.owned) item->SetOwnSerial(ch->serial);
        ch->priv2 = c.mayMoveAll ? 0x01 : 0x00;
        EXPECT_EQ(ch->CanMoveItem(item), c.expected)
            << "code " << int{c.movable} << " id " << c.id << " all " << c.mayMoveAll << " corpse " << c.corpse
            << " owned " << c.owned;
    }
    // The capture has to exist before the call with null, which answers false and also writes a
    // log entry.
    LogCapture log;
    EXPECT_FALSE(ch->CanMoveItem(nullptr));
    EXPECT_TRUE(log.Contains('C', "bad parm"));
}

TEST_F(BelongingsTest, FindersOverTheWornItems) {
    cCharacter* ch = CharAt(10, 10);
    EXPECT_EQ(ch->GetBackpack(), nullptr);
    EXPECT_EQ(GetBackpackOf(nullptr), nullptr);
    // Until this call GetBackpack gives null: looking for a pack does not make one.
    cWorldItem* pack = ch->CreateBackpack();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->GetId(), 3701);
    EXPECT_EQ(pack->layer, 21);
    EXPECT_EQ(pack->type, 1);
    EXPECT_EQ(pack->movable, 2);
    EXPECT_EQ(GetBackpackOf(ch), pack);
    EXPECT_TRUE(ch->IsWearing(pack));
    // A worn item belongs to its wearer and has no place in the map grid.
    EXPECT_FALSE(InGrid(pack));

    EXPECT_EQ(ch->GetWeapon(), nullptr);
    EXPECT_FALSE(ch->HasItemInHands());
    // Type 9 on layer 1 is what makes the hand count as empty: both GetWeapon and HasItemInHands
    // pass over the book, and it stays worn for the rest of the test.
    cWorldItem* book = Wear(ch, 0x0EFA, 1);
    book->type = 9;
    EXPECT_EQ(ch->GetWeapon(), nullptr) << "a spellbook in hand is no weapon";
    EXPECT_FALSE(ch->HasItemInHands());
    cWorldItem* shield = Wear(ch, 7026, 2);
    EXPECT_EQ(ch->GetShield(), shield);
    EXPECT_EQ(ch->GetWeapon(), nullptr);
    EXPECT_TRUE(ch->HasItemInHands());
    // The shield goes before the bow comes, since both use layer 2 and the finders would otherwise
    // have two candidates there.
    itemManager->DeleteItem(shield);
    cWorldItem* bow = Wear(ch, 5042, 2);
    EXPECT_EQ(ch->GetShield(), nullptr);
    EXPECT_EQ(ch->GetWeapon(), bow);
    EXPECT_EQ(ch->GetBowType(), 1);
    // The bow type is worked out from the current id at each call, so changing the id of the same
    // worn item is enough: 5117 gives 3, 3919 gives 2 and 5041 gives 1.
    bow->SetId(5117);
    EXPECT_EQ(ch->GetBowType(), 3);
    bow->SetId(3919);
    EXPECT_EQ(ch->GetBowType(), 2);
    bow->SetId(5041);
    EXPECT_EQ(ch->GetBowType(), 1);
    bow->SetId(9585);  // a bow by its class, not one of the archery rules' ids
    EXPECT_EQ(ch->GetBowType(), 0);

    cWorldItem* door = GroundItem(11, 10);
    // A key fits through two things together: its type 7 and the door's serial in its "more"
    // value. With the type alone FindKeyFor still finds nothing.
    cWorldItem* key = Put(pack, 0x100E);
    key->type = 7;
    EXPECT_EQ(ch->FindKeyFor(door), nullptr);
    key->SetMore(static_cast<uint32_t>(door->serial));
    EXPECT_EQ(ch->FindKeyFor(door), key);
    EXPECT_FALSE(ch->IsOwnerOf(door));
    door->SetOwnSerial(ch->serial);
    EXPECT_TRUE(ch->IsOwnerOf(door));

    // Layers 1 and 2 now hold two items each. The deletion goes by id and covers both hands, so
    // the two new items vanish and the older book and bow are what GetItemOnLayer finds.
    Wear(ch, 0x0F52, 1);
    Wear(ch, 0x0F52, 2);
    ch->DeleteHeldItemsById(0x0F52);
    EXPECT_EQ(ch->GetItemOnLayer(1), book);
    EXPECT_EQ(ch->GetItemOnLayer(2), bow);
}

TEST_F(BelongingsTest, BankBoxesAndSpecialBanks) {
    cCharacter* ch = CharAt(10, 10);
    strcpy(ch->name, "Mira");
    // The character has no box yet, so this call makes one, names it after the character, makes
    // the character its owner and puts it on layer 29.
    cWorldItem* plain = ch->GetBankBox(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->name, "Mira's bank box.");
    EXPECT_EQ(plain->GetId(), 2475);
    EXPECT_EQ(plain->layer, 29);
    EXPECT_EQ(plain->morex, 1);
    EXPECT_EQ(plain->morey, 0);
    EXPECT_EQ(plain->type, 1);
    EXPECT_TRUE(ch->IsOwnerOf(plain));
    EXPECT_TRUE(ch->IsWearing(plain));
    EXPECT_EQ(ch->GetBankBox(1), plain) << "found, not made again";

    // With the setting on, kind 1 also asks for the mark 123 in morey. The box made before has 0
    // there, so the next call passes it over and makes a second one.
    srvParms.USESPECIALBANK = 1;
    cWorldItem* special = ch->GetBankBox(1);
    ASSERT_NE(special, nullptr);
    EXPECT_NE(special, plain) << "a box without the mark does not count for kind 1";
    EXPECT_EQ(special->morey, 123);
    EXPECT_EQ(ch->GetBankBox(1), special);
    // Kind 0 accepts a box with or without the mark. Which of the two comes first is not fixed, so
    // either will do.
    cWorldItem* any = ch->GetBankBox(0);
    EXPECT_TRUE(any == plain || any == special);

    cCharacter* other = CharAt(10, 10);
    EXPECT_EQ(other->CountBankGold(), 0);
    EXPECT_EQ(other->FindBankBox(1), nullptr) << "counting makes no box";
    // The return value is the part that could not be taken. Without a box that is the whole sum,
    // 50 of 50.
    EXPECT_EQ(other->DeleteBankGold(50), 50);
}

TEST_F(BelongingsTest, GoldFromThePackOrTheBank) {
    // The border lies at 2000: 1999 is still paid from the pack, 2000 comes from the bank.
    struct Case {
        int32_t amount;
        bool fromBank;
    } bounds[] = {{1999, false}, {2000, true}, {0, false}};
    cCharacter* ch = CharWithPack();
    for (const Case& c : bounds) EXPECT_EQ(ch->PaysFromBank(c.amount), c.fromBank) << c.amount;

    // A sum is paid from one place and the two are not added up. With 1500 in the pack and 3000 in
    // the bank, 1999 is too much for the pack although the bank could cover it, and 3001 is too
    // much for the bank although both together hold 4500.
    Put(ch->GetBackpack(), 3821, 1500);
    Put(ch->GetBankBox(1), 3821, 3000);
    EXPECT_TRUE(ch->CanAfford(1500));
    EXPECT_FALSE(ch->CanAfford(1999)) << "small sums come from the pack only";
    EXPECT_TRUE(ch->CanAfford(3000));
    EXPECT_FALSE(ch->CanAfford(3001));
    // 1000 is below the border, so the pack goes from 1500 to 500 and the bank is untouched. The
    // 2500 paid next takes the bank from 3000 to 500 and leaves the pack alone.
    ch->PayGold(1000);
    EXPECT_EQ(ch->CountItems(3821, -1, -1), 500);
    EXPECT_EQ(ch->CountBankGold(), 3000);
    ch->PayGold(2500);
    EXPECT_EQ(ch->CountItems(3821, -1, -1), 500);
    EXPECT_EQ(ch->CountBankGold(), 500);
    // Takes what there is and returns the rest: 800 asked, 500 in the pack, 300 left over.
    EXPECT_EQ(ch->DeleteAmount(800, 3821, -1, -1), 300) << "the part not taken";
    // A character without a pack counts as having nothing: the count is 0 and the full 7 come back
    // as not taken.
    cCharacter* bare = CharAt(10, 10);
    EXPECT_EQ(bare->CountItems(3821, -1, -1), 0);
    EXPECT_EQ(bare->DeleteAmount(7, 3821, -1, -1), 7);
}

TEST_F(BelongingsTest, StatBonusesComeAndGo) {
    cCharacter* ch = CharAt(10, 10);
    ch->SetBaseStrength(50);
    // The ring is never put on. The bonus methods work from the item's fields alone, so wearing an
    // item and counting its bonus are separate steps that the caller has to keep together.
    cWorldItem* ring = itemManager->NewItem(true);
    ring->st2 = 5;
    ring->dx2 = -3;
    ring->in2 = 70000;  // read as 16 bits: 4464
    ch->AddItemStatBonus(ring);
    EXPECT_EQ(ch->GetStrength(), 55);
    EXPECT_EQ(ch->dexterityBonus, -3);
    EXPECT_EQ(ch->intelligenceBonus, 4464);
    // The ring's fields are unchanged since the bonus was added; removal reads them again, so a
    // change in between would leave a remainder behind.
    ch->RemoveItemStatBonus(ring);
    EXPECT_EQ(ch->strengthBonus, 0);
    EXPECT_EQ(ch->dexterityBonus, 0);
    EXPECT_EQ(ch->intelligenceBonus, 0);
}

TEST_F(BelongingsTest, FemaleArmourLeavesAMaleBodyWithoutAMessage) {
    CaptureHooks();
    // The same armour is tried on body 0x0190 and body 0x0191. Since it stays on the second, its
    // removal from the first comes from the body and not from a lack of strength.
    for (uint16_t body : {0x0190, 0x0191}) {
        cCharacter* ch = CharWithPack();
        ch->SetBody(body);
        ch->SetBaseStrength(50);
        cWorldItem* armour = Wear(ch, 7172, 13);
        armour->st2 = 4;
        // Wear adds no bonus, so it is added here; otherwise the 0 expected after the removal
        // would prove nothing.
        ch->AddItemStatBonus(armour);
        ch->CheckEquipmentStrength();
        if (body == 0x0190) {
            EXPECT_EQ(armour->contSerial, ch->GetBackpack()->serial);
            EXPECT_EQ(ch->strengthBonus, 0);
        } else {
            EXPECT_TRUE(ch->IsWearing(armour));
            EXPECT_EQ(ch->strengthBonus, 4);
        }
    }
    // Looked at after both passes: the armour that moved into the pack caused neither a message
    // nor a drop sound, unlike an item that is too heavy.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(BelongingsTest, TooHeavyItemsAreTakenOff) {
    CaptureHooks();
    // The helm gets no name of its own, so its message takes the name from the tile data. The
    // gauntlets below have one, and their message uses that.
    strncpy(Tile(0x1412).name, "plate helm", sizeof Tile(0x1412).name);
    cCharacter* ch = CharWithPack();
    ch->SetBaseStrength(50);
    ch->poison = 3;
    cWorldItem* helm = Wear(ch, 0x1412, 6);
    // One more than the strength of 50, the smallest need that is refused. Together with the need
    // of exactly 50 further down it pins the comparison to "greater than".
    helm->st = 51;
    helm->trigType = 2;
    helm->trigOn = 1;
    // Taking the helm off lowers the wearer's poison by this value: 3 - 5 would be -2, and the
    // result stops at 0.
    helm->poisoned = 5;
    cWorldItem* named = Wear(ch, 0x1413, 7);
    strcpy(named->name, "gauntlets of might");
    named->st = 80;
    named->trigType = 1;  // a step trigger's type says nothing about being worn
    cWorldItem* light = Wear(ch, 0x1414, 8);
    light->st = 50;  // exactly the strength: kept
    ch->CheckEquipmentStrength();

    EXPECT_TRUE(ch->IsWearing(light));
    EXPECT_EQ(helm->contSerial, ch->GetBackpack()->serial);
    EXPECT_EQ(named->contSerial, ch->GetBackpack()->serial);
    // The order in which worn items are visited is not part of the rule, so messages and sounds
    // are sorted before they are compared.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"You are not strong enough to keep gauntlets of might equipped!",
                                                  "You are not strong enough to keep plate helm equipped!"}));
    std::sort(sounds.begin(), sounds.end());
    EXPECT_EQ(sounds, (std::vector<uint16_t>{0x1412, 0x1413}));
    EXPECT_EQ(triggers, (std::vector<std::pair<int32_t, int32_t>>{{helm->serial, 1}}))
        << "only the item whose equip trigger is on, for taking off";
    EXPECT_EQ(ch->poison, 0) << "lowered by the helm's poison, not below 0";

    // Without a pack the item drops at the character's feet; a too heavy
    // backpack cannot go into itself and drops too.
    cCharacter* bare = CharAt(300, 400);
    bare->SetBaseStrength(10);
    cWorldItem* boots = Wear(bare, 0x170B, 3);
    boots->st = 20;
    cCharacter* weak = CharWithPack(301, 400);
    weak->SetBaseStrength(10);
    cWorldItem* pack = weak->GetBackpack();
    // The pack is itself a worn item and is checked like the others: it needs 20 and the wearer
    // has 10.
    pack->st = 20;
    for (auto [who, item] : {std::pair{bare, boots}, std::pair{weak, pack}}) {
        who->CheckEquipmentStrength();
        // A container serial of -1 means the item lies in the world, so it must also have the
        // wearer's coordinates and a place in the grid.
        EXPECT_EQ(item->contSerial, -1);
        EXPECT_EQ(item->pos.x, who->pos.x);
        EXPECT_EQ(item->pos.y, who->pos.y);
        EXPECT_TRUE(InGrid(item));
    }
}

// An unequip trigger that deletes or moves the too heavy item itself: the
// strength bonus goes all the same, and the item is left where the trigger put it.
TEST_F(BelongingsTest, ATriggerThatTakesTheHeavyItemAwayTakesItsBonus) {
    CaptureHooks();
    // Static, so that the hook lambda below can read it without a capture.
    static bool deletes;
    // Replaces the recorder that CaptureHooks has just set; the order of the two matters.
    worldHooks.triggerwitem = [](int32_t, cWorldItem* item, int32_t) {
        if (deletes) {
            itemManager->DeleteItem(item);
        } else {
            // Layer and container are cleared before MoveTo, so the helm is no longer worn when it
            // is placed on the map. The spot 10, 10 is far from the characters at y 400, which
            // tells the trigger's move from a drop at the wearer's feet.
            item->layer = 0;
            item->SetContSerial(-1);
            item->MoveTo(10, 10, 0);
        }
    };
    for (const bool del : {true, false}) {
        SCOPED_TRACE(del ? "deleted" : "moved to the ground");
        deletes = del;
        cCharacter* ch = CharWithPack(310 + (del ? 0 : 1), 400);
        ch->SetBaseStrength(50);
        cWorldItem* helm = Wear(ch, 0x1412, 6);
        helm->st = 70;
        helm->st2 = 10;
        helm->trigOn = 1;
        // The helm's own bonus lifts the strength to 60, still short of the 70 it needs.
        // Afterwards the strength must be back at 50, which shows that the bonus is taken away
        // even when the trigger has already removed the item.
        ch->AddItemStatBonus(helm);
        ASSERT_EQ(ch->GetStrength(), 60);
        ch->CheckEquipmentStrength();
        EXPECT_EQ(ch->GetStrength(), 50);
        EXPECT_FALSE(ch->IsWearing(helm));
        if (del) {
            // Reads the item after its deletion: the test relies on a deleted item staying
            // readable with its flag set.
            EXPECT_NE(helm->deleted, 0);
        } else {
            EXPECT_EQ(helm->contSerial, -1);
            EXPECT_EQ(helm->pos.x, 10) << "where the trigger put it, not the pack";
        }
    }
}

TEST_F(BelongingsTest, ScriptItemsIntoThePackOrTheGhostsContainer) {
    UseScript(SLOT_ITEMS, "SECTION ITEM 7\n{\nNAME gift\n}\nEOF\n");
    cCharacter* ch = CharWithPack();
    EXPECT_TRUE(ch->AddScriptItemToPack(7));
    // An assertion that ends the test, because the next lines use element 0.
    ASSERT_EQ(Inside(ch->GetBackpack()).size(), 1u);
    EXPECT_STREQ(Inside(ch->GetBackpack())[0]->name, "gift");
    EXPECT_FALSE(InGrid(Inside(ch->GetBackpack())[0]));
    EXPECT_FALSE(ch->AddScriptItemToPack(8)) << "no such template";

    // For a dead character the target changes from the backpack to the container on layer 26. The
    // backpack is still there, yet it is not used as a substitute, so the first attempt fails.
    ch->dead = 1;
    EXPECT_FALSE(ch->AddScriptItemToPack(7)) << "dead without a container on layer 26";
    cWorldItem* ghostPack = Wear(ch, 0x0E75, 26);
    EXPECT_TRUE(ch->AddScriptItemToPack(7));
    EXPECT_EQ(Inside(ghostPack).size(), 1u);
    // Still the one gift from before the death; the second went to the ghost's container.
    EXPECT_EQ(Inside(ch->GetBackpack()).size(), 1u);
}

TEST_F(BelongingsTest, AccountGiftsGoToOneCharacterPerAccount) {
    UseScript(SLOT_ITEMS, "SECTION ITEM 7\n{\nNAME gift\n}\nEOF\n");
    InstallBelongingsEntries();
    cAccounts accounts;
    const int32_t a = accounts.CreateAccount("first", "");
    const int32_t b = accounts.CreateAccount("second", "");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    cCharacter* a1 = CharWithPack();
    cCharacter* a2 = CharWithPack();
    // Being unable to take the gift must not use up the account's turn: b1 has no pack, so b2 on
    // the same account still gets one.
    cCharacter* b1 = CharAt(10, 10);  // no pack: cannot take it
    cCharacter* b2 = CharWithPack();
    cCharacter* npc = CharWithPack();
    a1->account = a2->account = a;
    b1->account = b2->account = b;
    npc->account = -1;
    accounts.GiftPerAccount(7);
    // Cleared by hand so that no later test finds it set.
    accountGiftOffer = nullptr;
    // Which of the two characters receives the gift is left open; the sum of 1 says that one did
    // and the other did not.
    EXPECT_EQ(a1->CountItems(2325, -1, -1) + a2->CountItems(2325, -1, -1), 1);
    EXPECT_EQ(b2->CountItems(2325, -1, -1), 1);
    EXPECT_EQ(npc->CountItems(2325, -1, -1), 0);
}

TEST_F(BelongingsTest, LightSourcesFollowTheirItems) {
    cCharacter* ch = CharWithPack(200, 300);
    ch->pos.z = 10;
    cWorldItem* lamp = Wear(ch, 0x0A15, 1);
    // The light is an item of its own, tied to the lamp by the serial in glow. It starts at 5, 5,
    // so any later position must come from UpdateGlow.
    cWorldItem* light = GroundItem(5, 5);
    lamp->glow = light->serial;
    ch->AddGlowItem(lamp);
    // Lists what the character's bucket in glowsp holds, without the -1 entries. The entries are
    // item indexes, not serials, which is why the lamp's index is expected.
    auto held = [&] {
        std::vector<int32_t> out;
        for (int32_t entry : Live(BucketOf(glowsp, ch->serial)))
            if (entry != -1) out.push_back(entry);
        return out;
    };
    EXPECT_EQ(held(), (std::vector<int32_t>{static_cast<int32_t>(lamp->index)}));

    // For a worn lamp the light takes the wearer's place, 4 higher: z 10 becomes 14. It also takes
    // over the lamp's layer.
    ch->UpdateGlow(lamp);
    EXPECT_EQ(light->pos, cCoord(200, 300, 14, 0));
    EXPECT_EQ(light->layer, 1);
    EXPECT_EQ(light->dir, 29);

    // Inside the pack the lamp has only a place within the container, so the light stays at the
    // character's position; the change shows in dir, 29 to 99.
    ch->GetBackpack()->AddItem(lamp, 40, 40, false);
    lamp->layer = 0;
    ch->UpdateGlow(lamp);
    EXPECT_EQ(light->pos, cCoord(200, 300, 14, 0));
    EXPECT_EQ(light->dir, 99) << "inside a container";

    lamp->SetContSerial(-1);
    // On the ground the lamp's own position counts, without the added height: z stays 2.
    lamp->MoveTo(210, 310, 2);
    ch->UpdateGlow(lamp);
    EXPECT_EQ(light->pos, cCoord(210, 310, 2, 0));
    EXPECT_EQ(light->dir, 29);
    EXPECT_TRUE(InGrid(light));

    ch->RemoveGlowItem(lamp);
    EXPECT_TRUE(held().empty());
}

}  // namespace
