// Characters made from characters: clones, split copies, the likeness pair,
// vendor stock copies and the guard call.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "gm/makeshop.h"
#include "map/regions.h"
#include "script_world_fixture.h"
#include "world/copies.h"

namespace {

// Collects what the world hooks report. It lives at file scope because the hook lambdas capture
// nothing and so can reach only objects like this one.
struct cRecorded {
    std::vector<uint16_t> sounds;
    std::vector<uint16_t> effects;
    int32_t warToggles = 0;
} recorded;

class CopiesTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        ScriptWorldTest::SetUp();
        // Item 1 has a layer, so a character can wear it on layer 5; item 2 has none and serves as
        // contents for packs and containers.
        UseScript(SLOT_ITEMS, "SECTION ITEM 1\n{\nID 1517\nLAYER 5\n}\nSECTION ITEM 2\n{\nID 0E21\n}\nEOF\n");
        // Section 1000 is the number GuardTest puts in its region's guard list and later looks for
        // in scriptNumber.
        UseScript(SLOT_NPC, "SECTION NPC 1000\n{\nNAME guard\n}\nEOF\n");
        recorded = cRecorded{};
    }
    // Buckets store record indexes and not serials, so the comparison uses index.
    static bool Holds(const SerialBucket& bucket, const cCharacter* ch) {
        const auto live = Live(bucket);
        return std::find(live.begin(), live.end(), ch->index) != live.end();
    }
    // Searches the cell that belongs to the character's present position. It therefore answers
    // whether the grid agrees with pos, and says nothing about entries in other cells.
    static bool CharInGrid(const cCharacter* ch) {
        const int32_t cell = cMapRegions::GetCell(ch->pos.x, ch->pos.y);
        // A slot of -1 both starts the walk and ends it. Grid entries for characters are shifted
        // by kGridCharOffset, so the index has to be shifted before comparing.
        for (int32_t at = mapRegions->NextCharSlot(cell, -1); at != -1; at = mapRegions->NextCharSlot(cell, at))
            if (mapRegions->GetCharEntry(cell, at) == ch->index + kGridCharOffset) return true;
        return false;
    }
    // The item's container becomes the character itself. The layer comes from the script, so
    // number 1 can afterwards be found on layer 5.
    static cWorldItem* Wear(cCharacter* ch, int32_t number) {
        cWorldItem* item = itemManager->CreateScriptItemLoose(number);
        item->SetContSerial(ch->serial);
        return item;
    }
};

// A copied record is of little use unless the serial, owner, spawner and grid tables know it too.
// The test compares the two ways of copying: a clone keeps equipment and waits to be placed, while
// a split copy is placed at once and has no pack.
TEST_F(CopiesTest, ClonesAndSplitCopiesAreFoundByEveryTable) {
    cCharacter* owner = CharAt(10, 10);
    cWorldItem* spawner = GroundItem(20, 20);
    spawner->type = 62;
    cCharacter* npc = CharAt(100, 100);
    npc->npc = 1;
    // Both links go through setters, since the checks below read the bucket tables and a bare
    // field store would not reach them.
    npc->SetOwnSerial(owner->serial);
    npc->SetSpawnSerial(spawner->serial);
    cWorldItem* pack = npc->CreateBackpack();
    cWorldItem* inner = itemManager->CreateScriptItemLoose(2);
    // These three values tell apart what a copied item keeps and what it drops: the owner carries
    // over, the spawn region and spawner do not.
    inner->spawnRegion = 4;
    inner->SetSpawnSerial(spawner->serial);
    inner->SetOwnSerial(owner->serial);
    pack->AddItem(inner, -1, -1, false);
    Wear(npc, 1);

    cCharacter* clone = cCharStuff::CloneNPC(npc, true);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->serial, npc->serial);
    EXPECT_EQ(clone->cloned, 1);
    EXPECT_TRUE(Holds(BucketOf(cownspsp, owner->serial), clone));
    EXPECT_TRUE(Holds(BucketOf(cspawnsp, spawner->serial), clone));
    // Two, because the clone inherits the spawner link and is counted beside the original.
    EXPECT_EQ(spawner->CountSpawnedChars(), 2);
    EXPECT_FALSE(CharInGrid(clone));  // the caller places it
    clone->SetPosition(101, 100, 0);
    EXPECT_TRUE(CharInGrid(clone));
    EXPECT_TRUE(CharInGrid(npc));
    ASSERT_NE(clone->GetItemOnLayer(5), nullptr);
    EXPECT_NE(clone->GetItemOnLayer(5), npc->GetItemOnLayer(5));
    ASSERT_NE(clone->GetBackpack(), nullptr);
    const auto copied = Inside(clone->GetBackpack());
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0]->spawnSerial, -1);
    EXPECT_EQ(copied[0]->spawnRegion, 0);
    EXPECT_EQ(copied[0]->ownSerial, owner->serial);
    EXPECT_EQ(spawner->CountSpawnedHere(), 0);

    // Refused because owner was never marked as an npc.
    EXPECT_EQ(cCharStuff::CloneNPC(owner, false), nullptr);

    // Fixes the random sequence, so that whatever the split draws from it comes out the same on
    // each run.
    ScopedSeed seed(3);
    // A nonzero count makes it visible that the split copy starts again from 0.
    npc->kills = 5;
    const int32_t before = charManager->GetCharCount();
    cCharStuff::SplitNPC(npc);
    ASSERT_EQ(charManager->GetCharCount(), before + 1);
    // The copy is found by elimination: the count has shown one new record, so it is the one that
    // is none of the three known characters.
    cCharacter* split = nullptr;
    cAllCharsIterator all;
    for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar())
        if (c != npc && c != clone && c != owner) split = c;
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->pos.x, 101);
    EXPECT_EQ(split->kills, 0);
    // In contrast to the clone, no SetPosition call was needed here.
    EXPECT_TRUE(CharInGrid(split));
    EXPECT_TRUE(CharInGrid(npc));
    EXPECT_TRUE(Holds(BucketOf(cspawnsp, spawner->serial), split));
    EXPECT_EQ(split->GetBackpack(), nullptr);  // a split copy carries nothing
}

// Three characters take part. The target takes on the model's looks and doubled abilities, while a
// backup record stores what the target was until EndDoppelganger puts it back.
TEST_F(CopiesTest, ALikenessAndItsEnd) {
    cCharacter* target = CharWithPack(200, 200);
    target->account = 3;
    CopyBounded(target->name, sizeof target->name, "Tgt");
    target->SetBody(0x190);
    target->strength = 50;
    target->baseSkill[25] = 400;
    Wear(target, 1);
    itemManager->CreateScriptItemLoose(2)->SetContSerial(target->GetBackpack()->serial);
    cCharacter* model = CharAt(300, 300);
    CopyBounded(model->name, sizeof model->name, "Model");
    model->SetBody(0x191);
    model->strength = 60;
    // Chosen to overflow: doubled it is 40000, above the 32767 limit. Likewise the skill of 40000
    // doubles to 80000 and stops at 65535, whereas 60 and 700 simply become 120 and 1400.
    model->intelligence = 20000;
    model->baseSkill[25] = 700;
    model->skill[40] = 40000;

    ASSERT_TRUE(cCharStuff::StartDoppelganger(model, target, 2));
    // The doppelganger field has three meanings: on the target it is the backup's serial, on the
    // backup it is -1, and on an ordinary character 0.
    cCharacter* backup = FindCharBySerial(target->doppelganger);
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->doppelganger, -1);
    EXPECT_EQ(backup->hidden, 1);
    EXPECT_EQ(backup->priv & 0x04, 0x04);
    EXPECT_EQ(backup->account, -1);  // nobody's to play
    EXPECT_EQ(backup->pos.x, 201);
    EXPECT_EQ(backup->pos.y, 201);
    EXPECT_STREQ(backup->name, "Tgt");
    EXPECT_EQ(target->account, 3);
    EXPECT_STREQ(target->name, "Model");
    EXPECT_EQ(target->GetBody(), 0x191);
    EXPECT_EQ(target->strength, 120);  // beyond the cap: the factor is not capped
    EXPECT_EQ(target->intelligence, 32767);  // but a product holds at the field's top
    EXPECT_EQ(target->baseSkill[25], 1400);
    EXPECT_EQ(target->skill[40], 65535);
    EXPECT_EQ(target->GetItemOnLayer(5), nullptr);  // the model wears nothing
    // Refused while the target still has a backup, as a second start would otherwise store the
    // borrowed likeness as the original.
    EXPECT_FALSE(cCharStuff::StartDoppelganger(model, target, 2));
    EXPECT_FALSE(cCharStuff::StartDoppelganger(target, target, 2));

    // The list is taken now because the backup gives up these items when the likeness ends; the
    // pointers are needed afterwards to check their deleted flags.
    std::vector<cWorldItem*> backupWears;
    int32_t cursor = 0;
    while (cWorldItem* i = backup->NextEquippedItem(cursor)) backupWears.push_back(i);
    ASSERT_FALSE(backupWears.empty());

    // Moves the target away from where the likeness began. The end must keep this position and not
    // bring back the stored one.
    target->SetPosition(250, 260, 0);
    ASSERT_TRUE(cCharStuff::EndDoppelganger(target));
    EXPECT_STREQ(target->name, "Tgt");
    EXPECT_EQ(target->account, 3);
    EXPECT_EQ(target->strength, 50);
    EXPECT_EQ(target->baseSkill[25], 400);
    EXPECT_EQ(target->doppelganger, 0);
    // Hidden and the 0x04 bit belonged to the backup's role, so they must not come back with the
    // restored record.
    EXPECT_EQ(target->hidden, 0);
    EXPECT_EQ(target->priv & 0x04, 0);
    EXPECT_EQ(target->pos.x, 250);
    EXPECT_EQ(target->pos.y, 260);
    EXPECT_TRUE(CharInGrid(target));
    ASSERT_NE(target->GetItemOnLayer(5), nullptr);
    EXPECT_EQ(Inside(target->GetBackpack()).size(), 1u);
    EXPECT_NE(backup->freeFlag, 0);
    for (cWorldItem* i : backupWears) EXPECT_NE(i->deleted, 0);
    EXPECT_FALSE(cCharStuff::EndDoppelganger(target));
}

// Covers the vendor's containers on layers 26 to 28. Items go into 26 and 28 while 27 stays empty,
// so the expected counts of 1, 0 and 1 would reveal swapped layers.
TEST_F(CopiesTest, VendorStockCopies) {
    cCharacter* vendor = CharAt(10, 10);
    vendor->npc = 1;
    cCommands::MakeShop(vendor);
    itemManager->CreateScriptItemLoose(2)->SetContSerial(vendor->GetItemOnLayer(26)->serial);
    itemManager->CreateScriptItemLoose(1)->SetContSerial(vendor->GetItemOnLayer(28)->serial);
    cCharacter* copy = charManager->NewChar(true);
    EXPECT_TRUE(cCharStuff::CopyShopPacks(vendor, copy));
    EXPECT_EQ(Inside(copy->GetItemOnLayer(26)).size(), 1u);
    EXPECT_EQ(Inside(copy->GetItemOnLayer(27)).size(), 0u);
    EXPECT_EQ(Inside(copy->GetItemOnLayer(28)).size(), 1u);
    LogCapture log;
    // The copy already has its containers from the first call, so the second one is refused with a
    // warning.
    EXPECT_FALSE(cCharStuff::CopyShopPacks(vendor, copy));
    EXPECT_TRUE(log.Contains('W', "copyshopbacks: p1a already set"));

    // A source without its layer-28 container: three new ones, yet false.
    itemManager->DeleteItem(vendor->GetItemOnLayer(28));
    cCharacter* other = charManager->NewChar(true);
    EXPECT_FALSE(cCharStuff::CopyShopPacks(vendor, other));
    for (uint8_t layer = 26; layer <= 28; ++layer) {
        cWorldItem* box = other->GetItemOnLayer(layer);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetId(), 0x2AF8);
        EXPECT_EQ(box->priv, 2);
    }
    // With shop cleared there is nothing to copy and the call succeeds, even though the vendor's
    // layer 28 container is still gone.
    vendor->shop = 0;
    EXPECT_TRUE(cCharStuff::CopyShopPacks(vendor, charManager->NewChar(true)));
}

TEST_F(CopiesTest, NestedContainersCopyDeep) {
    cWorldItem* source = GroundItem(1, 1);
    source->type = 1;
    cWorldItem* bag = itemManager->CreateScriptItemLoose(2);
    bag->type = 1;
    bag->SetContSerial(source->serial);
    itemManager->CreateScriptItemLoose(1)->SetContSerial(bag->serial);
    cWorldItem* target = GroundItem(2, 2);
    target->type = 1;
    // An item already in the target, which must be gone afterwards: the target ends with one item,
    // not two.
    itemManager->CreateScriptItemLoose(2)->SetContSerial(target->serial);
    EXPECT_TRUE(cCharStuff::ReplaceContainerContents(source, target));
    const auto top = Inside(target);
    ASSERT_EQ(top.size(), 1u);
    // A different record from bag, so the contents were duplicated and not moved; the next check
    // looks one level deeper.
    EXPECT_NE(top[0], bag);
    EXPECT_EQ(Inside(top[0]).size(), 1u);
    EXPECT_FALSE(cCharStuff::CopyContainerContents(nullptr, target));
}

// Adds a guarded region and recording hooks. The region, rectangle and count are globals, so they
// are saved before being changed and put back in TearDown.
class GuardTest : public CopiesTest {
protected:
    void SetUp() override {
        CopiesTest::SetUp();
        savedRegion_ = region[1];
        savedLocation_ = location[0];
        savedCount_ = locationCount;
        region[1].Reset();
        region[1].flags = 0x01;
        // Filling the whole list with one number makes the result independent of which entry is
        // picked.
        for (int32_t& g : region[1].guardNpcs) g = 1000;
        // Maps the square from 0 to 500 to region 1, which puts the witness moved to 700, 700
        // outside it.
        location[0] = cLocationRect{0, 0, 500, 500, 1};
        locationCount = 1;
        srvParms.GUARDSACTIVE = 1;
        worldHooks.soundEffect = [](const cCharacter*, uint16_t s) { recorded.sounds.push_back(s); };
        worldHooks.staticEffect = [](const cCharacter*, uint16_t e, uint8_t, uint8_t) { recorded.effects.push_back(e); };
        worldHooks.toggleWarMode = [](cCharacter*) { ++recorded.warToggles; };
    }
    void TearDown() override {
        region[1] = savedRegion_;
        location[0] = savedLocation_;
        locationCount = savedCount_;
        CopiesTest::TearDown();
    }
    cRegion savedRegion_{};
    cLocationRect savedLocation_{};
    int32_t savedCount_ = 0;
};

// The first case meets the conditions for a guard, and each later one changes a single thing that
// must prevent it.
TEST_F(GuardTest, WhoGetsAGuard) {
    struct Case {
        const char* what;
        std::function<void(cCharacter& criminal, cCharacter& witness)> setup;
        int32_t x;
        bool guard;
    } cases[] = {
        {"a crime in town", [](cCharacter&, cCharacter&) {}, 100, true},
        {"outside the guards' region", [](cCharacter&, cCharacter& w) { w.SetPosition(700, 700, 0); }, 100, false},
        {"a dead criminal", [](cCharacter& c, cCharacter&) { c.dead = 1; }, 100, false},
        {"a dead witness", [](cCharacter&, cCharacter& w) { w.dead = 1; }, 100, false},
        {"guards off", [](cCharacter&, cCharacter&) { srvParms.GUARDSACTIVE = 0; }, 100, false},
        {"an invulnerable criminal", [](cCharacter& c, cCharacter&) { c.priv |= 0x04; }, 100, false},
        {"a likeness backup", [](cCharacter& c, cCharacter&) { c.doppelganger = -1; }, 100, false},
        {"no position", [](cCharacter&, cCharacter&) {}, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Reset on each pass because the case with guards off leaves the setting at 0.
        srvParms.GUARDSACTIVE = 1;
        recorded = cRecorded{};
        cCharacter* criminal = CharAt(100, 100);
        cCharacter* witness = CharAt(102, 100);
        k.setup(*criminal, *witness);
        // Characters from earlier cases stay in the world, so the count is compared with this
        // value and not with a fixed number.
        const int32_t before = charManager->GetCharCount();
        SpawnGuard(criminal, witness, k.x, 101, 0);
        EXPECT_EQ(charManager->GetCharCount(), before + (k.guard ? 1 : 0));
        if (!k.guard) {
            EXPECT_TRUE(recorded.sounds.empty());
            continue;
        }
        cCharacter* guard = nullptr;
        cAllCharsIterator all;
        // Matching the attacker against this case's criminal picks out the new guard among the
        // characters present.
        for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar())
            if (c->scriptNumber == 1000 && c->npc == 1 && c->lifetime != 0 && c->GetAttacker() == criminal) guard = c;
        ASSERT_NE(guard, nullptr);
        EXPECT_EQ(guard->npcAiType, 4);
        EXPECT_EQ(guard->defender, 1);
        EXPECT_EQ(guard->GetCombatTarget(), criminal);
        EXPECT_EQ(guard->wanderMode, 2);
        EXPECT_EQ(guard->pos.x, 100);
        EXPECT_EQ(guard->pos.y, 101);
        // Both times are absolute clock values: with the clock at 5000, the guard lasts until
        // 30000 and may swing from 5300.
        EXPECT_EQ(guard->lifetime, 5000u + 25000u);
        EXPECT_EQ(guard->swingTime, 5000u + 300u);
        EXPECT_EQ(recorded.sounds, std::vector<uint16_t>{0x01FE});
        EXPECT_EQ(recorded.effects, std::vector<uint16_t>{0x372A});
        EXPECT_EQ(recorded.warToggles, 1);
        // Removes the guard so that it does not linger into the cases that follow.
        charManager->DeleteChar(guard);
    }
}

}  // namespace
