/*
 * Sets up a crafter who can use skills as a connected player, and supplies helpers to read back
 * what the server sends. SetUp builds on the crafting fixture, then ties the character's account
 * to its connection slot and marks it online with no cursor pending. Other does the same for
 * further players. TearDown clears the global hooks and the account pointer before the base
 * fixture goes, since they would outlive this object.
 */
#pragma once
// The crafting fixture with the skill-use entries installed, an account
// table so that players count as online, and readers of the cursors and
// sounds the skills send.
#include <string>
#include <vector>

#include "core/accounts.h"
#include "interact/dbl_single_click.h"
#include "server/actions.h"
#include "server/checks.h"
#include "skills/crafting_fixture.h"

class SkillUseTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        accountManager = &accounts_;
        InstallSkillUseEntries();
        ch_->account = nextAccount_++;
        acctno[static_cast<uint32_t>(slot_)] = ch_->account;
        ch_->MarkOnline();
        targetNumber[static_cast<uint32_t>(slot_)] = -1;
    }
    void TearDown() override {
        actionEntries.skillUse = nullptr;
        checkEntries.trackingDirection = nullptr;
        useEntries.Reset();
        accountManager = nullptr;
        CraftTest::TearDown();
    }

    // Another player online on a connection of its own.
    int32_t Other(cCharacter** out, const char* name, int x, int y) {
        const int32_t slot = Playing(x, y, 2, out);
        snprintf((*out)->name, sizeof (*out)->name, "%s", name);
        (*out)->account = nextAccount_;
        acctno[static_cast<uint32_t>(slot)] = nextAccount_++;
        (*out)->MarkOnline();
        // Reading the queue empties it, so a test sees only what follows the arrival.
        Sent(slot);
        return slot;
    }
    static cCharacter* Npc(const char* name, int x, int y, uint16_t body, uint8_t plane = 0) {
        cCharacter* c = NewChar(x, y, plane);
        c->npc = 1;
        c->account = -1;
        c->SetBody(body);
        snprintf(c->name, sizeof c->name, "%s", name);
        return c;
    }
    static std::vector<uint16_t> Sounds(const std::vector<SentPacket>& sent) {
        std::vector<uint16_t> out;
        for (const auto& p : OfId(sent, 0x54)) out.push_back(p.U16(2));
        return out;
    }
    // Milliseconds left, 0 for an unset timer. A deadline already past would wrap to a huge value.
    static uint32_t DelayLeft(const cTimeout& t) { return t.IsSet() ? t.deadline - servertime : 0; }

    cAccounts accounts_;
    int32_t nextAccount_ = 20;
};
