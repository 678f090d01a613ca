/*
 * Drives typed lines through the packet dispatcher and checks who receives them, in which form,
 * and what else they set off. A keyword-form 0xAD is first rewritten in the receive buffer into
 * the plain form; after that an open prompt, the squelch, the command prefix and the broadcast
 * right decide whether the line becomes ordinary speech. Ordinary speech is echoed to the speaker
 * and then offered to the tiller, the house, nearby players and NPCs. The fixture swaps global
 * settings and the speechEntries hooks, so its set-up and tear-down must stay in step.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "interact/speech.h"
#include "society/guildstones.h"
#include "net/dispatch.h"
#include "interact/interact_fixture.h"
#include "support/support.h"

namespace {

constexpr uint32_t kLow = 0x100;  // a character whose low byte is zero

// A 0x03 packet: type, colour, font, text and its zero.
Bytes PlainSpeech(const std::string& text, uint8_t type = 0, uint16_t colour = 0x0034) {
    // With the id and the two length bytes in front, the text starts at offset 8.
    Bytes body = {type, static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour), 0x00, 0x03};
    for (char c : text) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    return Variable(0x03, body);
}

// A plain 0xAD packet with the UTF-16 characters and their zero.
Bytes UnicodeSpeech(const std::vector<uint16_t>& chars, uint8_t type = 0, uint16_t colour = 0x0034) {
    // The four language bytes after the font push the text to offset 12, the place where decoded
    // keyword speech must put it as well.
    Bytes body = {type, static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour), 0x00, 0x03, 'D', 'E', 'U', 0};
    // Characters go out high byte first.
    for (uint16_t c : chars) {
        body.push_back(static_cast<uint8_t>(c >> 8));
        body.push_back(static_cast<uint8_t>(c));
    }
    body.push_back(0);
    body.push_back(0);
    return Variable(0xAD, body);
}

// A keyword-form 0xAD: `count` codes packed after the count field, then the text.
Bytes KeywordSpeech(int count, const std::string& text, bool terminated = true) {
    Bytes body = {0xC0, 0x00, 0x34, 0x00, 0x03, 'E', 'N', 'U', 0};
    // The count and each code take 12 bits, rounded up to whole bytes. One keyword needs 24 bits
    // or 3 bytes; two need 36 bits and so 5 bytes, the last one half used.
    const int block = (12 * (count + 1) + 7) / 8;
    Bytes packed(static_cast<size_t>(block), 0x11);
    // The upper 8 bits of the count fill the first byte and its lower 4 bits the top half of the
    // second; the bottom half already belongs to the first code. A count of 3 gives 0x00, 0x31.
    // The codes themselves are filler.
    packed[0] = static_cast<uint8_t>(count >> 4);
    packed[1] = static_cast<uint8_t>((count << 4) | 0x01);
    body.insert(body.end(), packed.begin(), packed.end());
    for (char c : text) body.push_back(static_cast<uint8_t>(c));
    if (terminated) body.push_back(0);
    return Variable(0xAD, body);
}

// Sets up a named speaker, a known command prefix and hooks that tests can replace. Handlers are
// installed after the reset of speechEntries, and the hook for commands records the text instead
// of running it.
class SpeechTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        speechEntries.Reset();
        InstallSpeechHandlers();
        saved_ = {srvParms.COMMANDPREFIX, srvParms.SPEECH_LOG};
        srvParms.COMMANDPREFIX = '\'';
        srvParms.SPEECH_LOG = 0;
        // Speech logs then land in the test's own directory, where the log test looks for them.
        snprintf(srvParms.LOGGINGPATH, sizeof srvParms.LOGGINGPATH, "%s", dir_.c_str());
        // The list is static so that the hook below can reach it without capturing the fixture. It
        // therefore outlives a test and must be emptied here.
        commands_.clear();
        speechEntries.dispatchCommand = [](int32_t, const char* text) { commands_.push_back(text); };
        speaker_ = Playing(100, 100, 2, &speakerChar_);
        CopyBounded(speakerChar_->name, sizeof speakerChar_->name, "Speaker");
        speakerChar_->SetBody(0x0190);
    }
    void TearDown() override {
        srvParms.COMMANDPREFIX = saved_.prefix;
        srvParms.SPEECH_LOG = saved_.log;
        srvParms.LOGGINGPATH[0] = 0;
        // Takes out the hooks set by this test, so that the next user of speechEntries does not
        // call them.
        speechEntries.Reset();
        InteractTest::TearDown();
    }

    static void WriteSpeechScript(const std::string& text) { WriteScript(SLOT_SPEECH, "speech.scp", text); }

    cCharacter* Npc(int x, int y, uint8_t speech, uint8_t plane = 0) {
        cCharacter* npc = NewChar(x, y, plane);
        npc->npc = 1;
        npc->account = -1;
        // This number selects the SPEECH section that the NPC answers from; 0 means that it does
        // not answer.
        npc->speech = speech;
        CopyBounded(npc->name, sizeof npc->name, "Innkeeper");
        return npc;
    }

    // Texts the NPC said to the slot.
    std::vector<std::string> NpcLines(const std::vector<SentPacket>& sent, const cCharacter* npc) {
        std::vector<std::string> out;
        // System messages may use 0x1C as well, so the NPC's serial is compared too.
        for (const auto& p : sent)
            if ((p.id == 0x1C && p.U32(3) == static_cast<uint32_t>(npc->serial))) out.push_back(p.Text(44));
        return out;
    }

    struct Saved {
        char prefix;
        int8_t log;
    } saved_{};
    static inline std::vector<std::string> commands_;
    int32_t speaker_ = -1;
    cCharacter* speakerChar_ = nullptr;
};

// The text offset is 12 plus the packed block: 2, 3, 5 and 6 bytes for 0 to 3 keywords. Odd and
// even counts are both covered, since an even count above leaves half a byte unused.
TEST_F(SpeechTest, KeywordFormBecomesThePlainForm) {
    struct Case {
        int count;
        size_t textAt;
    } cases[] = {{0, 14}, {1, 15}, {2, 17}, {3, 18}};
    for (const auto& c : cases) {
        const Bytes packet = KeywordSpeech(c.count, "hi");
        // The 3 is "hi" and its zero; this checks the packet builder before the decoder is blamed.
        ASSERT_EQ(packet.size(), c.textAt + 3) << c.count;
        memcpy(buffer[0].Data(), packet.data(), packet.size());
        DecodeKeywordSpeech(0);
        const uint8_t* row = buffer[0].Data();
        EXPECT_EQ(row[3], 0x00) << c.count;
        // The length is rewritten along with the text: 12 header bytes, 2 characters of 2 bytes
        // and a 2-byte zero make 18.
        EXPECT_EQ(row[1] << 8 | row[2], 18) << c.count;
        const uint8_t expected[6] = {0, 'h', 0, 'i', 0, 0};
        EXPECT_EQ(memcmp(row + 12, expected, 6), 0) << c.count;
        EXPECT_EQ(row[9], 'N');  // the language stays
    }
}

TEST_F(SpeechTest, KeywordTextEndsAtThePacketAndOffsetsPastItAreDropped) {
    // Without its zero the text still ends at the packet's end.
    Bytes packet = KeywordSpeech(1, "hey", false);
    memcpy(buffer[0].Data(), packet.data(), packet.size());
    // The receive buffer is reused, so old bytes can follow the packet. Were the text read up to a
    // zero instead of the packet's length, this X would join it.
    buffer[0].Data()[packet.size()] = 'X';  // stale bytes behind the packet
    DecodeKeywordSpeech(0);
    const uint8_t* row = buffer[0].Data();
    EXPECT_EQ(row[1] << 8 | row[2], 12 + 8);
    // The conversion reads every second byte, so it is started at 13, the low byte of the first
    // character.
    EXPECT_EQ(std::string(UnicodeToAscii(row + 13, 4)), "hey");

    // Seven keywords claim a block of 12 bytes; the packet holds 14.
    packet = KeywordSpeech(1, "");
    // These two bytes hold the count, now 7. Its block of 12 bytes would put the text at offset
    // 24, beyond the packet's 16 bytes, and the decoder answers by setting the length to 0.
    packet[12] = 0x00;
    packet[13] = 0x70;
    memcpy(buffer[0].Data(), packet.data(), packet.size());
    DecodeKeywordSpeech(0);
    EXPECT_EQ(buffer[0].Data()[1] << 8 | buffer[0].Data()[2], 0);

    // The whole path: nothing is said.
    Dispatch(speaker_, packet);
    EXPECT_TRUE(OfId(Sent(speaker_), 0xAE).empty());

    // A plain 0xAD is left alone.
    packet = UnicodeSpeech({'o', 'k'});
    memcpy(buffer[0].Data(), packet.data(), packet.size());
    DecodeKeywordSpeech(0);
    // The whole packet is compared, so a changed length or a shifted text would show as well.
    EXPECT_EQ(memcmp(buffer[0].Data(), packet.data(), packet.size()), 0);
}

TEST_F(SpeechTest, KeywordHiIsEchoedAsUnicode) {
    Dispatch(speaker_, KeywordSpeech(1, "hi"));
    const auto echo = OfId(Sent(speaker_), 0xAE);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].Text16(48), "hi");
    // The echo has a 48-byte header, then two characters and the closing zero at 2 bytes each.
    EXPECT_EQ(echo[0].Size(), 48u + 6u);
    EXPECT_EQ(echo[0].Text(14, 4), "ENU");
}

TEST_F(SpeechTest, OrdinarySpeechEchoesAndReachesListenersInRange) {
    cCharacter* nearChar = nullptr;
    cCharacter* farChar = nullptr;
    // Eighteen tiles away still hears the line and nineteen does not, which pins the edge of the
    // range from both sides.
    const int32_t nearSlot = Playing(118, 100, 2, &nearChar);
    const int32_t farSlot = Playing(119, 100, 2, &farChar);
    Dispatch(speaker_, PlainSpeech("Good day", 0, 0x0035));
    const auto echo = OfId(Sent(speaker_), 0xAE);
    ASSERT_EQ(echo.size(), 1u);
    const SentPacket& p = echo[0];
    // 48 header bytes, 8 characters of 2 bytes and the 2-byte zero: 66 in all.
    EXPECT_EQ(p.U16(1), 48u + 2 * 8 + 2);
    EXPECT_EQ(p.U32(3), static_cast<uint32_t>(speakerChar_->serial));
    EXPECT_EQ(p.U16(7), 0x0190u);
    EXPECT_EQ(p.U8(9), 0u);
    EXPECT_EQ(p.U16(10), 0x0035u);
    EXPECT_EQ(p.U16(12), 0x0003u);
    EXPECT_EQ(p.Text(14, 4), "ENU");
    EXPECT_EQ(p.Text(18, 30), "Speaker");
    EXPECT_EQ(p.Text16(48), "Good day");
    EXPECT_EQ(p.U16(p.Size() - 2), 0u);
    // The colour is also kept on the character, not just copied into the packet.
    EXPECT_EQ(speakerChar_->sayColor, 0x0035);
    const auto heard = OfId(Sent(nearSlot), 0xAE);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].Text16(48), "Good day");
    EXPECT_TRUE(OfId(Sent(farSlot), 0xAE).empty());
}

// The values sit on both edges: 2 and 1001 pass unchanged, while 1 and 1002 fall back to 0x02B2.
TEST_F(SpeechTest, ColoursOutsideTheRangeBecomeTheDefault) {
    struct Case {
        uint16_t received;
        uint16_t sent;
    } cases[] = {{0, 0x02B2}, {1, 0x02B2}, {2, 2}, {1001, 1001}, {1002, 0x02B2}};
    for (const auto& c : cases) {
        Dispatch(speaker_, PlainSpeech("x", 0, c.received));
        const auto echo = OfId(Sent(speaker_), 0xAE);
        ASSERT_EQ(echo.size(), 1u) << c.received;
        EXPECT_EQ(echo[0].U16(10), c.sent) << c.received;
    }
}

// A character such as 0x0100 has a zero byte inside it. Code that treated the text as a byte
// string would stop there, so the 'b' after it and the full size are checked.
TEST_F(SpeechTest, UnicodeTextIsSentWholeEvenWithAZeroLowByte) {
    const int32_t other = Playing(101, 100);
    Dispatch(speaker_, UnicodeSpeech({'a', kLow, 'b'}));
    const auto echo = OfId(Sent(speaker_), 0xAE);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].Size(), 48u + 8u);
    EXPECT_EQ(echo[0].U16(48 + 2), kLow);
    EXPECT_EQ(echo[0].U16(48 + 4), 'b');
    EXPECT_EQ(echo[0].U16(48 + 6), 0u);
    // The language is the one the packet carried, where the plain 0x03 form is sent on as "ENU".
    EXPECT_EQ(echo[0].Text(14, 4), "DEU");
    EXPECT_EQ(OfId(Sent(other), 0xAE).size(), 1u);
}

// Each case follows one line past a different gate and counts what reaches the speaker, the
// listener and the command hook. A squelched line stops with a message, a command goes to the hook
// without being heard, and a yell goes out as a broadcast just for a speaker with the right.
TEST_F(SpeechTest, TheOrderOfTheChecks) {
    const int32_t listener = Playing(105, 100);
    struct Case {
        const char* name;
        void (*setup)(cCharacter* speaker);
        Bytes packet;
        int echoes;       // 0xAE to the speaker
        int heard;        // 0xAE to the listener
        int broadcasts;   // 0x1C from the speaker to the listener
        const char* text; // system message to the speaker, "" none
        size_t commands;
    } cases[] = {
        {"plain", [](cCharacter*) {}, PlainSpeech("hi"), 1, 1, 0, "", 0},
        {"squelched", [](cCharacter* s) { s->squelched = 1; }, PlainSpeech("hi"), 0, 0, 0,
         "You have been squelched.", 0},
        {"command", [](cCharacter*) {}, PlainSpeech("'where"), 0, 0, 0, "", 1},
        {"yell without the right", [](cCharacter*) {}, PlainSpeech("HEAR ME", 9), 1, 1, 0, "", 0},
        {"yell with the right", [](cCharacter* s) { s->priv = 0x02; }, PlainSpeech("HEAR ME", 9), 0, 0, 1, "", 0},
    };
    for (const auto& c : cases) {
        // State left by the previous case is cleared first. The speaker starts hidden, so that the
        // test can see whether the line revealed him.
        speakerChar_->squelched = 0;
        speakerChar_->priv = 0;
        speakerChar_->hidden = 1;
        commands_.clear();
        c.setup(speakerChar_);
        Dispatch(speaker_, c.packet);
        const auto own = Sent(speaker_);
        const auto other = Sent(listener);
        EXPECT_EQ(OfId(own, 0xAE).size(), static_cast<size_t>(c.echoes)) << c.name;
        EXPECT_EQ(OfId(other, 0xAE).size(), static_cast<size_t>(c.heard)) << c.name;
        size_t broadcasts = 0;
        // Counts by the speaker's serial, so that other 0x1C packets are not taken for the
        // broadcast.
        for (const auto& p : other)
            if (p.id == 0x1C && p.U32(3) == static_cast<uint32_t>(speakerChar_->serial)) ++broadcasts;
        EXPECT_EQ(broadcasts, static_cast<size_t>(c.broadcasts)) << c.name;
        const auto texts = SysTexts(own);
        // A refused line leaves the speaker hidden. The other cases reveal him, the command
        // included.
        if (c.text[0] != 0) {
            ASSERT_EQ(texts.size(), 1u) << c.name;
            EXPECT_EQ(texts[0], c.text);
            EXPECT_EQ(speakerChar_->hidden, 1) << c.name << ": refused speech does not reveal";
        } else {
            EXPECT_TRUE(texts.empty()) << c.name;
            EXPECT_EQ(speakerChar_->hidden, 0) << c.name;
        }
        EXPECT_EQ(commands_.size(), c.commands) << c.name;
    }
}

// The rune is renamed although the speaker is squelched, so the prompt is looked at first. The
// answer is consumed: nothing is echoed, no squelch message appears and the prompt is closed.
TEST_F(SpeechTest, PromptsAreAnsweredBeforeTheSquelch) {
    cWorldItem* rune = Inside(PackOf(speakerChar_)->serial, 0x1F14);
    ASSERT_NE(rune, nullptr);
    speakerChar_->SetSpeechPrompt(4, rune);
    speakerChar_->squelched = 1;
    Dispatch(speaker_, PlainSpeech("Britain"));
    const auto own = Sent(speaker_);
    EXPECT_EQ(SysTexts(own), std::vector<std::string>{"Rune renamed to: Rune to Britain"});
    EXPECT_TRUE(OfId(own, 0xAE).empty());
    EXPECT_STREQ(rune->name, "Rune to Britain");
    EXPECT_EQ(speakerChar_->speechPrompt, 0);
}

// Letters turn into o and O, while the space and the length stay. The plain text reaches a
// listener with privilege 0x80, another ghost, one whose spirit speak timer is running, and the
// speaker himself.
TEST_F(SpeechTest, AGhostIsGarbledForTheLiving) {
    speakerChar_->dead = 1;
    cCharacter* living = nullptr;
    cCharacter* gm = nullptr;
    cCharacter* ghost = nullptr;
    cCharacter* medium = nullptr;
    const int32_t livingSlot = Playing(101, 100, 2, &living);
    const int32_t gmSlot = Playing(102, 100, 2, &gm);
    const int32_t ghostSlot = Playing(103, 100, 2, &ghost);
    const int32_t mediumSlot = Playing(104, 100, 2, &medium);
    gm->priv = 0x80;
    ghost->dead = 1;
    medium->spiritSpeakTimer.SetSeconds(30);
    // A DEFAULT line would answer any words, so silence shows that the NPC ignored the speaker
    // rather than failed to match.
    WriteSpeechScript("SECTION SPEECH 1\n{\nDEFAULT boo\n}\n");
    cCharacter* npc = Npc(101, 101, 1);
    Dispatch(speaker_, PlainSpeech("hello all"));
    struct Case {
        int32_t slot;
        const char* heard;
    } cases[] = {{livingSlot, "oOooO Ooo"}, {gmSlot, "hello all"}, {ghostSlot, "hello all"},
                 {mediumSlot, "hello all"}, {speaker_, "hello all"}};
    for (const auto& c : cases) {
        const auto sent = Sent(c.slot);
        const auto got = OfId(sent, 0xAE);
        ASSERT_EQ(got.size(), 1u) << c.slot;
        EXPECT_EQ(got[0].Text16(48), c.heard) << c.slot;
        if (c.slot == speaker_) {
            EXPECT_TRUE(NpcLines(sent, npc).empty()) << "NPCs ignore ghosts";
        }
    }
}

TEST_F(SpeechTest, ScriptedNpcAnswers) {
    // Section 2 has no DEFAULT line, which leads to the fallback text for an unmatched line.
    // Section 7, used below, does not exist and gives no answer at all.
    WriteSpeechScript(
        "SECTION SPEECH 1\n{\nON hello\nSAY Well met!\nON news\nSAY Ore in the north.\nDEFAULT Busy.\n}\n"
        "SECTION SPEECH 2\n{\nON gold\nSAY none\n}\n");
    // Keywords match inside a line and regardless of case: "any NEWS?" hits "news". Two tiles is
    // still near enough and three is not, and an NPC on another plane stays silent even on the
    // same spot.
    struct Case {
        const char* name;
        int dx;
        uint8_t speech;
        const char* said;
        std::vector<std::string> answer;
        uint8_t plane = 0;  // the speaker stands on plane 0
    } cases[] = {
        {"greeting", 2, 1, "Hello there", {"Well met!"}},
        {"second keyword", 1, 1, "any NEWS?", {"Ore in the north."}},
        {"default", 1, 1, "nothing", {"Busy."}},
        {"no default", 1, 2, "nothing", {"NO DEFAULT TEXT DEFINED"}},
        {"no section", 1, 7, "hello", {}},
        {"no speech", 1, 0, "hello", {}},
        {"three tiles away", 3, 1, "hello", {}},
        {"same plane, same spot", 0, 1, "hello", {"Well met!"}},
        {"other plane, same spot", 0, 1, "hello", {}, 1},
        {"other plane, one tile", 1, 1, "hello", {}, 1},
    };
    for (const auto& c : cases) {
        cCharacter* npc = Npc(100 + c.dx, 100, c.speech, c.plane);
        Dispatch(speaker_, PlainSpeech(c.said));
        EXPECT_EQ(NpcLines(Sent(speaker_), npc), c.answer) << c.name;
        // The NPC is taken out of the map again, or it would stand beside the speaker and answer
        // in the later cases.
        mapRegions->RemoveChar(npc);
        npc->npc = 0;
    }
}

TEST_F(SpeechTest, SpeechLogIsNamedSafelyAndHoldsOneLine) {
    srvParms.SPEECH_LOG = 1;
    // The name becomes part of a file name. The leading dot and the slash are each replaced,
    // giving "_._x", and the last check makes sure that nothing was written one directory higher.
    CopyBounded(speakerChar_->name, sizeof speakerChar_->name, "../x");
    speakerChar_->account = 7;
    // The carriage return becomes a space, so one spoken line cannot look like two in the log.
    Dispatch(speaker_, PlainSpeech("line\rtwo"));
    // A command is not speech and must not appear in the log, which is checked on the file's
    // contents below.
    Dispatch(speaker_, PlainSpeech("'command"));
    std::ifstream in(Path("_._x.speech_log"));
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    char head[80];
    snprintf(head, sizeof head, "../x [%x] [7] said:\nline two\n", static_cast<uint32_t>(speakerChar_->serial));
    EXPECT_NE(s.find(head), std::string::npos) << s;
    EXPECT_EQ(s.find("command"), std::string::npos);
    EXPECT_FALSE(FileExists(Path("../x.speech_log")));
}

// The two prompts form a chain: kind 1 takes the price and sets kind 2, which takes the
// description and closes the prompt. A text that is no number keeps the old price of 40 but still
// moves on to the description.
TEST_F(SpeechTest, PriceAndDescription) {
    cWorldItem* goods = Ground(10, 10, 0x1517);
    ASSERT_NE(goods, nullptr);
    goods->value = 40;
    struct Case {
        const char* price;
        int32_t value;
        const char* reply;
    } cases[] = {{"abc", 40, "No price entered, this item's price has been set to 40."},
                 {"250", 250, "This item's price has been set to 250."}};
    for (const auto& c : cases) {
        speakerChar_->SetSpeechPrompt(1, goods);
        EXPECT_TRUE(HandleTypedPrompt(c.price, speakerChar_, speaker_));
        EXPECT_EQ(goods->value, c.value);
        EXPECT_EQ(SysTexts(Sent(speaker_)),
                  (std::vector<std::string>{c.reply, "Enter a description for this item."}));
        EXPECT_EQ(speakerChar_->speechPrompt, 2);
    }
    // The text has 161 characters and is cut to 99; its tab becomes a space, so the first 11
    // characters read "fine linen ".
    const std::string longDesc = "fine\tlinen " + std::string(150, 'a');
    EXPECT_TRUE(HandleTypedPrompt(longDesc.c_str(), speakerChar_, speaker_));
    EXPECT_EQ(strlen(goods->desc), 99u);
    EXPECT_EQ(std::string(goods->desc, 11), "fine linen ");
    EXPECT_EQ(speakerChar_->speechPrompt, 0);
    const auto texts = SysTexts(Sent(speaker_));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string("This item is now described as ") + goods->desc + ", ");
}

// Kind 4 names a rune, 6 another item and 5 the character. A refused text changes no name and
// leaves the prompt open for another try, while an accepted one closes it.
TEST_F(SpeechTest, NamePrompts) {
    cWorldItem* item = Inside(PackOf(speakerChar_)->serial, 0x100E);
    ASSERT_NE(item, nullptr);
    // The prefix counts towards the limit: 8 characters of "Rune to " and 41 more make 49, so one
    // further letter is refused. Kinds 5 and 6 have no prefix and accept the full 49.
    const std::string fits41(41, 'r');  // "Rune to " and 41 fill the 49-character field
    const std::string fits49(49, 'n');
    struct Case {
        uint16_t kind;
        std::string text;
        const char* reply;
        const char* itemName;  // nullptr: the character's name is checked
        bool cleared;
    } cases[] = {
        {4, "Moonglow", "Rune renamed to: Rune to Moonglow", "Rune to Moonglow", true},
        {4, fits41, nullptr, nullptr, true},
        {4, fits41 + "r", "That name is not allowed.", nullptr, false},
        {6, "Cellar key", "Renamed to: Cellar key", "Cellar key", true},
        {6, fits49 + "n", "That name is not allowed.", nullptr, false},
        {6, "bad\x01name", "That name is not allowed.", nullptr, false},
        {6, " edge", "That name is not allowed.", nullptr, false},
        {6, "", "That name is not allowed.", nullptr, false},
        {5, "Lord Rho", "Your new name is: Lord Rho", nullptr, true},
        {5, fits49, nullptr, nullptr, true},
        {5, fits49 + "n", "That name is not allowed.", nullptr, false},
        {5, "tab\tname", "That name is not allowed.", nullptr, false},
    };
    for (const auto& c : cases) {
        // Both names are restored each time, so that the check for an unchanged name cannot be
        // fooled by an earlier case.
        CopyBounded(item->name, sizeof item->name, "key");
        CopyBounded(speakerChar_->name, sizeof speakerChar_->name, "Speaker");
        speakerChar_->SetSpeechPrompt(c.kind, item);
        EXPECT_TRUE(HandleTypedPrompt(c.text.c_str(), speakerChar_, speaker_)) << c.text;
        const auto texts = SysTexts(Sent(speaker_));
        ASSERT_EQ(texts.size(), 1u) << c.text;
        // The cases at the length limit have no reply text here; for them one message and a closed
        // prompt are enough.
        if (c.reply) {
            EXPECT_EQ(texts[0], c.reply) << c.text;
        }
        EXPECT_EQ(speakerChar_->speechPrompt, c.cleared ? 0 : c.kind) << c.text;
        if (c.itemName) {
            EXPECT_STREQ(item->name, c.itemName);
        }
        if (!c.cleared) {
            EXPECT_STREQ(item->name, "key") << c.text;
            EXPECT_STREQ(speakerChar_->name, "Speaker") << c.text;
        }
        if (c.kind == 5 && c.cleared) {
            EXPECT_EQ(std::string(speakerChar_->name), c.text);
        }
    }
}

// A rune or rune book is renamed only while the speaker still holds it;
// one dropped or passed on since the prompt keeps its name.
TEST_F(SpeechTest, RenamePromptsNeedTheItemStillHeld) {
    // A second player gives the item another holder. The bag inside the speaker's pack shows that
    // an item nested deeper still counts as held.
    cCharacter* other = nullptr;
    Playing(102, 100, 2, &other);
    cWorldItem* ownPack = PackOf(speakerChar_);
    cWorldItem* bag = Inside(ownPack->serial, 0x0E76);
    bag->type = 1;
    cWorldItem* otherPack = PackOf(other);
    enum Where { kOwnPack, kOwnBag, kGround, kOtherPack };
    struct Case {
        const char* what;
        uint16_t kind;
        uint16_t id;
        int32_t type;
        Where where;
        const char* name;  // the item's name after the line
        const char* reply;  // null: none
    } cases[] = {
        {"rune in own pack", 4, 0x1F14, 50, kOwnPack, "Rune to Britain", "Rune renamed to: Rune to Britain"},
        {"rune in a bag in own pack", 4, 0x1F14, 50, kOwnBag, "Rune to Britain", "Rune renamed to: Rune to Britain"},
        {"rune dropped", 4, 0x1F14, 50, kGround, "a rune", nullptr},
        {"rune picked up by another", 4, 0x1F14, 50, kOtherPack, "a rune", nullptr},
        {"rune book in own pack", 6, 0x0EFA, 70, kOwnPack, "Britain", "Renamed to: Britain"},
        {"rune book dropped", 6, 0x0EFA, 70, kGround, "a rune", nullptr},
        {"rune book picked up by another", 6, 0x0EFA, 70, kOtherPack, "a rune", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cWorldItem* item = nullptr;
        switch (c.where) {
        case kOwnPack: item = Inside(ownPack->serial, c.id); break;
        case kOwnBag: item = Inside(bag->serial, c.id); break;
        case kGround: item = Ground(101, 100, c.id); break;
        case kOtherPack: item = Inside(otherPack->serial, c.id); break;
        }
        item->type = c.type;
        CopyBounded(item->name, sizeof item->name, "a rune");
        // The prompt is set after the item has been placed, which stands for an item dropped or
        // passed on while the prompt was open.
        speakerChar_->SetSpeechPrompt(c.kind, item);
        Sent(speaker_);
        Dispatch(speaker_, PlainSpeech("Britain"));
        EXPECT_STREQ(item->name, c.name);
        // The prompt is closed in both outcomes. For an item no longer held this happens without a
        // message.
        EXPECT_EQ(speakerChar_->speechPrompt, 0);
        const auto texts = SysTexts(Sent(speaker_));
        if (c.reply != nullptr) {
            EXPECT_EQ(texts, std::vector<std::string>{c.reply});
        } else {
            EXPECT_TRUE(texts.empty());
        }
        // The prompt is over: the next line renames nothing.
        Dispatch(speaker_, PlainSpeech("Trinsic"));
        EXPECT_STREQ(item->name, c.name);
    }
    // A key or sign prompt (kind 6, not a rune book) keeps working on the ground.
    cWorldItem* sign = Ground(101, 100, 0x0BD2);
    speakerChar_->SetSpeechPrompt(6, sign);
    Dispatch(speaker_, PlainSpeech("The Inn"));
    EXPECT_STREQ(sign->name, "The Inn");
}

TEST_F(SpeechTest, PromptWithItsItemGone) {
    cWorldItem* rune = Ground(10, 10, 0x1F14);
    ASSERT_NE(rune, nullptr);
    // Read before the item is deleted, since the pointer must not be used afterwards.
    const int32_t serial = rune->serial;
    speakerChar_->SetSpeechPrompt(4, rune);
    itemManager->DeleteItem(rune);
    // False tells the caller that the line was not used as an answer, so it can go on as ordinary
    // speech.
    EXPECT_FALSE(HandleTypedPrompt("Britain", speakerChar_, speaker_));
    EXPECT_EQ(speakerChar_->speechPrompt, 4) << "the prompt stays";
    EXPECT_TRUE(SysTexts(Sent(speaker_)).empty());
    // The name-change deed is gone by the time the name is typed.
    speakerChar_->speechPrompt = 5;
    speakerChar_->speechPromptItem = serial;
    EXPECT_TRUE(HandleTypedPrompt("Newname", speakerChar_, speaker_));
    EXPECT_STREQ(speakerChar_->name, "Newname");
    // No prompt at all.
    EXPECT_FALSE(HandleTypedPrompt("Other", speakerChar_, speaker_));
}

// Text is widened to two bytes a character, high byte first, and the result ends in a two-byte
// zero. As both directions use one buffer, a result is valid just until the next conversion.
TEST_F(SpeechTest, ConversionsShareOneBuffer) {
    const uint8_t* wide = AsciiToUnicode("Az");
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], 'A');
    EXPECT_EQ(wide[3], 'z');
    EXPECT_EQ(wide[4] | wide[5], 0);
    // From its own buffer, too long: cut to 511.
    const std::string longText(700, 'q');
    // The input lies in the buffer that the output is written to, and the start at +1 picks the
    // low bytes. The requested 1000 characters are limited to 511 and a zero.
    const char* narrow = UnicodeToAscii(AsciiToUnicode(longText.c_str()) + 1, 1000);
    EXPECT_EQ(strlen(narrow), 511u);
    wide = AsciiToUnicode(narrow);
    // Index 510 is the last of the 511 characters and 511 holds the closing zero.
    EXPECT_EQ(wide[2 * 510 + 1], 'q');
    EXPECT_EQ(wide[2 * 511 + 1], 0);
}

}  // namespace

namespace {

// Records which hooks were called, in order, and holds the answer the tiller hook is to give.
struct Heard {
    std::vector<std::string> calls;
    bool tillerAnswers = false;
};
// Global because the hooks are lambdas without captures; it is reset for each case.
Heard heard;

// The tiller is asked first. When it takes the line, the house, other players and NPCs get
// nothing, and just the echo remains. "forward" follows that path; the other lines are refused by
// the tiller and go on to everyone.
TEST_F(SpeechTest, SpokenWordsReachTheirOwnersInOrder) {
    const int32_t listener = Playing(101, 100);
    // The resignation reaches the guilds: a speaker in none is told so.
    guildManager = new cGuildStuff();
    speechEntries.tillerSpeech = [](int32_t, cCharacter*, const char*) {
        heard.calls.push_back("tiller");
        return heard.tillerAnswers;
    };
    speechEntries.houseSpeech = [](int32_t, const char*) { heard.calls.push_back("house"); };
    WriteSpeechScript("SECTION SPEECH 1\n{\nDEFAULT Hm.\n}\n");
    cCharacter* npc = Npc(101, 101, 1);
    struct Case {
        const char* said;
        bool tiller;
        std::vector<std::string> calls;
        bool othersHear;
        bool resigns;
    } cases[] = {
        // No NPC answers these (the NPC responders have tests of their own).
        {"i resign from my guild", false, {"tiller", "house"}, true, true},
        {"I resign from my guild now", false, {"tiller", "house"}, true, false},
        {"help guards", false, {"tiller", "house"}, true, false},
        {"forward", true, {"tiller"}, false, false},
    };
    for (const auto& c : cases) {
        heard = {};
        heard.tillerAnswers = c.tiller;
        // Cleared so that a pause started by one line is not mistaken for the effect of the next.
        speakerChar_->guardCallPause = 0;
        Dispatch(speaker_, PlainSpeech(c.said));
        EXPECT_EQ(heard.calls, c.calls) << c.said;
        // The call for guards starts the caller's ten-second pause.
        EXPECT_EQ(speakerChar_->guardCallPause != 0, strstr(c.said, "guards") != nullptr) << c.said;
        const auto own = Sent(speaker_);
        EXPECT_EQ(OfId(own, 0xAE).size(), 1u) << c.said << ": always echoed";
        EXPECT_EQ(OfId(Sent(listener), 0xAE).size(), c.othersHear ? 1u : 0u) << c.said;
        // The NPC's DEFAULT line answers any speech that reaches it, so its reply serves as a
        // second witness for othersHear.
        EXPECT_EQ(NpcLines(own, npc).size(), c.othersHear ? 1u : 0u) << c.said;
        const auto texts = SysTexts(own);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "You are in no guild"), c.resigns ? 1 : 0) << c.said;
    }
    delete guildManager;
    guildManager = nullptr;
}

}  // namespace
