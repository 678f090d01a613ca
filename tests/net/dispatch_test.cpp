// The packet route table: phases, least lengths, the answers the dispatcher
// gives itself and the calls it hands on.
#include <gtest/gtest.h>

#include "interact/cGumps.h"
#include "interact/gumpreply.h"
#include "net/dispatch.h"
#include "net/fastwalk.h"
#include "net/game_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The stages the dispatcher tells apart: a login connection without and with an account, a game
// connection without and with an account, and one with a character in the world.
enum class Phase { Login, LoginWithAccount, FreshGame, Select, World };

// Sends hand-made packets through the server's own route table and watches the results from
// outside: log lines in `lines_`, packets in Sent(), and the character's fields. Server parameters
// are global, so those the tests change are saved in SetUp() and restored in TearDown().
class DispatchTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        UseServerRoutes();
        saved_ = {srvParms.ANTIFASTWALKHACKTOOLS, srvParms.INACTIVITYTIMEOUT};
        // `spoken_` is static, so lines from an earlier test would still be there.
        spoken_.clear();
        // The lambda captures nothing and so has no access to the fixture object; that is why
        // `spoken_` is a static member.
        laterEntries.handleSpeech = [](int32_t, const char* text) { spoken_.push_back(text); };
    }
    void TearDown() override {
        srvParms.ANTIFASTWALKHACKTOOLS = saved_.antiFastWalk;
        srvParms.INACTIVITYTIMEOUT = saved_.inactivity;
        GameNetTest::TearDown();
    }

    // Opens a new connection on each call and returns its slot. The account is written straight
    // into `acctno`, which reaches the stage without running a login.
    int32_t InPhase(Phase phase) {
        switch (phase) {
        case Phase::Login: return Open(false);
        case Phase::LoginWithAccount: {
            const int32_t s = Open(false);
            acctno[static_cast<uint32_t>(s)] = 5;
            return s;
        }
        case Phase::FreshGame: return Open(true);
        case Phase::Select: {
            const int32_t s = Open(true);
            acctno[static_cast<uint32_t>(s)] = 5;
            return s;
        }
        case Phase::World: return Playing(100, 100);
        }
        return -1;
    }

    // Counts matches of level and substring since `lines_` was last cleared, so later counts in a
    // test include earlier packets.
    int Count(char level, const std::string& fragment) const {
        int n = 0;
        for (const auto& l : lines_)
            if (l.level == level && l.text.find(fragment) != std::string::npos) ++n;
        return n;
    }

    static inline std::vector<std::string> spoken_;
    struct {
        uint8_t antiFastWalk;
        int32_t inactivity;
    } saved_{};
};

Bytes AccountLoginPacket() {
    // The id, then two zero-padded fields of 30 bytes at offsets 1 and 31, and a last byte at 61.
    Bytes p(62, 0);
    p[0] = 0x80;
    memcpy(&p[1], "admin", 5);
    memcpy(&p[31], "secret", 6);
    return p;
}

Bytes GameLoginPacket(uint32_t key) {
    // The relay key follows the id, highest byte first; the name and password fields stay zero.
    Bytes p(65, 0);
    p[0] = 0x91;
    Bytes k = Be32(key);
    std::copy(k.begin(), k.end(), p.begin() + 1);
    return p;
}

TEST_F(DispatchTest, PacketsAreRoutedOnlyInTheirPhase) {
    // The game login rows carry this key; with another one the connection would be closed and no
    // handler reached.
    RelayKey = 0x11223344;
    // Only whether a packet reaches its handler counts here.
    for (uint8_t id : {0x00, 0x06, 0x5D, 0xA0}) packetRoutes[id].handler = PacketNotAvailable;
    struct Case {
        const char* what;
        Phase phase;
        Bytes packet;
        const char* reached;  // the 'M' line of the handler reached, or null when dropped
        bool stdoutLine;      // the line of a game connection without a character
    } cases[] = {
        {"ping before login", Phase::Login, {0x73, 0x01}, nullptr, false},
        {"account login", Phase::Login, AccountLoginPacket(), "AccountLogin for slot", false},
        {"account login on a game connection", Phase::FreshGame, AccountLoginPacket(), nullptr, true},
        {"account login while playing", Phase::World, AccountLoginPacket(), nullptr, false},
        {"second account login", Phase::LoginWithAccount, AccountLoginPacket(), nullptr, false},
        {"game login", Phase::FreshGame, GameLoginPacket(0x11223344), "GameLogin for slot", false},
        {"game login while selecting", Phase::Select, GameLoginPacket(0x11223344), nullptr, true},
        {"game login while playing", Phase::World, GameLoginPacket(0x11223344), nullptr, false},
        {"server select without account", Phase::Login, {0xA0, 0x00, 0x00}, nullptr, false},
        {"server select", Phase::LoginWithAccount, {0xA0, 0x00, 0x00}, "packet 0xa0 from slot", false},
        {"create character", Phase::Select, Bytes(104, 0), "packet 0x00 from slot", false},
        {"play character", Phase::Select, [] { Bytes p(73, 0); p[0] = 0x5D; return p; }(), "packet 0x5d", false},
        {"play character while playing", Phase::World, [] { Bytes p(73, 0); p[0] = 0x5D; return p; }(), nullptr, false},
        {"double-click while selecting", Phase::Select, {0x06, 0x40, 0, 0, 1}, nullptr, true},
        {"double-click before login", Phase::Login, {0x06, 0x40, 0, 0, 1}, nullptr, false},
        {"double-click", Phase::World, {0x06, 0x40, 0, 0, 1}, "packet 0x06 from slot", false},
        {"unicode speech too short", Phase::World, Variable(0xAD, Bytes(8, 0)), nullptr, false},
        {"speech too short", Phase::World, Variable(0x03, {0, 0, 0, 0, 0}), nullptr, false},
        {"gump reply too short", Phase::World, Variable(0xB1, Bytes(11, 0)), nullptr, false},
    };
    for (const Case& c : cases) {
        lines_.clear();
        // Each row gets its own connection, so the once-per-connection warning of one row can't
        // silence the next.
        const int32_t slot = InPhase(c.phase);
        // Captured only around the dispatch, so whatever opening the connection prints doesn't
        // count.
        CaptureStdout();
        Dispatch(slot, c.packet);
        const std::string out = GetCapturedStdout();
        char expectOut[64];
        snprintf(expectOut, sizeof expectOut, "packet %02x send for invalid player\n", c.packet[0]);
        // Compares two booleans: the line must be there, and be the only output, exactly when the
        // row says so.
        EXPECT_EQ(out == expectOut, c.stdoutLine) << c.what << ": " << out;
        if (c.reached != nullptr) {
            // Exactly one handler line and no warning; a packet that is both handled and reported
            // as dropped would fail.
            EXPECT_EQ(Count('M', c.reached), 1) << c.what;
            EXPECT_EQ(Count('W', "dropped"), 0) << c.what;
        } else {
            EXPECT_EQ(Count('M', "for slot"), 0) << c.what;
            EXPECT_EQ(Count('M', "from slot"), 0) << c.what;
            // The ping is the one row that reaches no handler line and still isn't dropped: the
            // dispatcher answers it itself, before login too.
            if (c.packet[0] != 0x73) {
                EXPECT_EQ(Count('W', "dropped"), 1) << c.what;
            }
        }
        for (const auto& l : lines_)
            EXPECT_EQ(l.text.find("secret"), std::string::npos) << c.what << ": never the packet bytes";
        // Routing must leave the account as the phase set it: 5 where one was assigned, -1
        // otherwise.
        EXPECT_EQ(acctno[static_cast<uint32_t>(slot)], c.phase == Phase::World || c.phase == Phase::Select ||
                                                               c.phase == Phase::LoginWithAccount
                                                           ? 5
                                                           : -1)
            << c.what;
    }
}

TEST_F(DispatchTest, DroppedPacketsWarnOncePerConnection) {
    const int32_t slot = InPhase(Phase::Select);
    CaptureStdout();
    // Three identical packets give three console lines but a single warning in the log.
    for (int i = 0; i < 3; ++i) Dispatch(slot, {0x06, 0x40, 0, 0, 1});
    EXPECT_EQ(GetCapturedStdout(), "packet 06 send for invalid player\npacket 06 send for invalid player\n"
                                   "packet 06 send for invalid player\n");
    EXPECT_EQ(Count('W', "packet 0x06 from slot " + std::to_string(slot) + " dropped"), 1);
    // A disconnect would have lowered `now` and broken this equality.
    EXPECT_EQ(slot, now - 1) << "the connection stays";
    // Unlisted ids are ignored without a word.
    lines_.clear();
    // An id without a route takes a different way from a known id in the wrong phase: no warning
    // at all.
    Dispatch(slot, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(lines_.empty());
}

TEST_F(DispatchTest, PingAndSmallAnswers) {
    const int32_t login = InPhase(Phase::Login);
    Dispatch(login, {0x73, 0x2A});
    std::vector<SentPacket> sent = Sent(login);
    ASSERT_EQ(sent.size(), 1u);
    // The second byte comes back unchanged, so the client can match the answer to its ping.
    EXPECT_EQ(sent[0].bytes, (Bytes{0x73, 0x2A}));

    const int32_t slot = InPhase(Phase::World);
    Dispatch(slot, {0xD1, 0x00});
    // Sent() hands over what has been sent since its last call, so each check sees only the
    // answers to the packet just dispatched.
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0xD1, 0x01}));

    Dispatch(slot, {0xB5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    sent = Sent(slot);
    ASSERT_EQ(sent.size(), 2u);
    const char* words[2] = {"nfgw", "efgw"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].id, 0xB2);
        // 3 bytes of header, 2 for the command, 4 for the zero field, 8 for four 16-bit letters, 2
        // for their terminator, then "0" and its terminator with 2 each: 23.
        EXPECT_EQ(sent[i].Size(), 23u);
        EXPECT_EQ(sent[i].U16(3), 0x03EB);
        EXPECT_EQ(sent[i].U32(5), 0u);
        EXPECT_EQ(sent[i].Text16(9), words[i]);
        EXPECT_EQ(sent[i].U16(17), 0u);
        EXPECT_EQ(sent[i].Text16(19), "0");
        EXPECT_EQ(sent[i].U16(21), 0u);
    }
}

TEST_F(DispatchTest, WarModeEchoesAndClearsTheCombatTarget) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    ch->combatTarget = 17;
    // The redraw calls below are expected for a dead character; the second half of the test
    // repeats the switch with a living one.
    ch->dead = 1;
    ch->meditating = 1;
    Dispatch(slot, {0x72, 0x01, 0x00, 0x32, 0x00});
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0x72, 0x01, 0x00, 0x32, 0x00}));
    EXPECT_EQ(ch->war, 1);
    // -1 stands for no target; entering war mode drops the old one.
    EXPECT_EQ(ch->combatTarget, -1);
    for (const char* call : {"DrawGamePlayer", "UpdateCharInRange", "PlayRegionMusic"})
        EXPECT_EQ(Count('M', call), 1) << call;
    EXPECT_EQ(ch->meditating, 0) << "the concentration is broken";
    // Without this the DrawGamePlayer line of the first request would be counted again.
    lines_.clear();
    ch->dead = 0;
    Dispatch(slot, {0x72, 0x00, 0x00, 0x32, 0x00});
    EXPECT_EQ(ch->war, 0);
    EXPECT_EQ(Count('M', "DrawGamePlayer"), 0);
}

TEST_F(DispatchTest, LoginChecks) {
    RelayKey = 0xCAFEF00D;
    // Account login: a plausibly decrypted packet goes on, anything else ends the connection.
    int32_t slot = InPhase(Phase::Login);
    // Set by hand so that the clearing of the flag by an accepted login can be seen.
    firstpacket[static_cast<uint32_t>(slot)] = 1;
    Dispatch(slot, AccountLoginPacket());
    EXPECT_EQ(firstpacket[static_cast<uint32_t>(slot)], 0);
    EXPECT_EQ(Count('M', "AccountLogin"), 1);

    slot = InPhase(Phase::Login);
    // Id and length are right, so the packet gets past the route table and only its content can
    // give it away.
    Bytes junk(62, 0x5A);
    junk[0] = 0x80;
    {
        ConsoleCapture console;
        // Read after the connection is opened; a disconnect must take it down by exactly one.
        const int32_t before = now;
        Dispatch(slot, junk);
        EXPECT_EQ(now, before - 1);
        EXPECT_NE(console.Text().find("Mismatching crytpo keys\n"), std::string::npos);
    }

    // Game login with another key: disconnected, and the connection was already a game one.
    slot = InPhase(Phase::Login);
    {
        ConsoleCapture console;
        const int32_t before = now;
        // Differs from the relay key in the lowest bit only, so a comparison of part of the key
        // would let it pass.
        Dispatch(slot, GameLoginPacket(0xCAFEF00E));
        EXPECT_EQ(now, before - 1);
        EXPECT_NE(console.Text().find("client send wrong 0x91 packet error"), std::string::npos);
        EXPECT_EQ(Count('E', "client send wrong 0x91 packet error, plz report on bug board.\n"), 1);
    }
    slot = InPhase(Phase::Login);
    Dispatch(slot, GameLoginPacket(0xCAFEF00D));
    // The connection began as a login one; the right key turns it into a game connection.
    EXPECT_EQ(cryptclient[static_cast<uint32_t>(slot)], 1);
    EXPECT_EQ(Count('M', "GameLogin"), 1);
}

TEST_F(DispatchTest, FastWalkKeyZeroDisconnectsWhenChecked) {
    cCharacter* ch = nullptr;
    // The key is checked only while this is on; the end of the test sends a zero key with it off.
    srvParms.ANTIFASTWALKHACKTOOLS = 1;
    int32_t slot = Playing(100, 100, 2, &ch);
    // Name and account both appear in the warning, so they need known values.
    strcpy(ch->name, "Speedy");
    ch->account = 7;
    // A key the connection was given: the request is walked (a turn here,
    // answered with sequence 0 stored).
    const Bytes key = Be32(IssueFastWalkKey(slot));
    // Serves as a trace of the walk: a step that is carried out clears it, a refused one leaves it
    // at 1.
    ch->meditating = 1;
    // Direction 3, sequence 0, then the issued key with its highest byte first.
    Dispatch(slot, {0x02, 0x03, 0x00, key[0], key[1], key[2], key[3]});
    EXPECT_EQ(walksequence[static_cast<uint32_t>(slot)], 0);
    EXPECT_EQ(ch->dir, 3);
    EXPECT_EQ(ch->meditating, 0) << "a step breaks the concentration";
    ch->meditating = 1;
    {
        ConsoleCapture console;
        const int32_t before = now;
        Dispatch(slot, {0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00});
        // Sequence 1 is the right next step, so the zero key alone costs the connection.
        EXPECT_EQ(now, before - 1);
        EXPECT_NE(console.Text().find("WARNING: fastwalk cheater caught ! name: Speedy account: 7\n"), std::string::npos);
    }
    EXPECT_EQ(Count('W', "WARNING: fastwalk cheater caught ! name: Speedy account: 7\n"), 1);
    // The character object outlives its connection and can still be read here.
    EXPECT_EQ(ch->meditating, 1) << "the cheater's request is not walked";
    srvParms.ANTIFASTWALKHACKTOOLS = 0;
    // The first connection is gone, so the unchecked case needs a new one.
    slot = Playing(100, 100, 2, &ch);
    ch->meditating = 1;
    Dispatch(slot, {0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(ch->dir, 5);
    EXPECT_EQ(ch->meditating, 0);
}

TEST_F(DispatchTest, RepliesOnlyForWhatWasAsked) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    ch->account = 0;  // staff: the book needs to be at hand for no one else
    Bytes target(19, 0);
    target[0] = 0x6C;
    Dispatch(slot, target);
    EXPECT_EQ(Count('M', "multitarget"), 0);
    // The unasked reply is dropped with a warning, not passed over in silence.
    EXPECT_EQ(Count('W', "packet 0x6c from slot"), 1);
    // The server's note that a target cursor is open; the same packet is now accepted.
    targetok[static_cast<uint32_t>(slot)] = 1;
    Dispatch(slot, target);
    EXPECT_EQ(Count('M', "multitarget"), 1);

    // Rune book replies need the open rune book (and, as every gump reply,
    // a gump of their type and serial sent to the connection).
    // Button 1000 (rename) is seen as the book's speech prompt.
    Bytes gump = Variable(0xB1, Bytes(20, 0));
    // The reply holds the gump's serial at 3, its type at 7 and the button at 11, four bytes each
    // with the highest first. The low byte at 10 makes type 7, and 0x03 0xE8 at 13 and 14 make
    // button 1000.
    gump[10] = 7;
    gump[13] = 0x03;
    gump[14] = 0xE8;
    // A serial with no item behind it: the gump was sent, yet the reply must do nothing without
    // the book.
    runebookg[static_cast<uint32_t>(slot)] = 0x40001234;
    RememberGump(slot, 7, 0, {1000});
    Dispatch(slot, gump);
    EXPECT_EQ(ch->speechPrompt, 0);
    cWorldItem* book = itemManager->NewItem(true);
    runebookg[static_cast<uint32_t>(slot)] = book->serial;
    // Noted again for the second reply, so that the existing book is the only difference between
    // the two.
    RememberGump(slot, 7, 0, {1000});
    Dispatch(slot, gump);
    // 6 is the prompt the rename button opens, tied to the book's serial so that the next spoken
    // line goes to the right item.
    EXPECT_EQ(ch->speechPrompt, 6);
    EXPECT_EQ(ch->speechPromptItem, book->serial);
    ch->speechPrompt = 0;
    // The tithing gump names its button pressed.
    auto okPressed = [&] {
        // Walks the messages sent since the last look, so a press is counted once even though the
        // helper is called twice.
        int n = 0;
        for (const auto& p : Sent(slot))
            if (p.id == 0x1C && p.Text(44) == "TithingGumpManager: ok pressed") ++n;
        return n;
    };
    // 0x02 0x93 is 2 * 256 + 147 = 659, the tithing gump's type, and the button becomes 5.
    gump[9] = 0x02;
    gump[10] = 0x93;
    gump[13] = 0;
    gump[14] = 5;
    // Takes away the messages of the rune book part, leaving only what the next reply causes.
    Sent(slot);
    Dispatch(slot, gump);
    EXPECT_EQ(okPressed(), 0) << "no gump of type 659 was sent";
    RememberGump(slot, 659, 0, {5});
    Dispatch(slot, gump);
    EXPECT_EQ(okPressed(), 1);
    // `runebookg` still names the existing book, so type 659 has to be enough to keep the reply
    // away from it.
    EXPECT_EQ(ch->speechPrompt, 0) << "a tithing reply is no rune book reply";
}

TEST_F(DispatchTest, SpeechTextStaysInsideThePacket) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    const uint32_t s = static_cast<uint32_t>(slot);
    // Plain speech has its text at offset 8, after mode, colour and font. Unicode speech puts a
    // four-byte language code there, and 16-bit letters follow from 12 with the high byte first.
    // The rows end the text by a terminator, by the packet's end, or early at an inner zero; the
    // last has no room for a letter and gives an empty text.
    struct Case {
        Bytes packet;
        std::string text;
        uint8_t unicode;
    } cases[] = {
        {Variable(0x03, {0x00, 0x00, 0x35, 0x00, 0x03, 'h', 'e', 'l', 'l', 'o', 0}), "hello", 0},
        {Variable(0x03, {0x00, 0x00, 0x35, 0x00, 0x03, 'h', 'e', 'l', 'l', 'o'}), "hello", 0},
        {Variable(0x03, {0x00, 0x00, 0x35, 0x00, 0x03, 'h', 'i', 0, 'x'}), "hi", 0},
        {Variable(0xAD, {0x00, 0x00, 0x35, 0x00, 0x03, 'E', 'N', 'U', 0, 0, 'h', 0, 'e', 0, 'y'}), "hey", 1},
        {Variable(0xAD, {0x00, 0x00, 0x35, 0x00, 0x03, 'E', 'N', 'U', 0, 0, 'h', 0, 'e', 0, 0, 0, 'y'}), "he", 1},
        {Variable(0xAD, {0x00, 0x00, 0x35, 0x00, 0x03, 'E', 'N', 'U', 0}), "", 1},
    };
    for (const Case& c : cases) {
        // A read past the packet's end would run into these and show up as Z in the spoken text.
        memset(buffer[s].Data(), 'Z', 4000);  // another connection's bytes behind the packet
        spoken_.clear();
        // Starts as the opposite of the expected value, so the check passes only if the dispatch
        // writes it.
        ch->unicodeSpeech = c.unicode ? 0 : 1;
        Dispatch(slot, c.packet);
        ASSERT_EQ(spoken_.size(), 1u);
        EXPECT_EQ(spoken_[0], c.text);
        EXPECT_EQ(ch->unicodeSpeech, c.unicode);
    }
}

TEST_F(DispatchTest, RenameRules) {
    enum Who { Owner, GmUnrestricted, GmInRegion, GmOutOfRegion, AccountZero, Stranger };
    struct NameCase {
        // The packet is 35 bytes, 1 for the id, 4 for the serial and 30 for the name. Thirty
        // letters fill the field and leave no terminator, so the reader has to stop at the field's
        // end.
        std::string name;
        bool acceptable;
    } names[] = {{"Rex", true},     {std::string(30, 'R'), true}, {"", false},
                 {" Rex", false},   {"Rex ", false},              {"R\x01x", false}};
    for (Who who : {Owner, GmUnrestricted, GmInRegion, GmOutOfRegion, AccountZero, Stranger}) {
        // Each of the six kinds of sender tries each of the six names on a new connection and a
        // new pet, so no rename carries over to the next.
        for (const NameCase& n : names) {
            cCharacter* me = nullptr;
            const int32_t slot = Playing(100, 100, 2, &me);
            // Far from the player at 100, 100, so the right to rename can't come from being near.
            cCharacter* pet = NewChar(3000, 3000);
            strcpy(pet->name, "Old");
            if (who == Owner) pet->ownSerial = me->serial;
            if (who == GmUnrestricted || who == GmInRegion || who == GmOutOfRegion) me->priv = 0x01;
            if (who == GmInRegion || who == GmOutOfRegion) {
                me->gmRegion = 5;
                // The region compared with `gmRegion` is the staff member's own, not the pet's.
                me->region = who == GmInRegion ? 5 : 7;
            }
            if (who == AccountZero) me->account = 0;
            Bytes packet(35, 0);
            packet[0] = 0x75;
            Bytes serial = Be32(static_cast<uint32_t>(pet->serial));
            std::copy(serial.begin(), serial.end(), packet.begin() + 1);
            std::copy(n.name.begin(), n.name.end(), packet.begin() + 5);
            Dispatch(slot, packet);
            const bool allowed = who != GmOutOfRegion && who != Stranger;
            // Both conditions must hold; otherwise the name stays "Old". " Rex" from the owner is
            // refused, and so is "Rex" from a stranger.
            EXPECT_EQ(std::string(pet->name), allowed && n.acceptable ? n.name : "Old")
                << "who " << who << " name '" << n.name << "'";
        }
    }
}

TEST_F(DispatchTest, PromptReplyOnlyFromTheAskedCharacter) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    // Builds serial, type, four zero bytes, a four-byte language code and the text. The letters
    // have their low byte first here, the reverse of unicode speech.
    auto reply = [](uint32_t serial, uint32_t type, const std::string& text) {
        Bytes body;
        Bytes s = Be32(serial);
        body.insert(body.end(), s.begin(), s.end());
        Bytes t = Be32(type);
        body.insert(body.end(), t.begin(), t.end());
        body.insert(body.end(), 4, 0);
        body.insert(body.end(), {'E', 'N', 'U', 0});
        for (char c : text) body.insert(body.end(), {static_cast<uint8_t>(c), 0});
        return Variable(0xC2, body);
    };
    AntimacroRecord& record = Antimacro[static_cast<uint32_t>(slot)];
    // An accepted reply is stamped with this time, so a `replyTime` of 0 after the first two
    // packets shows that nothing was stored.
    servertime = 7777;
    // One off the player's serial, with a valid type, so that only the serial check can refuse it.
    Dispatch(slot, reply(static_cast<uint32_t>(ch->serial) + 1, 1, "wrong"));
    EXPECT_EQ(Count('E', "serial error in 0xc2 handler\n"), 1);
    EXPECT_EQ(record.replyTime, 0u);
    Dispatch(slot, reply(static_cast<uint32_t>(ch->serial), 2, "type"));
    EXPECT_EQ(Count('E', "Unknown type value in 0xc2 handler\n"), 1);
    EXPECT_EQ(record.replyTime, 0u);
    Dispatch(slot, reply(static_cast<uint32_t>(ch->serial), 1, "banana"));
    EXPECT_EQ(record.replyTime, 7777u);
    EXPECT_EQ(record.replyText, "banana");
    Dispatch(slot, reply(static_cast<uint32_t>(ch->serial), 1, std::string(700, 'q')));
    // 700 letters are cut to 512; a longer reply is shortened, not refused.
    EXPECT_EQ(record.replyText, std::string(512, 'q'));
}

TEST_F(DispatchTest, ProfileReplyAsTheClientReadsIt) {
    const int32_t slot = Playing(100, 100);
    cCharacter* other = NewChar(200, 200);
    laterEntries.complexTitle = [](const cCharacter*) -> const char* { return "Lord Rex the Great"; };
    // The mode is at offset 3 and the serial at 4, so the request is 8 bytes long.
    Bytes request = Variable(0xB8, {0x00, 0, 0, 0, 0});
    Bytes serial = Be32(static_cast<uint32_t>(other->serial));
    std::copy(serial.begin(), serial.end(), request.begin() + 4);
    Dispatch(slot, request);
    std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    const SentPacket& p = sent[0];
    const std::string title = "Lord Rex the Great";
    EXPECT_EQ(p.id, 0xB8);
    // 3 bytes of header, 4 of serial, the title's 18 with a terminator, and two empty 16-bit
    // texts: 3 + 4 + 19 + 4 = 30, which is 18 + 12.
    EXPECT_EQ(p.Size(), title.size() + 12);
    EXPECT_EQ(p.U32(3), static_cast<uint32_t>(other->serial));
    EXPECT_EQ(p.Text(7), title);
    const size_t texts = 7 + title.size() + 1;
    EXPECT_EQ(p.U16(texts), 0u) << "first text empty";
    EXPECT_EQ(p.U16(texts + 2), 0u) << "second text empty";

    // Two requests that must go unanswered: mode 0 for an NPC, then mode 1.
    other->npc = 1;
    Dispatch(slot, request);
    request[3] = 1;
    Dispatch(slot, request);
    EXPECT_TRUE(Sent(slot).empty());
    request[3] = 2;
    ConsoleCapture console;
    Dispatch(slot, request);
    EXPECT_NE(console.Text().find("Unkown packet 0xB8 request"), std::string::npos);
    Dispatch(slot, Variable(0xB8, {0x00, 0, 0}));
    // Counts over the whole test, so it also shows that the unanswered and the unknown modes gave
    // no warning.
    EXPECT_EQ(Count('W', "packet 0xb8"), 1) << "mode 0 needs the serial";
}

TEST_F(DispatchTest, StatusOfOthersOnlyInSightUnlessStaff) {
    cCharacter* me = nullptr;
    const int32_t slot = Playing(100, 100, 2, &me);
    cCharacter* near = NewChar(110, 100);
    // 200 tiles away, against 10 for the other character.
    cCharacter* far = NewChar(300, 100);
    auto request = [](uint8_t type, const cCharacter* c) {
        Bytes p(10, 0);
        p[0] = 0x34;
        // The type is at offset 5, and 4 asks for the status window, 5 for the skill list.
        p[5] = type;
        Bytes s = Be32(static_cast<uint32_t>(c->serial));
        std::copy(s.begin(), s.end(), p.begin() + 6);
        return p;
    };
    Dispatch(slot, request(4, near));
    Dispatch(slot, request(4, far));
    // Both requests were sent; the one for the distant character had no effect.
    EXPECT_EQ(Count('M', "StatusWindow"), 1);
    me->priv = 0x01;
    Dispatch(slot, request(4, far));
    EXPECT_EQ(Count('M', "StatusWindow"), 2);
    Dispatch(slot, request(5, me));
    EXPECT_EQ(Count('M', "SendSkillList"), 1);
    Dispatch(slot, request(3, me));
    // Type 3 is neither, so the sum stays at two status windows and one skill list.
    EXPECT_EQ(Count('M', "StatusWindow") + Count('M', "SendSkillList"), 3);
}

TEST_F(DispatchTest, InactivityAndUpstreamStatistics) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    srvParms.INACTIVITYTIMEOUT = 300;
    // A value no refresh could produce, so an untouched field can be told from a renewed one.
    ch->inactivityTime = 1;
    servertime = 10000;
    Dispatch(slot, {0x73, 0x00});
    EXPECT_EQ(ch->inactivityTime, 1) << "a ping refreshes nothing";
    Dispatch(slot, {0xD1, 0x00});
    // The timeout is in seconds and the clock in milliseconds: 300 * 1000 added to 10000.
    EXPECT_EQ(ch->inactivityTime, 10000 + 300000);

    // Drops the counts of the two packets above, so the figures below are for what follows.
    memset(trafficStats, 0, sizeof trafficStats);
    Dispatch(slot, {0xD1, 0x00});
    Dispatch(slot, {0xD1, 0x00});
    Dispatch(slot, Variable(0xBF, {0x00, 0x0B, 'E', 'N', 'U', 0}));
    Dispatch(slot, Variable(0x03, {0x00, 0x00, 0x35, 0x00, 0x03, 'h', 'i', 0}));
    EXPECT_EQ(trafficStats[traffic::kReceivedCount + 0xD1], 2u);
    EXPECT_EQ(trafficStats[traffic::kReceivedBytes + 0xD1], 4u);
    EXPECT_EQ(trafficStats[traffic::kReceivedCount + 0xBF], 1u);
    // A general command is counted under its id, but its bytes go to the subcommand: 3 of header
    // and 6 of body, 9 under 0x0B and none under 0xBF.
    EXPECT_EQ(trafficStats[traffic::kReceivedBytes + 0xBF], 0u);
    EXPECT_EQ(trafficStats[traffic::kSubReceivedCount + 0x0B], 1u);
    EXPECT_EQ(trafficStats[traffic::kSubReceivedBytes + 0x0B], 9u);
    EXPECT_EQ(trafficStats[traffic::kReceivedCount + 0x03], 1u);
    EXPECT_EQ(trafficStats[traffic::kReceivedBytes + 0x03], 11u);
    // Each packet enters the total once: two of 2 bytes, then 9 and 11, makes 24.
    EXPECT_EQ(trafficStats[traffic::kTotalReceived], 4u + 9u + 11u);
    // A dropped packet is not counted.
    Dispatch(slot, AccountLoginPacket());
    EXPECT_EQ(trafficStats[traffic::kReceivedCount + 0x80], 0u);
}

TEST_F(DispatchTest, InlineCharacterRequests) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    // Skill lock: in the table or ignored.
    Dispatch(slot, Variable(0x3A, {0x00, 0x05, 0x02}));
    EXPECT_EQ(ch->skillLock[5], 2);
    uint8_t before[kSkillSlots];
    // The whole table is compared, since an index of 200 reduced or clipped to fit would change
    // some other skill.
    memcpy(before, ch->skillLock, sizeof before);
    Dispatch(slot, Variable(0x3A, {0x00, 200, 0x01}));
    EXPECT_EQ(memcmp(before, ch->skillLock, sizeof before), 0);

    // Resurrection menu.
    cCharacter* killer = NewChar(1, 1);
    strcpy(killer->name, "Brigand");
    ch->murdererSerial = killer->serial;
    const int32_t savedBounty = srvParms.BOUNTYSACTIVE;
    // The bounty line is sent only on a server with bounties, and the name in it comes from the
    // character found through `murdererSerial`.
    srvParms.BOUNTYSACTIVE = 1;
    Dispatch(slot, {0x2C, 0x02});
    Dispatch(slot, {0x2C, 0x01});
    // Restored before the checks, so a failing one can't leave the setting behind.
    srvParms.BOUNTYSACTIVE = savedBounty;
    std::vector<std::string> texts;
    for (const SentPacket& p : Sent(slot)) texts.push_back(p.Text(44));
    EXPECT_EQ(texts, (std::vector<std::string>{"To place a bounty on Brigand, use the command BOUNTY <Amount>.",
                                               "You are now a ghost.",
                                               "The connection between your spirit and the world is too weak."}));

    // General command subcommands and their least lengths.
    ch->priv4 = 0;
    Dispatch(slot, Variable(0xBF, {0x00, 0x06, 0x06}));
    // The packet stops after the inner command number, with no byte for on or off.
    EXPECT_EQ(ch->priv4, 0) << "the loot permission needs its byte";
    Dispatch(slot, Variable(0xBF, {0x00, 0x06, 0x06, 0x01}));
    EXPECT_EQ(ch->priv4, 0x04);
    auto actions = [&] {
        std::vector<uint16_t> out;
        // Keeps only the animations of this player's character; the action number is at offset 5,
        // after the id and the serial.
        for (const SentPacket& p : Sent(slot))
            if (p.id == 0x6E && p.U32(1) == static_cast<uint32_t>(ch->serial)) out.push_back(p.U16(5));
        return out;
    };
    Sent(slot);
    // The action is a 32-bit number, 12 here. The next packet has only three of its four bytes and
    // must play nothing.
    Dispatch(slot, Variable(0xBF, {0x00, 0x0E, 0, 0, 0, 0x0C}));
    EXPECT_EQ(actions(), std::vector<uint16_t>{12});
    Dispatch(slot, Variable(0xBF, {0x00, 0x0E, 0, 0, 0}));
    EXPECT_TRUE(actions().empty());
    // The short loot request above came over the same connection, so this is the count for both
    // short packets together.
    EXPECT_EQ(Count('W', "packet 0xbf"), 1);

    CaptureStdout();
    Dispatch(slot, {0x04, 0x3F});
    EXPECT_EQ(GetCapturedStdout(), "Packet 4 came in with a value of 3f\n");
    // The log text ends in a slash and an n as two characters, while the console line ends in a
    // real line break.
    EXPECT_EQ(Count('M', "Packet 0x04 received with value of 3f/n"), 1);
}

}  // namespace
