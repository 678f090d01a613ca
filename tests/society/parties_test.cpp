// Parties among players on socket pairs: the client's 0xBF subcommand 6
// commands, the target replies 350 and 351, logouts, and what every member
// is sent, read back by the shared decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gm/targeting.h"
#include "interact/interact_fixture.h"
#include "net/login.h"
#include "net/packetbuilder.h"
#include "society/parties.h"

namespace {

// Drives the party system the way a client would: commands and target replies go in as raw packets
// through the dispatcher, and the checks read the packets, system messages, character bits and
// party count that come out. The fixture owns a fresh global party manager and installs the hooks
// for target replies, login and logout. Its helpers build on each other, from a single command to
// an invitation, an acceptance and a whole party. Output stays queued until it is read, so a test
// drains it before the step it wants to observe. Table tests replace the manager between rows
// unless the party has already been disbanded.
class PartyTest : public InteractTest {
protected:
    // The base fixture comes first, and both callback tables are emptied before the handlers and
    // party hooks are installed, so nothing registered by an earlier test remains. The manager
    // exists before the hooks that lead to it.
    void SetUp() override {
        InteractTest::SetUp();
        enterWorldEntries.Reset();
        ResetTargetCallbacks();
        InstallTargetHandlers();
        partyManager = new cParties();
        InstallPartyHooks();
    }
    // The global is nulled after the delete so that no dangling manager is left behind, and the
    // callback tables are emptied before the base fixture goes.
    void TearDown() override {
        delete partyManager;
        partyManager = nullptr;
        ResetTargetCallbacks();
        enterWorldEntries.Reset();
        InteractTest::TearDown();
    }

    // A cheap handle copied by value; two handles mean the same player when their ch pointers
    // match. The serial is made unsigned because packets carry it that way.
    struct Player {
        int32_t slot;
        cCharacter* ch;
        uint32_t serial() const { return static_cast<uint32_t>(ch->serial); }
    };
    // Stands each newcomer one tile further along x, so the third player is at 102, 100. The name
    // is copied without a length check and must fit the character's name array.
    Player Join(const std::string& name) {
        Player p{};
        p.slot = Playing(100 + static_cast<int>(players_.size()), 100, 2, &p.ch);
        strcpy(p.ch->name, name.c_str());
        players_.push_back(p);
        return p;
    }
    // Reading the output is what discards it. Players forgotten by players_.clear() are no longer
    // drained.
    void Drain() {
        for (const Player& p : players_) Sent(p.slot);
    }

    // Puts subcommand 6 in front of the body, whose first byte is the party request. The body is
    // taken by value, so the caller's bytes stay as they were.
    void Command(const Player& from, Bytes body) {
        body.insert(body.begin(), {0x00, 0x06});
        Dispatch(from.slot, Variable(0xBF, body));
    }
    // Request byte, then the serial in big-endian order, which puts the serial at offset 6 of the
    // finished packet.
    static Bytes With(uint8_t request, uint32_t serial) {
        Bytes b = {request};
        for (uint8_t x : Be32(serial)) b.push_back(x);
        return b;
    }
    // The cursor asked for, then answered on the character.
    void Target(const Player& from, const Player& on) {
        Bytes reply(19, 0);
        reply[0] = 0x6C;
        // The reply must echo the number of the cursor now open for this slot, so the command that
        // asks for the cursor has to be sent before Target is called.
        WriteU32BE(static_cast<uint32_t>(targetNumber[static_cast<uint32_t>(from.slot)]), reply.data() + 2);
        WriteU32BE(on.serial(), reply.data() + 7);
        // Low bytes of x and y. The position is 100, 100 whoever is clicked; the serial above
        // picks the character.
        reply[12] = 100;
        reply[14] = 100;
        Dispatch(from.slot, reply);
    }
    void Invite(const Player& leader, const Player& guest) {
        // Request 1 carries a zero serial here; the guest is named by the target reply that
        // follows.
        Command(leader, {1, 0, 0, 0, 0});
        Target(leader, guest);
    }
    void Accept(const Player& guest, const Player& leader) { Command(guest, With(8, leader.serial())); }
    // A party of the leader and the others, everyone's output drained.
    void Form(const Player& leader, const std::vector<Player>& others) {
        // Every guest accepts before the next is invited. The first acceptance creates the party
        // and later ones extend it, so calling Form again with the same leader adds members. With
        // no others it creates nothing and just drains.
        for (const Player& p : others) {
            Invite(leader, p);
            Accept(p, leader);
        }
        Drain();
    }

    // Offsets 3 and 4 hold the subcommand and offset 5 the kind, so other 0xBF packets and other
    // party kinds are filtered out.
    static std::vector<SentPacket> PartyPackets(const std::vector<SentPacket>& sent, uint8_t kind) {
        std::vector<SentPacket> out;
        for (const auto& p : OfId(sent, 0xBF))
            if (p.U16(3) == 6 && p.U8(5) == kind) out.push_back(p);
        return out;
    }
    // Serials lie four bytes apart: starting at 11 with a count of 2 it reads offsets 11 and 15.
    static std::vector<uint32_t> Serials(const SentPacket& p, size_t at, size_t n) {
        std::vector<uint32_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back(p.U32(at + 4 * i));
        return out;
    }
    // The member list of the last 0xBF 6/1 in what was sent.
    static std::vector<uint32_t> ListIn(const std::vector<SentPacket>& sent) {
        const auto lists = PartyPackets(sent, 1);
        // An empty result means no list was sent, which lets a test tell silence from a list with
        // members.
        if (lists.empty()) return {};
        const SentPacket& p = lists.back();
        // Seven bytes of header including the count, then four per member, so a party of two gives
        // 15 bytes. The check must be an EXPECT, because an ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_EQ(p.Size(), 7u + 4u * p.U8(6));
        return Serials(p, 7, p.U8(6));
    }
    static bool Member(const Player& p) { return (p.ch->priv4 & kPartyMemberBit) != 0; }

    std::vector<Player> players_;
};

// Follows one invitation from cursor to membership, reading each side's output after each step so
// that a message sent too early or to the wrong player shows up.
TEST_F(PartyTest, AnInvitationAcceptedFormsAParty) {
    const Player a = Join("Anna"), b = Join("Bert");
    Drain();
    Command(a, {1, 0, 0, 0, 0});
    const auto asked = Sent(a.slot);
    EXPECT_EQ(SysTexts(asked), std::vector<std::string>{"Select player to add to party."});
    ASSERT_EQ(OfId(asked, 0x6C).size(), 1u);
    EXPECT_EQ(targetNumber[static_cast<uint32_t>(a.slot)], kPartyAddTarget);

    Target(a, b);
    const auto invited = Sent(b.slot);
    const auto invitation = PartyPackets(invited, 7);
    ASSERT_EQ(invitation.size(), 1u);
    EXPECT_EQ(invitation[0].Size(), 10u);
    // The invitation names the inviter; the client sends this serial back when it accepts or
    // declines.
    EXPECT_EQ(invitation[0].U32(6), a.serial());
    EXPECT_EQ(SysTexts(invited),
              std::vector<std::string>{"Anna has asked you to join his party.  Type /accept or /decline."});
    EXPECT_FALSE(Member(b)) << "not before he accepts";

    Accept(b, a);
    const auto toA = Sent(a.slot);
    const auto toB = Sent(b.slot);
    // The inviter had no party before, so the acceptance makes him a member too. He is told of his
    // own joining first and then of the guest's.
    EXPECT_EQ(SysTexts(toA), (std::vector<std::string>{"You have joined the party.", "Bert has joined the party."}));
    EXPECT_EQ(SysTexts(toB), std::vector<std::string>{"You have joined the party."});
    // Both get the same list, leader first.
    EXPECT_EQ(ListIn(toA), (std::vector<uint32_t>{a.serial(), b.serial()}));
    EXPECT_EQ(ListIn(toB), (std::vector<uint32_t>{a.serial(), b.serial()}));
    EXPECT_TRUE(Member(a));
    EXPECT_TRUE(Member(b));
    // A value of -1 means no invitation is open.
    EXPECT_EQ(b.ch->partyInviter, -1);
    // Asked in both directions, since the answer must not depend on which character comes first.
    EXPECT_TRUE(SameParty(a.ch, b.ch));
    EXPECT_TRUE(SameParty(b.ch, a.ch));
    EXPECT_EQ(partyManager->Count(), 1u);
}

// After the decline a late acceptance of the same invitation must do nothing. The second half
// shows that a decline naming the wrong player leaves the real invitation open.
TEST_F(PartyTest, ADeclineTellsTheLeaderAndEndsTheInvitation) {
    const Player a = Join("Anna"), b = Join("Bert");
    Invite(a, b);
    Drain();
    Command(b, With(9, a.serial()));
    EXPECT_EQ(SysTexts(Sent(a.slot)),
              std::vector<std::string>{"Bert has declined your invitation to join your party."});
    Accept(b, a);
    EXPECT_FALSE(Member(b));
    EXPECT_EQ(partyManager->Count(), 0u);
    // A decline naming someone who never asked tells nobody.
    const Player c = Join("Cora");
    Invite(a, b);
    Drain();
    Command(b, With(9, c.serial()));
    EXPECT_TRUE(SysTexts(Sent(c.slot)).empty());
    EXPECT_EQ(b.ch->partyInviter, a.ch->serial);
}

// Checks who may be invited and what the inviter hears, including both sides of the limit of ten
// members.
TEST_F(PartyTest, InvitationsAnsweredByTheRules) {
    struct Case {
        const char* name;
        int partyOf;         // members of the inviter's party first (0: none)
        bool inviterLeads;
        int target;          // 0 a free player, 1 the inviter himself, 2 someone in another party
        std::string text;    // what the inviter is told
        bool invited;
    } cases[] = {
        {"free player", 0, true, 0, "", true},
        {"himself", 0, true, 1, "You're already the life of your own party!", false},
        {"already in a party", 0, true, 2, "That person is already in a party.", false},
        {"leader of 9 asks a tenth", 9, true, 0, "", true},
        {"leader of 10", 10, true, 0, "Your party is already full.", false},
    };
    for (const Case& c : cases) {
        // Forgets the handles of the previous row, so positions start again at 100 and Drain
        // covers this row's players alone.
        players_.clear();
        const Player inviter = Join("Lead");
        std::vector<Player> mates;
        // The inviter counts as a member: a size of 9 means eight mates and a size of 10 means
        // nine.
        for (int i = 1; i < c.partyOf; ++i) mates.push_back(Join("Mate" + std::to_string(i)));
        if (c.partyOf > 0) Form(inviter, mates);
        // A second party exists in every row, though just one row targets a member of it.
        const Player other = Join("Far"), otherMate = Join("Near");
        Form(other, {otherMate});
        const Player guest = Join("Guest");
        const Player& target = c.target == 0 ? guest : c.target == 1 ? inviter : otherMate;
        Drain();
        Invite(inviter, target);
        const auto texts = SysTexts(Sent(inviter.slot));
        // The prompt for the cursor always comes first, because even a refused invitation is
        // judged after the target reply. A refusal adds a second text.
        const std::vector<std::string> expected =
            c.text.empty() ? std::vector<std::string>{"Select player to add to party."}
                           : std::vector<std::string>{"Select player to add to party.", c.text};
        EXPECT_EQ(texts, expected) << c.name;
        // The open invitation is kept on the guest as the serial of the inviter, so this
        // comparison tells whether it was recorded.
        EXPECT_EQ(target.ch->partyInviter == inviter.ch->serial, c.invited) << c.name;
        EXPECT_EQ(PartyPackets(Sent(target.slot), 7).size(), c.invited ? 1u : 0u) << c.name;
        // Nine members plus the guest make ten, the largest party allowed, so the acceptance must
        // succeed as well as the invitation.
        if (c.partyOf == 9) {
            Accept(guest, inviter);
            EXPECT_EQ(ListIn(Sent(guest.slot)).size(), 10u) << c.name;
        }
        // Drops this row's parties, so the next row starts from a count of zero.
        delete partyManager;
        partyManager = new cParties();
    }
}

// A member who does not lead is refused before any cursor opens, so no target reply is needed to
// get the message.
TEST_F(PartyTest, OnlyALeaderOrAFreePlayerGetsTheCursor) {
    const Player a = Join("Anna"), b = Join("Bert");
    Form(a, {b});
    Command(b, {1, 0, 0, 0, 0});
    const auto sent = Sent(b.slot);
    EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"You are not the leader of that party"});
    EXPECT_TRUE(OfId(sent, 0x6C).empty());
}

// An invitation can go stale between asking and accepting, so the acceptance checks the state
// again. A missing invitation or an inviter who no longer leads ends in silence; the other two
// refusals have a text.
TEST_F(PartyTest, AcceptingChecksInvitationAndInviter) {
    struct Case {
        const char* name;
        int setup;  // 0 never invited, 1 inviter joined another party, 2 already a member, 3 party full
        std::string text;
    } cases[] = {{"never invited", 0, ""},
                 {"inviter joined another party", 1, ""},
                 {"already in a party", 2, "You are already in a party."},
                 {"party filled up meanwhile", 3, "That party is full."}};
    for (const Case& c : cases) {
        players_.clear();
        const Player lead = Join("Lead"), guest = Join("Guest");
        // Lead invites Guest and then joins Boss as an ordinary member. Guest's invitation still
        // names Lead, who can no longer take him in.
        if (c.setup == 1) {
            Invite(lead, guest);
            const Player boss = Join("Boss");
            Invite(boss, lead);
            Accept(lead, boss);
        }
        // Boss asks first, but Guest then joins Lead. Accepting Boss afterwards must get the
        // membership message. The row has its own check and leaves early, since the common checks
        // below expect a guest who is in no party.
        if (c.setup == 2) {
            const Player mate = Join("Mate");
            Form(lead, {mate});
            const Player boss = Join("Boss");
            Invite(boss, guest);
            Form(lead, {guest});
            Command(guest, With(8, boss.serial()));
            EXPECT_EQ(SysTexts(Sent(guest.slot)), std::vector<std::string>{c.text}) << c.name;
            delete partyManager;
            partyManager = new cParties();
            continue;
        }
        // Guest is invited while there is room; then nine mates join, which with Lead makes ten,
        // and the acceptance comes too late.
        if (c.setup == 3) {
            Invite(lead, guest);
            std::vector<Player> mates;
            for (int i = 1; i < 10; ++i) mates.push_back(Join("Mate" + std::to_string(i)));
            Form(lead, mates);
        }
        // Removes the texts of the invitation, so that what Guest is sent next comes from his
        // acceptance.
        Drain();
        // The count differs by row: zero when nobody was invited, one when Boss's or the full
        // party exists. A failed acceptance must leave it unchanged.
        const size_t before = partyManager->Count();
        Accept(guest, lead);
        EXPECT_EQ(SysTexts(Sent(guest.slot)), c.text.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.text})
            << c.name;
        EXPECT_FALSE(Member(guest)) << c.name;
        EXPECT_EQ(guest.ch->partyInviter, -1) << c.name << ": the invitation is used up either way";
        EXPECT_EQ(partyManager->Count(), before) << c.name;
        delete partyManager;
        partyManager = new cParties();
    }
}

// The leader may remove anyone and a member may remove himself, but not another member. Three
// members are used so that a party of two survives the removal.
TEST_F(PartyTest, RemovalsByTheRules) {
    enum By { LeaderBySerial, LeaderByTarget, Himself, OtherMember };
    struct Case {
        const char* name;
        By by;
        bool removed;
    } cases[] = {{"leader by serial", LeaderBySerial, true},
                 {"leader by target", LeaderByTarget, true},
                 {"himself", Himself, true},
                 {"another member", OtherMember, false}};
    for (const Case& c : cases) {
        players_.clear();
        const Player a = Join("Anna"), b = Join("Bert"), d = Join("Dora");
        Form(a, {b, d});
        b.ch->priv4 |= kPartyLootBit;
        // Bert is always the one to be removed; the row decides who asks for it.
        const Player& by = c.by == Himself ? b : c.by == OtherMember ? d : a;
        if (c.by == LeaderByTarget) {
            // A zero serial asks for a cursor instead of naming a member. Reading the prompt here
            // also keeps it out of the texts checked at the end.
            Command(by, With(2, 0));
            EXPECT_EQ(SysTexts(Sent(by.slot)), std::vector<std::string>{"Select player to remove from the party."});
            EXPECT_EQ(targetNumber[static_cast<uint32_t>(by.slot)], kPartyRemoveTarget);
            Target(by, b);
        } else {
            Command(by, With(2, b.serial()));
        }
        EXPECT_EQ(Member(b), !c.removed) << c.name;
        // A refused removal sends no removal packet to anyone, Bert and the asker included.
        if (!c.removed) {
            for (const Player& p : players_) EXPECT_TRUE(PartyPackets(Sent(p.slot), 2).empty()) << c.name;
            delete partyManager;
            partyManager = new cParties();
            continue;
        }
        EXPECT_EQ(b.ch->priv4 & kPartyLootBit, 0) << c.name << ": the loot permission goes with him";
        // Bert is in the loop too: he gets the same packet as those who stay, and just the text
        // differs.
        for (const Player& p : {a, b, d}) {
            const auto sent = Sent(p.slot);
            const auto removed = PartyPackets(sent, 2);
            ASSERT_EQ(removed.size(), 1u) << c.name;
            // Seven bytes of header, four for the removed serial and four for each of the two who
            // remain: 7 + 4 + 8 = 19. The count at offset 6 does not include the removed player.
            EXPECT_EQ(removed[0].Size(), 19u) << c.name;
            EXPECT_EQ(removed[0].U8(6), 2) << c.name;
            EXPECT_EQ(removed[0].U32(7), b.serial()) << c.name;
            EXPECT_EQ(Serials(removed[0], 11, 2), (std::vector<uint32_t>{a.serial(), d.serial()})) << c.name;
            const std::string text = p.ch == b.ch ? "You have left the party." : "Bert has left the party.";
            const auto texts = SysTexts(sent);
            EXPECT_EQ(texts, std::vector<std::string>{text}) << c.name;
        }
        EXPECT_TRUE(SameParty(a.ch, d.ch)) << c.name;
        EXPECT_FALSE(SameParty(a.ch, b.ch)) << c.name;
        delete partyManager;
        partyManager = new cParties();
    }
}

// The party ends when its leader goes, even with two mates left, and when one of two goes, since a
// single player is no party. It makes no difference whether he leaves by command or by logout.
TEST_F(PartyTest, DisbandingTellsEveryone) {
    struct Case {
        const char* name;
        int members;
        bool leaderLeaves;
        bool byLogout;
    } cases[] = {{"one of two removed", 2, false, false},
                 {"leader removes himself", 3, true, false},
                 {"leader logs out", 3, true, true},
                 {"one of two logs out", 2, false, true}};
    for (const Case& c : cases) {
        players_.clear();
        const Player lead = Join("Lead");
        std::vector<Player> mates;
        for (int i = 1; i < c.members; ++i) mates.push_back(Join("Mate" + std::to_string(i)));
        Form(lead, mates);
        // Everyone gets the loot bit, so the check below can show that disbanding clears it along
        // with membership.
        for (const Player& p : players_) p.ch->priv4 |= kPartyLootBit;
        const Player& leaver = c.leaderLeaves ? lead : mates.back();
        // The logout hook is called directly, so the leaver's connection stays open and his
        // packets can still be read.
        if (c.byLogout)
            laterEntries.partyMemberLogout(leaver.ch);
        else
            Command(leaver, With(2, leaver.serial()));
        for (const Player& p : players_) {
            const auto sent = Sent(p.slot);
            const auto gone = PartyPackets(sent, 2);
            ASSERT_EQ(gone.size(), 1u) << c.name;
            // A removal with a count of zero: 7 + 4 = 11 bytes.
            EXPECT_EQ(gone[0].Size(), 11u) << c.name;
            EXPECT_EQ(gone[0].U8(6), 0) << c.name;
            // Unlike an ordinary removal, where all get the same serial, here each player is told
            // of his own.
            EXPECT_EQ(gone[0].U32(7), p.serial()) << c.name;
            EXPECT_EQ(SysTexts(sent), std::vector<std::string>{"The party has been disbanded."}) << c.name;
            EXPECT_EQ(p.ch->priv4 & (kPartyMemberBit | kPartyLootBit), 0) << c.name;
        }
        EXPECT_EQ(partyManager->Count(), 0u) << c.name;
    }
}

// With three members one logout leaves a working party, and membership is not restored when the
// one who left comes back.
TEST_F(PartyTest, AMembersLogoutOnlyRemovesHim) {
    const Player a = Join("Anna"), b = Join("Bert"), d = Join("Dora");
    Form(a, {b, d});
    laterEntries.partyMemberLogout(d.ch);
    EXPECT_FALSE(Member(d));
    EXPECT_TRUE(SameParty(a.ch, b.ch));
    EXPECT_EQ(SysTexts(Sent(a.slot)), std::vector<std::string>{"Dora has left the party."});
    // Back in the world he is in no party; a member coming back gets the list.
    Sent(d.slot);
    enterWorldEntries.partyMemberLogin(d.ch);
    EXPECT_TRUE(PartyPackets(Sent(d.slot), 1).empty());
    // Bert never left, so the login hook sends him the current list, already without Dora.
    enterWorldEntries.partyMemberLogin(b.ch);
    EXPECT_EQ(ListIn(Sent(b.slot)), (std::vector<uint32_t>{a.serial(), b.serial()}));
}

// The member bit on a character can outlive the party it refers to. The manager's own records
// decide, and a lookup that finds no party corrects the bit.
TEST_F(PartyTest, AStaleMemberBitIsClearedOnLookup) {
    const Player a = Join("Anna"), b = Join("Bert");
    a.ch->priv4 = kPartyMemberBit | kPartyLootBit;  // as read back from the world file
    // The lookup has a side effect: it clears the member bit but leaves the loot bit alone.
    EXPECT_EQ(partyManager->FindParty(a.ch), nullptr);
    EXPECT_FALSE(Member(a));
    EXPECT_NE(a.ch->priv4 & kPartyLootBit, 0) << "the loot choice stays the player's own";
    b.ch->priv4 = kPartyMemberBit;
    Drain();
    // Login goes through the same correction and sends nothing, since there is no list to show.
    enterWorldEntries.partyMemberLogin(b.ch);
    EXPECT_TRUE(Sent(b.slot).empty());
    EXPECT_FALSE(Member(b));
    // Inviting someone with a stale bit works.
    b.ch->priv4 = kPartyMemberBit;
    // If the stale bit were believed, the invitation would be refused as for someone already in a
    // party.
    Invite(a, b);
    EXPECT_EQ(b.ch->partyInviter, a.ch->serial);
}

// Works for a player in no party. Just the value 1 sets the bit; the row with 2 comes after a 1,
// so it shows that the bit is really cleared.
TEST_F(PartyTest, TheLootPermissionFollowsTheCommand) {
    const Player a = Join("Anna");
    struct Case {
        uint8_t value;
        bool set;
    } cases[] = {{1, true}, {0, false}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        Command(a, {6, c.value});
        EXPECT_EQ((a.ch->priv4 & kPartyLootBit) != 0, c.set) << int(c.value);
    }
}

// Party texts are cut to 244 characters and private ones to 94. A missing terminator is accepted,
// and the length of the packet then ends the text.
TEST_F(PartyTest, TextsAreRelayedCutToTheirLimits) {
    const Player a = Join("Anna"), b = Join("Bert"), d = Join("Dora"), out = Join("Otto");
    Form(a, {b, d});
    // Builds n big-endian 16-bit letters running from a to z and over again, so 300 letters take
    // 600 bytes.
    auto text = [](size_t n) {
        Bytes t;
        for (size_t i = 0; i < n; ++i) {
            t.push_back(0x00);
            t.push_back(static_cast<uint8_t>('a' + i % 26));
        }
        return t;
    };
    struct Case {
        const char* name;
        bool toParty;
        size_t length;
        bool zeroEnd;
        size_t relayed;
    } cases[] = {{"party 300", true, 300, true, 244},
                 {"party 10 without its zero", true, 10, false, 10},
                 {"private 300", false, 300, true, 94},
                 {"private 5 without its zero", false, 5, false, 5}};
    for (const Case& c : cases) {
        Bytes body = c.toParty ? Bytes{4} : With(3, b.serial());
        const Bytes t = text(c.length);
        body.insert(body.end(), t.begin(), t.end());
        // Without these two bytes a reader that looks for a zero would run on into the old letters
        // behind the packet.
        if (c.zeroEnd) body.insert(body.end(), {0, 0});
        // The rest of the row holds old letters, which must not be read.
        memset(buffer[static_cast<uint32_t>(a.slot)].Data(), 'z', 2000);
        Command(a, body);
        // A party message also comes back to its sender. A private one goes to the receiver alone.
        const std::vector<Player> told = c.toParty ? std::vector<Player>{a, b, d} : std::vector<Player>{b};
        for (const Player& p : told) {
            const auto relayed = PartyPackets(Sent(p.slot), c.toParty ? 4 : 3);
            ASSERT_EQ(relayed.size(), 1u) << c.name;
            // Ten bytes up to and including the sender's serial, the text at two bytes a letter,
            // and a two-byte zero: 244 letters give 500 bytes and 94 give 200.
            EXPECT_EQ(relayed[0].Size(), 12u + 2u * c.relayed) << c.name;
            EXPECT_EQ(relayed[0].U32(6), a.serial()) << c.name;
            const std::string got = relayed[0].Text16(10);
            EXPECT_EQ(got.size(), c.relayed) << c.name;
            EXPECT_EQ(got.substr(0, 3), "abc") << c.name;
        }
        for (const Player& p : players_) {
            // Handles are compared by character, as told holds copies of them.
            if (std::find_if(told.begin(), told.end(), [&](const Player& q) { return q.ch == p.ch; }) == told.end()) {
                EXPECT_TRUE(OfId(Sent(p.slot), 0xBF).empty()) << c.name;
            }
        }
    }
    // A private message to someone outside the party goes nowhere; nor does
    // anything from someone in no party.
    Command(a, With(3, out.serial()));
    EXPECT_TRUE(OfId(Sent(out.slot), 0xBF).empty());
    Command(out, {4, 0, 'h', 0, 0});
    for (const Player& p : players_) EXPECT_TRUE(OfId(Sent(p.slot), 0xBF).empty());
}

// Each body ends before its serial or receiver is complete, so the request must be dropped and not
// filled up from older bytes in the row.
TEST_F(PartyTest, FieldsBeyondThePacketDropIt) {
    const Player a = Join("Anna"), b = Join("Bert");
    Form(a, {b});
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {{"removal without its serial", {2, 0, 0}},
                 {"accept without its serial", {8}},
                 {"decline cut short", {9, 0, 0, 0}},
                 {"private message without its receiver", {3, 0}}};
    for (const Case& c : cases) {
        lines_.clear();
        // A serial of Bert's in the stale row must not be read.
        uint8_t* row = buffer[static_cast<uint32_t>(a.slot)].Data();
        // Offset 6 is where the serial would start. The six-byte accept leaves all four bytes
        // stale; the removal covers the first two with zeros.
        WriteU32BE(b.serial(), row + 6);
        Command(a, c.body);
        EXPECT_TRUE(Member(b)) << c.name;
        for (const Player& p : players_) EXPECT_TRUE(OfId(Sent(p.slot), 0xBF).empty()) << c.name;
    }
    EXPECT_EQ(partyManager->Count(), 1u);
}

// Characters are deleted here without a logout, so the party learns of it on the next command from
// a member who remains.
TEST_F(PartyTest, AMemberWhoseCharacterIsGoneLeaves) {
    struct Case {
        const char* name;
        int members;
        bool leaderGone;
        bool disbands;
    } cases[] = {{"one of three", 3, false, false}, {"one of two", 2, false, true}, {"the leader", 3, true, true}};
    for (const Case& c : cases) {
        players_.clear();
        const Player lead = Join("Lead");
        std::vector<Player> mates;
        for (int i = 1; i < c.members; ++i) mates.push_back(Join("Mate" + std::to_string(i)));
        Form(lead, mates);
        const Player gone = c.leaderGone ? lead : mates.front();
        // Saved before the deletion, because the character must not be read afterwards.
        const uint32_t goneSerial = gone.serial();
        charManager->DeleteChar(gone.ch);
        const Player& asker = c.leaderGone ? mates.front() : lead;
        // A party message is the trigger: the missing member is dealt with first, and the message
        // then goes out if a party is left.
        Command(asker, {4, 0, 'h', 0, 0});
        const auto sent = Sent(asker.slot);
        // Two of three remain a party, while one of two does not, and a missing leader ends it
        // whatever the size.
        if (c.disbands) {
            EXPECT_EQ(PartyPackets(sent, 2).size(), 1u) << c.name;
            EXPECT_EQ(partyManager->Count(), 0u) << c.name;
            EXPECT_FALSE(Member(asker)) << c.name;
        } else {
            const auto removed = PartyPackets(sent, 2);
            ASSERT_EQ(removed.size(), 1u) << c.name;
            EXPECT_EQ(removed[0].U32(7), goneSerial) << c.name;
            EXPECT_EQ(PartyPackets(sent, 4).size(), 1u) << c.name << ": the message still goes out";
            EXPECT_EQ(partyManager->FindParty(lead.ch)->Size(), 2u) << c.name;
        }
        delete partyManager;
        partyManager = new cParties();
    }
}

}  // namespace
