// Gumps as the client receives them (0xB0, 0xAB) and the replies (0xB1,
// 0xAC) that count only for what the connection was sent.
#include <gtest/gtest.h>

#include <cstring>

#include "interact/cGumps.h"
#include "interact/gumpreply.h"
#include "interact/interact_fixture.h"
#include "net/dispatch.h"
#include "society/guildstones.h"

namespace {

using Lines = std::vector<std::string>;

// The dialogs of the shard: the tithing window and the two virtue windows.
const Lines kTithingLayout = {
    "page 0", "gumppic 30 30 102", "xmfhtmlgumpcolor 95 100 120 100 1060198 0 0 0", "text 57 274 0 2",
    "text 87 274 53 3", "text 137 274 0 0", "text 172 274 53 1", "button 105 230 5220 5220 1 0 2",
    "button 113 230 5222 5222 1 0 2", "text 108 228 0 5", "text 112 228 0 5", "button 127 230 5223 5223 1 0 1",
    "text 131 228 0 5", "button 147 230 5224 5224 1 0 3", "text 153 228 0 4", "button 168 230 5220 5220 1 0 4",
    "button 174 230 5222 5222 1 0 4", "text 172 228 0 4", "text 176 228 0 4", "button 217 272 4023 4024 1 0 5",
};
// Text commands name these by position, counted from 0: the last number of "text 57 274 0 2" picks
// "Gold:" and that of "text 172 274 53 1" picks the first "0000". Reordering the list would put
// labels where amounts belong. The four-digit amounts also count in the packet length the tests
// expect.
const Lines kTithingTexts = {"Tithe:", "0000", "Gold:", "0000", ">", "<"};

// No command here shows a text, yet the texts below still travel with the gump. The button ids 2
// and 3 are the last numbers of the two button lines, and the reply tests answer with 2.
const Lines kMainVirtueLayout = {
    "page 0",
    "gumppic 30 40 104",
    "page 1",
    "gumppic 61 71 108 hue=2402 class=VirtueGumpItem",
    "gumppic 123 46 112 hue=2402 class=VirtueGumpItem",
    "gumppic 187 70 107 hue=2402 class=VirtueGumpItem",
    "gumppic 35 135 110 hue=2402 class=VirtueGumpItem",
    "gumppic 211 133 105 hue=2402 class=VirtueGumpItem",
    "gumppic 61 195 111 hue=2402 class=VirtueGumpItem",
    "gumppic 186 195 109 hue=2402 class=VirtueGumpItem",
    "gumppic 121 221 106 hue=2402 class=VirtueGumpItem",
    "button 57 269 2027 2027 1 0 2",
    "button 186 269 2071 2071 1 0 3",
};
// Twelve texts of 143 characters in all. Each text costs a 2-byte length and 2 bytes a character,
// so they take 24 + 286 = 310 of the 860 bytes expected for this gump. The closing line feed is
// one of those characters.
const Lines kMainVirtueTexts = {"The Virtues", "Humility", "Sacrifice", "Compassion",
                                "Spirituality", "Valor", "Honor", "Justice",
                                "Honesty", "close", "click one a gem to activate the virtue",
                                "click to open status gump\n"};

// The double spaces in the xmfhtmlgump lines belong to the data: layouts are compared character by
// character and counted in the expected 872, so tidying them would break the tests.
const Lines kSubVirtueLayout = {
    "page 0",
    "gumppic 30 40 2080",
    "gumppic 47 77 2081",
    "gumppic 47 147 2081",
    "gumppic 47 217 2081",
    "gumppic 47 267 2083",
    "gumppic 70 213 2091",
    "page 1",
    "htmlgump 140 73 200 20 0 0 0",
    "xmfhtmlgump 80 100 100 40 1051000  0 0",
    "xmfhtmlgump 80 129 100 40 1051001  0 0",
    "xmfhtmlgump 80 159 100 40 1051002  0 0",
    "xmfhtmlgump 80 189 100 40 1051003  0 0",
    "xmfhtmlgump 200 100 200 40 1051004  0 0",
    "xmfhtmlgump 200 129 200 40 1051005  0 0",
    "xmfhtmlgump 200 159 200 40 1051006  0 0",
    "xmfhtmlgump 200 189 200 40 1051007  0 0",
    "xmfhtmlgump 75 224 220 60 1052062  0 0",
    "button 60 100 1210 1210 1 0 1",
    "button 60 129 1210 1210 1 0 2",
    "button 60 159 1210 1210 1 0 3",
    "button 60 189 1210 1210 1 0 4",
    "button 180 100 1210 1210 1 0 5",
    "button 180 129 1210 1210 1 0 6",
    "button 180 159 1210 1210 1 0 7",
    "button 180 189 1210 1210 1 0 8",
    "button 280 43 4014 4014 1 0 9",
};
// Only the first text is shown, through the htmlgump line; the xmfhtmlgump lines carry message
// numbers instead. All eleven are still sent: 22 bytes of lengths and 266 of characters.
const Lines kSubVirtueTexts = {"The Virtues", "Humility", "Sacrifice", "Compassion", "Spirituality", "Valor",
                               "Honor", "Justice", "Honesty", "Close",
                               "Click on a blue gem to view your status in that virtue"};

using serverstream::ReadGump;
using serverstream::WireGump;

// Builds the layout string expected on the wire. Each command gains four characters, "{ " before
// and " }" after, with nothing between commands. The zero byte that ends a layout in the packet is
// not part of the result.
std::string Wrapped(const Lines& lines) {
    std::string out;
    for (const auto& l : lines) out += "{ " + l + " }";
    return out;
}

// Only hands over commands and texts, both in list order, which text numbers depend on. The gump
// still has to be compiled before it can be sent. N is the room for the whole packet in bytes, not
// a number of entries.
template <uint32_t N>
void Fill(cGump<N>& g, const Lines& layout, const Lines& texts) {
    for (const auto& l : layout) g.AddCommand(l);
    for (const auto& t : texts) g.AddText(t);
}

// A gump reply as the client sends it: serial, type, button, the switches
// and an empty text-entry list.
Bytes GumpReplyBytes(uint32_t serial, uint32_t type, uint32_t button, const std::vector<uint32_t>& switches = {}) {
    // After the 3 bytes of id and length come the serial at 3, the type at 7, the button at 11,
    // the switch count at 15 and the first switch at 19. The tests that cut a reply short choose
    // their lengths from these offsets.
    Bytes body = Concat({Be32(serial), Be32(type), Be32(button), Be32(static_cast<uint32_t>(switches.size()))});
    for (uint32_t s : switches) body = Concat({body, Be32(s)});
    // The last four zero bytes are the count of text entries. A reply with no switches is
    // therefore 23 bytes long, and one with a single switch 27.
    return Variable(0xB1, Concat({body, Be32(0)}));
}

// The first n bytes of a packet, its length field saying n.
Bytes Cut(Bytes packet, size_t n) {
    // n must be at least 3, as the two lines below write the length field at bytes 1 and 2.
    // Rewriting that field makes the packet end honestly at n: it is taken as a complete, short
    // packet and not as one still waiting for bytes.
    packet.resize(n);
    packet[1] = static_cast<uint8_t>(n >> 8);
    packet[2] = static_cast<uint8_t>(n);
    return packet;
}

// With no declaredLength the text gets its closing zero and the length counts it, so "Sword"
// declares 6. With one given, that number goes out as it is and no zero follows, which lets a test
// claim more or less text than the packet holds.
Bytes TextEntryReplyBytes(uint32_t serial, uint8_t type, uint8_t index, uint8_t ok, const std::string& text,
                          int declaredLength = -1) {
    // The length sits at bytes 10 and 11 of the finished packet, high byte first, and the text
    // starts at byte 12.
    const uint16_t n = static_cast<uint16_t>(declaredLength < 0 ? text.size() + 1 : declaredLength);
    Bytes body = Concat({Be32(serial), {type, index, ok, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}});
    body.insert(body.end(), text.begin(), text.end());
    if (declaredLength < 0) body.push_back(0);
    return Variable(0xAC, body);
}

// What the wrapped 0xB1 handler notes for an accepted reply. The serial, button and type are read
// again from the packet, while slot is the connection the reply came in on.
struct GumpReplySeen {
    int32_t slot, serial, button, type;
};

// Adds to the interaction fixture a record of accepted gump replies and helpers that read sent
// gumps back. The replies go through the server's real 0xB1 handler; the fixture only watches what
// it did to the list of open gumps.
class GumpTest : public InteractTest {
protected:
    // The base set-up comes first, and the route must hold the server's own handler when it is
    // saved here. Were it already the wrapper below, the wrapper would call itself without end.
    void SetUp() override {
        InteractTest::SetUp();
        replies_.clear();
        // An accepted reply closes the gump it answers (the virtue button has
        // none) and goes on to the gump handlers, rune book replies aside.
        serverGumpReply_ = packetRoutes[0xB1].handler;
        // The lambda captures nothing, so all it uses is static or global. It takes the number of
        // open gumps before the real handler runs, because a drop in that number is the sign of
        // acceptance. The virtue button has no gump to close, so its replies are noted without
        // that sign. The packet is read from the slot's row after the handler has run, so the row
        // must still hold it.
        packetRoutes[0xB1].handler = [](int32_t slot) {
            const uint32_t s = static_cast<uint32_t>(slot);
            const uint32_t before = openGumps[s].count;
            serverGumpReply_(slot);
            GumpReplyPacket r;
            if (!ReadGumpReply(buffer[s].Data(), ReceivedLength(slot, 0xB1), &r) || r.type == 7) return;
            if (r.type == kVirtueButtonGumpType || openGumps[s].count < before)
                replies_.push_back({slot, r.serial, r.button, r.type});
        };
    }

    // Uses up what the slot was sent: Sent gives only the packets since its last call, which the
    // loops over one slot rely on. Call this once and keep the result when several checks need it.
    std::vector<WireGump> GumpsSent(int32_t slot) {
        std::vector<WireGump> out;
        for (const auto& p : OfId(Sent(slot), 0xB0)) out.push_back(ReadGump(p));
        return out;
    }

    // Puts bytes into the slot's row as an earlier, longer packet would have left them.
    static void Stale(int32_t slot, const Bytes& bytes) {
        memcpy(buffer[static_cast<uint32_t>(slot)].Data(), bytes.data(), bytes.size());
    }

    // Counts log lines of one level that contain the fragment, for the checks that need an exact
    // number, such as one warning for one dropped reply or none at all. Lines from earlier cases
    // count too unless lines_ is cleared first.
    int Count(char level, const std::string& fragment) const {
        int n = 0;
        for (const auto& l : lines_)
            if (l.level == level && l.text.find(fragment) != std::string::npos) ++n;
        return n;
    }

    // N must be known when compiling, so callers with a size in a table have to switch over it.
    // Failed checks here do not stop the test; an empty packet comes back if nothing was sent, and
    // the caller's ASSERT on ReadGump ends the test then.
    template <uint32_t N>
    SentPacket CompileAndSend(int32_t slot, int32_t type, const char* name, const Lines& layout, const Lines& texts,
                              int32_t x, int32_t y) {
        cGump<N> g(type, name);
        Fill(g, layout, texts);
        EXPECT_TRUE(g.Compile(x, y)) << name;
        EXPECT_TRUE(g.Send(slot)) << name;
        const auto packets = OfId(Sent(slot), 0xB0);
        EXPECT_EQ(packets.size(), 1u) << name;
        return packets.empty() ? SentPacket{} : packets[0];
    }

    // Static because the handler wrapper has no fixture object to reach. It therefore outlives a
    // single test, and SetUp empties it.
    static inline std::vector<GumpReplySeen> replies_;
    static inline PacketHandler serverGumpReply_ = nullptr;
};

// ---- compiled gumps ----

TEST_F(GumpTest, CompiledGumpsReachTheClientWhole) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    // The length is 21 bytes of header, the layout with its closing zero, a 2-byte text count and
    // the texts. For the tithing gump: 20 commands make 518 characters, 519 with the zero; six
    // texts of 21 characters take 12 + 42 = 54; and 21 + 519 + 2 + 54 = 596.
    struct Case {
        uint32_t size;
        const char* name;
        int32_t type;
        const Lines* layout;
        const Lines* texts;
        int32_t x, y;
        uint32_t length, layoutLength;
    } cases[] = {
        {768, "Tithing Gump", 659, &kTithingLayout, &kTithingTexts, 160, 40, 596, 519},
        {1024, "MainVirtueGump", 10014, &kMainVirtueLayout, &kMainVirtueTexts, 0, 0, 860, 527},
        {1536, "SubVirtueGump", 10005, &kSubVirtueLayout, &kSubVirtueTexts, 0, 0, 1183, 872},
    };
    for (const Case& c : cases) {
        SentPacket p;
        // The size is a template argument, so each value in the table needs its own call. A new
        // size needs a new branch, or it would silently be compiled with room for 1536 bytes.
        switch (c.size) {
        case 768: p = CompileAndSend<768>(slot, c.type, c.name, *c.layout, *c.texts, c.x, c.y); break;
        case 1024: p = CompileAndSend<1024>(slot, c.type, c.name, *c.layout, *c.texts, c.x, c.y); break;
        default: p = CompileAndSend<1536>(slot, c.type, c.name, *c.layout, *c.texts, c.x, c.y); break;
        }
        const WireGump g = ReadGump(p);
        ASSERT_TRUE(g.ok) << c.name;
        EXPECT_EQ(p.Size(), c.length) << c.name;
        EXPECT_EQ(g.layoutLength, c.layoutLength) << c.name;
        // A compiled gump carries the serial of the receiver's character. No serial was given to
        // the gump itself; it is filled in for the slot when sent.
        EXPECT_EQ(g.serial, static_cast<uint32_t>(ch->serial)) << c.name;
        EXPECT_EQ(g.type, static_cast<uint32_t>(c.type)) << c.name;
        EXPECT_EQ(g.x, static_cast<uint32_t>(c.x)) << c.name;
        EXPECT_EQ(g.y, static_cast<uint32_t>(c.y)) << c.name;
        EXPECT_EQ(g.layout, Wrapped(*c.layout)) << c.name;
        EXPECT_EQ(g.texts, *c.texts) << c.name;
    }
}

TEST_F(GumpTest, ACompiledGumpGoesOnlyToAConnectionWithACharacter) {
    // This connection is open but has no character, so there is no serial to address the gump to.
    // Compile succeeds first, which leaves the connection as the only reason for Send to refuse.
    const int32_t slot = Open(true);
    cGump<768> g(659, "Tithing Gump");
    Fill(g, kTithingLayout, kTithingTexts);
    ASSERT_TRUE(g.Compile(160, 40));
    EXPECT_FALSE(g.Send(slot));
    EXPECT_TRUE(Logged('C', "invalid char index <-1>"));
    EXPECT_TRUE(GumpsSent(slot).empty());
}

TEST_F(GumpTest, NewTextsKeepTheLayoutAndPosition) {
    const int32_t slot = Playing(100, 100);
    cGump<768> g(659, "Tithing Gump");
    Fill(g, kTithingLayout, kTithingTexts);
    ASSERT_TRUE(g.Compile(160, 40));
    const Lines amounts = {"Tithe:", "1234", "Gold:", "56", ">", "<"};
    // CompileTexts replaces only the part after the layout, so commands, x and y from Compile
    // stay. ClearTexts must come first, or the new texts would be added behind the old ones and
    // the text numbers in the layout would still pick the old ones.
    g.ClearTexts();
    for (const auto& t : amounts) g.AddText(t);
    ASSERT_TRUE(g.CompileTexts());
    ASSERT_TRUE(g.Send(slot));
    const auto sent = GumpsSent(slot);
    ASSERT_EQ(sent.size(), 1u);
    const WireGump& w = sent[0];
    ASSERT_TRUE(w.ok);
    // The new amounts have 4 and 2 characters where the old had 4 and 4. Two characters fewer at 2
    // bytes each turn 596 into 592, so the packet must shrink with its texts.
    EXPECT_EQ(w.length, 592u);
    EXPECT_EQ(w.x, 160u);
    EXPECT_EQ(w.y, 40u);
    EXPECT_EQ(w.layout, Wrapped(kTithingLayout));
    EXPECT_EQ(w.texts, amounts);
}

TEST_F(GumpTest, AGumpWithoutTextsEndsWithItsLayoutAndAZeroCount) {
    const int32_t slot = Playing(100, 100);
    const Lines layout = {"page 0", "resizepic 0 0 2520 400 350"};
    cGump<768> compiled(42, "Bare Gump");
    Fill(compiled, layout, {});
    ASSERT_TRUE(compiled.Compile(0, 0));
    ASSERT_TRUE(compiled.Send(slot));
    ASSERT_TRUE(SendStreamedGump(slot, 1, 42, layout, {}, "bare"));
    const auto packets = OfId(Sent(slot), 0xB0);
    ASSERT_EQ(packets.size(), 2u);
    for (const auto& p : packets) {
        const WireGump g = ReadGump(p);
        ASSERT_TRUE(g.ok);
        EXPECT_TRUE(g.texts.empty());
        // 21 bytes of header, the layout, its closing zero and the 2-byte text count. The count is
        // sent even when it is 0; the two checks below look at the zero byte and at the count.
        EXPECT_EQ(p.Size(), 21u + Wrapped(layout).size() + 3u);
        EXPECT_EQ(p.U8(p.Size() - 3), 0);
        EXPECT_EQ(p.U16(p.Size() - 2), 0);
    }
}

TEST_F(GumpTest, ACharacterAbove127HasAZeroHighByte) {
    const int32_t slot = Playing(100, 100);
    // Both characters are negative where char is signed. Widened without going through an unsigned
    // type, 0xE9 would go out as 0xFFE9 instead of 0x00E9.
    const Lines texts = {"Caf\xE9", "\xFF"};
    cGump<768> compiled(43, "Accent Gump");
    Fill(compiled, {"page 0"}, texts);
    ASSERT_TRUE(compiled.Compile(0, 0));
    ASSERT_TRUE(compiled.Send(slot));
    ASSERT_TRUE(SendStreamedGump(slot, 1, 43, Lines{"page 0"}, texts, "accent"));
    const auto packets = OfId(Sent(slot), 0xB0);
    ASSERT_EQ(packets.size(), 2u);
    for (const auto& p : packets) {
        ASSERT_TRUE(ReadGump(p).ok);
        // The last two texts: 4 characters, then 1.
        const size_t last = p.Size() - 4;
        // The packet ends with a length of 4, four characters, a length of 1 and one character: 2
        // + 8 + 2 + 2 bytes. Counted back from the last length, the first text has its length at
        // -10, its 'C' at -8 and its accented letter at -2.
        EXPECT_EQ(p.U16(last), 1);
        EXPECT_EQ(p.U16(last + 2), 0x00FF);
        EXPECT_EQ(p.U16(last - 10), 4);
        EXPECT_EQ(p.U16(last - 2), 0x00E9);
        EXPECT_EQ(p.U16(last - 8), 'C');
    }
}

TEST_F(GumpTest, TwoReceiversGetPacketsThatDifferOnlyInTheSerial) {
    cCharacter* first = nullptr;
    cCharacter* second = nullptr;
    const int32_t a = Playing(100, 100, 2, &first);
    const int32_t b = Playing(101, 100, 2, &second);
    cGump<1024> g(10014, "MainVirtueGump");
    Fill(g, kMainVirtueLayout, kMainVirtueTexts);
    ASSERT_TRUE(g.Compile(0, 0));
    ASSERT_TRUE(g.Send(a));
    ASSERT_TRUE(g.Send(b));
    const auto pa = OfId(Sent(a), 0xB0);
    const auto pb = OfId(Sent(b), 0xB0);
    ASSERT_EQ(pa.size(), 1u);
    ASSERT_EQ(pb.size(), 1u);
    ASSERT_EQ(pa[0].Size(), pb[0].Size());
    for (size_t i = 0; i < pa[0].Size(); ++i) {
        // Bytes 3 to 6 hold the serial, which is checked on its own below. Everything else must be
        // equal, so sending to one receiver may not leave traces in the image that the next one
        // gets.
        if (i >= 3 && i <= 6) continue;
        EXPECT_EQ(pa[0].bytes[i], pb[0].bytes[i]) << "byte " << i;
    }
    EXPECT_EQ(pa[0].U32(3), static_cast<uint32_t>(first->serial));
    EXPECT_EQ(pb[0].U32(3), static_cast<uint32_t>(second->serial));
}

// Two ways lead to the same packet: an image compiled once and sent, or one written straight from
// the lists. Comparing them byte by byte keeps both in step, so a change to the format in one has
// to be made in the other.
TEST_F(GumpTest, AStreamedGumpEqualsTheCompiledOneButForTheSerial) {
    const int32_t slot = Playing(100, 100);
    const struct {
        const Lines* layout;
        const Lines* texts;
    } cases[] = {{&kSubVirtueLayout, &kSubVirtueTexts}, {&kMainVirtueLayout, &kMainVirtueTexts}};
    for (const auto& c : cases) {
        cGump<1536> g(10005, "SubVirtueGump");
        Fill(g, *c.layout, *c.texts);
        ASSERT_TRUE(g.Compile(0, 0));
        ASSERT_TRUE(g.Send(slot));
        ASSERT_TRUE(SendStreamedGump(slot, 1, 10005, *c.layout, *c.texts, "streamed virtues"));
        const auto packets = OfId(Sent(slot), 0xB0);
        ASSERT_EQ(packets.size(), 2u);
        const SentPacket& compiled = packets[0];
        const SentPacket& streamed = packets[1];
        ASSERT_TRUE(ReadGump(streamed).ok);
        ASSERT_EQ(compiled.Size(), streamed.Size());
        // The streamed gump carries the serial its caller passes, here 1, where the compiled one
        // takes the character's.
        EXPECT_EQ(streamed.U32(3), 1u);
        for (size_t i = 0; i < compiled.Size(); ++i) {
            if (i >= 3 && i <= 6) continue;
            EXPECT_EQ(compiled.bytes[i], streamed.bytes[i]) << "byte " << i;
        }
    }
}

// ---- gumps too large ----

TEST_F(GumpTest, ACompiledGumpThatDoesNotFitIsNotSent) {
    const int32_t slot = Playing(100, 100);
    // One command of c characters: 21 + (c + 4) + 3 bytes.
    const struct {
        // A full image is allowed: 740 characters give 21 + 744 + 3 = 768 bytes and are sent,
        // while 741 give 769 and are not. The 5000 case exceeds the room with a single command.
        uint32_t commandLength;
        bool sent;
    } cases[] = {{768 - 28, true}, {768 - 27, false}, {5000, false}};
    for (const auto& c : cases) {
        lines_.clear();
        cGump<768> g(77, "Crowded Gump");
        g.AddCommand(std::string(c.commandLength, 'x'));
        EXPECT_EQ(g.Compile(0, 0), c.sent) << c.commandLength;
        // Send must refuse after a failed Compile, even if the caller ignored that result.
        // Otherwise a partly written image could reach the client.
        EXPECT_EQ(g.Send(slot), c.sent) << c.commandLength;
        const auto sent = GumpsSent(slot);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.commandLength;
        if (c.sent) {
            EXPECT_TRUE(sent[0].ok);
            EXPECT_EQ(sent[0].length, 768u);
        } else {
            EXPECT_GE(Count('E', "Crowded Gump"), 1) << c.commandLength;
        }
        EXPECT_EQ(Count('E', "index out of range"), 0) << "the image is never written past its end";
    }
}

TEST_F(GumpTest, NewTextsThatDoNotFitStopTheGumpUntilTheyDo) {
    const int32_t slot = Playing(100, 100);
    cGump<768> g(659, "Tithing Gump");
    Fill(g, kTithingLayout, kTithingTexts);
    ASSERT_TRUE(g.Compile(160, 40));
    g.ClearTexts();
    g.AddText(std::string(150, '9'));  // 540 bytes of layout and header, 3 + 302 of texts
    EXPECT_FALSE(g.CompileTexts());
    EXPECT_TRUE(Logged('E', "Tithing Gump"));
    // The layout is still good, but the texts that belong to it are not, so nothing may go out.
    // The failure is not final: once CompileTexts succeeds with shorter texts, the same gump is
    // sent again without another Compile.
    EXPECT_FALSE(g.Send(slot));
    EXPECT_TRUE(GumpsSent(slot).empty());
    g.ClearTexts();
    for (const auto& t : kTithingTexts) g.AddText(t);
    ASSERT_TRUE(g.CompileTexts());
    ASSERT_TRUE(g.Send(slot));
    const auto sent = GumpsSent(slot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].ok);
    EXPECT_EQ(sent[0].length, 596u);
    EXPECT_EQ(sent[0].texts, kTithingTexts);
}

TEST_F(GumpTest, AStreamedGumpLongerThanOnePacketIsNotSent) {
    const int32_t slot = Playing(100, 100);
    // One line of c characters: 21 + (c + 4) + 3 bytes.
    const uint32_t capacity = packetBuilder.capacity;
    // Unlike a compiled image, a streamed gump must stay below the capacity: exactly capacity
    // bytes is already refused. The length field has 16 bits, so 65636 would read as 100 there;
    // the check has to be made on the full number before it is narrowed.
    const struct {
        const char* what;
        uint64_t total;
        bool sent;
    } cases[] = {
        {"just under the builder's capacity", capacity - 1, true},
        {"the builder's capacity", capacity, false},
        {"a length that wraps to a small one", 65536 + 100, false},
        {"far beyond", 200000, false},
    };
    for (const auto& c : cases) {
        lines_.clear();
        // 28 is the cost of a gump with one command and no texts, so the packet would be exactly
        // c.total bytes long. The next check confirms this with GumpPacketLength, which must not
        // wrap.
        const Lines layout = {std::string(c.total - 28, 'x')};
        EXPECT_EQ(GumpPacketLength(layout, {}), c.total) << c.what;
        EXPECT_EQ(SendStreamedGump(slot, 1, 88, layout, {}, "Wide Gump"), c.sent) << c.what;
        const auto sent = GumpsSent(slot);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.what;
        if (c.sent) {
            EXPECT_TRUE(sent[0].ok) << c.what;
            EXPECT_EQ(sent[0].length, c.total) << c.what;
        } else {
            EXPECT_TRUE(Logged('E', "Wide Gump")) << c.what;
        }
        EXPECT_NE(client[static_cast<uint32_t>(slot)], kOverflowSocket) << c.what << ": the connection stays";
    }
    // What was not sent cannot be answered.
    Dispatch(slot, GumpReplyBytes(1, 88, 0));
    // Four gumps of the same serial and type were tried and one went out. The first answer, button
    // 0 for closing, uses that one up; if a refused gump had been remembered, this second answer
    // would count as well.
    Dispatch(slot, GumpReplyBytes(1, 88, 0));
    ASSERT_EQ(replies_.size(), 1u) << "only the one gump that went out";
}

// ---- replies ----

TEST_F(GumpTest, AReplyCountsOnlyForAGumpSentToTheConnection) {
    constexpr uint32_t kObject = 0x40000055;
    const Lines layout = {
        "page 0",
        "button 10 10 2130 2129 1 0 5",
        "button 10 30 2224 2224 0 2",
        "radio 10 50 208 209 0 7",
        "checkbox 10 70 210 211 1 9",
        "text 40 10 0 0",
        "button 10 90 2130 2129 1 0 77777 extra",  // its last number is no id
        "BUTTON 10 110 2130 2129 1 0 12",          // as a script may write it
    };
    // Each case gets a new connection with two gumps open, a streamed one for an object and a
    // compiled one for the character. A reply has to match serial and type together, and then name
    // a button and first switch which that gump offers; button 0 is accepted as closing it.
    struct Case {
        const char* what;
        uint32_t type;
        bool objectSerial;  // else the character's serial
        uint32_t button;
        std::vector<uint32_t> switches;
        size_t cutTo;       // 0: the whole packet
        bool accepted;
    } cases[] = {
        {"a button of the gump", 1001, true, 5, {}, 0, true},
        {"closed", 1001, true, 0, {}, 0, true},
        {"with its radio", 1001, true, 5, {7}, 0, true},
        {"with its check box first", 1001, true, 5, {9, 7}, 0, true},
        {"only the first switch is read", 1001, true, 5, {7, 4444}, 0, true},
        {"a switch the gump lacks", 1001, true, 5, {8}, 0, false},
        {"a button the gump lacks", 1001, true, 6, {}, 0, false},
        {"a number that is no id", 1001, true, 77777, {}, 0, false},
        {"a command word in capitals", 1001, true, 12, {}, 0, true},
        {"another gump type", 1002, true, 5, {}, 0, false},
        {"another serial", 1001, false, 5, {}, 0, false},
        {"the compiled gump for the character", 10014, false, 2, {}, 0, true},
        {"the compiled gump for another serial", 10014, true, 2, {}, 0, false},
        {"the virtue button without any gump", 461, false, 1, {}, 0, true},
        {"ending after its button", 1001, true, 5, {}, 15, true},
        {"ending before its switch", 1001, true, 5, {8}, 19, true},
        {"ending inside its switch", 1001, true, 5, {8}, 21, true},
    };
    for (const Case& c : cases) {
        lines_.clear();
        replies_.clear();
        cCharacter* ch = nullptr;
        const int32_t slot = Playing(100, 100, 2, &ch);
        ASSERT_TRUE(SendStreamedGump(slot, static_cast<int32_t>(kObject), 1001, layout, Lines{"Pick"}, "picker"));
        cGump<1024> g(10014, "MainVirtueGump");
        Fill(g, kMainVirtueLayout, kMainVirtueTexts);
        ASSERT_TRUE(g.Compile(0, 0));
        // The ids a reply may name must therefore come from the compiled image. If they were
        // looked up in the command list when sending, the reply with button 2 would be refused
        // here.
        g.ClearCommands();  // the holder keeps only the image
        ASSERT_TRUE(g.Send(slot));
        const uint32_t serial = c.objectSerial ? kObject : static_cast<uint32_t>(ch->serial);
        Bytes reply = GumpReplyBytes(serial, c.type, c.button, c.switches);
        if (c.cutTo != 0) {
            // A reader past the packet would find the forged switch 8 left by an earlier packet.
            Stale(slot, GumpReplyBytes(serial, c.type, c.button, {8}));
            // 15 ends right after the button, 19 after a switch count that promises one switch,
            // and 21 in the middle of that switch. In these cases the switch counts as absent, so
            // the reply is judged by its button alone and accepted, though a full switch 8 would
            // be refused.
            reply = Cut(reply, c.cutTo);
        }
        Dispatch(slot, reply);
        if (c.accepted) {
            ASSERT_EQ(replies_.size(), 1u) << c.what;
            EXPECT_EQ(replies_[0].slot, slot) << c.what;
            EXPECT_EQ(replies_[0].serial, static_cast<int32_t>(serial)) << c.what;
            EXPECT_EQ(replies_[0].button, static_cast<int32_t>(c.button)) << c.what;
            EXPECT_EQ(replies_[0].type, static_cast<int32_t>(c.type)) << c.what;
            EXPECT_FALSE(Logged('W', "dropped")) << c.what;
        } else {
            EXPECT_TRUE(replies_.empty()) << c.what;
            // A refused reply leaves exactly one warning and reaches no gump handler.
            EXPECT_EQ(Count('W', "packet 0xb1 from slot"), 1) << c.what;
        }
        // The answered gump is closed: the same answer again counts only for the virtue button.
        replies_.clear();
        Dispatch(slot, reply);
        EXPECT_EQ(replies_.size(), c.type == 461 ? 1u : 0u) << c.what << ", answered again";
    }
}

TEST_F(GumpTest, RuneBookRepliesNeedTheirGumpAndTheirBook) {
    cCharacter* ch = nullptr;
    const int32_t slot = Playing(100, 100, 2, &ch);
    cWorldItem* book = PackOf(ch);  // any item of the user's will do as the book
    cWorldItem* rune = Inside(book->serial, 0x1F14);
    (void)rune;
    // The book is set before the first reply, so the missing gump is the only thing that can stop
    // it. The same reply after the gump is sent changes morex from 0 to 1.
    runebookg[static_cast<uint32_t>(slot)] = book->serial;
    Dispatch(slot, GumpReplyBytes(1, 7, 201));
    EXPECT_EQ(book->morex, 0) << "no rune book gump was sent";
    ASSERT_TRUE(SendStreamedGump(slot, 1, 7, Lines{"page 2", "button 160 20 2361 2360 1 0 201"}, Lines{"Rune"}, "book"));
    Dispatch(slot, GumpReplyBytes(1, 7, 201));
    EXPECT_EQ(book->morex, 1);
    EXPECT_TRUE(replies_.empty()) << "rune book replies go to the book, not the gump handlers";
}

TEST_F(GumpTest, TheTextEntryDialogCarriesPromptAndLimit) {
    const int32_t slot = Playing(100, 100);
    const std::string prompt = "Enter a new name for the item. (# = default name)";
    ASSERT_TRUE(SendTextEntryGump(slot, 0x40000077, 1, 2, 50, prompt.c_str()));
    const auto packets = OfId(Sent(slot), 0xAB);
    ASSERT_EQ(packets.size(), 1u);
    const SentPacket& p = packets[0];
    const std::string description = "(50 chars max)";
    // Of the 21 bytes, 19 are fixed fields and 2 are the closing zeros of the prompt and the
    // description. Both length fields count their zero, hence n is the prompt's size plus one.
    ASSERT_EQ(p.Size(), 21u + prompt.size() + description.size());
    EXPECT_EQ(p.U16(1), p.Size());
    EXPECT_EQ(p.U32(3), 0x40000077u);
    EXPECT_EQ(p.U8(7), 1);
    EXPECT_EQ(p.U8(8), 2);
    const size_t n = prompt.size() + 1;
    EXPECT_EQ(p.U16(9), n);
    EXPECT_EQ(p.Text(11, n), prompt);
    EXPECT_EQ(p.U8(10 + n), 0);
    EXPECT_EQ(p.U8(11 + n), 1) << "a cancel button";
    EXPECT_EQ(p.U8(12 + n), 1) << "free text";
    // The limit goes out twice: as a number for the client to enforce and, in the description, as
    // words for the player.
    EXPECT_EQ(p.U32(13 + n), 50u);
    EXPECT_EQ(p.U16(17 + n), description.size() + 1);
    EXPECT_EQ(p.Text(19 + n), description);
    EXPECT_EQ(p.U8(p.Size() - 1), 0);
}

// The guild's charter entry (gump 100, field 5) shows what an accepted
// entry brought: the charter takes its text and the writer is told.
class GuildEntryTest : public GumpTest {
protected:
    void SetUp() override {
        GumpTest::SetUp();
        // The fixture owns this manager and gives every test a new one, so a charter never carries
        // over. It is made after the base set-up and removed before the base tear-down, with the
        // pointer cleared.
        guildManager = new cGuildStuff();
        guildManager->guilds[1].free = 0;
    }
    void TearDown() override {
        delete guildManager;
        guildManager = nullptr;
        GumpTest::TearDown();
    }
    // A staff member of guild 1 plays on the slot.
    static void Guilded(int32_t slot) {
        CharOf(slot)->account = 0;
        CharOf(slot)->guildNumber = 1;
    }
    static std::string Charter() { return guildManager->guilds[1].charter; }
    // Takes the slot's sent packets with it, so a second call counts only messages that came after
    // the first.
    int Changed(int32_t slot) {
        int n = 0;
        for (const std::string& t : SysTexts(Sent(slot)))
            if (t == "You changed the guilds charter.") ++n;
        return n;
    }
};

TEST_F(GuildEntryTest, ATextEntryReplyCountsOnlyForAnEntryAskedFor) {
    constexpr uint32_t kObject = 0x40000077;
    // The serial, type and index must all match the entry that was sent. The text ends at the
    // declared length or at the end of the packet, whichever comes first: "Axe" declared as 200
    // gives "Axe", and declared as 2 gives "Ax". A packet of 11 bytes holds only half of the
    // length field and is dropped.
    struct Case {
        const char* what;
        Bytes reply;
        bool accepted;
        std::string charter;
    } cases[] = {
        {"the entry asked for", TextEntryReplyBytes(kObject, 100, 5, 1, "Sword"), true, "Sword"},
        {"cancelled: accepted, and it changes nothing", TextEntryReplyBytes(kObject, 100, 5, 0, ""), true, "old"},
        {"another serial", TextEntryReplyBytes(kObject + 1, 100, 5, 1, "Sword"), false, "old"},
        {"another type", TextEntryReplyBytes(kObject, 2, 5, 1, "Sword"), false, "old"},
        {"another index", TextEntryReplyBytes(kObject, 100, 6, 1, "Sword"), false, "old"},
        {"a text longer than its packet", TextEntryReplyBytes(kObject, 100, 5, 1, "Axe", 200), true, "Axe"},
        {"a text longer than it says", TextEntryReplyBytes(kObject, 100, 5, 1, "Axe", 2), true, "Ax"},
        {"too short for its text length", Cut(TextEntryReplyBytes(kObject, 100, 5, 1, ""), 11), false, "old"},
    };
    for (const Case& c : cases) {
        lines_.clear();
        strcpy(guildManager->guilds[1].charter, "old");
        const int32_t slot = Playing(100, 100);
        Guilded(slot);
        ASSERT_TRUE(SendTextEntryGump(slot, static_cast<int32_t>(kObject), 100, 5, 50, "Enter a new charter."));
        Sent(slot);
        // What an earlier, longer packet left in the row must not join the text.
        Stale(slot, TextEntryReplyBytes(kObject, 100, 5, 1, "AxeXXXXXXXX"));
        Dispatch(slot, c.reply);
        EXPECT_EQ(Charter(), c.charter) << c.what;
        if (c.accepted) {
            EXPECT_EQ(Count('W', "packet 0xac from slot"), 0) << c.what;
        } else {
            EXPECT_EQ(Count('W', "packet 0xac from slot"), 1) << c.what;
        }
        // Discards the message of the first reply, and the next line puts the old charter back.
        // Without both, the effect of the first answer would look like an effect of the second.
        Sent(slot);
        strcpy(guildManager->guilds[1].charter, "old");
        Dispatch(slot, c.reply);
        EXPECT_EQ(Charter(), "old") << c.what << ", answered again";
        EXPECT_EQ(Changed(slot), 0) << c.what << ", answered again";
    }
}

TEST_F(GuildEntryTest, AConnectionRemembersItsNewestGumpsOnly) {
    const int32_t slot = Playing(100, 100);
    Guilded(slot);
    // One more than a connection remembers, so exactly the first of each kind falls out. Gumps and
    // text entries are sent in turn and each kind loses only its oldest, which shows that they do
    // not use up each other's room.
    const uint32_t many = kOpenGumpsPerSlot + 1;
    for (uint32_t i = 1; i <= many; ++i) {
        ASSERT_TRUE(SendStreamedGump(slot, static_cast<int32_t>(i), 3000, Lines{"button 0 0 1 2 1 0 1"}, {}, "many"));
        ASSERT_TRUE(SendTextEntryGump(slot, static_cast<int32_t>(i), 100, 5, 10, "Enter"));
    }
    Sent(slot);
    Dispatch(slot, GumpReplyBytes(1, 3000, 1));
    Dispatch(slot, TextEntryReplyBytes(1, 100, 5, 1, "x"));
    EXPECT_TRUE(replies_.empty()) << "the oldest gump was forgotten";
    EXPECT_EQ(Changed(slot), 0) << "the oldest text entry was forgotten";
    for (uint32_t i = 2; i <= many; ++i) {
        Dispatch(slot, GumpReplyBytes(i, 3000, 1));
        Dispatch(slot, TextEntryReplyBytes(i, 100, 5, 1, "x"));
    }
    // Serials 2 up to many each count once, so the list was used to its full size and not only for
    // the newest entry.
    EXPECT_EQ(replies_.size(), many - 1);
    EXPECT_EQ(Changed(slot), static_cast<int>(many - 1));
}

TEST_F(GuildEntryTest, OpenGumpsMoveWithTheirConnectionAndNeverPassToTheNext) {
    const int32_t a = Playing(100, 100);
    const int32_t b = Playing(101, 100);
    // The slots must be neighbours with b last: when a leaves, b's connection moves down into a's
    // slot, and its open gumps and text entries have to move along.
    ASSERT_EQ(b, a + 1);
    Guilded(a);
    Guilded(b);
    ASSERT_TRUE(SendStreamedGump(a, 10, 4000, Lines{"button 0 0 1 2 1 0 1"}, {}, "first"));
    ASSERT_TRUE(SendStreamedGump(b, 20, 4000, Lines{"button 0 0 1 2 1 0 1"}, {}, "second"));
    ASSERT_TRUE(SendStreamedGump(b, 21, 4000, Lines{"button 0 0 1 2 1 0 1"}, {}, "second"));
    ASSERT_TRUE(SendTextEntryGump(b, 22, 100, 5, 10, "Enter"));
    ASSERT_TRUE(Network->Disconnect(a, true));
    // One connection is left, so the slot b had is free and the next player gets it.
    ASSERT_EQ(now, 1);
    // b now plays in slot a.
    Dispatch(a, GumpReplyBytes(10, 4000, 1));
    EXPECT_TRUE(replies_.empty()) << "the leaver's gump is gone";
    Dispatch(a, GumpReplyBytes(20, 4000, 1));
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].slot, a);
    // A newcomer in the slot b left holds none of b's gumps.
    const int32_t c = Playing(102, 100);
    ASSERT_EQ(c, b);
    Guilded(c);
    Dispatch(c, GumpReplyBytes(21, 4000, 1));
    Dispatch(c, TextEntryReplyBytes(22, 100, 5, 1, "newcomer"));
    EXPECT_EQ(replies_.size(), 1u);
    EXPECT_EQ(Charter(), "");
    // The same two answers that were refused for the newcomer now count for b in its new slot.
    // This shows that they were refused there for the wrong connection, and that the refusal did
    // not use up b's gump or entry.
    Dispatch(a, GumpReplyBytes(21, 4000, 1));
    Dispatch(a, TextEntryReplyBytes(22, 100, 5, 1, "mover"));
    EXPECT_EQ(replies_.size(), 2u);
    EXPECT_EQ(Charter(), "mover");
}

}  // namespace
