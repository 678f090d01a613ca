#pragma once
// Staff at socket-pair connections: typed command lines go to the command
// dispatcher, target replies through the packet dispatcher, and what each
// slot was sent comes back as system message texts and cursor numbers.
#include <string>
#include <vector>

#include "core/pwworker.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "gm/targeting.h"
#include "net/game_fixture.h"

struct SlotOutput {
    std::vector<std::string> messages;  // system messages, in order
    std::vector<int32_t> cursors;       // target numbers of the cursors sent
    std::vector<SentPacket> packets;    // everything, decoded
};

class GmTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        UseServerRoutes();
        commandManager = new cCommands();
        commandEntries = cCommandEntries{};
        ResetTargetCallbacks();
        InstallTargetHandlers();
        for (uint32_t i = 0; i < 256; ++i)
            for (uint32_t w = 0; w < 7; ++w) metagm[i][w] = 0;
        for (uint32_t i = 0; i < 3; ++i) boltAnimation[i] = 0;
    }

    void TearDown() override {
        delete commandManager;
        commandManager = nullptr;
        ResetTargetCallbacks();
        GameNetTest::TearDown();
    }

    // A playing character on its own connection.
    int32_t Staff(uint8_t priv, int32_t account, cCharacter** out = nullptr) {
        cCharacter* ch = nullptr;
        const int32_t slot = Playing(100, 100, 2, &ch);
        ch->priv = priv;
        ch->account = account;
        for (int32_t& w : ch->priv3) w = 0;
        if (out) *out = ch;
        return slot;
    }

    static void Grant(cCharacter* ch, const char* command) {
        const int32_t row = FindCommandRow(command);
        ASSERT_GE(row, 0) << command;
        const CommandTableEntry& e = commandTable[row];
        if (e.word != kNoClearance) ch->priv3[e.word] |= static_cast<int32_t>(1u << e.bit);
    }

    static void GrantAll(cCharacter* ch) {
        for (int32_t& w : ch->priv3) w = -1;
    }

    SlotOutput Output(int32_t slot) {
        SlotOutput out;
        out.packets = Sent(slot);
        for (const SentPacket& p : out.packets) {
            if (p.id == 0x1C) {
                serverstream::Speech s;
                if (serverstream::ReadSpeech(p, &s, nullptr)) out.messages.push_back(s.text);
            } else if (p.id == 0x6C && p.Size() >= 6) {
                out.cursors.push_back(static_cast<int32_t>(p.U32(2)));
            }
        }
        return out;
    }

    // The command, then the next pass's finishing of password jobs it handed over.
    void Say(int32_t slot, const std::string& line) {
        commandManager->Dispatch(slot, line);
        passwordWorker.RunFinished();
    }

    static size_t CountSent(const std::vector<SentPacket>& sent, uint8_t id) {
        size_t n = 0;
        for (const SentPacket& p : sent) n += p.id == id ? 1 : 0;
        return n;
    }

    // A target reply 0x6C as the client sends it.
    static Bytes Reply(uint32_t cursor, uint32_t serial, uint16_t x, uint16_t y, int8_t z, uint16_t model) {
        Bytes b(19, 0);
        b[0] = 0x6C;
        b[1] = 0x01;
        for (int i = 0; i < 4; ++i) b[2 + i] = static_cast<uint8_t>(cursor >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) b[7 + i] = static_cast<uint8_t>(serial >> (24 - 8 * i));
        b[11] = static_cast<uint8_t>(x >> 8);
        b[12] = static_cast<uint8_t>(x);
        b[13] = static_cast<uint8_t>(y >> 8);
        b[14] = static_cast<uint8_t>(y);
        b[16] = static_cast<uint8_t>(z);
        b[17] = static_cast<uint8_t>(model >> 8);
        b[18] = static_cast<uint8_t>(model);
        return b;
    }

    // Replies on the object under the cursor number the slot was last sent.
    void Answer(int32_t slot, uint32_t serial, uint16_t x = 100, uint16_t y = 100, int8_t z = 0,
                uint16_t model = 0) {
        Dispatch(slot, Reply(static_cast<uint32_t>(targetNumber[static_cast<uint32_t>(slot)]), serial, x, y, z, model));
    }

    cWorldItem* GroundItem(int8_t z = 0) {
        cWorldItem* item = itemManager->NewItem(true);
        item->SetContSerial(-1);
        item->MoveTo(101, 100, z);
        item->amount = 1;
        return item;
    }

    cCharacter* Npc(int8_t z = 0) {
        cCharacter* npc = NewChar(102, 100);
        npc->account = -1;
        npc->npc = 1;
        npc->pos.z = z;
        return npc;
    }
};
