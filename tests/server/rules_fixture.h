/*
 * Builds the world that rules tests run in, on top of the packet fixture. SetUp saves the server
 * parameters and the first two location rectangles, replaces them with a town and an arena,
 * installs the hooks and loads a script with one guard NPC; TearDown puts the saved values back.
 * Tests place characters with Innocent and Creature and let a rule act on them. They then read the
 * outcome from the world through Guards, or from the sent packets through SysTexts, Emotes and
 * OfId.
 */
#pragma once
// A small world for the rules of fights and death: a guarded town with its
// guards, an arena with its exit and open land around them; players online
// on game connections of their own, NPCs, the server's packet routes and
// the senders installed.
#include <filesystem>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/itempackets.h"
#include "net/packets_fixture.h"
#include "server/death.h"
#include "server/housekeeping.h"
#include "server/notoriety.h"
#include "society/guildstones.h"
#include "support/support.h"

namespace rules {

// The town is guarded; the arena lies east of it; the rest is open land.
constexpr int kTownX = 200, kTownY = 200;
// The middle of the arena's rectangle, which SetUp lays from 1000,100 to 1100,200.
constexpr int kArenaX = 1050, kArenaY = 150;
// Outside both rectangles of SetUp, so neither the town's nor the arena's rules apply here.
constexpr int kOpenX = 2000, kOpenY = 2000;
// South of the arena, whose rectangle ends at y 200: a character sent here has really left it.
constexpr uint16_t kArenaExitX = 1050, kArenaExitY = 300;
// Must equal the section number in the npc.scp that SetUp writes; Guards also recognises guards by
// it.
constexpr int32_t kGuardNpc = 1000;
constexpr uint8_t kTownRegion = 1, kArenaRegion = 2;

class RulesTest : public PacketsTest {
protected:
    void SetUp() override {
        PacketsTest::SetUp();
        UseServerRoutes();
        savedParms_ = srvParms;
        // The count of two must match the size of savedLocations_, the entries SetUp overwrites
        // and the loop in TearDown.
        for (uint32_t i = 0; i < 2; ++i) savedLocations_[i] = location[i];
        savedLocationCount_ = locationCount;
        region[kTownRegion].flags = 0x01;
        // All guard entries name the same NPC, so whichever one is picked, the guard has script
        // number 1000.
        for (int32_t& g : region[kTownRegion].guardNpcs) g = kGuardNpc;
        region[kArenaRegion].arena = 1;
        region[kArenaRegion].arenaExit = cCoord(kArenaExitX, kArenaExitY, 5, 0);
        location[0] = cLocationRect{100, 100, 400, 400, kTownRegion};
        location[1] = cLocationRect{1000, 100, 1100, 200, kArenaRegion};
        // Limits the table to the two rectangles above, so locations left by other code play no
        // part.
        locationCount = 2;
        srvParms.GUARDSACTIVE = 1;
        srvParms.MAXKILLS = 4;
        srvParms.CRIMINAL_TIME = 120;
        srvParms.PERSECUTION = 0;
        srvParms.ANIMALS_GUARDED = 0;
        srvParms.PVP_LOG = 0;
        srvParms.SHOWDEATHANIM = 1;
        // Logs go into the test's temporary directory. The path keeps its closing slash, and the
        // directory is created on the next line.
        snprintf(srvParms.LOGGINGPATH, sizeof srvParms.LOGGINGPATH, "%s/logs/", dir_.c_str());
        std::filesystem::create_directory(Path("logs"));
        // Points at a member of this fixture, so TearDown has to clear it before the object goes.
        guildManager = &guilds_;
        InstallMessageHooks();
        InstallItemPacketHooks();
        InstallRefreshHook();
        InstallNotorietyHooks();
        InstallDeathHooks();
        // A fixed seed makes the random outcomes the same in each run.
        SeedRandom(31);
        ASSERT_TRUE(WriteFileText(Path("npc.scp"), "SECTION NPC 1000\n{\nNAME the guard\nID 0190\nSTR 100\n}\nEOF\n"));
        // Keeps what loading the script prints out of the test's output; it lasts to the end of
        // SetUp.
        ConsoleCapture quiet;
        // The slot owns its script, so the old one is deleted before the pointer is replaced.
        delete scriptSlots[SLOT_NPC];
        scriptSlots[SLOT_NPC] = new cScript(Path("npc.scp").c_str(), 0);
    }

    void TearDown() override {
        ResetScriptManager();
        guildManager = nullptr;
        for (uint32_t i = 0; i < 2; ++i) location[i] = savedLocations_[i];
        locationCount = savedLocationCount_;
        srvParms = savedParms_;
        PacketsTest::TearDown();
    }

    // An innocent player online in the town (or wherever it is put).
    int32_t Innocent(int x, int y, cCharacter** out, const char* name) {
        // Player fills in *out, which is read straight afterwards, so out must not be null. The
        // return value is the player's connection slot.
        const int32_t slot = Player(x, y, 2, out);
        cCharacter* c = *out;
        c->SetBody(0x0190);
        c->trueBody = 0x0190;
        c->criminalTime = -1;
        // Set by hand, whereas Creature lets UpdateNotoriety work it out.
        c->notoriety = kNotoInnocent;
        c->hp = c->strength = 50;
        snprintf(c->name, sizeof c->name, "%s", name);
        return slot;
    }
    static cCharacter* Creature(int x, int y, int32_t ai, uint16_t body, const char* name) {
        cCharacter* c = Npc(x, y);
        c->SetBody(body);
        c->trueBody = body;
        c->npcAiType = ai;
        c->hp = c->strength = 40;
        snprintf(c->name, sizeof c->name, "%s", name);
        // Comes last so that it judges the finished creature, with its body and AI type already
        // set.
        UpdateNotoriety(c);
        return c;
    }

    // Guards standing in the world now.
    static std::vector<cCharacter*> Guards() {
        std::vector<cCharacter*> out;
        cAllCharsIterator all;
        // Walks all characters until the iterator gives null. The npc test keeps out a player who
        // happens to carry the same script number.
        for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar())
            if (c->scriptNumber == kGuardNpc && c->npc) out.push_back(c);
        return out;
    }

    static std::vector<std::string> SysTexts(const std::vector<SentPacket>& sent) {
        std::vector<std::string> out;
        for (const auto& p : sent)
            if (p.id == 0x1C && p.U32(3) == kSystemSpeakerSerial) out.push_back(p.Text(44));
        return out;
    }
    // Emotes (speech type 2) among the packets: speaker serial and text.
    static std::vector<std::pair<uint32_t, std::string>> Emotes(const std::vector<SentPacket>& sent) {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (const auto& p : sent)
            if (p.id == 0x1C && p.U8(9) == kSpeechEmote) out.push_back({p.U32(3), p.Text(44)});
        return out;
    }
    static std::vector<SentPacket> OfId(const std::vector<SentPacket>& sent, uint8_t id) {
        std::vector<SentPacket> out;
        for (const auto& p : sent)
            if (p.id == id) out.push_back(p);
        return out;
    }

    cSrvParms savedParms_{};
    cLocationRect savedLocations_[2]{};
    int32_t savedLocationCount_ = 0;
    cGuildStuff guilds_;
};

}  // namespace rules
