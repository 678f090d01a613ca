// Two players on real loopback connections: one talks and opens bags, the
// other listens.
#include "interact/books.h"
#include "interact/dbl_single_click.h"
#include "interact/runebook.h"
#include "interact/speech.h"
#include "net/login_fixture.h"

namespace {

using testclient::Packet;

// Runs the server against real client connections and checks both the packets that come back and
// the server objects behind them. Each test first puts stored characters and items into the world,
// then logs its clients in, drains the login traffic and only then sends requests. The clients
// talk to the same process that holds the globals, so a test can move a character or advance
// servertime between two packets. The book tests also make the global bookManager themselves and
// take it down at their end.
class InteractEndToEnd : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        InstallSpeechHandlers();
        // Both tables are globals shared by the tests of one process, so anything an earlier test
        // left in them is cleared before a client connects.
        useEntries.Reset();
        speechEntries.Reset();
    }
    void TearDown() override {
        speechEntries.Reset();
        LoginTest::TearDown();
    }

    // Plays the first character of the account, so StoredChar must have run before. The first step
    // that fails ends the login, and callers print the client's Error() to tell which.
    bool InWorld(testclient::Client& c, const std::string& name, const std::string& pw) {
        return AtCharList(c, name, pw) && c.PlayCharacter(0);
    }
    // The first 0xAE seen before the quiet time, or false.
    static bool Heard(testclient::Client& c, Packet* out) {
        // Drain takes everything off the connection, so packets behind the first match are dropped
        // too and the next call sees only what arrives later.
        for (const Packet& p : c.Drain(150))
            if (p.id == 0xAE) {
                *out = p;
                return true;
            }
        return false;
    }
};

TEST_F(InteractEndToEnd, SpeechInRangeAndBagsWithinReach) {
    cCharacter* talker = StoredChar(1, "Talker", 1500, 1600);
    cCharacter* listener = StoredChar(0, "Listener", 1518, 1600);
    testclient::Client& a = NewClient();
    testclient::Client& b = NewClient();
    ASSERT_TRUE(InWorld(a, "alice", "secret")) << a.Error();
    ASSERT_TRUE(InWorld(b, "admin", "adminpw")) << b.Error();
    a.Drain(50);
    b.Drain(50);

    ASSERT_TRUE(a.Send(testclient::SpeechPacket("Hail friend")));
    Packet echo, heard;
    ASSERT_TRUE(Heard(a, &echo));
    // The text follows id 1, length 2, serial 4, body 2, type 1, colour 2, font 2, language 4 and
    // name 30 bytes, which puts it at 48.
    EXPECT_EQ(echo.Text16(48), "Hail friend");
    ASSERT_TRUE(Heard(b, &heard)) << "18 tiles away";
    EXPECT_EQ(heard.U32(3), static_cast<uint32_t>(talker->serial));
    EXPECT_EQ(heard.Text16(48), "Hail friend");

    // Only the x distance changes: 1518 - 1500 = 18 was heard, 1519 - 1500 = 19 must not be.
    listener->SetPosition(1519, 1600, 0);
    ASSERT_TRUE(a.Send(testclient::SpeechPacket("Anyone?")));
    // The talker's own echo comes first: it proves the server has handled the speech, so silence
    // at the listener means range and not delay.
    ASSERT_TRUE(Heard(a, &echo));
    EXPECT_FALSE(Heard(b, &heard)) << "19 tiles away";

    // Makes a container on the ground (type 1) with one coin in it, so that opening it has
    // contents to send.
    auto bagAt = [](int x) {
        cWorldItem* bag = itemManager->NewItem(true);
        bag->SetId(0x0E76);
        bag->type = 1;
        bag->pos = cCoord(static_cast<uint16_t>(x), 1600, 0, 0);
        mapRegions->AddItem(bag);
        cWorldItem* coin = itemManager->NewItem(true);
        coin->SetId(0x0EED);
        EXPECT_TRUE(coin->SetContSerial(bag->serial));
        return bag;
    };
    // Builds a double click by hand: 0x06 and the serial, high byte first. Serial 0x40000010
    // becomes 06 40 00 00 10.
    auto click = [](const cWorldItem* item) {
        Bytes p = {0x06};
        const uint32_t s = static_cast<uint32_t>(item->serial);
        for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<uint8_t>(s >> shift));
        return p;
    };
    cWorldItem* nearBag = bagAt(1501);
    cWorldItem* farBag = bagAt(1505);
    ASSERT_TRUE(a.Send(click(nearBag)));
    Packet opened, contents;
    std::vector<Packet> seen;
    ASSERT_TRUE(a.WaitFor(0x24, &opened, &seen));
    EXPECT_EQ(opened.U32(1), static_cast<uint32_t>(nearBag->serial));
    ASSERT_TRUE(a.WaitFor(0x3C, &contents));

    // Without this step the second click could be turned down for coming too soon, and the test
    // would not reach the distance rule.
    servertime += 2000;  // past the use delay
    ASSERT_TRUE(a.Send(click(farBag)));
    bool refused = false;
    // One drain serves both checks, as a second would find the connection empty: no container may
    // open, and the refusal must be among the texts.
    for (const Packet& p : a.Drain(150)) {
        EXPECT_NE(p.id, 0x24);
        if (p.id == 0x1C && p.Text(44) == "That is too far away.") refused = true;
    }
    EXPECT_TRUE(refused);
}

TEST_F(InteractEndToEnd, APlayerWritesABookAnotherReadsIt) {
    StoredChar(1, "Writer", 1500, 1600);
    StoredChar(0, "Reader", 1501, 1600);
    bookManager = new cBooks();
    // The shard's blank book (items.scp ITEM 1089).
    cWorldItem* book = itemManager->NewItem(true);
    book->SetId(0x0FEF);
    book->type = 11;
    book->morex = 666;
    // morey is the number of pages: the header sent on opening must report the same 16.
    book->morey = 16;
    book->pos = cCoord(1501, 1601, 0, 0);
    mapRegions->AddItem(book);
    const uint32_t serial = static_cast<uint32_t>(book->serial);
    testclient::Client& a = NewClient();
    testclient::Client& b = NewClient();
    ASSERT_TRUE(InWorld(a, "alice", "secret")) << a.Error();
    ASSERT_TRUE(InWorld(b, "admin", "adminpw")) << b.Error();
    a.Drain(50);
    b.Drain(50);

    ASSERT_TRUE(a.Send(testclient::DoubleClickPacket(serial)));
    Packet header;
    ASSERT_TRUE(a.WaitFor(0x93, &header));
    // Byte 5 is the writable flag. The page count follows at 7, the title at 9 with 60 bytes and
    // the author at 69 with 30.
    EXPECT_EQ(header.U8(5), 1);
    EXPECT_EQ(header.U16(7), 16);
    ASSERT_TRUE(a.Send(testclient::BookHeaderPacket(serial, "My Journey", "Alice")));
    ASSERT_TRUE(a.Send(testclient::BookPagePacket(serial, 1, {"Day one:", "I left home."})));
    // The two connections have no order between them, so the writer's packets get time to be
    // handled before the reader opens the book.
    a.Drain(100);

    ASSERT_TRUE(b.Send(testclient::DoubleClickPacket(serial)));
    Packet pages;
    ASSERT_TRUE(b.WaitFor(0x93, &header));
    EXPECT_EQ(header.Text(9, 60), "My Journey");
    EXPECT_EQ(header.Text(69, 30), "Alice");
    ASSERT_TRUE(b.WaitFor(0x66, &pages));
    EXPECT_EQ(pages.U16(7), 16);
    EXPECT_EQ(pages.U16(9), 1);
    EXPECT_EQ(pages.U16(11), 8);
    EXPECT_EQ(pages.Text(13), "Day one:");
    // The lines follow each other with a zero after each: "Day one:" takes 8 + 1 bytes, so the
    // second line starts at 22.
    EXPECT_EQ(pages.Text(13 + 9), "I left home.");
    delete bookManager;
    bookManager = nullptr;
}

TEST_F(InteractEndToEnd, AScriptBooksPagesGoOnlyToItsReader) {
    ASSERT_TRUE(WriteFileText("misc.scp", "SECTION BOOK 5\n{\nPAGES 1\nTITLE Guide\nPAGE G 1\n}\n\n"
                                          "SECTION PAGE G 1\n{\nWelcome, traveller.\n}\n\nEOF\n"));
    // The script object is replaced only after the file is written, so that the new one reads the
    // sections above.
    delete scriptSlots[SLOT_MISC];
    scriptSlots[SLOT_MISC] = new cScript("misc.scp", 0);
    StoredChar(1, "Reader", 1500, 1600);
    StoredChar(0, "Faraway", 1500, 1700);
    bookManager = new cBooks();
    cWorldItem* book = itemManager->NewItem(true);
    book->SetId(0x0FEF);
    book->type = 11;
    // Ties the item to SECTION BOOK 5, whose title and page are expected below.
    book->SetMore(5);
    book->pos = cCoord(1501, 1601, 0, 0);
    mapRegions->AddItem(book);
    const uint32_t serial = static_cast<uint32_t>(book->serial);
    testclient::Client& near = NewClient();
    testclient::Client& far = NewClient();
    ASSERT_TRUE(InWorld(near, "alice", "secret")) << near.Error();
    ASSERT_TRUE(InWorld(far, "admin", "adminpw")) << far.Error();
    near.Drain(50);
    far.Drain(50);
    auto pagesIn = [](const std::vector<Packet>& got) {
        size_t n = 0;
        for (const Packet& p : got) n += p.id == 0x66 ? 1 : 0;
        return n;
    };
    // Asked by serial alone, from afar and from near, before opening: nothing.
    for (testclient::Client* c : {&far, &near}) {
        // A page packet without lines asks for the page instead of writing it.
        ASSERT_TRUE(c->Send(testclient::BookPagePacket(serial, 1, {})));
        EXPECT_EQ(pagesIn(c->Drain(150)), 0u);
    }
    ASSERT_TRUE(near.Send(testclient::DoubleClickPacket(serial)));
    Packet header;
    ASSERT_TRUE(near.WaitFor(0x93, &header));
    EXPECT_EQ(header.Text(9, 60), "Guide");
    ASSERT_TRUE(near.Send(testclient::BookPagePacket(serial, 1, {})));
    Packet page;
    ASSERT_TRUE(near.WaitFor(0x66, &page)) << "the reader who opened it turns its pages";
    EXPECT_EQ(page.Text(13), "Welcome, traveller.");
    // The other reader's double click must not open the book for this connection as well.
    ASSERT_TRUE(far.Send(testclient::BookPagePacket(serial, 1, {})));
    EXPECT_EQ(pagesIn(far.Drain(150)), 0u) << "still nothing for the one far away";
    delete bookManager;
    bookManager = nullptr;
}

TEST_F(InteractEndToEnd, ARuneBookOpensAndTakesItsDefault) {
    cCharacter* reader = StoredChar(1, "Reader", 1500, 1600);
    cWorldItem* pack = itemManager->NewItem(true);
    pack->SetId(0x0E75);
    pack->type = 1;
    pack->layer = 21;
    ASSERT_TRUE(pack->SetContSerial(reader->serial));
    cWorldItem* book = itemManager->NewItem(true);
    book->SetId(0x22C5);
    book->type = 70;
    book->morey = 3;
    book->morez = 10;
    ASSERT_TRUE(book->SetContSerial(pack->serial));
    // The gump shows the names without their "Rune to " prefix, so "Rune to Mill" is expected as
    // "Mill".
    for (const char* name : {"Rune to Harbour", "Rune to Mill"}) {
        cWorldItem* rune = itemManager->NewItem(true);
        rune->SetId(0x1F14);
        rune->type = 50;
        CopyBounded(rune->name, sizeof rune->name, name);
        ASSERT_TRUE(rune->SetContSerial(book->serial));
    }
    testclient::Client& c = NewClient();
    ASSERT_TRUE(InWorld(c, "alice", "secret")) << c.Error();
    c.Drain(50);

    ASSERT_TRUE(c.Send(testclient::DoubleClickPacket(static_cast<uint32_t>(book->serial))));
    Packet p;
    ASSERT_TRUE(c.WaitFor(0xB0, &p)) << c.Error();
    const serverstream::WireGump g = serverstream::ReadGump(p);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.type, 7u);
    ASSERT_EQ(g.texts.size(), 21u);
    EXPECT_EQ(g.texts[1], "Harbour");
    EXPECT_EQ(g.texts[2], "Mill");
    EXPECT_EQ(g.texts[19], "Charges: 3");
    // Page 2's second rune offers "set default" as button 202.
    bool offered = false;
    for (const auto& command : g.Commands()) offered = offered || command == "button 295 20 2361 2360 1 0 202";
    ASSERT_TRUE(offered);
    ASSERT_TRUE(c.Send(testclient::GumpReplyPacket(g.serial, g.type, 202)));
    // The result is a changed field, not a packet to wait for, so the test polls in short drains
    // and stops as soon as the second rune is the default.
    for (int i = 0; i < 50 && book->morex != 2; ++i) c.Drain(10);
    EXPECT_EQ(book->morex, 2);
}

}  // namespace
