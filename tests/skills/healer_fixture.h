#pragma once
// A healer (or lore user) answering the bandage and lore cursors through the
// packet dispatcher, patients built by body, skills, poison and notoriety,
// and the timed effects read back.
#include <string>
#include <vector>

#include "gm/itemtargets.h"
#include "gm/targeting.h"
#include "net/prompts.h"
#include "server/TmpEff.h"
#include "skills/skilluse_fixture.h"
#include "testclient.h"

constexpr uint16_t kHumanBody = 0x0190;
constexpr uint16_t kDogBody = 0x00D9;

class HealerTest : public SkillUseTest {
protected:
    void SetUp() override {
        SkillUseTest::SetUp();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        InstallHealingTarget();
        InstallLoreTargets();
        tmpEffects.Clear();
        tmpEffectEntries = cTmpEffectEntries{};
        ASSERT_TRUE(tmpEffects.Reserve(charManager->GetCapacity() * kEffectsPerCharSlot));
        ch_->SetBody(kHumanBody);
        ch_->strength = 100;
        ch_->hp = 100;
        ch_->notoriety = 4;
    }
    void TearDown() override {
        tmpEffects.Clear();
        itemTargetEntries = cItemTargetEntries{};
        ResetTargetCallbacks();
        SkillUseTest::TearDown();
    }

    // Base and effective value alike.
    static void SetSkill(cCharacter* c, int32_t skill, uint16_t value) {
        c->baseSkill[skill] = value;
        c->skill[skill] = value;
    }
    // A patient beside the healer: a player on its own connection for a
    // human body, an NPC otherwise.
    cCharacter* Patient(uint16_t body, int dx = 1, const char* name = "Pat") {
        cCharacter* p = nullptr;
        if (body == kHumanBody) {
            patientSlot_ = Other(&p, name, ch_->pos.x + dx, ch_->pos.y);
        } else {
            p = Npc(name, ch_->pos.x + dx, ch_->pos.y, body);
        }
        p->SetBody(body);
        p->strength = 100;
        p->hp = 100;
        p->notoriety = 4;
        return p;
    }
    // A pile of bandages in the pack, double-clicked last.
    cWorldItem* Bandages(uint16_t amount = 5) {
        cWorldItem* b = Stack(0x0E21, amount);
        ch_->lastUsedItem = b->serial;
        return b;
    }

    // The cursor as the server sends it, answered on the object.
    std::vector<SentPacket> OnChar(int32_t cursor, const cCharacter* c) {
        TargetCursor(slot_, cursor, "?");
        Sent(slot_);
        Dispatch(slot_, testclient::TargetReplyPacket(static_cast<uint32_t>(cursor), static_cast<uint32_t>(c->serial),
                                                       c->pos.x, c->pos.y, c->pos.z, c->GetBody()));
        return Sent(slot_);
    }
    std::vector<SentPacket> OnItem(int32_t cursor, const cWorldItem* item) {
        TargetCursor(slot_, cursor, "?");
        Sent(slot_);
        Dispatch(slot_, testclient::TargetReplyPacket(static_cast<uint32_t>(cursor),
                                                       static_cast<uint32_t>(item->serial), item->pos.x, item->pos.y,
                                                       item->pos.z, item->GetId()));
        return Sent(slot_);
    }

    // The timed effect of a number on a character; null when none runs.
    static const TmpEffect* EffectOn(const cCharacter* c, uint8_t number) {
        for (int32_t i = 0; i < tmpEffects.Count(); ++i) {
            const TmpEffect* e = tmpEffects.At(i);
            if (e->destination == c->serial && e->number == number) return e;
        }
        return nullptr;
    }

    int32_t patientSlot_ = -1;
};
