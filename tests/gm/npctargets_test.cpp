// NPC behaviour fields, pet commands, the NPC deed and the vendor windows
// finished by target replies.
#include <algorithm>
#include <functional>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/worldtables.h"
#include "gm/gm_fixture.h"
#include "gm/npctargets.h"
#include "net/prompts.h"
#include "world/npcinfo.h"

namespace {

constexpr uint16_t kGold = 0x0EED;
constexpr uint16_t kDeedId = 0x14F0;

// Matches a whole message exactly, wherever it stands in the slot's output. Tests that must also
// rule out extra messages compare the full vector instead.
bool Has(const SlotOutput& out, const std::string& text) {
    return std::find(out.messages.begin(), out.messages.end(), text) != out.messages.end();
}

}  // namespace

// Base fixture for target replies. A test loads the per-slot globals (addx, tempint, addmitem and
// so on) with the command's arguments, then Run opens the numbered cursor and answers it. The
// assertions read the changed character or item and the output that the answer produced. The pet,
// vendor and deed fixtures build on this one.
class NpcTargetTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        // The target handlers have to be installed before a test answers a cursor, since Run
        // reaches them through nothing but the cursor number.
        InstallNpcTargets();
        // The region table is global and outlives the test, so its flags are kept for TearDown.
        // Bit 0x01 is the one that makes the pet attack command refuse with the town message.
        // Clearing it here lets the attack tests run whatever the flags held before, and
        // NoAttackInTown sets it again for itself.
        savedFlags_ = region[255].flags;
        region[255].flags = static_cast<uint8_t>(region[255].flags & ~0x01);
    }
    void TearDown() override {
        region[255].flags = savedFlags_;
        GmTest::TearDown();
    }

    // The slot answers cursor `number` on the object.
    SlotOutput Run(int32_t slot, int32_t number, int32_t serial) {
        TargetCursor(slot, number, "x");
        // Discards whatever opening the cursor sent, so the returned output holds just what the
        // reply caused. Without this, the exact message comparisons and packet counts would see
        // earlier traffic too.
        Output(slot);
        Answer(slot, static_cast<uint32_t>(serial));
        return Output(slot);
    }

    // Puts a container on a character. The container serial names the wearer and the layer says
    // where it is worn, which is how GetItemOnLayer and GetBackpack find it later.
    static cWorldItem* Box(cCharacter* wearer, uint8_t layer) {
        cWorldItem* box = itemManager->NewItem(true);
        box->SetId(0x0E75);
        box->type = 1;
        box->layer = layer;
        box->SetContSerial(wearer->serial);
        return box;
    }
    // Makes a fresh item inside the container on every call and merges nothing, so two calls with
    // the same id leave two separate items.
    static cWorldItem* Into(cWorldItem* container, uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        item->pos = cCoord(50, 50, 0, 0);
        item->SetContSerial(container->serial);
        return item;
    }
    static void Name(cCharacter* c, const char* name) { snprintf(c->name, sizeof c->name, "%s", name); }

    uint8_t savedFlags_ = 0;
};

// ---- NPC behaviour fields ----

struct FieldCase {
    // One row per cursor number. The read function folds the fields a command writes into a single
    // integer, so one comparison checks them together and the same function can take the player's
    // value before and after.
    int32_t number;
    std::function<int32_t(const cCharacter*)> read;
    int32_t expected;     // the field on the NPC afterwards
    bool anyCharacter;    // a player's field changes too
    int32_t wander;       // NPCWANDER on the NPC afterwards, -1 untouched
    const char* npcText;     // told after acting on the NPC, or null
    const char* playerText;  // told after aiming at a player, or null
};

TEST_F(NpcTargetTest, BehaviourFieldsByNumberOnNpcsAndPlayers) {
    // The inputs are addx 7, addy 8, addx2 9, addy2 10 and tempint 33, so the expected number
    // shows which input a command uses: 7 comes from addx, 33 from tempint. For 59 the fold is 7 *
    // 1000000 + 8 * 1000 + 9 = 7008009, and 7 more would show up if fz1 were not -1. For 67 it is
    // 7000 + 800 + 90 + 10 = 7900, with 1 more for a wrong fz1.
    const FieldCase cases[] = {
        {59, [](const cCharacter* c) { return c->fx1 * 1000000 + c->fy1 * 1000 + c->fx2 + (c->fz1 == -1 ? 0 : 7); },
         7008009, false, 2, nullptr, nullptr},
        {60, [](const cCharacter* c) { return static_cast<int32_t>(c->wanderMode); }, 7, false, 7, nullptr, nullptr},
        {67, [](const cCharacter* c) { return c->fx1 * 1000 + c->fy1 * 100 + c->fx2 * 10 + c->fy2 + (c->fz1 == -1 ? 0 : 1); },
         7000 + 800 + 90 + 10, false, 3, nullptr, nullptr},
        {106, [](const cCharacter* c) { return c->npcAiType; }, 7, false, -1, "Npc AI changed.", nullptr},
        {135, [](const cCharacter* c) { return static_cast<int32_t>(c->speech); }, 7, false, -1, nullptr,
         "You can only change speech for npcs."},
        {150, [](const cCharacter* c) { return c->spAttack; }, 33, true, -1, nullptr, nullptr},
        {175, [](const cCharacter* c) { return c->poison; }, 33, true, -1, nullptr, nullptr},
        {177, [](const cCharacter* c) { return c->spaDelay; }, 33, true, -1, nullptr, nullptr},
        {178, [](const cCharacter* c) { return c->advObj; }, 33, true, -1, nullptr, nullptr},
        {209, [](const cCharacter* c) { return c->split; }, 33, true, -1, nullptr, nullptr},
        {210, [](const cCharacter* c) { return c->splitChance; }, 33, true, -1, nullptr, nullptr},
    };
    cCharacter* gm = nullptr;
    const int32_t slot = Staff(1, 0, &gm);
    const uint32_t s = static_cast<uint32_t>(slot);
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.number);
        // New characters for each row, so a field written by an earlier command cannot make a
        // later one pass.
        cCharacter* npc = Npc();
        cCharacter* player = NewChar(103, 100);
        Online(player);
        // Taken before either command runs. For rows limited to NPCs this is the value the player
        // must still have after being targeted.
        const int32_t playerBefore = c.read(player);
        const uint8_t playerWander = player->wanderMode;
        // The five inputs all differ, so a handler that mixes up two of them gives a wrong number.
        // They are loaded again for each row and stay in place for both the NPC and the player
        // run.
        addx[s] = 7;
        addy[s] = 8;
        addx2[s] = 9;
        addy2[s] = 10;
        tempint[s] = 33;
        SlotOutput out = Run(slot, c.number, npc->serial);
        EXPECT_EQ(c.read(npc), c.expected);
        if (c.wander >= 0) {
            EXPECT_EQ(npc->wanderMode, c.wander);
        }
        // The exact count also catches an unexpected message on rows that expect silence. EXPECT
        // does not stop the test, so the next check looks for an empty vector before it indexes.
        EXPECT_EQ(out.messages.size(), c.npcText ? 1u : 0u);
        if (c.npcText && !out.messages.empty()) {
            EXPECT_EQ(out.messages[0], c.npcText);
        }

        out = Run(slot, c.number, player->serial);
        EXPECT_EQ(c.read(player), c.anyCharacter ? c.expected : playerBefore);
        if (!c.anyCharacter) {
            EXPECT_EQ(player->wanderMode, playerWander);
        }
        EXPECT_EQ(out.messages.size(), c.playerText ? 1u : 0u);
        if (c.playerText && !out.messages.empty()) {
            EXPECT_EQ(out.messages[0], c.playerText);
        }
    }
}

// Two replies on the same NPC take canTrain from 1 to 0 and back to 1, which proves a toggle and
// not a plain set. The player starts at 1, so a wrongly applied toggle would show as 0.
TEST_F(NpcTargetTest, TrainerTogglesOnNpcsOnly) {
    const int32_t slot = Staff(1, 0);
    cCharacter* npc = Npc();
    npc->canTrain = 1;
    Run(slot, 206, npc->serial);
    EXPECT_EQ(npc->canTrain, 0);
    Run(slot, 206, npc->serial);
    EXPECT_EQ(npc->canTrain, 1);
    cCharacter* player = NewChar(103, 100);
    Online(player);
    player->canTrain = 1;
    EXPECT_EQ(Run(slot, 206, player->serial).messages, std::vector<std::string>{"Only NPC's may train."});
    EXPECT_EQ(player->canTrain, 1);
}

// A two-step command: the reply to cursor 56 names the leader and makes the server open cursor 57
// by itself. The second reply therefore goes through Answer directly, without Run, which would
// open another cursor.
TEST_F(NpcTargetTest, FollowPicksTheLeaderThenTheFollower) {
    const int32_t slot = Staff(1, 0);
    cCharacter* leader = NewChar(104, 100);
    Online(leader);
    cCharacter* npc = Npc();
    const SlotOutput first = Run(slot, 56, leader->serial);
    EXPECT_EQ(first.cursors, std::vector<int32_t>{57});
    EXPECT_TRUE(Has(first, "Select NPC to follow this player."));
    Answer(slot, static_cast<uint32_t>(npc->serial));
    EXPECT_EQ(npc->GetFollowTarget(), leader);
    EXPECT_EQ(npc->wanderMode, 1);

    // A leader gone before the second reply leaves the NPC as it was.
    cCharacter* other = Npc();
    Run(slot, 56, leader->serial);
    // The leader disappears between the two replies, so the second one must look him up again and
    // cope with finding nobody. A new NPC is used because the first one already follows him.
    charManager->DeleteChar(leader);
    Answer(slot, static_cast<uint32_t>(other->serial));
    EXPECT_FALSE(other->HasFollowTarget());
    EXPECT_EQ(other->wanderMode, 0);
}

// The NPC belongs to no slot, so the handler has to work from the character alone. Both the
// strength and the end time must be set by the one reply.
TEST_F(NpcTargetTest, SetPoisonedReachesNpcsWithoutAConnection) {
    const int32_t slot = Staff(1, 0);
    const uint32_t s = static_cast<uint32_t>(slot);
    cCharacter* npc = Npc();
    tempint[s] = 3;
    Run(slot, 176, npc->serial);
    EXPECT_EQ(npc->poisoned, 3);
    EXPECT_TRUE(npc->poisonEndTime.IsSet());
}

TEST_F(NpcTargetTest, OpenLayerFindsTheWornContainerOrSaysNone) {
    const int32_t slot = Staff(1, 0);
    const uint32_t s = static_cast<uint32_t>(slot);
    cCharacter* npc = Npc();
    cWorldItem* stock = Box(npc, 26);
    // The layer to open travels in addmitem, and the cursor reply names just the character. Layer
    // 26 holds the box made above, while 27 is left empty for the message case.
    addmitem[s] = 26;
    SlotOutput out = Run(slot, 115, npc->serial);
    bool opened = false;
    // Packet 0x24 opens a container window, and the serial follows directly after the id byte. It
    // is read unsigned and cast because item serials are signed here.
    for (const SentPacket& p : out.packets)
        if (p.id == 0x24 && static_cast<int32_t>(p.U32(1)) == stock->serial) opened = true;
    EXPECT_TRUE(opened);
    EXPECT_TRUE(out.messages.empty());
    addmitem[s] = 27;
    out = Run(slot, 115, npc->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"No object was found at that layer on that character"});
}

// Follows a vendor through his setup: without containers cursor 121 sends no packet, 116 adds
// layers 26, 27 and 28, and then 121 opens the window. Serial 0 stands for a reply that hit no
// character.
TEST_F(NpcTargetTest, MakeShopAddsTheContainersAndBuyOpensTheWindow) {
    const int32_t slot = Staff(1, 0);
    cCharacter* npc = Npc();
    EXPECT_EQ(Run(slot, 121, npc->serial).packets.size(), 0u) << "no containers, no window";

    SlotOutput out = Run(slot, 116, 0);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Target character not found..."});
    out = Run(slot, 116, npc->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"The buy containers have been added."});
    cWorldItem* stock = npc->GetItemOnLayer(26);
    // Fatal on failure, because the ware is put into this container next and a null pointer would
    // crash the test.
    ASSERT_NE(stock, nullptr);
    ASSERT_NE(npc->GetItemOnLayer(27), nullptr);
    ASSERT_NE(npc->GetItemOnLayer(28), nullptr);

    cWorldItem* ware = Into(stock, 0x0F52);
    ware->value = 20;
    out = Run(slot, 121, npc->serial);
    bool gump = false;
    // Here the 0x24 packet must carry the vendor's own serial, unlike the layer and bank commands,
    // where it carries the container's.
    for (const SentPacket& p : out.packets)
        if (p.id == 0x24 && static_cast<int32_t>(p.U32(1)) == npc->serial) gump = true;
    EXPECT_TRUE(gump);
}

TEST_F(NpcTargetTest, BankTargetsOpenTheTargetsBankBox) {
    srvParms.USESPECIALBANK = 0;
    const int32_t slot = Staff(1, 0);
    cCharacter* player = NewChar(103, 100);
    Online(player);
    EXPECT_TRUE(Run(slot, 107, 0).packets.empty()) << "no character";
    const SlotOutput out = Run(slot, 107, player->serial);
    // The test makes no bank box itself, so it looks the box up after the reply and then checks
    // that the opened window belongs to exactly that box.
    cWorldItem* box = player->FindBankBox(0);
    ASSERT_NE(box, nullptr);
    bool opened = false;
    for (const SentPacket& p : out.packets)
        if (p.id == 0x24 && static_cast<int32_t>(p.U32(1)) == box->serial) opened = true;
    EXPECT_TRUE(opened);
}

// ---- Pets ----

class PetTargetTest : public NpcTargetTest {
protected:
    // The pet belongs to a caller without staff privileges, so the ownership rules apply to the
    // commands. The names are set because the transfer messages quote them.
    void SetUp() override {
        NpcTargetTest::SetUp();
        slot_ = Staff(0, 5, &owner_);
        Name(owner_, "Owner");
        pet_ = Npc();
        pet_->SetBody(0x00D9);
        Name(pet_, "Rex");
        pet_->SetOwnSerial(owner_->serial);
        addx[static_cast<uint32_t>(slot_)] = pet_->serial;
    }
    // The reply carries the target alone, so the pet's serial has to wait in addx. It is written
    // again before every command. The pet pointer is dereferenced here, so this helper must not be
    // called once the pet has been deleted.
    SlotOutput Command(int32_t number, int32_t serial) {
        addx[static_cast<uint32_t>(slot_)] = pet_->serial;
        return Run(slot_, number, serial);
    }
    int32_t slot_ = -1;
    cCharacter* owner_ = nullptr;
    cCharacter* pet_ = nullptr;
};

// Transfer compares (lore + 4 * taming) / 5 with toTame and needs to be strictly above it. With
// 500 and 500 the score is 2500 / 5 = 500, which is refused at difficulty 500, while lore 505
// gives 501 and passes. The row with difficulty 299 passes at score 0, so no skill is needed
// there, and body 0x00C8 passes at 500 without skill.
TEST_F(PetTargetTest, TransferNeedsLoreAndTamingAboveTheTamingDifficulty) {
    struct Case {
        int32_t toTame;
        uint16_t lore, taming;
        uint16_t body;
        bool accepted;
    } const cases[] = {
        {299, 0, 0, 0x00D9, true},
        {500, 500, 500, 0x00D9, false},  // exactly at the bound
        {500, 505, 500, 0x00D9, true},   // (505 + 2000) / 5 = 501
        {500, 0, 0, 0x00C8, true},       // a mount goes to anyone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toTame * 10000 + c.lore);
        // An accepted row gave the pet to its heir, so the owner, difficulty, body and follow
        // state are set back before each row. Otherwise the caller would no longer own the pet he
        // is giving away.
        pet_->SetOwnSerial(owner_->serial);
        pet_->toTame = c.toTame;
        pet_->SetBody(c.body);
        // The pet starts out following its old master, so an accepted transfer has something to
        // clear and a refused one has something to preserve.
        pet_->SetFollowTarget(owner_);
        pet_->wanderMode = 1;
        cCharacter* heir = NewChar(101, 101);
        Online(heir);
        Name(heir, "Heir");
        heir->skill[2] = c.lore;
        heir->skill[35] = c.taming;
        const SlotOutput out = Command(119, heir->serial);
        if (c.accepted) {
            EXPECT_TRUE(Has(out, "* Rex will now take Heir as his master *"));
            EXPECT_EQ(pet_->ownSerial, heir->serial);
            EXPECT_FALSE(pet_->HasFollowTarget());
            EXPECT_EQ(pet_->wanderMode, 0);
        } else {
            EXPECT_TRUE(Has(out, "* Rex does not accept Heir as his master *"));
            EXPECT_EQ(pet_->ownSerial, owner_->serial);
            EXPECT_EQ(pet_->wanderMode, 1);
        }
    }
}

// Guarding changes both sides: the pet gets AI type 32 and follows its owner, and the owner is
// marked as guarded. A refused request must leave the AI type alone.
TEST_F(PetTargetTest, GuardOnlyTheOwner) {
    cCharacter* stranger = NewChar(101, 101);
    Online(stranger);
    SlotOutput out = Command(120, stranger->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Currently can't guard anyone but yourself!"});
    EXPECT_NE(pet_->npcAiType, 32);

    out = Command(120, owner_->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"Your pet is now guarding you."});
    EXPECT_EQ(pet_->npcAiType, 32);
    EXPECT_EQ(pet_->GetFollowTarget(), owner_);
    EXPECT_EQ(pet_->wanderMode, 1);
    EXPECT_EQ(owner_->guarded, 1);

    charManager->DeleteChar(pet_);
    // Sent by hand because Command would read the deleted pet's serial. The slot's addx still
    // holds that serial from the last command, so the handler looks up a pet that is gone, answers
    // with the text ending in two dots and logs an error.
    TargetCursor(slot_, 120, "x");
    Output(slot_);
    Answer(slot_, static_cast<uint32_t>(owner_->serial));
    EXPECT_EQ(Output(slot_).messages, std::vector<std::string>{"Currently can't guard anyone but yourself.."});
    EXPECT_TRUE(Logged('E', "Lost pet serial"));
}

TEST_F(PetTargetTest, AttackFollowAndFetch) {
    cCharacter* victim = Npc();
    victim->pos.x = 104;
    Name(victim, "Victim");
    SlotOutput out = Command(118, victim->serial);
    EXPECT_EQ(pet_->GetCombatTarget(), victim);
    EXPECT_TRUE(out.messages.empty() || !Has(out, "You can't have pets attack in town!"));

    cCharacter* leader = NewChar(103, 103);

    Online(leader);
    Command(117, leader->serial);
    EXPECT_EQ(pet_->GetFollowTarget(), leader);
    EXPECT_EQ(pet_->wanderMode, 1);

    // Fetch answers with this fixed text even for an owned pet and a valid target.
    EXPECT_EQ(Command(124, leader->serial).messages, std::vector<std::string>{"Fetch is not available at this time."});
}

TEST_F(PetTargetTest, NoAttackInTown) {
    // Sets the bit that SetUp cleared. TearDown puts the saved flags back, so the town setting
    // does not leak into other tests.
    region[255].flags |= 0x01;
    cCharacter* victim = Npc();
    const SlotOutput out = Command(118, victim->serial);
    EXPECT_EQ(out.messages, std::vector<std::string>{"You can't have pets attack in town!"});
    EXPECT_FALSE(pet_->HasCombatTarget());
}

TEST_F(PetTargetTest, VictimBeyondEighteenTilesIsLeftAlone) {
    cCharacter* far = Npc();
    // At 19 tiles the victim is one past the limit of 18, and the command then leaves the pet
    // without a combat target.
    far->pos.x = 100 + 19;
    Command(118, far->serial);
    EXPECT_FALSE(pet_->HasCombatTarget());
    cCharacter* otherPlane = Npc();
    // This victim keeps the default coordinates and differs in plane alone, so a distance check on
    // x and y would not exclude it.
    otherPlane->pos.plane = 1;
    Command(118, otherPlane->serial);
    EXPECT_FALSE(pet_->HasCombatTarget());
}

// The caller still names the pet in addx after losing it. Follow, attack, transfer and guard must
// each check the current owner when the reply arrives. Guard is tried on the caller himself, the
// one target it would otherwise accept.
TEST_F(PetTargetTest, APetTransferredAwayObeysNoLonger) {
    cCharacter* thief = NewChar(101, 101);
    Online(thief);
    pet_->SetOwnSerial(thief->serial);
    cCharacter* leader = NewChar(103, 103);
    Online(leader);
    Command(117, leader->serial);
    EXPECT_FALSE(pet_->HasFollowTarget());
    Command(118, leader->serial);
    EXPECT_FALSE(pet_->HasCombatTarget());
    Command(119, leader->serial);
    EXPECT_EQ(pet_->ownSerial, thief->serial);
    EXPECT_TRUE(Command(120, owner_->serial).messages.empty());
    EXPECT_NE(pet_->npcAiType, 32);
}

// ---- Player vendor ----

class PlayerVendorTest : public NpcTargetTest {
protected:
    // Cursor 224 needs three things in place: a buyer with a pack on layer 21, a vendor with AI
    // type 17, and a priced ware in the vendor's container on layer 26.
    void SetUp() override {
        NpcTargetTest::SetUp();
        slot_ = Staff(0, 5, &buyer_);
        pack_ = Box(buyer_, 21);
        vendor_ = Npc();
        vendor_->SetNpcAiType(17);
        Name(vendor_, "Vendor");
        cWorldItem* stock = Box(vendor_, 26);
        ware_ = Into(stock, 0x0F52);
        ware_->value = 100;
    }
    // The amount is cast to 16 bits, so one call can make a pile of at most 65535 coins.
    void Gold(int32_t amount) {
        cWorldItem* coins = Into(pack_, kGold, static_cast<uint16_t>(amount));
        coins->pileable = 1;
    }
    // The vendor's serial travels in addx and the cursor picks the ware, so the handler gets both
    // sides of the sale.
    SlotOutput Buy() {
        addx[static_cast<uint32_t>(slot_)] = vendor_->serial;
        return Run(slot_, 224, ware_->serial);
    }
    int32_t slot_ = -1;
    cCharacter* buyer_ = nullptr;
    cCharacter* vendor_ = nullptr;
    cWorldItem* pack_ = nullptr;
    cWorldItem* ware_ = nullptr;
};

TEST_F(PlayerVendorTest, PaysAndTakesTheItem) {
    Gold(150);
    const SlotOutput out = Buy();
    EXPECT_EQ(out.messages, std::vector<std::string>{"Thank you."});
    // The price of 100 leaves the pack, 150 - 100 = 50, and lands in the vendor's holdGold. No
    // coins are placed in the vendor's containers for it.
    EXPECT_EQ(pack_->CountItems(kGold, -1, -1), 50);
    EXPECT_EQ(vendor_->holdGold, 100);
    EXPECT_EQ(ware_->contSerial, pack_->serial);
}

// Each refusal is set up alone and undone before the next, so the expected answer can come from
// one cause. The gold count after a refusal shows that nothing is taken before the checks are
// finished.
TEST_F(PlayerVendorTest, RefusalsKeepTheGold) {
    Gold(150);
    vendor_->SetOwnSerial(buyer_->serial);
    EXPECT_EQ(Buy().messages, std::vector<std::string>{"I work for you, you need not buy things from me!"});
    EXPECT_EQ(pack_->CountItems(kGold, -1, -1), 150);
    vendor_->SetOwnSerial(-1);

    // One coin more than the 150 in the pack, the smallest price that has to be refused.
    ware_->value = 151;
    EXPECT_EQ(Buy().messages, std::vector<std::string>{"You cannot afford that."});
    EXPECT_EQ(pack_->CountItems(kGold, -1, -1), 150);
    ware_->value = 100;

    // At this distance the purchase fails without any message, so the gold, the vendor's takings
    // and the ware's container are checked to prove that nothing happened.
    vendor_->pos.x = 100 + 17;
    EXPECT_TRUE(Buy().messages.empty());
    EXPECT_EQ(pack_->CountItems(kGold, -1, -1), 150);
    EXPECT_EQ(vendor_->holdGold, 0);
    EXPECT_NE(ware_->contSerial, pack_->serial);

    // The vendor comes back into reach first, otherwise the silent distance refusal would hide the
    // backpack message. Layer 0 then makes the pack impossible to find as a backpack.
    vendor_->pos.x = 102;
    buyer_->GetBackpack()->layer = 0;
    EXPECT_EQ(Buy().messages, std::vector<std::string>{"Time to buy a backpack"});
}

// ---- NPC deed ----

class NpcDeedTest : public NpcTargetTest {
protected:
    // The reply names only the creature. The handler finds the deed through the user's
    // lastUsedItem, so that field must hold the deed's serial before cursor 302 is answered.
    void SetUp() override {
        NpcTargetTest::SetUp();
        slot_ = Staff(0, 5, &user_);
        pack_ = Box(user_, 21);
        deed_ = Into(pack_, kDeedId);
        deed_->type = 307;
        user_->lastUsedItem = deed_->serial;
        pet_ = Npc();
        pet_->pos.x = 102;
        pet_->SetBody(0x00D9);
        pet_->SetOwnSerial(user_->serial);
    }
    bool Stored(const cCharacter* npc) const { return npc->doppelganger == -2 && deed_->morey == 1; }
    int32_t slot_ = -1;
    cCharacter* user_ = nullptr;
    cCharacter* pet_ = nullptr;
    cWorldItem* pack_ = nullptr;
    cWorldItem* deed_ = nullptr;
};

// Storing keeps the creature in the world but hides it, with doppelganger -2 as the stored mark,
// and moves it one tile diagonally from the user. The deed takes the creature's icon as its id, so
// the old id is kept in morez. The creature's serial goes to morex, and morey 1 marks the deed as
// full.
TEST_F(NpcDeedTest, OwnPetGoesIntoTheDeed) {
    Run(slot_, 302, pet_->serial);
    EXPECT_EQ(pet_->doppelganger, -2);
    EXPECT_EQ(pet_->hidden, 1);
    EXPECT_NE(pet_->priv & 0x04, 0);
    EXPECT_EQ(pet_->pos.x, user_->pos.x + 1);
    EXPECT_EQ(pet_->pos.y, user_->pos.y + 1);
    EXPECT_EQ(deed_->morez, kDeedId);
    EXPECT_EQ(deed_->GetId(), GetCreatureIcon(0x00D9));
    EXPECT_EQ(deed_->morex, pet_->serial);
    EXPECT_EQ(deed_->morey, 1);
}

TEST_F(NpcDeedTest, PlayersDeedOnlyTheirOwnNearCreaturesIntoAnEmptyDeedTheyCarry) {
    // Each row breaks one condition of an otherwise valid deed and pet, so a missing check shows
    // up as that row storing the creature.
    struct Case {
        const char* what;
        std::function<void(cCharacter*, cWorldItem*)> arrange;
    } const cases[] = {
        {"a town vendor", [](cCharacter* npc, cWorldItem*) { npc->SetOwnSerial(-1); }},
        {"four tiles away", [](cCharacter* npc, cWorldItem*) { npc->pos.x = 104; }},
        {"already stored", [](cCharacter* npc, cWorldItem*) { npc->doppelganger = -2; }},
        {"deed on the ground", [](cCharacter*, cWorldItem* deed) { deed->SetContSerial(-1); }},
        {"deed already full", [](cCharacter*, cWorldItem* deed) { deed->morey = 1; }},
        {"not a deed", [](cCharacter*, cWorldItem* deed) { deed->type = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pet for each row, while the single deed is reset field by field. A change left
        // from the previous row would cause a refusal for the wrong reason.
        pet_ = Npc();
        pet_->pos.x = 102;
        pet_->SetBody(0x00D9);
        pet_->SetOwnSerial(user_->serial);
        deed_->SetContSerial(pack_->serial);
        deed_->type = 307;
        deed_->morey = 0;
        deed_->SetId(kDeedId);
        c.arrange(pet_, deed_);
        // Read after the row's change, because two rows start from a stored mark or a full deed.
        // The test then asks for no further change and not for fixed values.
        const int32_t doppel = pet_->doppelganger;
        const int32_t morey = deed_->morey;
        Run(slot_, 302, pet_->serial);
        EXPECT_EQ(pet_->doppelganger, doppel);
        EXPECT_EQ(pet_->hidden, 0);
        EXPECT_EQ(deed_->morey, morey);
        EXPECT_EQ(deed_->GetId(), kDeedId);
    }
}

// Staff may store a vendor they do not own, and the deed may lie in someone else's pack: it is
// still in the player's pack here. The deed is again found through lastUsedItem, this time the
// staff character's.
TEST_F(NpcDeedTest, StaffDeedATownVendor) {
    cCharacter* gm = nullptr;
    const int32_t staff = Staff(1, 0, &gm);
    gm->lastUsedItem = deed_->serial;
    cCharacter* vendor = Npc();
    vendor->SetBody(0x0190);
    Run(staff, 302, vendor->serial);
    EXPECT_EQ(vendor->doppelganger, -2);
    EXPECT_EQ(deed_->morex, vendor->serial);
}
