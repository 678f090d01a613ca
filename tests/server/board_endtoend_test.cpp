// Packets longer than the server's receive row, against the real server
// binary: a 25 KB post at the town board fails and the poster, still
// connected, posts a short one; a 20 KB speech is passed over and the next
// request is answered.
#include <string>
#include <vector>

#include "server/binary_fixture.h"

namespace {

using serverstream::Bytes;
using serverstream::Packet;

constexpr const char* kPassword = "board-pass-81";
constexpr uint16_t kBoardGraphic = 0x1E5E;

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// 0x71 subcommand 5 as the client writes a new thread: subject and lines,
// each with its length byte and zero.
Bytes PostPacket(uint32_t board, const std::string& subject, const std::vector<std::string>& lines) {
    Bytes p(12, 0);
    p[0] = 0x71;
    p[3] = 5;
    Put32(p, 4, board);
    auto segment = [&p](const std::string& text) {
        p.push_back(static_cast<uint8_t>(text.size() + 1));
        p.insert(p.end(), text.begin(), text.end());
        p.push_back(0);
    };
    segment(subject);
    p.push_back(static_cast<uint8_t>(lines.size()));
    for (const std::string& l : lines) segment(l);
    p[1] = static_cast<uint8_t>(p.size() >> 8);
    p[2] = static_cast<uint8_t>(p.size());
    return p;
}

// Serials of the posts added (0x25 of the board's post graphic).
std::vector<uint32_t> PostsAdded(const std::vector<Packet>& packets) {
    std::vector<uint32_t> out;
    for (const auto& p : packets)
        if (p.id == 0x25 && p.U16(5) == 0x0EB0) out.push_back(p.U32(1));
    return out;
}

// The lines spoken to the client.
std::vector<std::string> Spoken(const std::vector<Packet>& packets) {
    std::vector<std::string> out;
    for (const auto& p : packets) {
        serverstream::Speech speech;
        if (p.id == 0xAE && serverstream::ReadSpeech(p, &speech, nullptr)) out.push_back(speech.text);
    }
    return out;
}

class BoardEndToEnd : public BinaryServerTest {
protected:
    void WriteWorldFiles() override {
        ASSERT_TRUE(WriteFileText(world_ + "/" + kStartFile,
                                  Placed("QITEM", "ITEM_SCP", 5800, kStartX + 1, kStartY) + "EOF\n"));
    }
};

TEST_F(BoardEndToEnd, OverLongPacketsAreRefusedAndTheConnectionGoesOn) {
    cTestServer server;
    ASSERT_TRUE(StartServer(server, kPassword, {"import", kStartFile})) << server.Output();
    testclient::Client client;
    // The administrator's account may post while the boards are closed to players.
    ASSERT_TRUE(EnterAsNew(client, "admin", kPassword, "Scribe")) << client.Error();
    uint32_t board = 0;
    for (const auto& p : client.Entered())
        if (p.id == 0x1A && p.Has(7, 2) && (p.U16(7) & 0x7FFF) == kBoardGraphic) board = p.U32(3) & 0x7FFFFFFF;
    ASSERT_NE(board, 0u) << "the board stands beside the start";
    client.Drain(100);

    ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(board)));
    Packet list;
    ASSERT_TRUE(client.WaitFor(0x3C, &list)) << client.Error();
    EXPECT_EQ(list.U16(3), 0);

    const Bytes longPost = PostPacket(board, "long", std::vector<std::string>(100, std::string(254, 'w')));
    ASSERT_GT(longPost.size(), 25000u);
    ASSERT_TRUE(client.Send(longPost));
    ASSERT_TRUE(client.Send(PostPacket(board, "short", {"this one fits"})));
    std::vector<Packet> sent = client.Drain(500);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{"Post failed!"});
    EXPECT_EQ(PostsAdded(sent), std::vector<uint32_t>{0x03000000u});

    // The long speech is never spoken; the line after it is, and the request after that is answered.
    ASSERT_TRUE(client.Send(testclient::SpeechPacket(std::string(20000, 'x'))));
    ASSERT_TRUE(client.Send(testclient::SpeechPacket("still here")));
    ASSERT_TRUE(client.Send(testclient::DoubleClickPacket(board)));
    sent.clear();
    ASSERT_TRUE(client.WaitFor(0x3C, &list, &sent)) << client.Error();
    EXPECT_EQ(Spoken(sent), std::vector<std::string>{"still here"});
    ASSERT_EQ(list.U16(3), 1);
    EXPECT_EQ(list.U32(5), 0x03000000u);
    // The client's own speech step hears its line come back.
    EXPECT_TRUE(client.Say("and heard back")) << client.Error();
    EXPECT_TRUE(client.IsConnected());
}

}  // namespace
