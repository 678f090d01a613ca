#pragma once
// Crafters working one item on another through the packet dispatcher: the
// item double-clicked first (the last used item) in the backpack, in a bag,
// on the ground or with someone else, and the timed effects ready to run.
#include "skills/crafttarget_fixture.h"
#include "magic/necroreagents.h"
#include "server/TmpEff.h"

enum class At { Pack, Bag, Near, Far, OtherPack };

class ProcessingTest : public CraftTargetTest {
protected:
    void SetUp() override {
        CraftTargetTest::SetUp();
        InstallProcessingTargets();
        InstallAlchemyEntries();
        InstallNecroReagentTargets();
        tmpEffects.Clear();
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
    }
    void TearDown() override {
        tmpEffects.Clear();
        tmpEffectEntries = cTmpEffectEntries{};
        CraftTargetTest::TearDown();
    }

    // An item of `amount` where the case puts it, relative to the crafter.
    cWorldItem* Place(At at, uint16_t id, uint16_t amount = 1, uint16_t colour = 0) {
        cWorldItem* item = nullptr;
        switch (at) {
        case At::Pack: item = Inside(pack_->serial, id); break;
        case At::Bag: item = Inside(Bag()->serial, id); break;
        case At::Near: item = Station(id, 1); break;
        case At::Far: item = Station(id, 5); break;
        case At::OtherPack: {
            cCharacter* other = NewChar(ch_->pos.x + 1, ch_->pos.y);
            Online(other);
            item = Inside(PackOf(other)->serial, id);
            break;
        }
        }
        item->amount = amount;
        item->SetColor(colour);
        return item;
    }
    // The crafter double-clicked `item` before the cursor came.
    void Use(const cWorldItem* item) { ch_->lastUsedItem = item != nullptr ? item->serial : -1; }
};
