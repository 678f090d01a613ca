// The item use targets answered by a player on a small map with a wall east
// of him (tile data of the demo shard): what each target changes and tells,
// and that players act only on what they reach.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "core/random.h"
#include "gm/itemtargets.h"
#include "gm/targeting.h"
#include "interact/held_fixture.h"
#include "net/prompts.h"
#include "server/TmpEff.h"
#include "skills/skills.h"
#include "society/trade.h"
#include "world/npcinfo.h"
#include "world/pointer.h"

namespace {

using Texts = std::vector<std::string>;

// Plays the client's part for one connected player. A numbered cursor is opened for slot_, a 0x6C
// reply goes through Dispatch, and a test reads the packets the slot got back plus the changed
// world objects. Handlers take their parameters from per-slot globals such as addid1, addid2, addx
// and dyeall, so a test must fill those before it answers the cursor. Hooks, entry tables and
// temporary effects are global too, hence the resets on both sides of a test.
class ItemTargetTest : public held::HeldTest {
protected:
    void SetUp() override {
        HeldTest::SetUp();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        // A default-constructed table leaves optional entries such as spellName unset. A test that
        // needs one assigns it, and the reset keeps that assignment from reaching the next test.
        itemTargetEntries = cItemTargetEntries{};
        worldHooks.triggerwitem = nullptr;
        tmpEffects.Clear();
        tmpEffectEntries = cTmpEffectEntries{};
        // Room for effects is sized from the character capacity times the effects allowed per
        // character slot. Shearing adds an effect, so without this room that test would have
        // nothing to count.
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
        spied_.clear();
        // A test may leave this slot's dyeall at 1, which would let hues outside the normal range
        // through in a later one.
        dyeall[S()] = 0;
        user_->name[1] = 0;
    }
    void TearDown() override {
        // What this class set is undone first, while the objects of the base fixture still exist;
        // the base tears down last.
        itemTargetEntries = cItemTargetEntries{};
        worldHooks.triggerwitem = nullptr;
        tmpEffects.Clear();
        ResetTargetCallbacks();
        HeldTest::TearDown();
    }

    // The slot number as an unsigned index into the per-slot global arrays.
    uint32_t S() const { return static_cast<uint32_t>(slot_); }

    // The cursor is sent, then answered; what the slot was sent in reply.
    std::vector<SentPacket> Target(int32_t number, int32_t serial, uint16_t x, uint16_t y, int8_t z = 0,
                                   uint16_t model = 0) {
        TargetCursor(slot_, number, "?");
        // Reading the slot here throws away the cursor packet itself, so the list returned below
        // holds just what the answer caused. The EMPTY test relies on this when it counts exactly
        // one 0x6C for the follow-up cursor.
        Sent(slot_);
        const uint32_t cursor = static_cast<uint32_t>(number);
        Dispatch(slot_, testclient::TargetReplyPacket(cursor, static_cast<uint32_t>(serial), x, y, z, model));
        return Sent(slot_);
    }
    // Answers as an honest client would: serial, place and graphic all come from the item. Tests
    // of a reply that claims something else call Target() directly with their own values.
    std::vector<SentPacket> OnItem(int32_t number, const cWorldItem* item) {
        return Target(number, item->serial, item->pos.x, item->pos.y, item->pos.z, item->GetId());
    }
    // A character reply carries graphic 0, so the handler has to find the body through the serial.
    std::vector<SentPacket> OnChar(int32_t number, const cCharacter* c) {
        return Target(number, c->serial, c->pos.x, c->pos.y, c->pos.z, 0);
    }
    Texts TextsOn(int32_t number, const cWorldItem* item) { return SysTexts(OnItem(number, item)); }

    // Account 0 is what makes the player staff. It stays set for the rest of the test, so checks
    // on ordinary players must come before it.
    void Staff() { user_->account = 0; }
    // Splits the hue into the two bytes that the dye handlers read: 0x0123 becomes 0x01 in addid1
    // and 0x23 in addid2, and 0xFFFF sets both to 0xFF.
    void Colour(uint16_t c) {
        addid1[S()] = static_cast<uint8_t>(c >> 8);
        addid2[S()] = static_cast<uint8_t>(c);
    }

    // Another player in the world, on a connection of his own.
    cCharacter* Other(int x, int y) {
        cCharacter* c = NewChar(x, y);
        c->name[0] = 'O';
        Online(c);
        return c;
    }

    // The amount of a corpse carries the body it had in life, and carving looks up its yields by
    // that value: a corpse with amount 0x0006 gives what row 6 of the creatures table says.
    cWorldItem* Corpse(int x, int y, uint16_t body) {
        cWorldItem* c = Ground(x, y, 0x2006);
        c->type = 1;
        c->corpse = 1;
        c->amount = body;
        c->movable = 2;
        return c;
    }

    // Walks the container with NextInside, which advances the cursor it is given, and skips items
    // already marked deleted. The result is a separate list, so a caller may delete items while
    // looping over it, as the fish test does.
    static std::vector<cWorldItem*> In(const cWorldItem* container) {
        std::vector<cWorldItem*> out;
        int32_t cursor = 0;
        for (cWorldItem* i = container->NextInside(cursor); i != nullptr; i = container->NextInside(cursor))
            if (!i->deleted) out.push_back(i);
        return out;
    }
    // Sums over every pile of the graphic, because a large yield is spread over several piles:
    // 80000 steaks are counted correctly although no pile may exceed 64000.
    static int32_t AmountIn(const cWorldItem* container, uint16_t id) {
        int32_t n = 0;
        for (const cWorldItem* i : In(container))
            if (i->GetId() == id) n += i->amount;
        return n;
    }
    // Live items lying on the ground at the spot.
    static std::vector<cWorldItem*> GroundAt(int x, int y) {
        // Searches the whole item table by position and not the map grid. An item missing from the
        // grid is still found here, which is why tests that care about the grid check InGridAt as
        // well.
        std::vector<cWorldItem*> out;
        for (int32_t i = 0; i < itemManager->GetItemCount(); ++i) {
            cWorldItem* item = itemManager->GetItem(i);
            if (item != nullptr && !item->deleted && item->contSerial == -1 && item->pos.x == x && item->pos.y == y)
                out.push_back(item);
        }
        return out;
    }

    static inline std::vector<std::string> spied_;
};

// ---- DYE ----

TEST_F(ItemTargetTest, DyeingAnItemKeepsToTheNormalHuesUnlessAllAreAllowed) {
    // Without dyeall a hue outside the normal range becomes 0x03E9 (1001): both 1500 and 1 end
    // there, while 0x0021 and 1001 are kept. With dyeall 1500 is stored as given, but 0x8000 and
    // 0x4000 are refused and the old 0x0123 stays.
    struct Row {
        uint16_t colour;
        uint8_t dyeall;
        uint16_t stored;
    } rows[] = {
        {1500, 0, 0x03E9}, {1500, 1, 1500},   {1, 0, 0x03E9},      {0x0021, 0, 0x0021},
        {0x8000, 1, 0x0123}, {0x4000, 1, 0x0123}, {0x8000, 0, 0x03E9}, {1001, 0, 1001},
    };
    // Static because the hook's lambda captures nothing and can reach only variables with static
    // storage. It keeps its contents between runs, hence the clear.
    static std::vector<int32_t> refreshed;
    refreshed.clear();
    worldHooks.sendItemToAllClients = [](const cWorldItem* item) { refreshed.push_back(item->serial); };
    for (const Row& r : rows) {
        cWorldItem* shirt = Ground(11, 10, held::kShirt);
        shirt->SetColor(0x0123);
        Colour(r.colour);
        dyeall[S()] = r.dyeall;
        OnItem(4, shirt);
        EXPECT_EQ(shirt->GetColor(), r.stored) << r.colour << " dyeall " << int(r.dyeall);
        EXPECT_EQ(refreshed, std::vector<int32_t>{shirt->serial}) << "refreshed in every case";
        refreshed.clear();
    }
    // Taken out again so that items refreshed after this test are not recorded in its list.
    worldHooks.sendItemToAllClients = nullptr;
}

// For body 0x0190 the hue gets the top bit, 0x0400 | 0x8000 = 0x8400, while 0x03E1 keeps 0x0400 as
// it is. Hue 0x4000 turns into 0xF000 for 0x0190 and 0x03E1 but is stored unchanged for 0x03E2.
// Hue 0x8000 is refused, and so is 0x0000 on body 0x0190.
TEST_F(ItemTargetTest, DyeingACharacterFollowsTheSkinRules) {
    struct Row {
        uint16_t body, colour, skin;
    } rows[] = {
        {0x0190, 0x0400, 0x8400}, {0x0193, 0x0400, 0x8400}, {0x0190, 0x4000, 0xF000},
        {0x0190, 0x8000, 0x0777}, {0x0190, 0x0000, 0x0777}, {0x03E1, 0x0400, 0x0400},
        {0x03E1, 0x4000, 0xF000}, {0x03E2, 0x4000, 0x4000}, {0x00CF, 0x8000, 0x0777},
    };
    for (const Row& r : rows) {
        cCharacter* c = Other(11, 10);
        c->SetBody(r.body);
        // Both fields start with the same marker, so a refused hue shows as 0x0777, and a handler
        // that changed just one of them would fail.
        c->skin = c->trueSkin = 0x0777;
        Colour(r.colour);
        OnChar(4, c);
        EXPECT_EQ(c->skin, r.skin) << std::hex << r.body << " " << r.colour;
        EXPECT_EQ(c->trueSkin, r.skin);
    }
}

TEST_F(ItemTargetTest, DyeFFFFOpensTheDyeWindowForItemAndCharacter) {
    cWorldItem* shirt = Ground(11, 10, held::kShirt);
    shirt->SetColor(0x0123);
    // Both bytes at 0xFF ask for the 0x95 dye window in place of a hue. Nothing is coloured at
    // this point: item and character keep their old colour. The window shows an item's own graphic
    // but the fixed 0x2106 for a character.
    Colour(0xFFFF);
    auto windows = OfId(OnItem(4, shirt), 0x95);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].U32(1), static_cast<uint32_t>(shirt->serial));
    EXPECT_EQ(windows[0].U16(7), held::kShirt);
    EXPECT_EQ(shirt->GetColor(), 0x0123);

    cCharacter* c = Other(11, 11);
    c->skin = 0x0777;
    windows = OfId(OnChar(4, c), 0x95);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].U32(1), static_cast<uint32_t>(c->serial));
    EXPECT_EQ(windows[0].U16(7), 0x2106);
    EXPECT_EQ(c->skin, 0x0777);
}

// ---- Dye tub ----

TEST_F(ItemTargetTest, DyeTubColoursOnlyCothTheUserMayReach) {
    // The tub takes its hue from the same two bytes as the staff dye, but checks the dyeable flag,
    // the owner and the distance before it colours.
    Colour(0x0021);
    cWorldItem* own = Inside(pack_->serial, held::kShirt);
    own->dyeable = 1;
    auto sent = OnItem(32, own);
    EXPECT_EQ(own->GetColor(), 0x0021);
    const auto sounds = OfId(sent, 0x54);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].U16(2), 0x023E);

    cWorldItem* ground = Ground(11, 10, held::kShirt);
    ground->dyeable = 1;
    EXPECT_TRUE(TextsOn(32, ground).empty());
    EXPECT_EQ(ground->GetColor(), 0x0021);

    // The owner stands one tile from the player at (10, 10), so it is ownership and not distance
    // that refuses this shirt.
    cCharacter* other = Other(11, 11);
    cWorldItem* theirs = Inside(PackOf(other)->serial, held::kShirt);
    theirs->dyeable = 1;
    EXPECT_EQ(TextsOn(32, theirs), Texts{"That is not yours!!"});
    EXPECT_EQ(theirs->GetColor(), 0);

    cWorldItem* far = Ground(10, 20, held::kShirt);
    far->dyeable = 1;
    EXPECT_EQ(TextsOn(32, far), Texts{"That is too far away."});
    EXPECT_EQ(far->GetColor(), 0);

    // It lies in the player's own pack, within reach, and its dyeable flag is left as created, so
    // the refusal comes from the item itself. A ground reply with serial 0 gets the same text.
    cWorldItem* plate = Inside(pack_->serial, held::kChainmail);
    EXPECT_EQ(TextsOn(32, plate), Texts{"You can only dye cloth with this."});
    EXPECT_EQ(plate->GetColor(), 0);
    EXPECT_EQ(SysTexts(Target(32, 0, 11, 10)), Texts{"You can only dye cloth with this."});
}

// ---- Identify ----

TEST_F(ItemTargetTest, IdentifyRevealsTheNameAndTheCharges) {
    cWorldItem* wand = Inside(pack_->serial, held::kStaff);
    strcpy(wand->name, "a staff");
    strcpy(wand->name2, "a staff of lightning");
    // Type 15 is an item that holds a spell: morex is the group of eight, morey the place within
    // it, both counted from one, and morez the charges left.
    wand->type = 15;
    wand->morex = 2;
    wand->morey = 3;
    wand->morez = 7;
    static int32_t askedRow = -1;
    itemTargetEntries.spellName = [](int32_t row) {
        askedRow = row;
        return "Lightning";
    };
    EXPECT_EQ(TextsOn(75, wand), (Texts{"You found that this item appears to be called: a staff of lightning",
                                        "It is enchanted with the spell Lightning, and has 7 charges remaining."}));
    // The row asked for counts from zero: (2 - 1) * 8 + 3 - 1 = 10.
    EXPECT_EQ(askedRow, (2 - 1) * 8 + 3 - 1);
    EXPECT_STREQ(wand->name, "a staff of lightning");

    // Without the spell table the name is empty.
    itemTargetEntries.spellName = nullptr;
    // Compares just the last text, because the first reading has already copied name2 into name.
    EXPECT_EQ(TextsOn(75, wand).back(), "It is enchanted with the spell , and has 7 charges remaining.");

    cWorldItem* idWand = Inside(pack_->serial, held::kStaff);
    strcpy(idWand->name, "a wand");
    // An identification wand keeps its charges in morex, not in morez, and asks for no spell name.
    idWand->type = 404;
    idWand->morex = 12;
    EXPECT_EQ(TextsOn(75, idWand), (Texts{"You found that this item appears to be called: a wand",
                                          "It is enchanted with item identification, and has 12 charges remaining."}));
    EXPECT_STREQ(idWand->name, "a wand") << "NAME2 \"#\" keeps the name";

    cWorldItem* locked = Ground(11, 10, held::kChest);
    strcpy(locked->name, "a chest");
    strcpy(locked->name2, "a magic chest");
    // With movable at 3 | 4 = 7 the chest is refused although name2 holds a hidden name, and its
    // visible name must stay as it was.
    locked->movable = 3 | 4;
    EXPECT_EQ(TextsOn(75, locked), Texts{"This item has no hidden magical properties."});
    EXPECT_STREQ(locked->name, "a chest");

    cWorldItem* far = Ground(10, 20, held::kShirt);
    EXPECT_EQ(TextsOn(75, far), Texts{"That is too far away."});
}

// ---- GLOW and UNGLOW ----

TEST_F(ItemTargetTest, GlowMakesOneGlowerAndUnglowTakesItAway) {
    cWorldItem* torch = Inside(pack_->serial, held::kTorch);
    torch->SetColor(0x0456);
    EXPECT_TRUE(TextsOn(255, torch).empty());
    ASSERT_GT(torch->glow, 0);
    // The torch's glow field holds the serial of a second, invisible item that gives the light.
    // The torch itself turns to hue 0x0099, and its former hue waits in glowColor until unglow
    // puts it back.
    cWorldItem* glower = FindItemBySerial(torch->glow);
    ASSERT_NE(glower, nullptr);
    EXPECT_EQ(glower->GetId(), 0x1647);
    EXPECT_STREQ(glower->name, "glower");
    EXPECT_EQ(glower->dir, 29);
    EXPECT_EQ(glower->visible, 0);
    EXPECT_EQ(glower->priv, 0);
    // The torch is in a pack, so its glower must not be entered in the map grid either.
    EXPECT_FALSE(InGridAt(glower, glower->pos.x, glower->pos.y));
    EXPECT_EQ(torch->GetColor(), 0x0099);
    EXPECT_EQ(torch->glowColor, 0x0456);

    const int32_t count = itemManager->GetItemCount();
    EXPECT_EQ(TextsOn(255, torch), Texts{"that object already glows!\n"});
    EXPECT_EQ(itemManager->GetItemCount(), count) << "no second glower";

    EXPECT_TRUE(TextsOn(249, torch).empty());
    EXPECT_EQ(torch->glow, 0);
    EXPECT_EQ(torch->GetColor(), 0x0456);
    // The pointer can still be read after unglow because a removed item is marked deleted and its
    // record stays in place.
    EXPECT_NE(glower->deleted, 0);
    EXPECT_EQ(TextsOn(249, torch), Texts{"that object doesnt glow!\n"});
}

// A glower for a worn item takes the wearer's place and the item's layer, raised by four: the
// player stands at height 5, so it is at 9. For an item on the ground it takes the item's own spot
// and height, here 3, with layer 0.
TEST_F(ItemTargetTest, AWornGlowingItemHasItsGlowerAboveTheWearer) {
    user_->pos.z = 5;
    cWorldItem* torch = Worn(user_, held::kTorch, 2);
    TextsOn(255, torch);
    cWorldItem* glower = FindItemBySerial(torch->glow);
    ASSERT_NE(glower, nullptr);
    EXPECT_EQ(glower->layer, 2);
    EXPECT_EQ(glower->pos.x, 10);
    EXPECT_EQ(glower->pos.y, 10);
    EXPECT_EQ(glower->pos.z, 9);

    cWorldItem* lying = Ground(11, 12, held::kTorch, 3);
    TextsOn(255, lying);
    glower = FindItemBySerial(lying->glow);
    ASSERT_NE(glower, nullptr);
    EXPECT_EQ(glower->layer, 0);
    EXPECT_EQ(glower->pos.x, 11);
    EXPECT_EQ(glower->pos.y, 12);
    EXPECT_EQ(glower->pos.z, 3);
}

// Covers another player's pack, a serial with no item behind it, and glow values that lead to no
// glower. The item count must not change on refusal, since a glower created before the ownership
// check would be left behind.
TEST_F(ItemTargetTest, GlowAndUnglowRefuseWhatIsNotTheirs) {
    cCharacter* other = Other(11, 11);
    cWorldItem* theirs = Inside(PackOf(other)->serial, held::kTorch);
    const int32_t count = itemManager->GetItemCount();
    EXPECT_EQ(TextsOn(255, theirs), Texts{"you can't create glowing items in other persons packs or hands"});
    EXPECT_EQ(theirs->glow, 0);
    EXPECT_EQ(itemManager->GetItemCount(), count);
    EXPECT_EQ(TextsOn(249, theirs), Texts{"you can't unglow items in other perons packs or hands"});
    EXPECT_EQ(SysTexts(Target(255, 0x40FFFFFF, 11, 10)), Texts{"Item not found."});
    EXPECT_EQ(SysTexts(Target(249, 0x40FFFFFF, 11, 10)), Texts{"no item found"});

    cWorldItem* none = Inside(pack_->serial, held::kTorch);
    // A glow of -1 is passed over in silence, whereas the serial of a missing glower below gets
    // the text that the object does not glow.
    none->glow = -1;
    EXPECT_TRUE(TextsOn(249, none).empty());
    none->glow = 0x40FFFFF0;  // a glower that no longer exists
    EXPECT_EQ(TextsOn(249, none), Texts{"that object doesnt glow!\n"});
}

// ---- EMPTY and FILL ----

TEST_F(ItemTargetTest, EmptyMovesEveryItemIntoTheSecondContainer) {
    Staff();
    cWorldItem* from = Inside(pack_->serial, held::kBag);
    from->type = 1;
    cWorldItem* to = Ground(11, 10, held::kChest);
    to->type = 1;
    std::vector<cWorldItem*> items;
    // Several items are needed to see that the loop survives its own moves: taking an item out
    // changes the container being walked, and a loop that lost its place would leave some behind.
    for (int i = 0; i < 5; ++i) items.push_back(Inside(from->serial, held::kShirt));
    const auto sent = OnItem(71, from);
    EXPECT_EQ(SysTexts(sent), Texts{"Select container to fill:"});
    ASSERT_EQ(OfId(sent, 0x6C).size(), 1u);
    // Emptying takes two answers. The first, on cursor 71, names the source and makes the server
    // open cursor 72 for the destination.
    EXPECT_EQ(OfId(sent, 0x6C)[0].U32(2), 72u);
    Sent(slot_);
    // Answered by hand, because Target() would open a new cursor and not use the one the server
    // has just sent.
    Dispatch(slot_, testclient::TargetReplyPacket(72, static_cast<uint32_t>(to->serial), 11, 10, 0, held::kChest));
    EXPECT_TRUE(SysTexts(Sent(slot_)).empty());
    for (const cWorldItem* i : items) EXPECT_EQ(i->contSerial, to->serial);
    EXPECT_TRUE(In(from).empty());
}

TEST_F(ItemTargetTest, EmptyRefusesWhatIsNoContainerAndAContainerIntoItself) {
    Staff();
    cWorldItem* shirt = Ground(11, 10, held::kShirt);
    EXPECT_EQ(TextsOn(71, shirt), Texts{"That is not a valid container!"});
    EXPECT_EQ(SysTexts(Target(71, 0, 11, 10)), Texts{"That is not a valid container!"});

    cWorldItem* bag = Ground(11, 11, held::kBag);
    bag->type = 1;
    cWorldItem* child = Inside(bag->serial, held::kBag);
    child->type = 1;
    cWorldItem* grandchild = Inside(child->serial, held::kBag);
    grandchild->type = 1;
    cWorldItem* loose = Inside(bag->serial, held::kShirt);
    // Moving the bag's contents into the bag, its child or its grandchild would hang a container
    // inside itself. The test of the destination must therefore climb through all its parents, and
    // nothing may have moved when it refuses.
    for (cWorldItem* target : {bag, child, grandchild}) {
        // addx carries the source serial from the first cursor to the second. It is set directly
        // here because the first step is skipped.
        addx[S()] = bag->serial;
        EXPECT_EQ(TextsOn(72, target), Texts{"That is not a valid container!"});
        EXPECT_EQ(child->contSerial, bag->serial);
        EXPECT_EQ(loose->contSerial, bag->serial);
    }
    addx[S()] = bag->serial;
    EXPECT_EQ(TextsOn(72, shirt), Texts{"That is not a valid container!"});
}

// ---- Throw ----

TEST_F(ItemTargetTest, AThrownPotionFliesToASpotInSight) {
    cWorldItem* potion = Inside(pack_->serial, 0x0F0D);
    // The serial of the potion to throw is kept in the slot's addid bytes; the reply itself names
    // just a spot on the ground.
    SetAddIdSerial(slot_, potion->serial);
    const auto sent = Target(207, 0, 10, 14, 0, 0);
    EXPECT_TRUE(SysTexts(sent).empty());
    // A thrown potion leaves the pack: its container becomes -1, it lies at the chosen spot, is
    // entered in the map grid there, and gets movable 2 so that it is fixed in place.
    EXPECT_EQ(potion->contSerial, -1);
    EXPECT_EQ(potion->pos.x, 10);
    EXPECT_EQ(potion->pos.y, 14);
    EXPECT_EQ(potion->movable, 2);
    EXPECT_TRUE(InGridAt(potion, 10, 14));
    const auto effects = OfId(sent, 0x70);
    ASSERT_EQ(effects.size(), 1u);
    // In the 0x70 effect the source serial stands at byte 2, the target serial at byte 6 and the
    // graphic at byte 10, so the potion is seen flying from the player to itself.
    EXPECT_EQ(effects[0].U32(2), static_cast<uint32_t>(user_->serial));
    EXPECT_EQ(effects[0].U32(6), static_cast<uint32_t>(potion->serial));
    EXPECT_EQ(effects[0].U16(10), 0x0F0D);
}

// The spot behind the wall is four tiles away, as far as the throw that succeeds at (10, 14), so
// sight is what refuses it; (10, 29) is 19 tiles off and fails on distance. Coordinates of 0xFFFF
// are a cancelled cursor and give no text. The potion stays in the pack throughout.
TEST_F(ItemTargetTest, APotionIsNotThrownOutOfSightOrTooFar) {
    cWorldItem* potion = Inside(pack_->serial, 0x0F0D);
    SetAddIdSerial(slot_, potion->serial);
    EXPECT_EQ(SysTexts(Target(207, 0, 14, 10)), Texts{"You cannot throw the potion there!"}) << "behind the wall";
    EXPECT_EQ(SysTexts(Target(207, 0, 10, 29)), Texts{"That is too far away."});
    EXPECT_TRUE(SysTexts(Target(207, 0, 0xFFFF, 0xFFFF)).empty());
    EXPECT_EQ(potion->contSerial, pack_->serial);
}

// ---- Cannon ----

TEST_F(ItemTargetTest, ACannonIsLoadedOnceWithWhatFitsIt) {
    cWorldItem* cannon = Ground(11, 11, 0x0E8D);
    // The cannon's MORE value names the ammunition it takes and must equal the serial kept in the
    // slot's addid bytes.
    cannon->SetMore(0x40ABCDEF);
    SetAddIdSerial(slot_, 0x40ABCDEF);
    EXPECT_EQ(TextsOn(170, cannon), Texts{"You load the cannon."});
    // Loading turns the cannon into a spell item of type 15, the same type as the wand in the
    // identify test, with one charge in morez.
    EXPECT_EQ(cannon->type, 15);
    EXPECT_EQ(cannon->morex, 8);
    EXPECT_EQ(cannon->morey, 10);
    EXPECT_EQ(cannon->morez, 1);
    // Loaded already: the refusal by the first MORE byte, nothing changes.
    EXPECT_EQ(TextsOn(170, cannon), Texts{"That object doesn't fit into cannon."});
    EXPECT_EQ(cannon->morez, 1);

    cWorldItem* plain = Ground(11, 9, 0x0E8D);
    plain->morez = 1;
    SetAddIdSerial(slot_, 0);
    EXPECT_EQ(TextsOn(170, plain), Texts{"That doesn't work in cannon."});
    addid1[S()] = 0xFF;  // any ammunition
    EXPECT_EQ(TextsOn(170, plain), Texts{"That doesn't work in cannon."});

    // Wrong ammunition: nothing happens at all.
    cWorldItem* other = Ground(9, 11, 0x0E8D);
    other->SetMore(0x40000111);
    SetAddIdSerial(slot_, 0x40000222);
    EXPECT_TRUE(TextsOn(170, other).empty());
    EXPECT_EQ(other->morez, 0);

    // The ammunition matches here, so it is the four tiles of distance that refuse the load.
    cWorldItem* far = Ground(10, 14, 0x0E8D);
    far->SetMore(0x40000333);
    SetAddIdSerial(slot_, 0x40000333);
    EXPECT_EQ(TextsOn(170, far), Texts{"That is too far away."});
    EXPECT_EQ(far->morez, 0);
}

// ---- Blade ----

constexpr uint16_t kTree = 0x0CCA;

// Cut once on foot and once riding, because the action sent in 0x6E differs: 0x0D on foot and 0x1D
// on horseback. A tree is map data and has no serial, so the reply carries serial 0 and is
// recognised by its graphic.
TEST_F(ItemTargetTest, ABladeOnATreeGivesKindlingAtTheFeet) {
    for (const bool riding : {false, true}) {
        user_->onHorse = riding ? 1 : 0;
        const auto sent = Target(86, 0, 11, 11, 0, kTree);
        EXPECT_EQ(SysTexts(sent), Texts{"You hack at the tree and produce some kindling."});
        const auto actions = OfId(sent, 0x6E);
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].U16(5), riding ? 0x1D : 0x0D);
        ASSERT_EQ(OfId(sent, 0x54).size(), 1u);
        EXPECT_EQ(OfId(sent, 0x54)[0].U16(2), 0x013E);
    }
    int kindling = 0;
    for (const cWorldItem* i : GroundAt(10, 10))
        if (i->GetId() == 0x0DE1) {
            ++kindling;
            EXPECT_EQ(i->pileable, 1);
            EXPECT_TRUE(InGridAt(i, 10, 10));
        }
    // Two cuts leave two separate items, although kindling is marked pileable.
    EXPECT_EQ(kindling, 2);
    EXPECT_EQ(SysTexts(Target(86, 0, 10, 20, 0, kTree)), Texts{"That is too far away."});
    user_->pos.x = 11;  // the wall stands between him and a tree two tiles east
    EXPECT_EQ(SysTexts(Target(86, 0, 13, 10, 0, kTree)), Texts{"That is too far away."});
}

// Cursor 76 looks at the graphic first. A tree within reach goes to the lumberjackTarget entry,
// one too far away is refused before the entry is called, and any other graphic falls through to
// the blade, whose refusal text shows it.
TEST_F(ItemTargetTest, ToolsChooseLumberjackingForTreesAndTheBladeOtherwise) {
    static int lumber = 0;
    lumber = 0;
    itemTargetEntries.lumberjackTarget = [](const TargetContext&) { ++lumber; };
    EXPECT_TRUE(SysTexts(Target(76, 0, 11, 11, 0, kTree)).empty());
    EXPECT_EQ(lumber, 1);
    EXPECT_EQ(SysTexts(Target(76, 0, 10, 20, 0, kTree)), Texts{"That is too far away."});
    EXPECT_EQ(lumber, 1);
    EXPECT_EQ(SysTexts(Target(76, 0, 11, 11, 0, 0x0003)), Texts{"You can't think of a way to use your blade on that."});
}

// Bowcraft finds the tool through lastUsedItem. With -1 it stops at the missing tool; with a blade
// it goes on to the material, finds too little, and leaves the logs alone.
TEST_F(ItemTargetTest, ABladeOnLogsGoesToBowcraft) {
    cWorldItem* logs = Inside(pack_->serial, 0x1BDD);
    user_->lastUsedItem = -1;
    EXPECT_EQ(TextsOn(86, logs), Texts{"Where is your tool ?"});
    cWorldItem* blade = Inside(pack_->serial, 0x0EC4);
    user_->lastUsedItem = blade->serial;
    EXPECT_EQ(TextsOn(86, logs), Texts{"You don't have enough material to make anything."});
    EXPECT_EQ(logs->deleted, 0);
}

// An amount of 0 counts as one fish and gives 4 steaks; 3 fish give 3 * 4 = 12. For 20000 fish the
// 80000 steaks do not fit in a 16-bit amount, so they must be divided into piles of at most 64000.
TEST_F(ItemTargetTest, FishAreCutIntoFourSteaksEach) {
    struct Row {
        uint16_t amount;
        int32_t steaks;
    } rows[] = {{0, 4}, {1, 4}, {3, 12}, {20000, 80000}};
    for (const Row& r : rows) {
        cWorldItem* fish = Inside(pack_->serial, 0x09CC);
        fish->amount = r.amount;
        const auto sent = OnItem(86, fish);
        EXPECT_NE(fish->deleted, 0);
        EXPECT_EQ(AmountIn(pack_, 0x097A), r.steaks) << r.amount;
        for (const cWorldItem* s : In(pack_)) {
            if (s->GetId() == 0x097A) {
                EXPECT_LE(s->amount, 64000);
            }
        }
        ASSERT_FALSE(OfId(sent, 0x54).empty());
        EXPECT_EQ(OfId(sent, 0x54)[0].U16(2), 0x0050);
        // Clears the pack so that the next row counts just its own steaks.
        for (cWorldItem* s : In(pack_))
            if (s->GetId() == 0x097A) itemManager->DeleteItem(s);
    }
}

TEST_F(ItemTargetTest, AFishInAnothersPackOrFarAwayIsNotCut) {
    cCharacter* other = Other(11, 11);
    cWorldItem* theirs = Inside(PackOf(other)->serial, 0x09CC);
    EXPECT_TRUE(TextsOn(86, theirs).empty());
    EXPECT_EQ(theirs->deleted, 0);
    cWorldItem* far = Ground(10, 20, 0x09CC);
    EXPECT_EQ(TextsOn(86, far), Texts{"That is too far away."});
    EXPECT_EQ(far->deleted, 0);
    EXPECT_EQ(AmountIn(pack_, 0x097A), 0);
}

// The client states the graphic in its reply, so the handler must compare it with the real item.
// Gold claimed to be a fish would otherwise be destroyed for steaks, 60000 pieces giving 240000,
// and a chest claimed to be a corpse would be carved.
TEST_F(ItemTargetTest, AReplyNamingAnotherModelCutsNothing) {
    cWorldItem* gold = Inside(pack_->serial, held::kGold);
    gold->amount = 60000;
    EXPECT_TRUE(SysTexts(Target(86, gold->serial, 50, 50, 0, 0x09CC)).empty());
    EXPECT_EQ(gold->deleted, 0);
    EXPECT_EQ(gold->amount, 60000);
    EXPECT_EQ(AmountIn(pack_, 0x097A), 0);
    cWorldItem* chest = Ground(11, 10, held::kChest);
    chest->amount = 6;
    EXPECT_TRUE(SysTexts(Target(86, chest->serial, 11, 10, 0, 0x2006)).empty());
    EXPECT_EQ(chest->more1, 0);
    EXPECT_EQ(GroundAt(11, 10), std::vector<cWorldItem*>{chest}) << "no blood";
}

// Shearing changes the body from 0x00CF to 0x00DF and starts one temporary effect, number 36, on
// the sheep. The second attempt meets the sheared body and gives no wool. A sheep five tiles away
// is refused, and a human body gets no answer at all.
TEST_F(ItemTargetTest, ShearingASheepGivesWoolAndShearsIt) {
    cCharacter* sheep = Other(11, 11);
    sheep->npc = 1;
    sheep->SetBody(0x00CF);
    EXPECT_EQ(SysTexts(OnChar(86, sheep)), Texts{"You shear the sheep and get some unspun wool."});
    EXPECT_EQ(AmountIn(pack_, 0x0DF8), 1);
    EXPECT_EQ(sheep->GetBody(), 0x00DF);
    int effects = 0;
    for (int32_t i = 0; i < tmpEffects.Count(); ++i)
        if (tmpEffects.At(i)->number == 36 && tmpEffects.At(i)->destination == sheep->serial) ++effects;
    EXPECT_EQ(effects, 1);

    EXPECT_EQ(SysTexts(OnChar(86, sheep)), Texts{"This sheep doesn't have enough wool."});
    EXPECT_EQ(AmountIn(pack_, 0x0DF8), 1);

    cCharacter* far = Other(10, 15);
    far->SetBody(0x00CF);
    EXPECT_EQ(SysTexts(OnChar(86, far)), Texts{"That is too far away."});
    EXPECT_EQ(far->GetBody(), 0x00CF);
    cCharacter* person = Other(9, 9);
    person->SetBody(0x0190);
    EXPECT_TRUE(SysTexts(OnChar(86, person)).empty());
}

// ---- Carving ----

class CarveTest : public ItemTargetTest {
protected:
    static constexpr uint16_t kBird = 0x0006;
    void SetUp() override {
        ItemTargetTest::SetUp();
        // The creatures table is global, so the row is saved whole before the test values go in
        // and is put back in TearDown.
        saved_ = creatures[kBird];
        cCreatureInfo& c = creatures[kBird];
        c.carveFeathers = 10;
        c.carveRibs = 2;
        c.carveHides = 0;
        // The first hide count is zero and the second is 3, so the 3 hides of the yield come from
        // this field.
        c.carveHides2 = 3;
        c.carveWool = 0;
        c.carveBird = 1;
    }
    void TearDown() override {
        creatures[kBird] = saved_;
        ItemTargetTest::TearDown();
    }
    cCreatureInfo saved_{};
};

// The yields come as feathers, meat, hides and raw bird, each into the carver's pack. A count of
// zero, such as the wool, gives neither item nor text. The corpse then has more1 set to 1, which
// makes a second carving find nothing.
TEST_F(CarveTest, AnAnimalYieldsItsPartsInOrderOnce) {
    cWorldItem* corpse = Corpse(11, 10, kBird);
    const auto sent = OnItem(86, corpse);
    EXPECT_EQ(SysTexts(sent), (Texts{"You pluck the bird and get some feathers.", "You carve away some meat.",
                                     "You skin the corpse and get the hides.", "You carve away some raw bird."}));
    ASSERT_EQ(OfId(sent, 0x6E).size(), 1u);
    EXPECT_EQ(OfId(sent, 0x6E)[0].U16(5), 0x20);
    EXPECT_EQ(AmountIn(pack_, 0x1BD1), 10);
    EXPECT_EQ(AmountIn(pack_, 0x09F1), 2);
    EXPECT_EQ(AmountIn(pack_, 0x1078), 3);
    EXPECT_EQ(AmountIn(pack_, 0x09B9), 1);
    EXPECT_EQ(corpse->more1, 1);
    bool blood = false;
    for (const cWorldItem* i : GroundAt(11, 10))
        if (i->GetId() == 0x122A) {
            // The blood is fixed in place with movable 2 and has a decay time, without which it
            // would stay on the map.
            blood = true;
            EXPECT_EQ(i->movable, 2);
            EXPECT_NE(i->decayTime, 0u);
        }
    EXPECT_TRUE(blood);
    EXPECT_GT(user_->weight, 0);

    EXPECT_EQ(TextsOn(86, corpse), Texts{"You carve the corpse but find nothing usefull."});
    EXPECT_EQ(AmountIn(pack_, 0x1BD1), 10);
}

TEST_F(CarveTest, AFailedCreationStopsTheRest) {
    cWorldItem* corpse = Corpse(11, 10, kBird);
    // Blood is created first and feathers second, so the third creation, the meat, fails. Hides
    // and raw bird must then not be tried, and no text may announce something the player did not
    // get.
    SetWorldAllocLimit(2);  // the blood and the feathers
    const Texts texts = TextsOn(86, corpse);
    // Lifted before the checks, so that a failing one cannot leave the limit in force for later
    // tests.
    SetWorldAllocLimit(-1);
    EXPECT_EQ(texts, Texts{"You pluck the bird and get some feathers."});
    EXPECT_EQ(AmountIn(pack_, 0x1BD1), 10);
    EXPECT_EQ(AmountIn(pack_, 0x09F1), 0);
    EXPECT_EQ(AmountIn(pack_, 0x09B9), 0);
}

// The corpse lies two tiles off, while the carvings that succeed are at one tile. A refused corpse
// must keep more1 at 0, or it could not be carved from nearby afterwards.
TEST_F(CarveTest, ACorpseTwoTilesAwayIsTooFar) {
    cWorldItem* corpse = Corpse(10, 12, kBird);
    EXPECT_EQ(TextsOn(86, corpse), Texts{"That is too far away."});
    EXPECT_EQ(corpse->more1, 0);
    Staff();
    EXPECT_EQ(TextsOn(86, corpse), Texts{"That is too far away."}) << "the carving distance holds for staff too";
}

// Section 4 names two items with a comment line between them, and section 5 follows with one more.
// Exactly two items in the corpse show that the comment is skipped and that reading ends with the
// section.
TEST_F(CarveTest, ACarveSectionPutsItsItemsIntoTheCorpseAtSeededSpots) {
    ASSERT_TRUE(WriteFileText(Path("items.scp"), "SECTION ITEM 7001\n{\nID 09F1\nNAME raw rib\n}\n"
                                                  "SECTION ITEM 7002\n{\nID 1078\nNAME hide\n}\nEOF\n"));
    ASSERT_TRUE(WriteFileText(Path("carve.scp"),
                              "SECTION CARVE 4\n{\nADDITEM 7001\n// a comment\nADDITEM 7002\n}\n"
                              "SECTION CARVE 5\n{\nADDITEM 7002\n}\nEOF\n"));
    {
        ConsoleCapture quiet;
        // The old scripts are deleted before their slots are filled again, since the slot holds
        // the pointer to them. Both files are needed: the carve section names its items by number,
        // and these are defined in the items script.
        for (int slot : {SLOT_ITEMS, SLOT_CARVE}) delete scriptSlots[slot];
        scriptSlots[SLOT_ITEMS] = new cScript("items.scp", 0);
        scriptSlots[SLOT_CARVE] = new cScript("carve.scp", 0);
    }
    cWorldItem* corpse = Corpse(11, 10, 0x00CD);
    corpse->carve = 4;
    SeedRandom(77);
    int expected[4];
    for (int& e : expected) e = Random15();
    // Seeding again with the same number makes the carving draw the values just recorded. An extra
    // draw before the first item would shift the sequence and break the position checks.
    SeedRandom(77);
    OnItem(86, corpse);
    const auto inside = In(corpse);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0]->GetId(), 0x09F1);
    EXPECT_EQ(inside[1]->GetId(), 0x1078);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(inside[i]->pos.z, 9);
        EXPECT_EQ(inside[i]->layer, 0);
        EXPECT_GE(inside[i]->pos.x, 20);
        EXPECT_LT(inside[i]->pos.x, 70);
        EXPECT_GE(inside[i]->pos.y, 85);
        EXPECT_LT(inside[i]->pos.y, 160);
    }
    // The first draw gives x and the second y: 20 + r % 50 stays within 20 to 69, and 85 + r % 75
    // within 85 to 159. A draw of 123, for example, gives x = 20 + 23 = 43.
    EXPECT_EQ(inside[0]->pos.x, 20 + expected[0] % 50);
    EXPECT_EQ(inside[0]->pos.y, 85 + expected[1] % 75);
    EXPECT_EQ(AmountIn(pack_, 0x09F1), 0) << "no animal yields for a section";
}

// With morey at 1 the human corpse is cut into seven parts, each named after name2 and carrying
// the corpse's owner serial. The corpse itself goes away, so its contents must be dropped on the
// ground first or they would be lost with it.
TEST_F(CarveTest, AHumanCorpseIsCutUpAtTheCostOfKarma) {
    cWorldItem* corpse = Corpse(11, 10, 0x0190);
    corpse->morey = 1;
    strcpy(corpse->name2, "Bob");
    corpse->SetOwnSerial(4242);
    cWorldItem* loot = Inside(corpse->serial, held::kShirt);
    user_->karma = 500;
    // Kept apart because the corpse is removed by the carving and must be looked up by number
    // afterwards.
    const int32_t corpseSerial = corpse->serial;
    const Texts texts = TextsOn(86, corpse);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "You lost some karma!");
    EXPECT_EQ(user_->karma, 400);
    EXPECT_NE(user_->criminalTime, 0) << "made a criminal";
    EXPECT_EQ(FindItemBySerial(corpseSerial), nullptr);
    const char* names[] = {"the head of Bob",     "the heart of Bob",     "the body of Bob",
                           "the left arm of Bob", "the right arm of Bob", "the left leg of Bob",
                           "the right leg of Bob"};
    for (const char* name : names) {
        int found = 0;
        for (const cWorldItem* i : GroundAt(11, 10))
            if (strcmp(i->name, name) == 0) {
                ++found;
                EXPECT_EQ(i->att, 5);
                EXPECT_EQ(i->ownSerial, 4242);
                EXPECT_NE(i->decayTime, 0u);
            }
        EXPECT_EQ(found, 1) << name;
    }
    EXPECT_EQ(loot->contSerial, -1);
    EXPECT_EQ(loot->pos.x, 11);
    EXPECT_EQ(loot->pos.y, 10);
    // The dropped shirt must be in the map grid as well as have the right coordinates, and it gets
    // a decay time like other litter.
    EXPECT_TRUE(InGridAt(loot, 11, 10));
    EXPECT_NE(loot->decayTime, 0u);
    // Karma at the least the range holds stays within its bound.
    cWorldItem* second = Corpse(10, 11, 0x0190);
    second->morey = 1;
    // Subtracting from INT32_MIN would overflow a signed 32-bit number, so the loss has to be
    // computed without that; the result is held at the lower bound of -10000.
    user_->karma = INT32_MIN;
    EXPECT_EQ(TextsOn(86, second).front(), "You lost some karma!");
    EXPECT_EQ(user_->karma, -10000);
}

// ---- Triggers ----

// Sections that only say which ran: a failing RAND sends the FMSG text.
constexpr const char* kTargetSections =
    "SECTION xfaf\n{\nFMSG anvil section\nRAND 0 0\n}\n"
    "SECTION x064\n{\nFMSG wall section\nRAND 0 0\n}\n"
    "SECTION x03\n{\nFMSG grass section\nRAND 0 0\n}\n"
    "SECTION x00\n{\nFMSG nothing section\nRAND 0 0\n}\n";

// The section is chosen by the graphic of what is really there. The reply's graphic counts only if
// the map has it at that spot: the wall works at (12, 10), but the same graphic claimed at (11,
// 12) is refused. Section x00 exists in the script, so the last case shows that graphic 0 is
// turned away and not looked up.
TEST_F(ItemTargetTest, UseRunsTheSectionOfWhatIsTargeted) {
    WriteScript(SLOT_WTRIGRS, "wtrigrs.scp", kTargetSections);
    cWorldItem* lever = Ground(11, 10, held::kAnvil);
    cCharacter* npc = Other(11, 11);
    npc->npc = 1;
    EXPECT_EQ(TextsOn(24, lever), Texts{"anvil section"});
    // A character runs the section of its own body: none here.
    EXPECT_EQ(SysTexts(OnChar(24, npc)), Texts{"You cant think of a way to use that."});
    struct Case {
        const char* what;
        uint16_t x, y, model;
        const char* text;
    } cases[] = {
        {"the land tile at the spot", 11, 12, held::kGrass, "grass section"},
        {"the static at the spot", 12, 10, held::kWall, "wall section"},
        {"a wall graphic where no wall stands", 11, 12, held::kWall, "You cant think of a way to use that."},
        {"a graphic of nothing", 11, 12, 0, "You cant think of a way to use that."},
    };
    for (const Case& c : cases) EXPECT_EQ(SysTexts(Target(24, 0, c.x, c.y, 0, c.model)), Texts{c.text}) << c.what;

    cWorldItem* far = Ground(10, 20, held::kAnvil);
    EXPECT_EQ(TextsOn(24, far), Texts{"That is too far away."});
    cCharacter* farNpc = Other(10, 16);
    EXPECT_EQ(SysTexts(OnChar(24, farNpc)), Texts{"That is too far away."});
}

TEST_F(ItemTargetTest, AnItemReplyChoosesByTheItemNotByTheGraphicItClaims) {
    WriteScript(SLOT_WTRIGRS, "wtrigrs.scp", kTargetSections);
    cWorldItem* lever = Ground(11, 10, held::kAnvil);
    // The reply claims the wall graphic, for which a section exists, yet the lever's own section
    // runs, because a serial settles what was targeted.
    EXPECT_EQ(SysTexts(Target(24, lever->serial, 11, 10, 0, held::kWall)), Texts{"anvil section"});
}

TEST_F(ItemTargetTest, TheTriggerCursorRunsTheWaitingSectionOnTheTargetedItemOnly) {
    WriteScript(SLOT_TRIGGERS, "triggers.scp",
                "SECTION TRG 7\n{\nFMSG seven ran\nRAND 0 0\n}\n"
                "SECTION TRG 9\n{\nFMSG own section\nRAND 0 0\n}\n");
    cWorldItem* lever = Ground(11, 10, held::kAnvil);
    // The lever has a trigger of its own, so running section 9 in place of the waiting 7 would
    // show in the text.
    lever->trigger = 9;

    struct Case {
        const char* what;
        bool onItem;
        const char* text;
    } cases[] = {
        {"the targeted item runs what the cursor waited with", true, "seven ran"},
        {"a ground reply runs nothing and forgets it", false, nullptr},
    };
    for (const Case& c : cases) {
        TargetCursor(slot_, 204, "Select a target");
        // Set between opening the cursor and answering it, which Target() leaves no room for. A
        // reply must reset it to 0 even when nothing ran, or a later cursor could start a section
        // meant for this one.
        user_->targetTrigger = 7;
        Sent(slot_);
        const uint32_t serial = c.onItem ? static_cast<uint32_t>(lever->serial) : 0u;
        Dispatch(slot_, testclient::TargetReplyPacket(204, serial, 11, 12, 0, held::kGrass));
        const Texts said = SysTexts(Sent(slot_));
        EXPECT_EQ(said, c.text != nullptr ? Texts{c.text} : Texts{}) << c.what;
        EXPECT_EQ(user_->targetTrigger, 0) << c.what;
    }
}

}  // namespace

// ---- Offers in a secure trade ----

// The owner's tick in the accept box of his half (0x6F, action 2).
Bytes Tick(const cWorldItem* half) {
    // The packet is 0x0011 = 17 bytes long: four here, four for the serial with its highest byte
    // first, and nine below. The first four of those nine form the number 1, which sets the tick.
    Bytes p = {0x6F, 0x00, 0x11, 0x02};
    for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<uint8_t>(half->serial >> shift));
    for (const uint8_t b : {0, 0, 0, 1, 0, 0, 0, 0, 0}) p.push_back(b);
    return p;
}

// A player's tools, skills and spells leave an offered item as the partner
// last accepted it: every item target aimed into a trade half is refused,
// the partner's tick stands, and the exchange hands over the item unchanged.
TEST_F(ItemTargetTest, NothingOfferedInATradeIsWorkedOn) {
    InstallRogueTargets();
    cCharacter* partner = nullptr;
    // The partner has a connection of his own, so that his tick can be dispatched as his and the
    // packets sent to him can be checked apart from the player's.
    const int32_t partnerSlot = Playing(11, 10, 2, &partner);
    partner->name[0] = 'P';
    cWorldItem* partnerPack = PackOf(partner);
    struct Row {
        const char* what;
        int32_t number;  // the cursor answered with the offered item
        uint16_t id;
        bool partnersHalf;  // aimed at what the partner offers
        std::function<void()> arm;  // what the action needs first
        std::function<bool(const cWorldItem*)> unchanged;
    } rows[] = {
        {"poison on offered bread", 156, 0x103B, false,
         [this] {
             cWorldItem* potion = Inside(pack_->serial, 0x0F0A);
             potion->type = 19;
             potion->morey = 6;
             potion->morez = 1;
             worldHooks.checkSkill = [](cCharacter*, int32_t, int16_t, int16_t) { return true; };  // a sure success
             // Poisoning uses two cursors: 155 picks the potion here, and 156 is then answered
             // with the bread. With the skill check forced to succeed, clean bread proves the
             // refusal and not a failed attempt.
             Target(155, potion->serial, 0, 0);
         },
         [](const cWorldItem* i) { return i->poisoned == 0; }},
        {"dye tub on an offered shirt", 32, held::kShirt, false, [this] { Colour(0x0021); },
         [](const cWorldItem* i) { return i->GetColor() == 0; }},
        {"dye tub on the partner's shirt", 32, held::kShirt, true, [this] { Colour(0x0021); },
         [](const cWorldItem* i) { return i->GetColor() == 0; }},
        {"blade on offered fish", 86, 0x09CC, false, nullptr,
         [](const cWorldItem* i) { return i->deleted == 0 && i->GetId() == 0x09CC; }},
        {"blade on offered logs", 86, 0x1BDD, false,
         [this] { user_->lastUsedItem = Inside(pack_->serial, 0x0EC4)->serial; },
         [](const cWorldItem* i) { return i->deleted == 0 && i->amount == 1; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        cWorldItem* mine = StartTrade(slot_, partner);
        ASSERT_NE(mine, nullptr);
        // The two halves of a trade are linked through their MOREB values, which hold the serial
        // of the opposite half.
        cWorldItem* theirs = FindItemBySerial(static_cast<int32_t>(mine->GetMoreB()));
        ASSERT_NE(theirs, nullptr);
        cWorldItem* offered = Inside((r.partnersHalf ? theirs : mine)->serial, r.id);
        offered->dyeable = 1;
        offered->amount = 1;
        // The other side offers gold in every row, so the exchange can be checked in both
        // directions.
        cWorldItem* gold = Inside((r.partnersHalf ? mine : theirs)->serial, 0x0EED);
        Dispatch(partnerSlot, Tick(theirs));
        // A half's morez is its tick. It is confirmed before the attempt, as the later check that
        // it still stands would otherwise mean nothing.
        ASSERT_EQ(theirs->morez, 1);
        if (r.arm) r.arm();
        // Both slots are emptied here, so that packets from opening the trade, ticking and arming
        // are not taken for results of the attempt.
        Sent(slot_);
        Sent(partnerSlot);

        EXPECT_EQ(SysTexts(OnItem(r.number, offered)), Texts{"You cannot use that while it is offered in a trade."});
        EXPECT_TRUE(r.unchanged(offered));
        EXPECT_EQ(offered->contSerial, (r.partnersHalf ? theirs : mine)->serial);
        EXPECT_EQ(theirs->morez, 1) << "the partner's tick stands";
        EXPECT_TRUE(OfId(Sent(partnerSlot), 0x6F).empty()) << "nothing changed for the partner to see";

        // The partner's tick still stands, so the player's own tick completes the exchange at once
        // and each offer goes to the other's pack.
        Dispatch(slot_, Tick(mine));
        // The exchange moved exactly the two offers, as they were accepted.
        EXPECT_EQ(offered->contSerial, (r.partnersHalf ? pack_ : partnerPack)->serial);
        EXPECT_TRUE(r.unchanged(offered));
        EXPECT_EQ(gold->contSerial, (r.partnersHalf ? partnerPack : pack_)->serial);
        // Removed so that the next row starts without the goods of this one in either pack.
        itemManager->DeleteItem(offered);
        itemManager->DeleteItem(gold);
    }
    // Staff still work on an offer.
    cWorldItem* mine = StartTrade(slot_, partner);
    ASSERT_NE(mine, nullptr);
    cWorldItem* shirt = Inside(mine->serial, held::kShirt);
    shirt->dyeable = 1;
    // Comes after the table because the player remains staff from here on, and the refusals above
    // hold for ordinary players.
    Staff();
    Colour(0x0021);
    OnItem(32, shirt);
    EXPECT_EQ(shirt->GetColor(), 0x0021);
}
