// Crimes in the shipped town on the real server binary: an earthquake among
// innocents leaves the shard answering and its characters few, and a crime
// repeated while the guard it called still hunts calls no second guard.
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/demoplayer_fixture.h"

namespace {

constexpr uint16_t kEarthquakeScroll = 0x1F65;
constexpr uint16_t kFeeblemindScroll = 0x1F30;
constexpr int kCommoner = 1100;

class CrimesEndToEnd : public DemoPlayerTest {
protected:
    CrimesEndToEnd() : DemoPlayerTest("crimes-pass") {}

    // Every new character carries a book, the scrolls the crimes are done
    // with and reagents.
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/newbie.scp",
                                  "SECTION DEFAULT\n{\nPACKITEM 1023\nPACKITEM 6057\nPACKITEM 1242\nPACKITEM 1242\n"
                                  "PACKITEM 1242\nPACKITEM 1031\nPACKITEM 1033\nPACKITEM 1034\nPACKITEM 1036\n}\n\nEOF\n"));
    }

    void EnterAs(testclient::Client& c, const std::string& account, uint8_t str, uint8_t intel) {
        testclient::NewCharacter hero;
        hero.name = account;
        hero.strength = str;
        hero.dexterity = 10;
        hero.intelligence = intel;
        ASSERT_TRUE(EnterAsNew(c, account, password_, hero)) << c.Error();
        pack_ = WornOnLayer(c.Entered(), c.Me().serial, 21);
        ASSERT_NE(pack_, 0u);
        c.Drain(100);
        ReadPack(c);
    }

    // Staff answer a command's cursor on a character or a spot.
    static void StaffOn(testclient::Client& gm, const std::string& command, uint32_t serial, uint16_t x, uint16_t y,
                        int8_t z) {
        ASSERT_TRUE(gm.Send(testclient::SpeechPacket(command)));
        serverstream::Packet cursor;
        ASSERT_TRUE(Await(gm, 0x6C, &cursor)) << command << ": " << gm.Error();
        ASSERT_TRUE(gm.Send(testclient::TargetReplyPacket(cursor.U32(2), serial, x, y, z)));
    }

    // A commoner of the shipped scripts added beside the spot, held still by
    // staff; its serial from the staff client's view.
    static uint32_t AddCommoner(testclient::Client& gm, uint16_t x, uint16_t y, int8_t z) {
        gm.Drain(100);
        StaffOn(gm, "'ADDNPC " + std::to_string(kCommoner), 0, x, y, z);
        uint32_t serial = 0;
        for (int round = 0; round < 4 && serial == 0; ++round)
            for (const auto& p : gm.Drain(300))
                if (p.id == 0x78 && p.U16(9) == x && p.U16(11) == y) serial = p.U32(3);
        if (serial == 0) return 0;
        StaffOn(gm, "'FREEZE", serial, x, y, z);
        gm.Drain(200);
        return serial;
    }

    // The serials of the guards called within the packets: each says one of
    // its two lines as it comes.
    static void CountGuards(const std::vector<serverstream::Packet>& packets, std::set<uint32_t>* guards,
                            int* criminalNotices) {
        for (const auto& p : packets) {
            serverstream::Speech s;
            if ((p.id != 0x1C && p.id != 0xAE) || !serverstream::ReadSpeech(p, &s, nullptr)) continue;
            if (s.text == "Thou shalt regret thine actions, swine!" || s.text == "Death to all Evil!")
                guards->insert(s.serial);
            if (s.text == "You are now a criminal!" && criminalNotices != nullptr) ++*criminalNotices;
        }
    }

    // The characters the world file holds after the stop's save.
    int SavedCharacters() const {
        std::ifstream in(world_ + "/orvpcs.wsc");
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            if (line.rfind("SECTION CHARACTER ", 0) == 0) ++count;
        return count;
    }

    // The dagger every new character holds goes into the pack, so both
    // hands are free for casting.
    void FreeHands(testclient::Client& c) {
        const uint32_t dagger = WornOnLayer(c.Entered(), c.Me().serial, 1);
        ASSERT_NE(dagger, 0u);
        ASSERT_TRUE(c.Send(testclient::PickUpPacket(dagger, 1)));
        ASSERT_TRUE(c.Send(testclient::DropPacket(dagger, 60, 60, 0, pack_)));
        c.Drain(200);
    }
};

TEST_F(CrimesEndToEnd, AnEarthquakeAmongInnocentsCallsOneGuardAndTheShardAnswers) {
    cTestServer server;
    Start(server, true);
    if (HasFatalFailure()) return;
    testclient::Client gm;
    ASSERT_TRUE(EnterAsNew(gm, "admin", password_, "Warden")) << gm.Error();
    testclient::Client walker;
    EnterAs(walker, "walker", 30, 10);
    if (HasFatalFailure()) return;
    testclient::Client mage;
    EnterAs(mage, "quaker", 10, 60);
    if (HasFatalFailure()) return;
    const uint32_t scroll = InPack(kEarthquakeScroll);
    ASSERT_NE(scroll, 0u);
    FreeHands(mage);
    if (HasFatalFailure()) return;
    Master(gm, mage, "MAGERY");
    if (HasFatalFailure()) return;

    // Innocents all around the mage, beside the banker the town has.
    const uint16_t x = mage.Me().x, y = mage.Me().y;
    const int8_t z = mage.Me().z;
    for (int dx : {-2, 2, 3}) ASSERT_NE(AddCommoner(gm, static_cast<uint16_t>(x + dx), y, z), 0u) << dx;
    mage.Drain(200);
    walker.Drain(200);

    ASSERT_TRUE(mage.Send(testclient::DoubleClickPacket(scroll)));
    // Another player's steps are answered while the quake and its crime run.
    // (the client gives up after a quiet spell of its time-out)
    for (int step = 0; step < 4; ++step) {
        serverstream::Packet answer;
        walker.Walk(step % 2 == 0 ? 2 : 6, &answer);
        EXPECT_TRUE(answer.id == 0x22 || answer.id == 0x21) << "step " << step << ": " << walker.Error();
    }

    std::set<uint32_t> guards;
    int notices = 0;
    for (int round = 0; round < 4; ++round) {
        CountGuards(mage.Drain(300), &guards, &notices);
        CountGuards(walker.Drain(50), &guards, nullptr);
    }
    EXPECT_EQ(notices, 1) << "one quake is one crime";
    EXPECT_EQ(guards.size(), 1u) << "one guard for the one crime";

    gm.Close();
    walker.Close();
    mage.Close();
    Stop(server);
    // A town of some dozen characters and the players: nothing multiplied.
    EXPECT_LT(SavedCharacters(), 80);
}

TEST_F(CrimesEndToEnd, ACrimeRepeatedWhileItsGuardHuntsCallsNoOtherGuard) {
    struct Act {
        const char* crime;
        // Commits the crime once on the victim; false when the server did not
        // take the act up (no cursor came).
        std::function<bool(testclient::Client&, uint32_t victim)> commit;
    };
    const auto answerCursor = [](testclient::Client& c, uint32_t victim) {
        serverstream::Packet cursor;
        if (!Await(c, 0x6C, &cursor)) return false;
        return c.Send(testclient::TargetReplyPacket(cursor.U32(2), victim, 0, 0, 0));
    };
    const Act acts[] = {
        {"attack",
         [](testclient::Client& c, uint32_t victim) {
             testclient::Bytes attack = {0x05, static_cast<uint8_t>(victim >> 24), static_cast<uint8_t>(victim >> 16),
                                         static_cast<uint8_t>(victim >> 8), static_cast<uint8_t>(victim)};
             return c.Send(attack);
         }},
        {"a harmful spell from a scroll",
         [this, answerCursor](testclient::Client& c, uint32_t victim) {
             ReadPack(c);
             const uint32_t scroll = InPack(kFeeblemindScroll);
             return scroll != 0 && c.Send(testclient::DoubleClickPacket(scroll)) && answerCursor(c, victim);
         }},
        {"stealing",
         [answerCursor](testclient::Client& c, uint32_t victim) {
             return c.Send(testclient::ActionRequestPacket(0x24, "33 0")) && answerCursor(c, victim);
         }},
    };
    constexpr int kRepeats = 3;
    for (const Act& act : acts) {
        SCOPED_TRACE(act.crime);
        std::filesystem::remove_all(world_);
        std::filesystem::create_directory(world_);
        WriteWorldFiles();
        cTestServer server;
        Start(server, true);
        if (HasFatalFailure()) return;
        testclient::Client gm;
        ASSERT_TRUE(EnterAsNew(gm, "admin", password_, "Warden")) << gm.Error();
        testclient::Client rogue;
        EnterAs(rogue, "rogue", 50, 20);
        if (HasFatalFailure()) return;
        FreeHands(rogue);
        if (HasFatalFailure()) return;
        const uint32_t victim = AddCommoner(gm, static_cast<uint16_t>(rogue.Me().x + 1), rogue.Me().y, rogue.Me().z);
        ASSERT_NE(victim, 0u);
        rogue.Drain(200);

        std::set<uint32_t> guards;
        int notices = 0;
        int committed = 0;
        for (int i = 0; i < kRepeats; ++i) {
            if (act.commit(rogue, victim)) ++committed;
            CountGuards(rogue.Drain(150), &guards, &notices);
        }
        for (int round = 0; round < 3; ++round) CountGuards(rogue.Drain(300), &guards, &notices);
        EXPECT_EQ(committed, kRepeats);
        EXPECT_GE(notices, 1) << "the act is a crime in town";
        EXPECT_EQ(guards.size(), 1u) << "guards called at most once while one hunts";

        gm.Close();
        rogue.Close();
        Stop(server);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
