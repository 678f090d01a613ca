// A mage of the shipped data casts a spell from his starting book, is frozen by staff while the spell waits for its target, and is
// refused a scroll: the book cast still costs its reagents, and the freeze
// holds after the cast. Against the real server binary.
#include <signal.h>

#include <map>
#include <string>

#include "server/binary_fixture.h"

namespace {

constexpr const char* kPassword = "magic-pass";
constexpr uint16_t kBook = 0x0EFA;
constexpr uint16_t kFeeblemindScroll = 0x1F30;
constexpr uint16_t kBloodMoss = 0x0F7B;
constexpr uint16_t kNightshade = 0x0F88;

class MagicEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        // The shipped spellbook (the first circle), a scroll of Feeblemind to
        // try, and Clumsy's reagents.
        ASSERT_TRUE(WriteFileText(world_ + "/newbie.scp",
                                  "SECTION DEFAULT\n{\nPACKITEM 1023\nPACKITEM 1242\nPACKITEM 1031\n"
                                  "PACKITEM 1035\n}\n\nEOF\n"));
    }

    // A new character of the default skills: no magery at all.
    void Enter(testclient::Client& c, const std::string& account, const std::string& name) {
        ASSERT_TRUE(EnterAsNew(c, account, kPassword, name)) << c.Error();
    }

    // The pack's items by graphic: serial and amount.
    struct Held {
        uint32_t serial = 0;
        uint16_t amount = 0;
    };
    static std::map<uint16_t, Held> Contents(testclient::Client& c, uint32_t pack) {
        std::map<uint16_t, Held> out;
        c.Drain(100);
        if (!c.Send(testclient::DoubleClickPacket(pack))) return out;
        serverstream::Packet list;
        if (!c.WaitFor(0x3C, &list)) return out;
        for (size_t i = 0, n = list.U16(3); i < n; ++i) {
            const size_t at = 5 + 19 * i;
            out[list.U16(at + 4)] = Held{list.U32(at), list.U16(at + 7)};
        }
        return out;
    }

    static bool Heard(const std::vector<serverstream::Packet>& packets, const std::string& text) {
        for (const auto& p : packets) {
            serverstream::Speech s;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &s, nullptr) && s.text == text) return true;
        }
        return false;
    }

    // The client's cast request from the spellbook (0x12, kind 0x27).
    static testclient::Bytes CastFromBook(const std::string& number) {
        const std::string body = std::string("\x27") + number + std::string(1, '\0');
        testclient::Bytes b = {0x12, 0, static_cast<uint8_t>(3 + body.size())};
        for (char c : body) b.push_back(static_cast<uint8_t>(c));
        return b;
    }
};

TEST_F(MagicEndToEnd, AStaffFreezeWhileABookCastWaitsLeavesItABookCastAndHolds) {
    ASSERT_TRUE(PrepareWorldDir(world_, port_, std::string(ORV_SOURCE_DIR) + "/data", SharedDemoData(),
                                std::string("SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\n") +
                                    "SECTION ACCOUNTS\n{\nAUTO_CREATE_ACCTS 1\n}\n\n"
                                    // Double-clicks follow each other without the wait.
                                    "SECTION IT\n{\nOBJECTDELAY 0\n}\n\n"));
    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword)) << server.Output();
    testclient::Client gm;
    Enter(gm, "admin", "Warden");
    if (HasFatalFailure()) return;
    testclient::Client mage;
    Enter(mage, "mage", "Mage");
    if (HasFatalFailure()) return;
    const uint32_t me = mage.Me().serial;
    const uint32_t pack = WornOnLayer(mage.Entered(), me, 21);
    ASSERT_NE(pack, 0u);

    std::map<uint16_t, Held> kit = Contents(mage, pack);
    for (uint16_t id : {kBook, kFeeblemindScroll, kBloodMoss, kNightshade})
        ASSERT_NE(kit[id].serial, 0u) << std::hex << id;

    // Clumsy from the book: its delay runs out and the cursor comes.
    // The dagger every new character holds goes into the pack first.
    const uint32_t dagger = WornOnLayer(mage.Entered(), me, 1);
    ASSERT_NE(dagger, 0u);
    ASSERT_TRUE(mage.Send(testclient::PickUpPacket(dagger, 1)));
    ASSERT_TRUE(mage.Send(testclient::DropPacket(dagger, 60, 60, 0, pack)));
    mage.Drain(300);
    ASSERT_TRUE(mage.Send(CastFromBook("1")));
    serverstream::Packet cursor;
    ASSERT_TRUE(mage.WaitFor(0x6C, &cursor)) << mage.Error();

    // Staff freeze the mage while the spell waits for its target.
    ASSERT_TRUE(gm.Send(testclient::SpeechPacket("'FREEZE")));
    serverstream::Packet gmCursor;
    ASSERT_TRUE(gm.WaitFor(0x6C, &gmCursor)) << gm.Error();
    ASSERT_TRUE(gm.Send(testclient::TargetReplyPacket(gmCursor.U32(2), me, mage.Me().x, mage.Me().y, mage.Me().z)));
    gm.Drain(200);

    // A frozen mage starts no scroll.
    mage.Drain(100);
    ASSERT_TRUE(mage.Send(testclient::DoubleClickPacket(kit[kFeeblemindScroll].serial)));
    EXPECT_TRUE(Heard(mage.Drain(300), "You cannot cast spells while frozen."));

    // The waiting cast is applied as the book cast it is: the reagents go,
    // whether the magery check passes or the spell fizzles.
    ASSERT_TRUE(mage.Send(testclient::TargetReplyPacket(cursor.U32(2), me, mage.Me().x, mage.Me().y, mage.Me().z)));
    mage.Drain(300);
    std::map<uint16_t, Held> after = Contents(mage, pack);
    EXPECT_EQ(after[kBloodMoss].amount, kit[kBloodMoss].amount - 1);
    EXPECT_EQ(after[kNightshade].amount, kit[kNightshade].amount - 1);
    EXPECT_EQ(after[kFeeblemindScroll].amount, kit[kFeeblemindScroll].amount) << "the refused scroll is kept";

    // The freeze outlasts the cast.
    mage.Drain(100);
    serverstream::Packet answer;
    EXPECT_FALSE(mage.Walk(mage.Me().direction, &answer));
    EXPECT_EQ(answer.id, 0x21) << mage.Error();

    gm.Close();
    mage.Close();
    ASSERT_TRUE(server.Stop(SIGTERM, kStopTimeoutMs)) << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
