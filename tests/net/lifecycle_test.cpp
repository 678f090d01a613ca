// The end of a connection: leaving at once or by delayed logout, what the
// others see, the idle kick, slot states and slot numbers kept across a
// disconnect.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "core/accounts.h"
#include "map/regions.h"
#include "net/game_fixture.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"

namespace {

// Connections from the base fixture are ended through Network, and the tests compare return
// values, slot arrays, sent packets and log text. The laterEntries hooks for houses, hidden draws
// and party logout are replaced by lambdas that read or fill the static fields below, so a test
// picks a rule by setting a field. A slot either goes at once or stays as a delayed logout until
// FinishDelayedLogouts ends it. When a slot goes, the higher ones move down, so a slot number
// taken earlier may then mean another connection.
class LifecycleTest : public GameNetTest {
protected:
    void SetUp() override {
        GameNetTest::SetUp();
        accountManager = new cAccounts();
        // Counted in seconds, while logoutTime is in milliseconds: a logout begun at 10000 is due
        // at 10000 + 300 * 1000 = 310000.
        srvParms.CHAR_TIME_OUT = 300;
        srvParms.PARTMSG = 1;
        logoutCount = 0;
        // The recording fields are static and outlive a single test, so they are emptied here;
        // otherwise the draws of an earlier test would be counted again.
        hidden_.clear();
        // Records the viewer's slot and the character's serial instead of drawing, which lets a
        // test tell a viewer who gets the hidden figure from one who gets a 0x1D delete.
        laterEntries.drawCharWithHiddenFlag = [](int32_t slot, const cCharacter* c) {
            hidden_.push_back({slot, c->serial});
        };
        house_ = nullptr;
        key_ = ownerAccount_ = false;
        listKind_ = 0;
        laterEntries.findHouseAt = [](const cCoord&) { return house_; };
        laterEntries.findKeyFor = [](const cCharacter*, const cWorldItem* h) -> cWorldItem* {
            return key_ && h == house_ ? house_ : nullptr;  // any non-null item stands for the key
        };
        laterEntries.isOwnerAccount = [](const cWorldItem*, const cCharacter*) { return ownerAccount_; };
        laterEntries.getHouseListKind = [](const cWorldItem*, const cCharacter*) { return listKind_; };
        partyLeft_ = 0;
        laterEntries.partyMemberLogout = [](cCharacter*) { ++partyLeft_; };
    }
    void TearDown() override {
        logoutCount = 0;
        // Pairs with the new in SetUp. The global is set to null afterwards so that it does not
        // keep pointing at the deleted object.
        delete accountManager;
        accountManager = nullptr;
        GameNetTest::TearDown();
    }

    // A player in the world on its own account, marked online as entering the world does.
    int32_t Player(int x, int y, int32_t account, const char* name, cCharacter** out = nullptr) {
        cCharacter* c = nullptr;
        const int32_t slot = Playing(x, y, 2, &c);
        c->account = account;
        // The account is stored twice, in the character and in the slot's acctno entry. The
        // farewell is sent when the two agree, so a test can suppress it by changing one of them.
        acctno[static_cast<uint32_t>(slot)] = account;
        strcpy(c->name, name);
        c->MarkOnline();
        if (out) *out = c;
        return slot;
    }

    // The 0x1D packets among what a slot was sent, by serial; the broadcast texts.
    struct Seen {
        std::vector<uint32_t> deleted;
        std::vector<std::string> speech;
    };
    // Sorts the slot's packets by id and keeps their order. The serial of a 0x1D follows the id
    // byte, hence offset 1. A 0x1C that cannot be decoded is left out without a failure here, so
    // it shows up as a missing text in the caller's comparison.
    Seen SeenBy(int32_t slot) {
        Seen s;
        for (const SentPacket& p : Sent(slot)) {
            if (p.id == 0x1D) s.deleted.push_back(p.U32(1));
            serverstream::Speech speech;
            std::string error;
            if (p.id == 0x1C && serverstream::ReadSpeech(p, &speech, &error)) s.speech.push_back(speech.text);
        }
        return s;
    }
    // Keeps duplicates and call order, so comparing the result with a one-element vector also
    // proves that the character was drawn just once.
    std::vector<int32_t> HiddenDrawsOf(int32_t serial) const {
        std::vector<int32_t> slots;
        for (auto [slot, s] : hidden_)
            if (s == serial) slots.push_back(slot);
        return slots;
    }

    // Sets both the global servertime and the fixture's clock, so that code reading either of them
    // sees the same moment. Setting one alone would let deadlines be made and checked against
    // different times.
    static void Time(uint32_t ms) {
        servertime = ms;
        SetClock(ms);
    }

    // Pairs of slot and serial. These fields are static because the hook lambdas capture nothing
    // and could not reach members of a fixture object.
    static inline std::vector<std::pair<int32_t, int32_t>> hidden_;
    static inline cWorldItem* house_ = nullptr;
    static inline bool key_ = false, ownerAccount_ = false;
    // What getHouseListKind reports: 1 stands for a friend and 2 for a banned character in the
    // cases below, 0 for neither.
    static inline int32_t listKind_ = 0;
    static inline int partyLeft_ = 0;
};

// Each case grants one possible reason to a fresh character at the same spot and asks
// CanLogoutNow. Standing in a house is not enough: HouseOnly and Banned are refused, while a key,
// ownership, the owner's account or a friend entry lets the character go.
TEST_F(LifecycleTest, WhoMayLeaveAtOnce) {
    cWorldItem* house = itemManager->NewItem(true);
    house->SetId(0x4064);
    enum Setup { Plain, Insta, Gm, Counselor, Account0, Dead, HouseOnly, Key, Owner, OwnerAccount, Friend, Banned };
    struct Case {
        Setup setup;
        bool expected;
    } cases[] = {
        {Plain, false},    {Insta, true},     {Gm, true},       {Counselor, true},    {Account0, true}, {Dead, true},
        {HouseOnly, false}, {Key, true},      {Owner, true},    {OwnerAccount, true}, {Friend, true},   {Banned, false},
    };
    for (const Case& k : cases) {
        cCharacter* c = NewChar(1000, 1000);
        // Undoes what the previous case set. Without this the area from Insta would still cover
        // (1000, 1000) and make each later case true, including HouseOnly and Banned.
        logoutCount = 0;
        house_ = nullptr;
        key_ = ownerAccount_ = false;
        listKind_ = 0;
        house->ownSerial = -1;
        switch (k.setup) {
            case Plain: break;
            case Insta:
                logoutRects[0] = {990, 990, 1010, 1010};
                logoutCount = 1;
                break;
            case Gm: c->priv = 0x01; break;
            case Counselor: c->priv = 0x80; break;
            case Account0: c->account = 0; break;
            case Dead: c->dead = 1; break;
            case HouseOnly: house_ = house; break;
            case Key: house_ = house, key_ = true; break;
            case Owner: house_ = house, house->ownSerial = c->serial; break;
            case OwnerAccount: house_ = house, ownerAccount_ = true; break;
            case Friend: house_ = house, listKind_ = 1; break;
            case Banned: house_ = house, listKind_ = 2; break;
        }
        // The enum is printed as its number, so a failure at "case 6" means HouseOnly.
        EXPECT_EQ(Network->CanLogoutNow(c), k.expected) << "case " << k.setup;
    }
    // Just outside the insta-logout area.
    cCharacter* c = NewChar(1011, 1000);
    // The right edge is 1010 and the character stands at x = 1011. The house left over from the
    // Banned case is removed below, so the area is the one thing that could still allow the
    // logout.
    logoutRects[0] = {990, 990, 1010, 1010};
    logoutCount = 1;
    house_ = nullptr;
    EXPECT_FALSE(Network->CanLogoutNow(c));
    // A null character is answered with false, even while an instant logout area is active.
    EXPECT_FALSE(Network->CanLogoutNow(nullptr));
}

// Five viewers watch one staff member leave. Those nearby get a 0x1D, except the GM with view
// depth 2, who gets the hidden figure instead. Depth 1 is not enough, and depth 5 without GM
// rights counts for nothing. The viewer at x = 300 is too far away for either, yet still hears the
// farewell.
TEST_F(LifecycleTest, InstantLogoutHidesTheCharacterByViewDepth) {
    cCharacter *gm1 = nullptr, *gm2 = nullptr, *pretender = nullptr, *leaver = nullptr;
    const int32_t plain = Player(105, 100, 11, "Plain");
    const int32_t depth1 = Player(100, 110, 12, "Depth1", &gm1);
    const int32_t depth2 = Player(95, 95, 13, "Depth2", &gm2);
    const int32_t fakeDepth = Player(101, 101, 14, "Pretender", &pretender);
    const int32_t far = Player(300, 100, 15, "Far");
    gm1->priv = gm2->priv = 0x01;
    gm1->SetViewDepth(1);
    gm2->SetViewDepth(2);
    pretender->SetViewDepth(5);  // no GM rights: sees nothing hidden
    const int32_t slot = Player(100, 100, 7, "Leaver", &leaver);
    leaver->priv = 0x01;  // staff leave at once
    // Fetched before the disconnect, because afterwards the slot is free and its number no longer
    // leads to this peer.
    const size_t peer = peerOf_.at(slot);
    const uint32_t serial = static_cast<uint32_t>(leaver->serial);

    ConsoleCapture con;
    EXPECT_TRUE(Network->Disconnect(slot, false));
    EXPECT_EQ(now, 5);
    // Slots are numbered from 0, so the sixth player is client 5; the total is the count after the
    // slot has gone, 6 - 1 = 5.
    EXPECT_NE(con.Text().find("Orvalde: Client 5 disconnected. [Total:5] sock:"), std::string::npos);
    // All bits set is the value -1 in logoutTime, which means that no delayed logout is pending.
    EXPECT_EQ(static_cast<uint32_t>(leaver->logoutTime), 0xFFFFFFFFu);
    EXPECT_FALSE(accountManager->IsOnline(7));
    EXPECT_EQ(partyLeft_, 1);
    EXPECT_EQ(HiddenDrawsOf(leaver->serial), std::vector<int32_t>{depth2});

    struct Row {
        int32_t slot;
        bool deleted;
    } rows[] = {{plain, true}, {depth1, true}, {depth2, false}, {fakeDepth, true}, {far, false}};
    for (const Row& r : rows) {
        Seen s = SeenBy(r.slot);
        EXPECT_EQ(s.deleted, r.deleted ? std::vector<uint32_t>{serial} : std::vector<uint32_t>{}) << r.slot;
        EXPECT_EQ(s.speech, std::vector<std::string>{"Leaver has left the realm"}) << "every other player, " << r.slot;
    }
    EXPECT_TRUE(ReadAll(peer).empty()) << "the leaver hears no farewell";
    EXPECT_TRUE(PeerSeesEnd(peer));
    EXPECT_EQ(connectionList.Count(), 5u);
}

// With PARTMSG off, or with a slot account that differs from the character's, the others hear
// nothing. The true passed to Disconnect ends the slot at once, although a plain player in the
// open would otherwise have to wait.
TEST_F(LifecycleTest, FarewellNeedsTheSettingAndTheSlotsOwnAccount) {
    struct Case {
        int32_t partmsg;
        bool sameAccount;
        bool farewell;
    } cases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
    for (const Case& c : cases) {
        srvParms.PARTMSG = c.partmsg;
        const int32_t other = Player(100, 100, 20, "Other");
        cCharacter* leaver = nullptr;
        const int32_t slot = Player(100, 100, 21, "Leaver", &leaver);
        // The character keeps account 21 while its slot now says 22, which is the mismatch that
        // silences the farewell.
        if (!c.sameAccount) acctno[static_cast<uint32_t>(slot)] = 22;
        ASSERT_TRUE(Network->Disconnect(slot, true));
        EXPECT_EQ(SeenBy(other).speech.size(), c.farewell ? 1u : 0u) << c.partmsg << " " << c.sameAccount;
        // Empties the table again, so that the next case can reuse accounts 20 and 21 and has a
        // single listener.
        ASSERT_TRUE(Network->Disconnect(other, true));
    }
}

// The logout has two stages. Disconnect closes the socket and sends the farewell, but returns
// false and leaves the character visible and its account online. FinishDelayedLogouts later
// removes the figure, frees the slot and reports the party logout, which is why partyLeft_ is
// checked at the end.
TEST_F(LifecycleTest, DelayedLogoutKeepsTheCharacterUntilItsTimeRunsOut) {
    cCharacter *gm = nullptr, *leaver = nullptr;
    const int32_t viewer = Player(105, 100, 11, "Viewer");
    const int32_t staff = Player(100, 105, 12, "Staff", &gm);
    gm->priv = 0x01;
    gm->SetViewDepth(2);
    const int32_t slot = Player(100, 100, 7, "Leaver", &leaver);
    const size_t peer = peerOf_.at(slot);
    const uint32_t serial = static_cast<uint32_t>(leaver->serial);
    // The clock is fixed before the disconnect so that the deadline can be checked to the
    // millisecond.
    Time(10000);

    EXPECT_FALSE(Network->Disconnect(slot, false));
    EXPECT_EQ(now, 3) << "the slot is kept";
    // A marker replaces the descriptor in client[]. The entry is therefore no usable socket while
    // the slot waits, and code that walks the slots has to look at SlotState first.
    EXPECT_EQ(client[static_cast<uint32_t>(slot)], kDelayedLogoutSocket);
    EXPECT_EQ(SlotState(slot), eSlotState::DelayedLogout);
    EXPECT_EQ(CountDelayedLogoutSlots(), 1);
    EXPECT_EQ(static_cast<uint32_t>(leaver->logoutTime), 10000u + 300u * 1000u);
    EXPECT_TRUE(accountManager->IsOnline(7)) << "still in the world";
    EXPECT_EQ(acctno[static_cast<uint32_t>(slot)], 7);
    EXPECT_TRUE(PeerSeesEnd(peer)) << "the socket is closed";
    // The connection list already holds two sockets while now still counts three slots; the two
    // numbers agree again once the logout is finished.
    EXPECT_EQ(connectionList.Count(), 2u);
    Seen s = SeenBy(viewer);
    EXPECT_TRUE(s.deleted.empty());
    EXPECT_EQ(s.speech, std::vector<std::string>{"Leaver has left the realm"});
    EXPECT_TRUE(hidden_.empty());

    // Ending it again is refused.
    EXPECT_FALSE(Network->Disconnect(slot, true));
    // Even a forced disconnect cannot shorten the wait, so the slot is left for
    // FinishDelayedLogouts to end.
    EXPECT_TRUE(Logged('E', "error: client already logged out"));

    // Not yet at the deadline itself.
    Time(310000);
    // The deadline has to be passed, not just reached: 310000 keeps the slot and 310001 ends it.
    EXPECT_FALSE(Network->FinishDelayedLogouts());
    EXPECT_EQ(now, 3);
    Time(310001);
    ConsoleCapture con;
    EXPECT_TRUE(Network->FinishDelayedLogouts());
    EXPECT_NE(con.Text().find("delayed logout for:Leaver completed\n"), std::string::npos);
    EXPECT_EQ(now, 2);
    EXPECT_FALSE(accountManager->IsOnline(7)) << "the account may play again";
    EXPECT_EQ(partyLeft_, 1);
    EXPECT_EQ(SeenBy(viewer).deleted, std::vector<uint32_t>{serial});
    EXPECT_TRUE(SeenBy(staff).deleted.empty());
    EXPECT_EQ(HiddenDrawsOf(leaver->serial), std::vector<int32_t>{staff});
    EXPECT_FALSE(Network->FinishDelayedLogouts());
}

// The clock is 32 bits wide, so 4294966295 + 300000 wraps around to 298999, a deadline numerically
// far below the current time.
TEST_F(LifecycleTest, DelayedLogoutDeadlinesAcrossTheClockWrap) {
    cCharacter* leaver = nullptr;
    const int32_t slot = Player(100, 100, 7, "Leaver", &leaver);
    Time(0xFFFFFFFFu - 1000u);
    EXPECT_FALSE(Network->Disconnect(slot, false));
    const uint32_t due = static_cast<uint32_t>(leaver->logoutTime);
    EXPECT_LT(due, 300000u) << "the deadline wrapped";
    // The clock still reads more than the wrapped deadline here. A plain "clock > deadline" would
    // end the logout 299 seconds early, so the comparison has to work on the difference.
    Time(0xFFFFFFFFu);
    EXPECT_FALSE(Network->FinishDelayedLogouts()) << "a wrapped deadline is not early";
    Time(due);
    EXPECT_FALSE(Network->FinishDelayedLogouts());
    Time(due + 1);
    EXPECT_TRUE(Network->FinishDelayedLogouts());
    EXPECT_EQ(now, 0);
}

TEST_F(LifecycleTest, DelayedSlotsThatEndWithoutWaiting) {
    cCharacter *noTime = nullptr, *gone = nullptr;
    const int32_t a = Player(100, 100, 7, "NoTime", &noTime);
    const int32_t b = Player(500, 500, 8, "Gone", &gone);
    EXPECT_FALSE(Network->Disconnect(a, false));
    EXPECT_FALSE(Network->Disconnect(b, false));
    ASSERT_EQ(CountDelayedLogoutSlots(), 2);

    // No logout time: done at the next clean-up; one slot per call.
    noTime->logoutTime = -1;
    // The first player's slot ends although the clock has not moved. The second one remains, since
    // each call finishes one slot at most.
    EXPECT_TRUE(Network->FinishDelayedLogouts());
    EXPECT_EQ(now, 1);
    EXPECT_FALSE(accountManager->IsOnline(7));

    // The character no longer exists: the slot is freed rather than kept forever.
    currchar[0] = 99999;
    // The second player moved down to slot 0 when the first one's slot was freed, which is why
    // entry 0 is given a serial that belongs to nobody.
    EXPECT_TRUE(Network->FinishDelayedLogouts());
    EXPECT_EQ(now, 0);
    EXPECT_TRUE(Logged('W', "without a character"));
}

// A slot whose receive deadline has passed gets a 0x53 packet and then goes through the ordinary
// disconnect, so a plain player still has to wait out the delayed logout.
TEST_F(LifecycleTest, IdleConnectionIsToldAndTakesTheNormalWayOut) {
    cCharacter* idler = nullptr;
    Time(1000);
    const int32_t busy = Player(100, 100, 11, "Busy");
    const int32_t slot = Player(100, 100, 7, "Idler", &idler);
    const size_t peer = peerOf_.at(slot);
    // Kept for the console text below, because the kick replaces the entry in client[] with a
    // marker.
    const int32_t sock = client[static_cast<uint32_t>(slot)];
    // Despite its name the array holds the time at which a slot becomes idle, not the last
    // receipt. This player's limit is moved to 501000, beyond the last time used in the test, so
    // that he stays as a witness.
    LASTRECEIVETME[static_cast<uint32_t>(busy)] = 1000 + 500000;
    ASSERT_EQ(LASTRECEIVETME[static_cast<uint32_t>(slot)], 1000u + 137000u);

    Time(1000 + 137000);
    EXPECT_FALSE(Network->KickInactive()) << "not before its deadline has passed";
    Time(1000 + 137001);
    ConsoleCapture con;
    EXPECT_TRUE(Network->KickInactive());
    EXPECT_NE(con.Text().find("kicked inactive connection, socket:" + std::to_string(sock) + "\n"),
              std::string::npos);

    std::vector<SentPacket> packets;
    std::string error;
    ASSERT_TRUE(serverstream::DecodeStream(ReadAll(peer), true, &packets, &error)) << error;
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].id, 0x53);
    EXPECT_EQ(packets[0].U8(1), 7);
    EXPECT_TRUE(PeerSeesEnd(peer));

    // A plain player outside a house: the delayed logout, then the account is free.
    EXPECT_EQ(SlotState(slot), eSlotState::DelayedLogout);
    EXPECT_EQ(SeenBy(busy).speech, std::vector<std::string>{"Idler has left the realm"});
    EXPECT_FALSE(Network->KickInactive()) << "a delayed slot is not kicked again";
    // The kick at 138001 made the logout due at 438001; this is 438002, the first millisecond
    // after it.
    Time(1000 + 137001 + 300001);
    EXPECT_TRUE(Network->FinishDelayedLogouts());
    EXPECT_FALSE(accountManager->IsOnline(7));
    EXPECT_EQ(SeenBy(busy).deleted, std::vector<uint32_t>{static_cast<uint32_t>(idler->serial)});
    EXPECT_EQ(now, 1);

    // A connection that never entered the world is simply ended.
    size_t loginPeer;
    const int32_t login = Connect(&loginPeer);
    // Puts the deadline just behind the clock. With no character in the world there is nothing to
    // wait for, so the slot goes in the same call.
    LASTRECEIVETME[static_cast<uint32_t>(login)] = servertime - 1;
    EXPECT_TRUE(Network->KickInactive());
    EXPECT_EQ(now, 1);
    EXPECT_TRUE(PeerSeesEnd(loginPeer));
}

// Code that remembers a slot number across a disconnect must correct it. With slot 3 gone, 5
// becomes 4 and 4 becomes 3, lower numbers and -1 stay as they are, and 3 itself turns into -1
// with an error, since its connection no longer exists.
TEST_F(LifecycleTest, KeptSlotNumbersAfterSlotThreeOfSixLeaves) {
    std::vector<int32_t> socks;
    for (int i = 0; i < 6; ++i) {
        Connect();
        socks.push_back(client[static_cast<uint32_t>(i)]);
    }
    ASSERT_TRUE(Network->Disconnect(3, true));
    // Shows the shift that the correction has to follow: the sockets from slots 4 and 5 now sit in
    // 3 and 4.
    EXPECT_EQ(client[3], socks[4]);
    EXPECT_EQ(client[4], socks[5]);
    struct Case {
        int32_t kept, corrected;
        bool error;
    } cases[] = {{5, 4, false}, {4, 3, false}, {3, -1, true}, {2, 2, false}, {0, 0, false}, {-1, -1, false}};
    for (const Case& c : cases) {
        // Drops earlier log lines; otherwise the error logged for 3 would also be found in the
        // cases after it.
        lines_.clear();
        ConsoleCapture con;
        int32_t kept = c.kept;
        CorrectSockPositionAfterDisconnect(kept, 3);
        EXPECT_EQ(kept, c.corrected) << c.kept;
        EXPECT_EQ(Logged('E', "error in CorrectSockPositionAfterDisconnect"), c.error) << c.kept;
        EXPECT_EQ(con.Text().find(" error in CorrectSockPositionAfterDisconnect") != std::string::npos, c.error);
    }
}

// A client that stops reading until its send buffer overflows: the server
// closes its socket while sending and ends the connection at the next
// receive step, as when the peer had closed. Staff leave at once; a player
// in the open waits for his delayed logout. Either way the account is free
// again.
TEST_F(LifecycleTest, AConnectionEndedByAFullSendBufferEndsLikeAnyOther) {
    struct Case {
        const char* what;
        uint8_t priv;
        bool atOnce;
    } cases[] = {{"staff", 0x01, true}, {"a player in the open", 0, false}};
    int32_t account = 40;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new account for each round, with the watcher ten above it: 41 and 51, then 42 and 52.
        // The online checks of one round cannot meet leftovers of the other.
        ++account;
        const int32_t watcher = Player(101, 100, account + 10, "Watcher");
        cCharacter* leaver = nullptr;
        const int32_t slot = Player(100, 100, account, "Leaver", &leaver);
        leaver->priv = k.priv;
        const uint32_t s = static_cast<uint32_t>(slot);
        // Small kernel buffers on both ends: the server's own buffer fills soon.
        const int small = 4096;
        setsockopt(client[s], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(peers_[peerOf_.at(slot)], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const std::string text(400, 'x');
        ConsoleCapture con;
        // The limit keeps the test from running forever if the overflow never comes; the assertion
        // after the loop then reports it.
        for (int n = 0; n < 20000 && SlotState(slot) != eSlotState::Overflowed; ++n) SysMessage(slot, text.c_str());
        ASSERT_EQ(SlotState(slot), eSlotState::Overflowed);
        EXPECT_TRUE(Logged('E', "send buffer overflow"));
        SeenBy(watcher);

        // Taken while the overflowed slot is still counted, because sending only marks it and
        // checkmsg is what ends it.
        const int32_t before = now;
        checkmsg();
        const Seen seen = SeenBy(watcher);
        EXPECT_EQ(seen.speech, std::vector<std::string>{"Leaver has left the realm"});
        if (k.atOnce) {
            EXPECT_EQ(now, before - 1) << "the slot is free";
            EXPECT_FALSE(accountManager->IsOnline(account));
            EXPECT_EQ(seen.deleted, std::vector<uint32_t>{static_cast<uint32_t>(leaver->serial)});
        } else {
            ASSERT_EQ(SlotState(slot), eSlotState::DelayedLogout);
            // One second more than the 300-second wait, so the deadline has certainly passed.
            Time(servertime + 301000);
            EXPECT_TRUE(Network->FinishDelayedLogouts());
            EXPECT_EQ(now, before - 1);
            EXPECT_FALSE(accountManager->IsOnline(account));
        }
        ASSERT_TRUE(Network->Disconnect(watcher, true));
    }
}

// Builds one slot of each state, in order 0 to 3, and checks that SlotState tells them apart.
// Numbers outside the slots in use, negative ones included, count as Free.
TEST_F(LifecycleTest, SlotStatesFromTheArrays) {
    const int32_t connected = Connect();
    const int32_t playing = Player(100, 100, 7, "P");
    const int32_t overflowed = Connect();
    const int32_t delayed = Player(100, 100, 8, "D");
    EXPECT_FALSE(Network->Disconnect(delayed, false));
    // Imitates by hand what an overflow leaves behind. The marker has to be written last, since
    // closing and removing both need the descriptor that it overwrites.
    close(client[static_cast<uint32_t>(overflowed)]);
    connectionList.Remove(client[static_cast<uint32_t>(overflowed)]);
    client[static_cast<uint32_t>(overflowed)] = kOverflowSocket;
    EXPECT_EQ(SlotState(connected), eSlotState::Connected);
    EXPECT_EQ(SlotState(playing), eSlotState::Playing);
    EXPECT_EQ(SlotState(overflowed), eSlotState::Overflowed);
    EXPECT_EQ(SlotState(delayed), eSlotState::DelayedLogout);
    EXPECT_EQ(SlotState(now), eSlotState::Free);
    EXPECT_EQ(SlotState(-1), eSlotState::Free);
    EXPECT_EQ(SlotState(500), eSlotState::Free);

    // An overflowed connection is ended by the idle kick like any other.
    LASTRECEIVETME[static_cast<uint32_t>(overflowed)] = servertime - 1;
    // The other two live slots get deadlines well ahead, so the overflowed one is the slot that
    // gets kicked.
    LASTRECEIVETME[static_cast<uint32_t>(connected)] = servertime + 100000;
    LASTRECEIVETME[static_cast<uint32_t>(playing)] = servertime + 100000;
    EXPECT_TRUE(Network->KickInactive());
    EXPECT_EQ(now, 3);
    EXPECT_EQ(SlotState(2), eSlotState::DelayedLogout) << "the delayed slot moved down";
}

}  // namespace
