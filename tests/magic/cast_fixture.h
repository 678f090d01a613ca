#pragma once
// Staff and players casting older spells on socket pairs: a small spell
// table, skill checks answered per skill, attacks recorded, and the target
// cursor 100 answered as the client would.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/globalstate.h"
#include "gm/gm_fixture.h"
#include "magic/magic.h"
#include "magic/spell_fixture.h"
#include "server/TmpEff.h"

// Every spell costs 5 mana and one black pearl; 5 and 66 can be reflected.
inline std::string CastTable() {
    std::string text = "SECTION SPELLTABLE\n{\n";
    for (int n : {1, 4, 5, 6, 7, 11, 12, 13, 15, 18, 22, 29, 30, 31, 32, 37, 41, 42, 43, 44, 51, 53, 56, 59, 66}) {
        text += "SPELL " + std::to_string(n) +
                "\nENABLE 1\nCIRCLE 1\nMANA 5\nLOSKILL 300\nHISKILL 800\nACTION 10\nDELAY 5\nMANTRA Uus\n"
                "TARG Select the target\nPEARL 1\n";
        if (n == 5 || n == 66) text += "REFLECT 1\n";
    }
    return text + "SPELL 0\n}\nEOF\n";
}

class CastTest : public GmTest {
protected:
    void SetUp() override {
        GmTest::SetUp();
        table_ = std::make_unique<ScopedSpells>(CastTable());
        for (bool& p : passes_) p = false;
        asked_.clear();
        attacks_.clear();
        worldHooks.checkSkill = [](cCharacter*, int32_t skill, int16_t, int16_t) {
            asked_.push_back(skill);
            return skill >= 0 && skill < 64 && passes_[skill];
        };
        worldHooks.beginAttack = [](cCharacter* a, cCharacter* b) { attacks_.emplace_back(a->serial, b->serial); };
        worldHooks.fizzle = &cMagic::Fizzle;
        SetTargetCallback(100, &cMagic::SpellTarget);
        SetTargetCallback(171, [](const TargetContext& t) { cMagic::CreateItemAtTarget(t.slot); });
        tmpEffects.Clear();
        slot_ = Playing(100, 100, 2, &me_);
        Ready(me_);
        me_->mana = 50;
        pack_ = Pack(me_);
        pearls_ = Carried(pack_, 0x0F7A, 10);
        Sent(slot_);
    }
    void TearDown() override {
        tmpEffects.Clear();
        table_.reset();
        GmTest::TearDown();
    }

    static void Ready(cCharacter* c) {
        c->region = kNoRegion;
        c->notoriety = 4;
        c->strength = 100;
        c->hp = 50;
        c->intelligence = 60;
    }
    // Another player in the world, on a connection of his own.
    cCharacter* Other(int x, int y, uint8_t plane = 0) {
        cCharacter* c = NewChar(x, y, plane);
        Ready(c);
        Online(c);
        return c;
    }
    static cWorldItem* Pack(cCharacter* c) {
        cWorldItem* pack = itemManager->NewItem(true);
        pack->SetId(0x0E75);
        pack->layer = 21;
        pack->type = 1;
        EXPECT_TRUE(pack->SetContSerial(c->serial));
        return pack;
    }
    static cWorldItem* Carried(cWorldItem* container, uint16_t id, uint16_t amount = 1) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->amount = amount;
        item->pos = cCoord(50, 50, 0, 0);
        EXPECT_TRUE(item->SetContSerial(container->serial));
        return item;
    }

    // The spell waits for its target: the cast delay ran out and cursor
    // 100 went out.
    void Waiting(int32_t spell, int32_t source = 0) {
        currenspelltype[static_cast<uint32_t>(slot_)] = source;
        me_->spellSource = static_cast<uint8_t>(source);
        me_->spellNumber = spell;
        me_->casting = 1;
        cMagic::AfterCastDelay(slot_, me_);
        Sent(slot_);
    }
    // Waits for the target, then the reply on the character.
    SlotOutput CastOn(int32_t spell, const cCharacter* target, int32_t source = 0) {
        Waiting(spell, source);
        Answer(slot_, static_cast<uint32_t>(target->serial), target->pos.x, target->pos.y, target->pos.z);
        return Output(slot_);
    }
    const TmpEffect* LastEffect() const {
        return tmpEffects.Count() > 0 ? tmpEffects.At(tmpEffects.Count() - 1) : nullptr;
    }

    static inline bool passes_[64];
    static inline std::vector<int32_t> asked_;
    static inline std::vector<std::pair<int32_t, int32_t>> attacks_;
    std::unique_ptr<ScopedSpells> table_;
    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    cWorldItem* pack_ = nullptr;
    cWorldItem* pearls_ = nullptr;
};
