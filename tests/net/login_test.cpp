// The login and relay sequence over loopback with the test client.
#include <algorithm>
#include <functional>

#include "net/drawing.h"
#include "net/login_fixture.h"
#include "net/rcvpkg.h"

namespace {

using testclient::Packet;

// Both halves of the pair go to the server's settings and to the test client's cipher, and the two
// sides have to agree. kC2 has its top bit set, so the cast to int32_t below turns it negative
// while keeping the bits.
constexpr uint32_t kC1 = 0x2E13A5FD, kC2 = 0xA21D527F;

// Runs every TEST_P of this suite twice, once with the login in clear and once encrypted. The
// expected answers are the same both times, so a test body must not depend on the parameter.
class LoginFlowTest : public LoginTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        if (GetParam()) {
            srvParms.CRYPTKEY1 = static_cast<int32_t>(kC1);
            srvParms.CRYPTKEY2 = static_cast<int32_t>(kC2);
            // The keys in srvParms do not switch decryption on by themselves; the constructor's
            // flag does. Without encryption the object made by the base fixture stays in place.
            loginCrypt = new cLoginCrypt(true);
        }
    }
    // Tests of this suite take their clients from here and not from NewClient(): a client without
    // the version keys would send clear text to a server that decrypts.
    testclient::Client& Client() {
        testclient::Client& c = NewClient();
        if (GetParam()) c.SetVersionKeys(kC1, kC2);
        return c;
    }
};

TEST_P(LoginFlowTest, AccountLoginOutcomes) {
    struct Case {
        const char* what;
        uint8_t autoCreate;
        std::string name, password;
        bool listed;
        // The value of LastRefusal() after the attempt. 0xFF stands for no refusal, so it goes
        // with listed being true.
        uint8_t reason;
    } cases[] = {
        {"known account", 0, "alice", "secret", true, 0xFF},
        {"unknown account", 0, "nobody", "x", false, 0x00},
        {"wrong password", 0, "alice", "wrong", false, 0x03},
        {"banned", 0, "bob", "hunter2", false, 0x02},
        {"auto-created", 1, "carol", "pw1", true, 0xFF},
        {"auto-create without password", 1, "dave", "", false, 0x03},
        {"auto-create with a name the rules refuse", 1, " eve", "pw", false, 0x00},
    };
    for (const Case& c : cases) {
        // Starts each row with no failures counted against the loopback address, since all rows
        // log in from it and a run of failures would change the answer.
        ResetLoginRefusals();
        srvParms.AUTO_CREATE_ACCTS = c.autoCreate;
        testclient::Client& client = Client();
        const bool listed = client.AccountLogin(LoopbackServer::kLoopback, server_.Port(), c.name, c.password);
        EXPECT_EQ(listed, c.listed) << c.what << ": " << client.Error();
        EXPECT_EQ(client.LastRefusal(), c.reason) << c.what;
    }
    // The answer to the client is not enough: a refused auto-creation must leave no account behind
    // either.
    EXPECT_TRUE(accountManager->Exists("carol"));
    EXPECT_FALSE(accountManager->Exists("dave"));
    EXPECT_FALSE(accountManager->Exists(" eve"));
}

// The cut at the slash applies when the account is made and again at each login. "a/b" is kept as
// "a", "a/zzz" is cut to "a" and matches, while "b" is compared as it stands and fails with 0x03.
TEST_P(LoginFlowTest, AutoCreatedAccountKeepsThePasswordBeforeTheSlash) {
    srvParms.AUTO_CREATE_ACCTS = 1;
    testclient::Client& first = Client();
    ASSERT_TRUE(first.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "frank", "a/b"));
    // With creation off again, the logins below can only succeed against the account that is
    // already stored.
    srvParms.AUTO_CREATE_ACCTS = 0;
    testclient::Client& again = Client();
    EXPECT_TRUE(again.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "frank", "a"))
        << int(again.LastRefusal());
    testclient::Client& whole = Client();
    EXPECT_TRUE(whole.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "frank", "a/zzz"))
        << "only the part before the slash counts";
    testclient::Client& other = Client();
    EXPECT_FALSE(other.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "frank", "b"));
    EXPECT_EQ(other.LastRefusal(), 0x03);
}

TEST_P(LoginFlowTest, AccountInUseIsRefusedUnlessRelogAllowed) {
    cCharacter* ch = StoredChar(1, "Alicia");
    // An online character is enough for its account to count as in use; no connection has to be
    // playing it.
    ch->MarkOnline();
    testclient::Client& c = Client();
    EXPECT_FALSE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
    EXPECT_EQ(c.LastRefusal(), 0x01);
    // Refused: the connection has no account to be relayed with.
    ASSERT_TRUE(c.Send(testclient::ServerSelectPacket(0)));
    EXPECT_TRUE(c.Drain(30).empty());
    // The character is still online here, so the setting alone makes the difference between this
    // login and the refused one.
    srvParms.ALWAYSRELOGIN = 1;
    testclient::Client& d = Client();
    EXPECT_TRUE(d.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
}

TEST_P(LoginFlowTest, SixthRefusalFromOneAddressIsRefusedUnchecked) {
    LogCapture log;
    // Five wrong passwords use up what one address is allowed. Each attempt comes from a new
    // client, so the count has to belong to the address and not to the connection.
    for (int i = 0; i < 5; ++i) {
        testclient::Client& c = Client();
        EXPECT_FALSE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "guess"));
        EXPECT_EQ(c.LastRefusal(), 0x03);
    }
    // The right password no longer helps until the window ends.
    testclient::Client& sixth = Client();
    EXPECT_FALSE(sixth.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
    // The lock-out answers with the same 0x03 as a wrong password, so the client cannot tell the
    // two apart.
    EXPECT_EQ(sixth.LastRefusal(), 0x03);
    testclient::Client& seventh = Client();
    EXPECT_FALSE(seventh.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
    // Both locked-out attempts together leave a single 'W' entry, so repeated tries during the
    // window do not fill the log.
    EXPECT_EQ(log.Count('W'), 1);
    // Moves the server's clock by the whole window instead of waiting; after that the password is
    // checked again.
    AdvanceClock(kLoginRefusalWindowMs);
    testclient::Client& later = Client();
    EXPECT_TRUE(later.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
}

TEST_P(LoginFlowTest, SecondLoginOnOneConnectionIsDropped) {
    testclient::Client& c = Client();
    EXPECT_FALSE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "wrong"));
    // The right password is sent on purpose: an answer of any kind would show that the second
    // login had been looked at. The send itself still succeeds, as the refusal did not close the
    // client's side.
    ASSERT_TRUE(c.Send(testclient::AccountLoginPacket("alice", "secret")));
    EXPECT_TRUE(c.Drain(30).empty());
}

// Whether any slot's packet row or receive record still holds the text.
bool RowsHold(const std::string& text) {
    // Goes through all slots, not just those in use, because a row keeps its bytes after its
    // connection has gone.
    for (uint32_t s = 0; s < kSlotCount; ++s) {
        // Both rows are searched over their full length rather than up to the received count, so
        // leftovers behind a shorter, later packet are found too. The text must not be empty, as
        // an empty text matches at once.
        for (const uint8_t* row : {buffer[s].Data(), receiveRecords[s].data.Data()})
            if (std::search(row, row + kPacketRowSize, text.begin(), text.end()) != row + kPacketRowSize) return true;
    }
    return false;
}

TEST_P(LoginFlowTest, TypedPasswordsLeaveNoCopyInTheReceiveRows) {
    // Account 1 is the one "alice" logs in to. Each case uses a password of its own, so a hit in
    // the rows points to the case that left it there.
    ASSERT_TRUE(accountManager->ChangePassword(1, "row-secret-1"));
    struct Case {
        const char* what;
        std::string password;
        std::function<void(testclient::Client&, const std::string&)> steps;
    };
    const Case cases[] = {
        {"account login, relay and game login", "row-secret-1",
         [this](testclient::Client& c, const std::string& pw) {
             // Filled by SelectServer() with the address, port and key that the game login needs.
             testclient::Relay relay;
             ASSERT_TRUE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", pw)) << c.Error();
             EXPECT_FALSE(RowsHold(pw)) << "after the account login";
             ASSERT_TRUE(c.SelectServer(0, &relay)) << c.Error();
             // The relay's 3 bytes do not reach the password field.
             EXPECT_FALSE(RowsHold(pw)) << "after the relay";
             // The game login comes in over a connection of its own, so its copy of the password
             // is received separately from the one in the account login.
             testclient::Client& game = Client();
             ASSERT_TRUE(game.GameLogin(relay, "alice", pw)) << game.Error();
         }},
        {"wrong password", "row-wrong-2",
         [this](testclient::Client& c, const std::string& pw) {
             EXPECT_FALSE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", pw));
             EXPECT_EQ(c.LastRefusal(), 0x03);
         }},
        {"game login with a wrong relay key", "row-badkey-3",
         [this](testclient::Client& c, const std::string& pw) {
             testclient::Relay relay;
             relay.address = LoopbackServer::kLoopback;
             relay.port = server_.Port();
             // The relay is filled in by hand, without an account login before it. Adding one
             // gives a key that differs from the server's even if the sum wraps around.
             relay.key = RelayKey + 1;
             EXPECT_FALSE(c.GameLogin(relay, "alice", pw));
             EXPECT_TRUE(c.WaitClosed());
         }},
        {"second login on one connection, dropped", "row-second-4",
         [this](testclient::Client& c, const std::string& pw) {
             // This first password is refused in the normal way; the loop below looks for it as
             // well as for the second one, which the server drops unchecked.
             EXPECT_FALSE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "row-first-try"));
             ASSERT_TRUE(c.Send(testclient::AccountLoginPacket("alice", pw)));
             EXPECT_TRUE(c.Drain(30).empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLoginRefusals();
        testclient::Client& client = Client();
        c.steps(client, c.password);
        // A failed ASSERT inside a lambda only returns from that lambda, so the loop has to ask
        // for it and stop here.
        if (HasFatalFailure()) return;
        // Gives the server one more round, so that a packet still waiting is handled before the
        // rows are searched.
        Turn();
        EXPECT_FALSE(RowsHold(c.password));
        EXPECT_FALSE(RowsHold("row-first-try"));
        // The encrypted copy is as good as the clear one: nothing stays.
        EXPECT_TRUE(std::all_of(decryptScratch, decryptScratch + kPacketRowSize, [](uint8_t b) { return b == 0; }));
    }
    // The rows are the server's: what it read there is still what was sent.
    EXPECT_TRUE(RowsHold("alice"));
}

TEST_P(LoginFlowTest, ServerListRelayAndCharacterListBytes) {
    // Account 1 owns "Alicia" and "Alina". "NotMine" is stored between them for account 2 and must
    // neither appear in the list nor leave a gap in it.
    StoredChar(1, "Alicia");
    StoredChar(2, "NotMine");
    StoredChar(1, "Alina");
    for (const bool alias : {false, true}) {
        // "NONE" keeps the second server entry out of the list, although an alias address is set
        // in both rounds.
        srvParms.ALIASNAME = alias ? "Other" : "NONE";
        srvParms.ALIASADDRESS = "10.1.2.3";
        testclient::Client& c = Client();
        Packet list;
        ASSERT_TRUE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret", 0x7F000001, &list));
        // The list has 6 bytes in front and 40 for each server: an index of 2, a name of 32, two
        // single bytes and an address of 4. That makes 46 for one server and 86 for two.
        ASSERT_EQ(list.Size(), alias ? 86u : 46u);
        EXPECT_EQ(list.U16(1), list.Size());
        EXPECT_EQ(list.U8(3), 0xCC);
        EXPECT_EQ(list.U16(4), alias ? 2 : 1);
        EXPECT_EQ(list.U16(6), 0);
        EXPECT_EQ(list.Text(8, 32), "Orvalde Test");
        EXPECT_EQ(list.U8(40), 0x12);
        EXPECT_EQ(list.U8(41), 0x01);
        EXPECT_EQ(list.U32(42), 0x7F000001u);
        if (alias) {
            // The second entry starts at 6 + 40 = 46, so its name is at 48 and its address at 46 +
            // 36 = 82.
            EXPECT_EQ(list.U16(46), 1);
            EXPECT_EQ(list.Text(48, 32), "Other");
            // The dotted address is sent with its first number in the highest byte: 10, 1, 2, 3
            // becomes 0x0A010203.
            EXPECT_EQ(list.U32(82), 0x0A010203u);
        }
        testclient::Relay relay;
        ASSERT_TRUE(c.SelectServer(alias ? 1 : 0, &relay));
        EXPECT_EQ(relay.address, alias ? 0x0A010203u : 0x7F000001u);
        EXPECT_EQ(relay.port, server_.Port());
        EXPECT_EQ(relay.key, RelayKey);
        // Were the key zero, a relay whose key had never been filled in would pass the comparison
        // above.
        EXPECT_NE(RelayKey, 0u);
        if (alias) continue;
        Packet features, chars;
        ASSERT_TRUE(c.GameLogin(relay, "alice", "secret", &features, &chars)) << c.Error();
        EXPECT_EQ(features.Size(), 3u);
        EXPECT_EQ(features.U16(1), 0x0003);
        // 4 bytes in front, five character slots of 60 up to 304, the number of starts in one
        // byte, nine starts of 63 from 305 to 872, and 4 closing bytes give 876.
        ASSERT_EQ(chars.Size(), 876u);
        EXPECT_EQ(chars.U8(3), 2);
        EXPECT_EQ(chars.Text(4, 30), "Alicia");
        EXPECT_EQ(chars.Text(64, 30), "Alina");
        // The third slot begins at 4 + 2 * 60 = 124; a zero as its first name byte marks it as
        // empty.
        EXPECT_EQ(chars.U8(124), 0);
        EXPECT_EQ(chars.U8(304), 9);
        // Each start is an index byte, a town of 31 and a place of 31. The entry checked here
        // begins at 305 + 63 * 4 = 557.
        EXPECT_EQ(chars.U8(305 + 63 * 4), 4);
        EXPECT_EQ(chars.Text(305 + 63 * 4 + 1, 31), "Town4");
        EXPECT_EQ(chars.Text(305 + 63 * 4 + 32, 31), "Place4");
        EXPECT_EQ(chars.U32(872), 0u);
    }
}

TEST_P(LoginFlowTest, GameLoginRefusals) {
    testclient::Client& c = Client();
    testclient::Relay relay;
    ASSERT_TRUE(c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
    ASSERT_TRUE(c.SelectServer(0, &relay));
    // The relay key is right here, so the password gets checked and the client is given a reason.
    // The wrong key further down ends the connection instead.
    EXPECT_FALSE(c.GameLogin(relay, "alice", "wrong"));
    EXPECT_EQ(c.LastRefusal(), 0x03);

    // A game login with another key ends the connection.
    testclient::Client& d = Client();
    testclient::Relay bad = relay;
    bad.key = RelayKey + 1;
    EXPECT_FALSE(d.GameLogin(bad, "alice", "secret"));
    EXPECT_TRUE(d.WaitClosed());
}

// The TEST_P bodies above run only through this. The lambda turns the parameter into the last part
// of the test name, as in Encryption/LoginFlowTest.GameLoginRefusals/On.
INSTANTIATE_TEST_SUITE_P(Encryption, LoginFlowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(LoginTest, CreatingAndEnteringTheWorld) {
    // Makes the server hand out walk keys on entry, which is where the second 0xBF packet in the
    // expected list comes from.
    srvParms.ANTIFASTWALKHACKTOOLS = 1;
    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret"));
    testclient::NewCharacter nc;
    nc.name = "Newbie";
    // Start 2 is at 1402, 1602, which the confirmation packet has to repeat below.
    nc.startIndex = 2;
    ASSERT_TRUE(c.CreateCharacter(nc)) << c.Error();
    std::vector<uint8_t> ids;
    for (const Packet& p : c.Entered()) ids.push_back(p.id);
    // Entered() holds the sequence up to 0x55; what the server sends after that is still to be
    // read. Both parts together are compared with the expected order.
    std::vector<Packet> after = c.Drain(30);
    for (const Packet& p : after) ids.push_back(p.id);
    // The map, the keys, the confirmation, the six worn items (hair, pack,
    // legs, shirt, shoes, dagger), peace, login complete, the time, the
    // notice, the season.
    const std::vector<uint8_t> expected = {0xBF, 0xBF, 0x1B, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
                                           0x2E, 0x72, 0x55, 0x5B, 0xA6, 0xBC};
    ASSERT_GE(ids.size(), expected.size()) << ::testing::PrintToString(ids);
    std::vector<uint8_t> main;
    for (uint8_t id : ids)
        if (id != 0x1C) main.push_back(id);  // region texts come as speech
    EXPECT_EQ(main, expected);
    const Packet& map = c.Entered()[0];
    EXPECT_EQ(map.U16(3), 0x0008);
    EXPECT_EQ(map.U8(5), 2) << "no map 0 loaded";
    const Packet& keys = c.Entered()[1];
    // 5 bytes in front and six keys of 4 bytes make 29, which agrees with the six keys the client
    // says it holds.
    ASSERT_EQ(keys.Size(), 29u);
    EXPECT_EQ(keys.U16(3), 0x0001);
    EXPECT_EQ(c.KeysHeld(), 6u);

    cCharacter* ch = CharOf(0);
    ASSERT_NE(ch, nullptr);
    const Packet& confirm = c.Entered()[2];
    ASSERT_EQ(confirm.Size(), 37u);
    EXPECT_EQ(confirm.U32(1), static_cast<uint32_t>(ch->serial));
    EXPECT_EQ(confirm.U16(9), 400);
    EXPECT_EQ(confirm.U16(11), 1402);
    EXPECT_EQ(confirm.U16(13), 1602);
    EXPECT_EQ(confirm.U8(16), 2);
    EXPECT_EQ(confirm.U8(17), 4);
    EXPECT_EQ(confirm.U8(21), 0x7F);
    EXPECT_EQ(confirm.U8(27), 0x07);
    EXPECT_EQ(confirm.U16(29), 0x0960);
    std::vector<uint8_t> layers;
    for (const Packet& p : c.Entered()) {
        if (p.id != 0x2E) continue;
        EXPECT_EQ(p.U32(9), static_cast<uint32_t>(ch->serial));
        layers.push_back(p.U8(8));
    }
    // Sorted because only the set of layers matters here: each of the six worn items once, in
    // whatever order it was sent.
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<uint8_t>{1, 3, 4, 5, 11, 21}));
    for (const Packet& p : after) {
        if (p.id == 0xA6) {
            EXPECT_EQ(p.U8(3), 2);
            // The length counts all four characters of the text, the blank at the end included.
            EXPECT_EQ(p.U16(8), 4);
            EXPECT_EQ(p.Text(10), "a b ");
        }
    }
    EXPECT_EQ(perm[0], 1);
    EXPECT_EQ(accountManager->GetOnlineChar(1), ch->GetIndex());
    // A character in play carries the marker and no deadline. The field is signed, so it is cast
    // before it is compared with the unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(ch->logoutTime), kNoLogoutTime);
}

TEST_F(LoginTest, PlayingWhileAnotherCharacterIsInTheWorld) {
    cCharacter* first = StoredChar(1, "First");
    StoredChar(1, "Second");
    testclient::Client& a = NewClient();
    ASSERT_TRUE(AtCharList(a, "alice", "secret"));
    ASSERT_TRUE(a.PlayCharacter(0)) << a.Error();
    EXPECT_EQ(CharOf(0), first);
    // The game login does not ask whether the account is in use.
    testclient::Client& b = NewClient();
    // Goes straight to the game login with the server's current key. An account login would be
    // refused at this point, because "alice" is in use.
    ASSERT_TRUE(b.GameLogin({LoopbackServer::kLoopback, server_.Port(), RelayKey}, "alice", "secret"));
    EXPECT_FALSE(b.PlayCharacter(1));
    ASSERT_FALSE(b.Entered().empty());
    // The refusal comes as a packet 0x53 and leaves the connection open, so the same client can
    // ask again below.
    EXPECT_EQ(b.Entered().back().id, 0x53);
    EXPECT_EQ(b.Entered().back().U8(1), 5);

    // Both in play at once (relogging allowed): the periodic check ends both.
    srvParms.ALWAYSRELOGIN = 1;
    ASSERT_TRUE(b.PlayCharacter(1));
    // Reports whether it found an account in play twice. The refusals and the closing reach the
    // clients only with the Turn() that follows.
    EXPECT_TRUE(CheckDualLogins());
    Turn();
    for (testclient::Client* c : {&a, &b}) {
        Packet refusal;
        ASSERT_TRUE(c->WaitFor(0x82, &refusal));
        EXPECT_EQ(refusal.U8(1), 0x01);
        EXPECT_TRUE(c->WaitClosed());
    }
    // Both connections were ended, not just the newer one, so a second check finds nothing more to
    // do.
    EXPECT_FALSE(CheckDualLogins());
}

TEST_F(LoginTest, DelayedLogoutCopyGivesWayToTheNewConnection) {
    srvParms.ALWAYSRELOGIN = 1;
    cCharacter* ch = StoredChar(1, "Waiting");
    ch->MarkOnline();
    // A deadline a minute ahead: the character is still waiting when the new client arrives, so it
    // cannot simply have timed out.
    ch->logoutTime = static_cast<int32_t>(GetClock() + 60000);
    // A slot whose socket is gone while its character waits.
    const int32_t waiting = Open(true);
    // The real socket is closed and taken off connectionList first, because the marker then
    // overwrites the only place where the slot keeps it.
    close(client[static_cast<uint32_t>(waiting)]);
    connectionList.Remove(client[static_cast<uint32_t>(waiting)]);
    client[static_cast<uint32_t>(waiting)] = kDelayedLogoutSocket;
    currchar[static_cast<uint32_t>(waiting)] = ch->GetIndex();
    acctno[static_cast<uint32_t>(waiting)] = 1;
    ASSERT_EQ(now, 1);

    testclient::Client& c = NewClient();
    ASSERT_TRUE(AtCharList(c, "alice", "secret"));
    ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();
    Turn();
    // Two slots were in use once the new client had connected. With the waiting one removed the
    // new connection moves down to slot 0, which is why the checks below read index 0.
    ASSERT_EQ(now, 1) << "one copy: the waiting slot is gone";
    EXPECT_EQ(CharOf(0), ch);
    EXPECT_EQ(perm[0], 1);
    EXPECT_NE(client[0], kDelayedLogoutSocket);
    // Taking the character over also cancels its deadline; otherwise it would be logged out a
    // minute later while being played.
    EXPECT_EQ(static_cast<uint32_t>(ch->logoutTime), kNoLogoutTime);
}

// Packets among `packets` with the id whose serial at `at` is the given one.
size_t CountOf(const std::vector<Packet>& packets, uint8_t id, size_t at, uint32_t serial) {
    return static_cast<size_t>(std::count_if(packets.begin(), packets.end(), [&](const Packet& p) {
        // An offset of 0 is where the id stands and never a serial, so it serves to count by id
        // alone. Has() keeps the serial from being read past the end of a short packet.
        return p.id == id && (at == 0 || (p.Has(at, 4) && p.U32(at) == serial));
    }));
}

// The whole of an entry: the sequence up to 0x55 and what follows it.
std::vector<Packet> EntryPackets(testclient::Client& c) {
    // Works on a copy, since the client keeps its own list. Draining uses up what has arrived, so
    // a second call for the same entry would miss the later packets.
    std::vector<Packet> all = c.Entered();
    for (const Packet& p : c.Drain(50)) all.push_back(p);
    return all;
}

// Adds the drawing hooks to the login fixture, for tests that count drawing and light packets. The
// plain fixture's entry sequence above contains neither 0x78 nor 0x4F.
class EnteringTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        InstallDrawingHooks();
    }
    int32_t NewAccount(const char* name, const char* password) {
        const int32_t number = accountManager->CreateAccount(name, password);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_GE(number, 0) << name;
        return number;
    }
    // The client goes; its character waits out the delayed logout and leaves.
    void LeaveWorld(testclient::Client& c) {
        c.Close();
        // The server has to notice the closed socket before the clock moves, as the waiting time
        // starts only then.
        Turn();
        // CHAR_TIME_OUT is in seconds and the clock in milliseconds; the extra second puts the
        // clock clearly past the deadline.
        AdvanceClock(static_cast<uint32_t>(srvParms.CHAR_TIME_OUT) * 1000u + 1000u);
        Turn();
        // Repeated until it reports nothing more to finish, since one call need not clear every
        // waiting slot.
        while (Network->FinishDelayedLogouts()) {
        }
        for (int32_t i = 0; i < now; ++i) ASSERT_NE(client[static_cast<uint32_t>(i)], kDelayedLogoutSocket);
    }
};

// By a new character or a stored one: the entering client is never told to
// forget its own character, and a player standing by draws it once.
TEST_F(EnteringTest, TheEnteringCharacterIsDrawnForItselfAndForAViewer) {
    const int32_t viewerAccount = NewAccount("carol", "carolpw");
    const int32_t playerAccount = NewAccount("dave", "davepw");
    // The viewer stands five tiles from start 0 at 1400, 1600 and four from "Stored", so both
    // newcomers appear within its sight.
    StoredChar(viewerAccount, "Viewer", 1405, 1600);
    StoredChar(playerAccount, "Stored", 1401, 1600);
    testclient::Client& viewer = NewClient();
    ASSERT_TRUE(AtCharList(viewer, "carol", "carolpw")) << viewer.Error();
    ASSERT_TRUE(viewer.PlayCharacter(0)) << viewer.Error();
    // Throws away what the viewer was sent for its own entry, so that the counts below start from
    // nothing.
    viewer.Drain(50);

    // The created character goes first. The account then has two, and index 0 still means
    // "Stored", which was there before.
    for (const bool create : {true, false}) {
        const char* how = create ? "created" : "played";
        testclient::Client& c = NewClient();
        ASSERT_TRUE(AtCharList(c, "dave", "davepw")) << how;
        if (create) {
            testclient::NewCharacter fresh;
            fresh.name = "Fresh";
            fresh.startIndex = 0;  // 1400, 1600: beside the viewer
            ASSERT_TRUE(c.CreateCharacter(fresh)) << c.Error();
        } else {
            ASSERT_TRUE(c.PlayCharacter(0)) << c.Error();  // "Stored", the account's first
        }
        const uint32_t me = c.Me().serial;
        ASSERT_NE(me, 0u) << how;
        const std::vector<Packet> own = EntryPackets(c);
        EXPECT_EQ(CountOf(own, 0x1D, 1, me), 0u) << how;
        // At least once for the client itself, as it may be drawn again during entry, but exactly
        // once for the viewer below.
        EXPECT_GE(CountOf(own, 0x78, 3, me), 1u) << how;
        const std::vector<Packet> seen = viewer.Drain(50);
        EXPECT_EQ(CountOf(seen, 0x78, 3, me), 1u) << how;
        LeaveWorld(c);
        // The viewer is also told of the character leaving; those packets must not run over into
        // the next round.
        viewer.Drain(50);
    }
}

// The level a character was last sent belongs to its last connection: every
// entry sends it once.
TEST_F(EnteringTest, EveryEntryIsSentTheLightLevelOnce) {
    testclient::Client& first = NewClient();
    ASSERT_TRUE(AtCharList(first, "alice", "secret"));
    ASSERT_TRUE(first.CreateCharacter(testclient::NewCharacter{})) << first.Error();
    EXPECT_EQ(CountOf(EntryPackets(first), 0x4F, 0, 0), 1u) << "created";
    LeaveWorld(first);
    // The second and third entry play the character made in the first. Were the level remembered
    // from the connection before, these entries would get no 0x4F at all.
    for (int entry = 2; entry <= 3; ++entry) {
        testclient::Client& again = NewClient();
        ASSERT_TRUE(AtCharList(again, "alice", "secret"));
        ASSERT_TRUE(again.PlayCharacter(0)) << again.Error();
        EXPECT_EQ(CountOf(EntryPackets(again), 0x4F, 0, 0), 1u) << "entry " << entry;
        LeaveWorld(again);
    }
}

// Only a name or password that failed its check counts toward the lock-out
// of an address: an account in use or banned was named with its password.
TEST_F(LoginTest, OnlyFailedNameOrPasswordChecksCountTowardTheLockOut) {
    // Puts "alice" in use for the third row. The closing login uses "admin", which is neither in
    // use nor banned, so only the lock-out can stop it.
    StoredChar(1, "Alicia")->MarkOnline();
    struct Case {
        const char* what;
        std::string name, password;
        uint8_t reason;
        bool counts;
    } cases[] = {
        {"wrong password", "admin", "guess", 0x03, true},
        {"unknown name", "nobody", "x", 0x00, true},
        {"in use", "alice", "secret", 0x01, false},
        {"banned", "bob", "hunter2", 0x02, false},
    };
    for (const Case& c : cases) {
        ResetLoginRefusals();
        // Exactly as many refusals as the limit allows, so one more login shows whether they were
        // counted.
        for (int i = 0; i < kLoginRefusalLimit; ++i) {
            testclient::Client& refused = NewClient();
            EXPECT_FALSE(refused.AccountLogin(LoopbackServer::kLoopback, server_.Port(), c.name, c.password));
            EXPECT_EQ(refused.LastRefusal(), c.reason) << c.what << " " << i;
            // Gone, as a refused client goes: one address logs in only so many at once.
            refused.Close();
        }
        testclient::Client& right = NewClient();
        EXPECT_EQ(right.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "admin", "adminpw"), !c.counts)
            << c.what;
        if (c.counts) {
            // Once locked out, the right password gets 0x03 even where the refusals before it were
            // 0x00 for an unknown name.
            EXPECT_EQ(right.LastRefusal(), 0x03) << c.what;
        }
        right.Close();
    }
}

TEST_F(LoginTest, ALoginThatGetsThroughEndsTheRunOfFailures) {
    // Each client goes after its answer: one address logs in only so many at once.
    auto login = [&](const char* password) {
        testclient::Client& c = NewClient();
        const bool in = c.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "admin", password);
        c.Close();
        return in;
    };
    for (int round = 0; round < 3; ++round) {
        // One failure short of the limit. With a limit of 5, four failures carried over from one
        // round would make the first failure of the next the fifth, and the right password would
        // then be refused.
        for (int i = 0; i < kLoginRefusalLimit - 1; ++i) EXPECT_FALSE(login("guess"));
        EXPECT_TRUE(login("adminpw")) << "round " << round;
    }
    // And the game login's success ends it too.
    for (int i = 0; i < kLoginRefusalLimit - 1; ++i) EXPECT_FALSE(login("guess"));
    testclient::Client& game = NewClient();
    ASSERT_TRUE(game.GameLogin({LoopbackServer::kLoopback, server_.Port(), RelayKey}, "admin", "adminpw"));
    // Without the reset by the game login, these failures would add to those before it and pass
    // the limit, and the last login would fail.
    for (int i = 0; i < kLoginRefusalLimit - 1; ++i) EXPECT_FALSE(login("guess"));
    EXPECT_TRUE(login("adminpw"));
}

// A player who retries while his character waits out its delayed logout is
// told the account is in use each time, and gets in once it has left.
TEST_F(EnteringTest, RetriesDuringTheDelayedLogoutDoNotLockTheAccountOut) {
    StoredChar(1, "Alicia");
    testclient::Client& playing = NewClient();
    ASSERT_TRUE(AtCharList(playing, "alice", "secret"));
    ASSERT_TRUE(playing.PlayCharacter(0)) << playing.Error();
    playing.Close();
    Turn();
    // The slot stays taken after the socket has gone, with the marker in its place, and this is
    // what keeps the account in use.
    ASSERT_EQ(client[0], kDelayedLogoutSocket);
    // As many retries as the limit: if being in use counted as a failure, the login at the end
    // would be locked out.
    for (int i = 0; i < kLoginRefusalLimit; ++i) {
        testclient::Client& retry = NewClient();
        EXPECT_FALSE(retry.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"));
        EXPECT_EQ(retry.LastRefusal(), refusal::kInUse) << i;
        retry.Close();
    }
    AdvanceClock(static_cast<uint32_t>(srvParms.CHAR_TIME_OUT) * 1000u + 1000u);
    Turn();
    while (Network->FinishDelayedLogouts()) {
    }
    testclient::Client& back = NewClient();
    EXPECT_TRUE(back.AccountLogin(LoopbackServer::kLoopback, server_.Port(), "alice", "secret"))
        << int(back.LastRefusal());
}

TEST_F(LoginTest, NoLogoutMarkerIsNotAReachedDeadline) {
    // The marker read by the wrap-aware compare would count as reached.
    ASSERT_TRUE(TimeReached(5000, kNoLogoutTime));
    cCharacter* ch = StoredChar(1, "Marked");
    ch->MarkOnline();
    // Sets up the trap: the character is online and its field holds the marker. Code that compares
    // the field without asking for the marker first would take the character as gone and let the
    // second slot play it.
    ch->logoutTime = static_cast<int32_t>(kNoLogoutTime);
    const int32_t other = Open(true);
    currchar[static_cast<uint32_t>(other)] = ch->GetIndex();
    perm[static_cast<uint32_t>(other)] = 1;
    acctno[static_cast<uint32_t>(other)] = 1;
    const int32_t slot = Open(true);
    acctno[static_cast<uint32_t>(slot)] = 1;
    Bytes play = testclient::CharPlayPacket(0, "Marked");
    // Hands the packet to the slot directly, without a client or a login before it; that is why
    // the account number was set by hand.
    Dispatch(slot, play);
    const std::vector<SentPacket> sent = Sent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x53) << "still online: the account plays it";
}

}  // namespace
