/*
 * Runs packet tests on top of the game connection fixture. SetUp puts aside the global light
 * settings and the 256 regions, empties the regions, points accountManager at a member and
 * installs the senders; TearDown puts those globals back, so a test leaves no state for the next.
 * In between, a test places players, characters and items, makes a change in the world, and reads
 * what the connections were sent. Those packets can then be filtered by id, listed as text or
 * checked for length.
 */
#pragma once
// Game connections and a small world with the status, sound, light, effect
// and drawing senders installed; players are online on accounts of their own.
#include <algorithm>
#include <memory>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/worldtables.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/game_fixture.h"
#include "net/lightpackets.h"
#include "net/neighbours.h"
#include "net/packetlengths.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"

class PacketsTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        savedLight_ = timeLightParms;
        savedRegions_ = std::make_unique<cRegion[]>(256);
        // The copy has to be complete before the Reset loop runs, because TearDown rebuilds the
        // regions from it.
        for (uint32_t r = 0; r < 256; ++r) savedRegions_[r] = region[r];
        for (uint32_t r = 0; r < 256; ++r) region[r].Reset();
        packetNeighbours = cPacketNeighbours{};
        accountManager = &accounts_;
        InstallStatusPacketHooks();
        InstallSoundPacketHooks();
        InstallLightPacketHooks();
        InstallEffectHooks();
        InstallDrawingHooks();
    }

    void TearDown() override {
        // accounts_ dies with the fixture, so the global pointer must be cleared here or it would
        // dangle.
        accountManager = nullptr;
        packetNeighbours = cPacketNeighbours{};
        worldHooks = cWorldHooks{};
        timeLightParms = savedLight_;
        for (uint32_t r = 0; r < 256; ++r) region[r] = savedRegions_[r];
        GameNetTest::TearDown();
    }

    // A game connection whose character is in the world and online.
    int32_t Player(int x, int y, uint8_t dimension = 2, cCharacter** out = nullptr) {
        cCharacter* ch = nullptr;
        const int32_t slot = Playing(x, y, dimension, &ch);
        // The first player of a test gets account 10, the next 11. The character and its slot in
        // acctno must hold the same number.
        ch->account = nextAccount_++;
        acctno[static_cast<uint32_t>(slot)] = ch->account;
        ch->MarkOnline();
        if (out) *out = ch;
        return slot;
    }

    static cCharacter* Npc(int x, int y, uint8_t plane = 0) {
        cCharacter* c = NewChar(x, y, plane);
        c->npc = 1;
        c->account = -1;
        return c;
    }

    static cWorldItem* Wear(cCharacter* wearer, uint16_t id, uint8_t layer, uint16_t colour = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        item->SetColor(colour);
        item->layer = layer;
        // The item hangs on the wearer by container serial and layer; unlike Ground, it is not
        // added to mapRegions.
        item->SetContSerial(wearer->serial);
        return item;
    }

    static cWorldItem* Ground(int x, int y, uint16_t id = 0x0EED, uint8_t plane = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetId(id);
        // The position is complete before AddItem, so the item enters the map where it stays.
        // Height is fixed at 0.
        item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, plane);
        mapRegions->AddItem(item);
        return item;
    }

    // Everything each slot was sent, read once.
    std::vector<std::vector<SentPacket>> SentAll(const std::vector<int32_t>& slots) {
        std::vector<std::vector<SentPacket>> out;
        for (int32_t s : slots) out.push_back(Sent(s));
        return out;
    }

    static std::vector<SentPacket> Only(const std::vector<SentPacket>& sent, uint8_t id) {
        std::vector<SentPacket> out;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(out), [id](const SentPacket& p) { return p.id == id; });
        return out;
    }

    static std::string Ids(const std::vector<SentPacket>& sent) {
        std::string out;
        char hex[8];
        for (const SentPacket& p : sent) {
            // Two digits and a space for each packet: 0x0B then 0xC7 give "0B C7 ", trailing space
            // included.
            snprintf(hex, sizeof hex, "%02X ", p.id);
            out += hex;
        }
        return out;
    }

    // A fixed-length packet has exactly the client's length for its id.
    static void ExpectClientLength(const SentPacket& p) {
        const uint32_t fixed = PacketLength(p.id);
        // A failed ASSERT leaves this helper, not the calling test.
        ASSERT_NE(fixed, kUnknownPacket);
        if (fixed != kVariableLength)
            EXPECT_EQ(p.Size(), fixed) << std::hex << int(p.id);
        else
            EXPECT_EQ(p.U16(1), p.Size()) << std::hex << int(p.id);
    }

    int Count(char level, const std::string& fragment) const {
        int n = 0;
        // A line counts once, however often the fragment occurs in it.
        for (const auto& l : lines_)
            if (l.level == level && l.text.find(fragment) != std::string::npos) ++n;
        return n;
    }

    cAccounts accounts_;
    int32_t nextAccount_ = 10;

private:
    cTimeLightParms savedLight_;
    std::unique_ptr<cRegion[]> savedRegions_;
};
