#pragma once
// A few fighters in an open field outside every region: players on socket
// pairs, NPCs without, weapons and packs, and skill checks that pass or fail
// by skill number.
#include <set>
#include <string>
#include <vector>

#include "combat/combat.h"
#include "core/accounts.h"
#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/worldtables.h"
#include "interact/interact_fixture.h"
#include "map/regions.h"
#include "server/mounts.h"
#include "support/support.h"

class CombatTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        savedRegion_ = region[kNoRegion];
        region[kNoRegion].flags = 0x40;  // magic hurts, no guards
        for (int s = 0; s < 256; ++s) region[kNoRegion].spellsAllowed[s] = 1;
        passing_.clear();
        worldHooks.checkSkill = [](cCharacter*, int32_t skill, int16_t, int16_t) {
            return passing_.count(skill) != 0;
        };
        worldHooks.toggleWarMode = ToggleWarMode;
        accountManager = &accounts_;
    }
    void TearDown() override {
        accountManager = nullptr;
        region[kNoRegion] = savedRegion_;
        InteractTest::TearDown();
    }

    // A player of an account of its own, online on a new connection.
    cCharacter* Player(int x, int y, int32_t* slot = nullptr, uint8_t dimension = 2) {
        cCharacter* c = nullptr;
        const int32_t s = Playing(x, y, dimension, &c);
        Fit(c);
        c->account = 100 + s;
        acctno[static_cast<uint32_t>(s)] = c->account;
        c->MarkOnline();
        if (slot != nullptr) *slot = s;
        return c;
    }

    static void Pass(std::initializer_list<int32_t> skills) { passing_ = skills; }

    // A human fighter with full vitals and no skills.
    static void Fit(cCharacter* c, int hp = 100) {
        c->SetBody(400);
        c->trueBody = 400;
        c->strength = 100;
        c->dexterity = 100;
        c->intelligence = 100;
        c->hp = hp;
        c->stamina = 100;
        c->mana = 100;
        c->region = kNoRegion;
        c->notoriety = 4;
    }
    static cCharacter* Npc(int x, int y, uint16_t body = 0x33, int hp = 100) {
        cCharacter* c = NewChar(x, y);
        Fit(c, hp);
        c->npc = 1;
        c->account = -1;
        c->SetBody(body);
        c->trueBody = body;
        return c;
    }
    static cWorldItem* Wield(cCharacter* c, uint16_t id, uint8_t layer = 1) {
        cWorldItem* w = Inside(c->serial, id);
        w->layer = layer;
        w->hp = 1000;
        w->spd = 35;
        return w;
    }
    static int ActionOf(const std::vector<SentPacket>& sent) {
        for (const auto& p : sent)
            if (p.id == 0x6E) return p.U16(5);
        return -1;
    }

    static inline std::set<int32_t> passing_;
    cRegion savedRegion_;
    cAccounts accounts_;
};
