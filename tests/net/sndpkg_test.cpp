// The speech packet senders and the fan-outs, read back as the client reads them.
#include <gtest/gtest.h>

#include "net/game_fixture.h"

namespace {

using serverstream::Speech;

// The tests call a sender, then read back what reached each slot. Sent hands over the packets that
// arrived since its last call, so every read also empties the slot for the next step of a test.
class SenderTest : public GameNetTest {
protected:
    // Exactly one speech packet was sent to the slot; its fields.
    Speech OneSpeech(int32_t slot) {
        std::vector<SentPacket> sent = Sent(slot);
        Speech s;
        EXPECT_EQ(sent.size(), 1u) << "slot " << slot;
        // An ASSERT cannot be used in a function that returns a value, so the count is tested
        // again here to keep sent[0] from being read when nothing arrived. The caller then gets an
        // empty Speech.
        if (sent.size() != 1) return s;
        std::string error;
        EXPECT_TRUE(serverstream::ReadSpeech(sent[0], &s, &error)) << error;
        // The text starts at offset 44 and a zero byte ends it, which makes 45: "hello" travels in
        // a packet of 50 bytes.
        EXPECT_EQ(sent[0].Size(), 45 + s.text.size()) << "length is 45 + the text";
        EXPECT_TRUE(s.terminated);
        return s;
    }
    // Messages that come from no character or item carry this fixed serial and model and no name.
    static bool IsSystemSpeaker(const Speech& s) {
        return s.serial == 0x01010101 && s.model == 0x0101 && s.name.empty();
    }
};

// Colour 0 stands for the default, which depends on the client: 0x0000 for dimension 2 and 0x0040
// for dimension 3. A colour other than 0 goes out unchanged to both kinds, as the rows with 0x0035
// show.
TEST_F(SenderTest, SystemMessagesByClientKind) {
    struct Case {
        bool coloured;
        uint8_t dimension;
        uint16_t colour, expected;
    } cases[] = {
        {false, 2, 0, 0x0000},      {false, 3, 0, 0x0040},      {true, 2, 0, 0x0000},
        {true, 3, 0, 0x0040},       {true, 2, 0x0035, 0x0035}, {true, 3, 0x0035, 0x0035},
    };
    for (const Case& c : cases) {
        const int32_t slot = Playing(100, 100, c.dimension);
        const std::string text = "You are now a ghost.";
        if (c.coloured)
            ColouredSysMessage(slot, c.colour, text.c_str());
        else
            SysMessage(slot, text.c_str());
        Speech s = OneSpeech(slot);
        EXPECT_TRUE(IsSystemSpeaker(s));
        EXPECT_EQ(s.type, 0);
        EXPECT_EQ(s.colour, c.expected) << c.coloured << " " << int(c.dimension);
        EXPECT_EQ(s.font, 3);
        EXPECT_EQ(s.text, text);
    }
    // A login connection gets the same packet, uncompressed.
    const int32_t login = Open(false);
    SysMessage(login, "hello");
    EXPECT_EQ(OneSpeech(login).text, "hello");
    // A slot of -1 is a legal argument that means nobody; the call simply has to return.
    SysMessage(-1, "nobody");
}

TEST_F(SenderTest, SlotAboveTheArraysIsReportedAndNotSent) {
    LogCapture log;
    SysMessage(129, "confused");
    EXPECT_TRUE(log.Contains('C', "Socket/Index confusion @ Xsend <confused>"));
    EXPECT_EQ(packetBuilder.remaining, 0u) << "the builder is left ready for the next packet";
}

// The lengths sit around the limit of the 30-byte name field. 29 characters leave room for a zero;
// 30 fill the field, so no zero follows and nameFilled is set; 31 and 49 lose their tail. Both the
// character and the item sender must cut in this way.
TEST_F(SenderTest, SpeakerNamesAreCutToThirtyBytes) {
    for (size_t length : {29u, 30u, 31u, 49u}) {
        cCharacter* npc = nullptr;
        const int32_t viewer = Playing(100, 100);
        npc = NewChar(101, 100);
        const std::string name(length, 'n');
        memcpy(npc->name, name.c_str(), length + 1);
        // The plain variant ignores the speaker's own colours and uses colour 1 and font 8.
        NpcTalkPlain(viewer, npc, "Hail", false);
        Speech s = OneSpeech(viewer);
        EXPECT_EQ(s.name, name.substr(0, 30)) << length;
        EXPECT_EQ(s.nameFilled, length >= 30) << length;
        EXPECT_EQ(s.serial, static_cast<uint32_t>(npc->serial));
        EXPECT_EQ(s.model, npc->GetBody());
        EXPECT_EQ(s.colour, 0x0001);
        EXPECT_EQ(s.font, 8);

        cWorldItem* sign = itemManager->NewItem(true);
        sign->SetId(0x0BD2);
        memcpy(sign->name, name.c_str(), length + 1);
        ItemTalk(viewer, sign, "Welcome");
        s = OneSpeech(viewer);
        EXPECT_EQ(s.name, name.substr(0, 30)) << length;
        EXPECT_EQ(s.serial, static_cast<uint32_t>(sign->serial));
        EXPECT_EQ(s.model, 0x0BD2);
        EXPECT_EQ(s.colour, 0x0481);
        EXPECT_EQ(s.text, "Welcome");
    }
}

// 40000 characters would need 40045 bytes. The sender shortens the text so that the packet has
// 33999 bytes, which leaves 33954 characters, and it still ends the text with a zero because
// OneSpeech checks for one.
TEST_F(SenderTest, OverlongTextIsCutToWhatOnePacketHolds) {
    const int32_t slot = Playing(100, 100);
    const std::string text(40000, 'x');
    SysMessage(slot, text.c_str());
    Speech s = OneSpeech(slot);
    EXPECT_EQ(s.text.size(), 33999u - 45u) << "the largest packet the builder compresses";
    EXPECT_EQ(client[static_cast<uint32_t>(slot)] >= 0, true) << "the connection stays";
}

// Clients of dimension 2 get a speech packet named "Broadcast" with the bare text, while dimension
// 3 gets a system message with the prefix inside the text. The except argument is a slot number;
// -1, -69, the login slot and 200 match none of the three players, so nobody is left out.
TEST_F(SenderTest, BroadcastReachesPlayingClientsByKindExceptOne) {
    const int32_t a2 = Playing(100, 100, 2);
    const int32_t b3 = Playing(4000, 100, 3);
    const int32_t c2 = Playing(100, 100, 2);
    const int32_t login = Open(true);
    struct Case {
        int32_t except;
        bool a, b, c;
    } cases[] = {{-1, true, true, true}, {c2, true, true, false}, {b3, true, false, true}, {-69, true, true, true},
                 {login, true, true, true}, {200, true, true, true}};
    for (const Case& k : cases) {
        SendBroadcast("Server going down", k.except);
        // The first element spells out std::pair so that the element type can be deduced; the bare
        // braces after it then convert to that type.
        for (auto [slot, expected] : {std::pair{a2, k.a}, {b3, k.b}, {c2, k.c}}) {
            std::vector<SentPacket> sent = Sent(slot);
            ASSERT_EQ(sent.size(), expected ? 1u : 0u) << "except " << k.except << " slot " << slot;
            if (!expected) continue;
            Speech s;
            ASSERT_TRUE(serverstream::ReadSpeech(sent[0], &s, nullptr));
            EXPECT_EQ(s.colour, 0x0127);
            if (slot == b3) {
                EXPECT_TRUE(IsSystemSpeaker(s));
                EXPECT_EQ(s.type, 0);
                EXPECT_EQ(s.text, "BROADCAST: Server going down");
            } else {
                EXPECT_EQ(s.serial, 0x01010101u);
                EXPECT_EQ(s.type, 1);
                EXPECT_EQ(s.font, 0);
                EXPECT_EQ(s.name, "Broadcast");
                EXPECT_EQ(s.text, "Server going down");
            }
        }
        EXPECT_TRUE(Sent(login).empty()) << "a connection without a character in the world";
    }
    // An empty text trips the logged assertion but does not stop the broadcast.
    LogCapture log;
    SendBroadcast("", -1);
    EXPECT_TRUE(log.Contains('E', "assert (strlen(txt) > 0) failed"));
    EXPECT_EQ(Sent(a2).size(), 1u) << "still sent";
}

// An npcAiType of 2 gives 0x0026 even at war. Otherwise a player, a speaker at war and one with
// the 0x20 bit in priv2 get 0x0481, and an NPC with none of these gets 0x005B.
TEST_F(SenderTest, NpcSpeechColours) {
    struct Case {
        const char* who;
        uint8_t npc;
        int32_t ai;
        uint8_t priv2, war;
        uint16_t colour;
    } cases[] = {
        {"player", 0, 0, 0, 0, 0x0481},        {"evil npc", 1, 2, 0, 0, 0x0026},
        {"peaceful npc", 1, 0, 0, 0, 0x005B},  {"npc at war", 1, 0, 0, 1, 0x0481},
        {"summoned npc", 1, 0, 0x20, 0, 0x0481}, {"evil at war", 1, 2, 0, 1, 0x0026},
    };
    const int32_t viewer = Playing(100, 100);
    for (const Case& c : cases) {
        // A new speaker for each row, because NpcTalk stores the colour it chose in sayColor and a
        // reused character would carry the previous row's colour.
        cCharacter* speaker = NewChar(102, 100);
        speaker->npc = c.npc;
        speaker->npcAiType = c.ai;
        speaker->priv2 = c.priv2;
        speaker->war = c.war;
        NpcTalk(viewer, speaker, "Greetings", false);
        Speech s = OneSpeech(viewer);
        EXPECT_EQ(s.colour, c.colour) << c.who;
        EXPECT_EQ(speaker->sayColor, c.colour) << c.who << ": the colour is kept";
        EXPECT_EQ(s.type, 0);
        EXPECT_EQ(s.font, 3);
        EXPECT_EQ(s.text, "Greetings");
    }
    cCharacter* speaker = NewChar(102, 100);
    NpcEmote(viewer, speaker, "*smiles*", false);
    Speech s = OneSpeech(viewer);
    EXPECT_EQ(s.type, 2);
    EXPECT_EQ(s.colour, 0x0026);
    EXPECT_EQ(speaker->emoteColor, 0x0026);
    // A missing speaker or a slot of -1 ends the call without a packet.
    NpcTalk(viewer, nullptr, "nobody", false);
    NpcTalk(-1, speaker, "nowhere", false);
    EXPECT_TRUE(Sent(viewer).empty());
}

// A timed line is dropped until servertime has passed npcTalkPause, and one that is spoken moves
// that mark 10000 ahead. Spoken at 5000, the mark is 15000: a timed line at 15000 is still
// dropped, one at 15001 goes out. Untimed lines ignore the mark and do not move it, otherwise
// "fourth" would be lost.
TEST_F(SenderTest, TimedTalkWaitsTenSeconds) {
    const int32_t viewer = Playing(100, 100);
    cCharacter* npc = NewChar(101, 100);
    npc->npc = 1;
    // The three senders share one signature and one npcTalkPause field, so the same script runs
    // for each after the field is cleared.
    for (auto say : {NpcTalk, NpcTalkPlain, NpcEmote}) {
        npc->npcTalkPause = 0;
        say(viewer, npc, "first", true);
        EXPECT_EQ(npc->npcTalkPause, servertime + 10000);
        say(viewer, npc, "second", true);
        servertime += 10000;  // at the quiet-until time: still quiet
        say(viewer, npc, "third", true);
        say(viewer, npc, "untimed", false);
        servertime += 1;
        say(viewer, npc, "fourth", true);
        std::vector<std::string> texts;
        for (const SentPacket& p : Sent(viewer)) texts.push_back(p.Text(44));
        EXPECT_EQ(texts, (std::vector<std::string>{"first", "untimed", "fourth"}));
        servertime = 5000;
    }
    // Once for everyone in range.
    const int32_t other = Playing(110, 100);
    npc->npcTalkPause = 0;
    // The pause is checked and set once for the whole fan-out. If it were checked for each client,
    // the first delivery would silence the speaker for the second viewer.
    NpcTalkAllInRange(npc, "hear me", true);
    NpcTalkAllInRange(npc, "again", true);
    EXPECT_EQ(OneSpeech(viewer).text, "hear me");
    EXPECT_EQ(OneSpeech(other).text, "hear me");
}

// A colour from the caller wins over everything. With colour 0, item types 1 and 9 and the id
// 0x1BF2 give 0x03B2, and the item of type 0 with id 0x0EED falls back to the system default for
// the client's dimension.
TEST_F(SenderTest, ItemLabelColours) {
    struct Case {
        int32_t type;
        uint16_t id;
        uint8_t dimension;
        uint16_t colour, expected;
    } cases[] = {
        {1, 0x0E75, 2, 0, 0x03B2},  {9, 0x0E75, 3, 0, 0x03B2},  {0, 0x1BF2, 2, 0, 0x03B2},
        {0, 0x0EED, 2, 0, 0x0000},  {0, 0x0EED, 3, 0, 0x0040},  {1, 0x0E75, 3, 0x0022, 0x0022},
    };
    for (const Case& c : cases) {
        const int32_t viewer = Playing(100, 100, c.dimension);
        cWorldItem* item = itemManager->NewItem(true);
        item->type = c.type;
        item->SetId(c.id);
        strcpy(item->name, "a bag");
        ItemMessage(viewer, item, "[locked]", c.colour);
        Speech s = OneSpeech(viewer);
        EXPECT_EQ(s.colour, c.expected) << c.type << " " << std::hex << c.id;
        EXPECT_EQ(s.type, 6);
        // The label carries the item's serial but the system model, unlike ItemTalk, which sends
        // the item's own id as the model.
        EXPECT_EQ(s.model, 0x0101);
        EXPECT_EQ(s.serial, static_cast<uint32_t>(item->serial));
        EXPECT_EQ(s.name, "a bag");
    }
}

// The range includes its border: 18 tiles away still receives, 19 does not. Standing on the same
// spot in another plane does not count as in range.
TEST_F(SenderTest, FanOutsReachTheClientsInVisualRange) {
    cCharacter* centre = nullptr;
    const int32_t self = Playing(1000, 1000, 2, &centre);
    const int32_t near = Playing(1018, 1000);
    const int32_t far = Playing(1019, 1000);
    const int32_t otherPlane = Playing(1000, 1000);
    CharOf(otherPlane)->pos.plane = 1;
    const int32_t login = Open(true);
    // Points the login connection at the centre character itself, so that its silence must come
    // from its not being in the world and not from distance.
    currchar[static_cast<uint32_t>(login)] = centre->GetIndex();

    const Bytes ping{0x73, 0x2A};                    // fixed length
    const Bytes speech = Variable(0x1C, Bytes(42, 0)); // variable length
    struct Case {
        bool exceptSelf;
        const Bytes* image;
    } cases[] = {{false, &ping}, {true, &ping}, {false, &speech}, {true, &speech}};
    for (const Case& c : cases) {
        if (c.exceptSelf)
            SendToAllInRangeExceptSelf(centre, c.image->data(), static_cast<uint32_t>(c.image->size()));
        else
            SendToAllInRange(centre, c.image->data(), static_cast<uint32_t>(c.image->size()));
        for (auto [slot, expected] : {std::pair{self, !c.exceptSelf}, {near, true}, {far, false},
                                      {otherPlane, false}, {login, false}}) {
            std::vector<SentPacket> sent = Sent(slot);
            ASSERT_EQ(sent.size(), expected ? 1u : 0u) << "slot " << slot << " except self " << c.exceptSelf;
            if (expected) {
                EXPECT_EQ(sent[0].bytes, *c.image);
            }
        }
    }
    LogCapture log;
    SendWornItemsInRange(centre);
    // The two are the centre's own client and the one 18 tiles away.
    EXPECT_EQ(log.Count('M'), 2) << "one SendWornItems call per client in range";
    EXPECT_TRUE(log.Contains('M', "SendWornItems"));
}

// The text must end at its zero or at the packet's stated length, whichever comes first. The
// second row has no zero, so reading on would append the stale Z bytes. The third row holds a
// four-byte language field and then two-byte characters with the high byte first.
TEST_F(SenderTest, PlayerSpeechToEveryoneReadsOnlyThePacket) {
    cCharacter* speaker = nullptr;
    const int32_t slot = Playing(100, 100, 2, &speaker);
    const int32_t far = Playing(5000, 3000);
    speaker->font = 0x03;
    strcpy(speaker->name, "Herald");
    const uint32_t s = static_cast<uint32_t>(slot);
    struct Case {
        uint8_t unicode;
        Bytes packet;
        std::string text;
    } cases[] = {
        {0, Variable(0x03, {0x09, 0x00, 0x35, 0x07, 0x00, 'H', 'e', 'a', 'r', ' ', 'y', 'e', 0}), "Hear ye"},
        {0, Variable(0x03, {0x09, 0x00, 0x35, 0x07, 0x00, 'N', 'o', 'z', 'e', 'r', 'o'}), "Nozero"},
        {1, Variable(0xAD, {0x09, 0x00, 0x35, 0x07, 0x00, 'E', 'N', 'U', 0, 0, 'H', 0, 'i', 0, '!'}), "Hi!"},
    };
    for (const Case& c : cases) {
        memset(buffer[s].Data(), 'Z', 200);  // stale bytes of an earlier packet behind this one
        memcpy(buffer[s].Data(), c.packet.data(), c.packet.size());
        // Tells the sender which of the two packet layouts lies in the buffer, so it has to match
        // the packet copied just above.
        speaker->unicodeSpeech = c.unicode;
        BroadcastPlayerSpeech(slot);
        for (int32_t to : {slot, far}) {
            std::vector<SentPacket> sent = Sent(to);
            ASSERT_EQ(sent.size(), 1u);
            Speech sp;
            ASSERT_TRUE(serverstream::ReadSpeech(sent[0], &sp, nullptr));
            EXPECT_EQ(sp.text, c.text);
            EXPECT_EQ(sp.type, 1);
            EXPECT_EQ(sp.colour, 0x0035);
            // The high byte comes from the font in the packet, 0x0700, and the low byte from the
            // speaker's own font, 0x03. The speech type is not copied in the same way: the packet
            // says 9 and 1 goes out.
            EXPECT_EQ(sp.font, 0x0703);
            EXPECT_EQ(sp.name, "Herald");
            EXPECT_EQ(sp.serial, static_cast<uint32_t>(speaker->serial));
        }
    }
}

TEST_F(SenderTest, GmTellGoesToTheSenderFirstThenTheRecipient) {
    cCharacter* gm = nullptr;
    const int32_t sender = Playing(100, 100, 2, &gm);
    const int32_t recipient = Playing(3000, 3000, 3);
    strcpy(gm->name, "Seer");
    // The recipient comes first in the argument list, yet the name in the text is that of the
    // sender's character. Both sides get the same line, and as its colour is not 0 the recipient's
    // dimension makes no difference.
    SendGmTell(recipient, sender, "Meet me at the bank");
    for (int32_t slot : {sender, recipient}) {
        Speech s = OneSpeech(slot);
        EXPECT_TRUE(IsSystemSpeaker(s));
        EXPECT_EQ(s.colour, 0x0035);
        EXPECT_EQ(s.text, "GM tells Seer: Meet me at the bank");
    }
}

}  // namespace
