// The client's own requests: text commands, its version and the pop-up
// choice, read from the packets as the dispatcher hands them over.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/version.h"
#include "interact/dbl_single_click.h"
#include "interact/interact_fixture.h"
#include "magic/spellmanager_fixture.h"
#include "map/tiledata.h"
#include "net/prompts.h"
#include "net/tradewindows.h"
#include "server/actions.h"

namespace {

using Texts = std::vector<std::string>;

// At file scope so that lambdas without a capture can write to it; SetUp empties it for each test.
std::vector<int32_t> calls;

// Builds a 0x12 packet: the request type, the text and its closing zero. With terminated false the
// zero is left out, so the text runs up to the packet's end.
Bytes Request(uint8_t type, const std::string& text, bool terminated = true) {
    Bytes body = {type};
    body.insert(body.end(), text.begin(), text.end());
    if (terminated) body.push_back(0);
    return Variable(0x12, body);
}

class ActionTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        useEntries.Reset();
        // With no entries installed, a request that needs one is answered as not available; a test
        // installs just the entry it wants to watch.
        actionEntries = cActionEntries{};
        // These settings are shared by the whole program and tests overwrite them, so they are
        // saved here and put back in TearDown.
        savedAllowed_ = clientsAllowed;
        savedRecommended_ = serverVersion.recommendedClient;
        srvParms.AOSMODE = 0;
        slot_ = Playing(100, 100, 2, &me_);
        me_->SetBody(0x0190);
        calls.clear();
    }
    void TearDown() override {
        clientsAllowed = savedAllowed_;
        serverVersion.recommendedClient = savedRecommended_;
        actionEntries = cActionEntries{};
        useEntries.Reset();
        InteractTest::TearDown();
    }
    // The first Sent throws away what was already waiting, so the returned packets are just the
    // answers to this one.
    std::vector<SentPacket> Send(const Bytes& packet) {
        Sent(slot_);
        Dispatch(slot_, packet);
        return Sent(slot_);
    }
    // Takes the 16-bit action number at offset 5 of each 0x6E packet; an empty list means that no
    // animation was sent.
    static std::vector<uint16_t> Actions(const std::vector<SentPacket>& sent) {
        std::vector<uint16_t> out;
        for (const auto& p : OfId(sent, 0x6E)) out.push_back(p.U16(5));
        return out;
    }
    void Ride() {
        me_->onHorse = 1;
    }

    int32_t slot_ = -1;
    cCharacter* me_ = nullptr;
    std::vector<std::string> savedAllowed_;
    std::string savedRecommended_;
};

TEST_F(ActionTest, EmotesOnFootOnly) {
    EXPECT_EQ(Actions(Send(Request(0xC7, "bow"))), std::vector<uint16_t>{0x20});
    EXPECT_EQ(Actions(Send(Request(0xC7, "salute"))), std::vector<uint16_t>{0x21});
    // The words are matched with their case: "Bow" is not "bow".
    EXPECT_TRUE(Actions(Send(Request(0xC7, "Bow"))).empty());
    // The packet's end ends a text without its zero.
    EXPECT_EQ(Actions(Send(Request(0xC7, "bow", false))), std::vector<uint16_t>{0x20});
    Ride();
    EXPECT_TRUE(Actions(Send(Request(0xC7, "bow"))).empty());
}

TEST_F(ActionTest, SkillRequestsNameATrainedSkill) {
    // Unbuilt: the player hears so and nothing happens.
    EXPECT_EQ(SysTexts(Send(Request(0x24, "21 0"))), Texts{"That is not available yet."});
    // Records the skill number in place of using the skill, so each row below can see whether its
    // request got through and with which number.
    actionEntries.skillUse = [](int32_t, int32_t skill) { calls.push_back(skill); };
    // The number at the start of the text counts and the rest is ignored, so "0 x" uses skill 0.
    // The highest number taken is 48 with AOSMODE 0 and 51 with AOSMODE 1. A text that starts with
    // a blank or a letter names no skill.
    struct Case {
        const char* text;
        int8_t aos;
        int32_t used;  // -1: none
    } cases[] = {{"21 0", 0, 21}, {"21", 0, 21}, {"0 x", 0, 0}, {"48 0", 0, 48}, {"49 0", 0, -1},
                 {"51 0", 1, 51}, {"52 0", 1, -1}, {"99 0", 1, -1}, {" 5", 0, -1}, {"x", 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        srvParms.AOSMODE = c.aos;
        calls.clear();
        Send(Request(0x24, c.text));
        EXPECT_EQ(calls, c.used < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.used});
    }
}

TEST_F(ActionTest, CastingFromTheBook) {
    // Spells 5, 7 and 12 exist on the server. The book made below holds 7 and 12, which leaves 5
    // as a spell that exists but is not in the book.
    ScopedSpellManager spellList(SpellSections({5, 7, 12}));
    // Without a book nothing is in one.
    EXPECT_EQ(SysTexts(Send(Request(0x27, "12"))), Texts{"You don't have that spell."});
    cWorldItem* book = Inside(me_->serial, 0x0EFA);
    book->layer = 1;
    book->type = 9;
    // Spell n has bit n - 1: 7 sets bit 6 and 12 sets bit 11.
    book->SetMore(1u << 6 | 1u << 11);  // 7 and 12
    // No spell table is loaded here: a cast that reaches the spell start is
    // seen in its complaint about the spell number.
    auto casts = [this] {
        std::vector<int32_t> out;
        for (const auto& l : lines_) {
            const size_t at = l.text.find("invalid Spell#");
            // The marker "invalid Spell#" is 14 characters long, so atoi starts right at the
            // number behind it.
            if (l.level == 'E' && at != std::string::npos) out.push_back(atoi(l.text.c_str() + at + 14));
        }
        // Emptied on each call, so the next one reports only casts made since.
        lines_.clear();
        return out;
    };
    lines_.clear();
    // Set to something other than 0 so that the check below can see a cast from the book put it
    // back.
    currenspelltype[static_cast<uint32_t>(slot_)] = 2;
    // Request types 0x27 and 0x56 both cast from the book, and a blank after the number does no
    // harm.
    Send(Request(0x27, "12"));
    Send(Request(0x56, "7"));
    Send(Request(0x56, "7 "));
    EXPECT_EQ(casts(), (std::vector<int32_t>{12, 7, 7}));
    EXPECT_EQ(currenspelltype[static_cast<uint32_t>(slot_)], 0);
    calls.clear();
    // Spell 99 is not on the server's list and is dropped without a word, while 5 is on the list
    // and the player is told it is not in the book.
    EXPECT_TRUE(SysTexts(Send(Request(0x27, "99"))).empty());
    EXPECT_EQ(SysTexts(Send(Request(0x27, "5"))), Texts{"You don't have that spell."});
    me_->priv2 |= 0x02;
    EXPECT_EQ(SysTexts(Send(Request(0x27, "12"))), Texts{"You cannot cast spells while frozen."});
    // The frozen flag is still set here, so the answer shows that a cast under way is checked
    // before being frozen.
    me_->casting = 1;
    EXPECT_EQ(SysTexts(Send(Request(0x27, "12"))), Texts{"You are already casting a spell."});
    // A ghost hears that it is one, for a spell in the book or not.
    me_->priv2 = 0;
    // Both earlier reasons to refuse are taken away, so that being dead is the only one left.
    me_->casting = 0;
    me_->dead = 1;
    // Spell 5 gets the same answer although it is not in the book: the ghost check comes before
    // the look into the book.
    for (const char* spell : {"12", "5"})
        EXPECT_EQ(SysTexts(Send(Request(0x27, spell))), Texts{"You may not do that as a ghost."}) << spell;
    // Nothing since the last call, from spell 99 to the ghost's two tries, got as far as the spell
    // start.
    EXPECT_TRUE(casts().empty());
}

TEST_F(ActionTest, OpeningSpellbooksByKind) {
    ScopedSpellManager spells(SpellSections({1}));
    srvParms.AOSMODE = 1;
    cWorldItem* pack = PackOf(me_);
    // One book of each kind in the pack, so a request that opens nothing was refused, not short of
    // a book.
    for (int32_t type : {9, 35, 36}) Inside(pack->serial, 0x0EFA)->type = type;
    // The graphic of the book kind each request opened, none when nothing opened.
    auto opened = [&](const Bytes& packet) {
        // An opened book shows as a 0xBF packet with subcommand 0x1B at offset 3; its graphic is
        // at offset 11.
        for (const auto& p : OfId(Send(packet), 0xBF))
            if (p.U16(3) == 0x1B) return static_cast<int32_t>(p.U16(11));
        return 0;
    };
    std::vector<int32_t> shown;
    // The id and the length take 3 bytes, so a body of one byte makes a packet of length 4. Length
    // 5 has no digit and opens the same book as '1'. The digits '2' and '3' open the other two
    // kinds, '4' opens none, and at length 7 even '1' is ignored.
    for (const Bytes& packet : {Variable(0x12, {0x43}),             // length 4: not a request
                                Variable(0x12, {0x43, 0}),          // length 5
                                Variable(0x12, {0x43, '1', 0}),     // length 6
                                Variable(0x12, {0x43, '2', 0}), Variable(0x12, {0x43, '3', 0}),
                                Variable(0x12, {0x43, '4', 0}),
                                Variable(0x12, {0x43, '1', 0, 0})})  // length 7
        shown.push_back(opened(packet));
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 0x0EFA, 0x0EFA, 0x2253, 0x2252, 0, 0}));
    srvParms.AOSMODE = 0;
}

TEST_F(ActionTest, AnimationsForRiders) {
    // A rider plays 27 in place of 16 and 17, keeps 5, and plays nothing for 34. On foot 34 is
    // played by bodies 0x190 and 90 but not by 89.
    struct Case {
        bool riding;
        uint16_t body, action;
        std::vector<uint16_t> played;
    } cases[] = {
        {false, 0x190, 16, {16}}, {true, 0x190, 16, {27}}, {true, 0x190, 17, {27}}, {false, 0x190, 34, {34}},
        {true, 0x190, 34, {}},    {false, 89, 34, {}},      {false, 90, 34, {34}},  {true, 0x190, 5, {5}},
    };
    for (const Case& c : cases) {
        me_->onHorse = c.riding ? 1 : 0;
        me_->SetBody(c.body);
        // Packets sent by the changes just made to the character are dropped before the action is
        // played.
        Sent(slot_);
        PlayAction(slot_, c.action);
        EXPECT_EQ(Actions(Sent(slot_)), c.played) << c.riding << " " << c.body << " " << c.action;
    }
}

TEST_F(ActionTest, ClientVersionControl) {
    // This is the version that "SERVER_DEFAULT" stands for in the rows below: with that entry
    // alone 4.0.11c is kept and 4.0.11d refused.
    serverVersion.recommendedClient = "4.0.11c";
    // "ALL" still refuses 2.0.3 and 1.26.4, and 3.0.5 too once AOSMODE is 1. Next to
    // "SERVER_DEFAULT" an exact entry does not help, so 4.0.11d is refused although listed, but
    // "ALL" beside it lets the client in. Without either word the client must match one of the
    // entries. The "12ch" after the version makes the client a 3D one.
    struct Case {
        const char* text;
        std::vector<std::string> allowed;
        int8_t aos;
        uint8_t dimension;
        bool kept;
    } cases[] = {
        {"4.0.0e", {"ALL"}, 0, 2, true},
        {"4.0.11c 12ch", {"ALL"}, 0, 3, true},
        {"2.0.3", {"ALL"}, 0, 2, false},
        {"1.26.4", {"ALL"}, 0, 2, false},
        {"3.0.5", {"ALL"}, 0, 2, true},
        {"3.0.5", {"ALL"}, 1, 2, false},
        {"5.0.2.1", {"ALL"}, 1, 2, true},
        {"4.0.13.0", {"ALL"}, 1, 2, true},
        {"4.0.11c", {"SERVER_DEFAULT"}, 0, 2, true},
        {"4.0.11d", {"SERVER_DEFAULT"}, 0, 2, false},
        {"4.0.11d", {"4.0.11d", "SERVER_DEFAULT"}, 0, 2, false},
        {"4.0.11d", {"SERVER_DEFAULT", "ALL"}, 0, 2, true},
        {"4.0.11d", {"4.0.0e", "4.0.11d"}, 0, 2, true},
        {"4.0.11e", {"4.0.0e", "4.0.11d"}, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clientsAllowed = c.allowed;
        srvParms.AOSMODE = c.aos;
        const std::string text = c.text;
        Bytes body(text.begin(), text.end());
        body.push_back(0);
        const Bytes packet = Variable(0xBD, body);
        // CheckClientVersion is called directly and not through Dispatch, so the packet is laid
        // into the slot's receive buffer and its length recorded by hand.
        memcpy(buffer[static_cast<uint32_t>(slot_)].Data(), packet.data(), packet.size());
        receiveRecords[slot_].length = static_cast<uint32_t>(packet.size());
        Sent(slot_);
        ConsoleCapture console;
        EXPECT_EQ(CheckClientVersion(slot_), c.kept);
        EXPECT_EQ(clietndimension[static_cast<uint32_t>(slot_)], c.dimension);
        EXPECT_STREQ(clientVersionText, c.text);
        const std::string notice =
            "You are using a " + std::to_string(c.dimension) + "D client, version " + std::string(c.text);
        // The notice goes out whether the client is kept or refused, and it is the only system
        // message.
        EXPECT_EQ(SysTexts(Sent(slot_)), Texts{notice});
    }
    // A text without its end stops at the packet's end; a long one is kept bounded.
    const std::string longText(200, '4');
    Bytes body(longText.begin(), longText.end());
    Bytes packet = Variable(0xBD, body);
    memcpy(buffer[static_cast<uint32_t>(slot_)].Data(), packet.data(), packet.size());
    // Bytes beyond the recorded length, as an earlier, longer packet could leave them; they are
    // not part of the text.
    memset(buffer[static_cast<uint32_t>(slot_)].Data() + packet.size(), 'x', 16);
    receiveRecords[slot_].length = static_cast<uint32_t>(packet.size());
    clientsAllowed = {"ALL"};
    EXPECT_TRUE(CheckClientVersion(slot_));
    // One byte of the fixed buffer is kept for the closing zero, so at most kClientVersionSize - 1
    // characters remain.
    EXPECT_EQ(std::string(clientVersionText), longText.substr(0, kClientVersionSize - 1));
    EXPECT_EQ(clietndimension[static_cast<uint32_t>(slot_)], 3);
}

TEST_F(ActionTest, ARefusedClientIsDisconnected) {
    clientsAllowed = {"SERVER_DEFAULT"};
    serverVersion.recommendedClient = "4.0.11c";
    srvParms.PACKETSENDSTYLE = kSendSmartBuffer;  // the shipped setting: a notice waits for the pass's flush
    // The peer and its compression are looked up while the slot is still connected, since the
    // dispatch below ends that connection.
    const size_t peer = peerOf_.at(slot_);
    const bool compressed = cryptclient[static_cast<uint32_t>(slot_)] != 0;
    Sent(slot_);
    ConsoleCapture console;
    Dispatch(slot_, Variable(0xBD, {'4', '.', '0', '.', '1', '1', 'd', 0}));
    EXPECT_NE(console.Text().find("Client: 4.0.11d not allowed to login due to CVCS restrictions\n"),
              std::string::npos);
    // The notice is on the wire before the end, not lost in the send buffer.
    EXPECT_EQ(SysTexts(ReadSentPackets(peers_[peer], compressed)), Texts{"You are using a 2D client, version 4.0.11d"});
    // Checked after the notice was read: the data comes first, then the end of the connection.
    EXPECT_TRUE(PeerSeesEnd(peer));
}

class PopupTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        InstallPromptHandlers();
        PackOf(me_);
        // Two tiles from the player, who stands at 100,100, and so within reach unless a test
        // moves it.
        vendor_ = Vendor(102, 100);
    }
    // Makes a shopkeeper with its three stock boxes, all empty. It then has nothing to sell and
    // wants nothing, and the line it says for either choice shows that the choice was carried out.
    static cCharacter* Vendor(int x, int y) {
        cCharacter* v = NewChar(x, y);
        v->npc = 1;
        v->account = -1;
        v->shop = 1;
        v->SetBody(0x0190);
        snprintf(v->name, sizeof v->name, "%s", "Mira");
        for (uint8_t layer : {kLayerVendorStock, kLayerVendorBought, kLayerVendorBuys}) {
            cWorldItem* box = Inside(v->serial, 0x0E75);
            box->layer = layer;
            box->type = 1;
        }
        return v;
    }
    // Asks for the pop-up menu: subcommand 0x13 and the serial of the character, high byte first.
    static Bytes Ask(const cCharacter* who) {
        Bytes body = {0x00, 0x13};
        const Bytes s = Be32(static_cast<uint32_t>(who->serial));
        body.insert(body.end(), s.begin(), s.end());
        return Variable(0xBF, body);
    }
    // Picks a menu entry: subcommand 0x15, the serial and the entry as a 16-bit number, whose high
    // byte is always 0 here.
    static Bytes Choose(int32_t serial, uint8_t entry) {
        Bytes body = {0x00, 0x15};
        const Bytes s = Be32(static_cast<uint32_t>(serial));
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
        body.push_back(entry);
        return Variable(0xBF, body);
    }
    // Keeps only speech whose speaker, the serial at offset 3, is the given character, so system
    // messages and other speakers do not count.
    Texts Said(const std::vector<SentPacket>& sent, const cCharacter* who) {
        Texts out;
        for (const auto& p : OfId(sent, 0x1C))
            if (p.U32(3) == static_cast<uint32_t>(who->serial)) out.push_back(p.Text(44));
        return out;
    }
    cCharacter* vendor_ = nullptr;
};

const Texts kNothingToSell = {"I have nothing to sell"};
const Texts kNothingWanted = {"Thou doth posses nothing of interest to me."};

TEST_F(PopupTest, TheOfferedShopkeeperBuysAndSells) {
    // Asking comes first: it records the offer for this slot, and the choices are checked against
    // that record. One offer serves all three choices below.
    Send(Ask(vendor_));
    EXPECT_EQ(popupOffer[static_cast<uint32_t>(slot_)].serial, vendor_->serial);
    EXPECT_EQ(Said(Send(Choose(vendor_->serial, 1)), vendor_), kNothingToSell);
    EXPECT_EQ(Said(Send(Choose(vendor_->serial, 2)), vendor_), kNothingWanted);
    EXPECT_EQ(OfId(Send(Choose(vendor_->serial, 0)), 0x88).size(), 1u);  // the paperdoll
}

TEST_F(PopupTest, ChoicesNotOfferedOrOutOfReachDoNothing) {
    // Also two tiles away and also a shopkeeper, so the only thing that can stop a choice on it is
    // that it was not the one asked.
    cCharacter* other = Vendor(100, 102);
    // A character without the shop flag, so its menu has no entry 1 to choose.
    cCharacter* guard = NewChar(101, 101);
    guard->npc = 1;
    guard->SetBody(0x0190);
    // Each row asks first, if at all, and then changes the vendor, so the last three show that
    // distance, death and plane are checked again at the moment of the choice. A shopkeeper's
    // entries are 0, 1 and 2, which puts 3 beyond the list.
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<int32_t()> serial;
        uint8_t entry;
    } cases[] = {
        {"nothing asked", [] {}, [this] { return vendor_->serial; }, 1},
        {"another vendor's serial", [this] { Send(Ask(vendor_)); }, [other] { return other->serial; }, 1},
        {"an entry not offered", [this, guard] { Send(Ask(guard)); }, [guard] { return guard->serial; }, 1},
        {"entry beyond the list", [this] { Send(Ask(vendor_)); }, [this] { return vendor_->serial; }, 3},
        {"five tiles away", [this] { Send(Ask(vendor_)); vendor_->SetPosition(105, 100, 0); },
         [this] { return vendor_->serial; }, 1},
        {"dead", [this] { Send(Ask(vendor_)); vendor_->dead = 1; }, [this] { return vendor_->serial; }, 2},
        {"another plane", [this] { Send(Ask(vendor_)); vendor_->pos.plane = 1; }, [this] { return vendor_->serial; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the previous row did to the vendor and forgets its offer; otherwise "nothing
        // asked" and the rows after it could pass or fail for another row's reason.
        vendor_->SetPosition(102, 100, 0);
        vendor_->pos.plane = 0;
        vendor_->dead = 0;
        popupOffer[static_cast<uint32_t>(slot_)] = PopupOfferRecord{};
        c.setup();
        const auto sent = Send(Choose(c.serial(), c.entry));
        EXPECT_TRUE(Said(sent, vendor_).empty());
        EXPECT_TRUE(Said(sent, other).empty());
        EXPECT_TRUE(OfId(sent, 0x88).empty());
    }
}

TEST_F(PopupTest, AWallHidesTheVendor) {
    {
        ConsoleCapture quiet;
        tileData = new cTileData(dir_);
    }
    // Tile 100 gets a height so that the item placed with this graphic blocks the view. It stands
    // at 101,100, right between the player at 100 and the vendor at 102.
    tileData->tiles[100].height = 20;
    cWorldItem* wall = Ground(101, 100, 100);
    Send(Ask(vendor_));
    EXPECT_TRUE(Said(Send(Choose(vendor_->serial, 1)), vendor_).empty());
    itemManager->DeleteItem(wall);
    // The same choice works once the wall is gone, without asking again, so the wall was the only
    // thing in its way.
    EXPECT_EQ(Said(Send(Choose(vendor_->serial, 1)), vendor_), kNothingToSell);
    // The tile table is shared by the whole program; it is freed and set back to null so that
    // later tests do not find this one.
    delete tileData;
    tileData = nullptr;
}

}  // namespace
