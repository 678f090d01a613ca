// Books as the client sees them: headers (0x93) and pages (0x66) of script
// books, writable books and their read-only views, and the book files the
// writes leave behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "core/SrvParms.h"
#include "interact/books.h"
#include "interact/interact_fixture.h"
#include "net/packetbuilder.h"

namespace {

// Reads in binary so that zeros and newlines arrive as stored. A file that cannot be opened gives
// an empty string, the same as an empty file; tests that need the difference ask FileExists.
std::string FileBytes(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return std::string();
    std::string out;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    fclose(f);
    return out;
}

uint32_t LineAt(int page, int line) { return static_cast<uint32_t>(273 * page + 34 * line - 207); }

// A client's edited header: title and author fields filled as given (no
// zero when a text fills its field).
Bytes HeaderPacket(uint32_t serial, const std::string& title, const std::string& author) {
    Bytes p(99, 0);
    p[0] = 0x93;
    const Bytes s = Be32(serial);
    std::copy(s.begin(), s.end(), p.begin() + 1);
    p[5] = 1;
    // The fields run from 9 to 68 and from 69 to 98, the packet's last byte, so cutting at 60 and
    // 30 keeps both copies inside them.
    memcpy(p.data() + 9, title.data(), std::min<size_t>(title.size(), 60));
    memcpy(p.data() + 69, author.data(), std::min<size_t>(author.size(), 30));
    return p;
}

// A client's page: serial, page number, line count and the lines with their zeros.
Bytes PagePacket(uint32_t serial, uint16_t page, uint16_t count, const std::vector<std::string>& lines) {
    // count is passed apart from lines so that a test can claim more lines than it sends. Count 0
    // without lines asks for a page. The 0, 1 after the serial is the number of pages in the
    // packet.
    Bytes body = Be32(serial);
    body.insert(body.end(), {0, 1, static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page),
                             static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)});
    for (const auto& l : lines) {
        body.insert(body.end(), l.begin(), l.end());
        body.push_back(0);
    }
    return Variable(0x66, body);
}

// The pages of the 0x66 packets: number, then lines.
struct WirePage {
    uint16_t number = 0;
    std::vector<std::string> lines;
};
// Walks the packet from offset 9, after the page count at 7. whole is true only if the promised
// pages were there, the last line ended exactly at the packet's end and the length field agrees
// with the size, so a cut or padded packet shows.
std::vector<WirePage> PagesOf(const SentPacket& p, bool* whole) {
    std::vector<WirePage> out;
    const uint16_t count = p.U16(7);
    size_t at = 9;
    for (uint16_t i = 0; i < count && p.Has(at, 4); ++i) {
        WirePage w;
        w.number = p.U16(at);
        const uint16_t n = p.U16(at + 2);
        at += 4;
        for (uint16_t l = 0; l < n && at < p.Size(); ++l) {
            w.lines.push_back(p.Text(at));
            at += w.lines.back().size() + 1;
        }
        out.push_back(w);
    }
    *whole = out.size() == count && at == p.Size() && p.U16(1) == p.Size();
    return out;
}

// Fixture with one playing reader and a fresh book manager. The empty PATH puts the book files
// into the current directory. The manager is a global raw pointer, deleted and cleared before the
// base class takes down the rest.
class BookTrafficTest : public InteractTest {
protected:
    void SetUp() override {
        InteractTest::SetUp();
        srvParms.PATH[0] = '\0';
        bookManager = new cBooks();
        slot_ = Playing(100, 100, 2, &reader_);
    }
    void TearDown() override {
        delete bookManager;
        bookManager = nullptr;
        srvParms.PATH[0] = '\0';
        InteractTest::TearDown();
    }

    // morex tells the kinds apart in these tests: 666 for a book to be written, 999 for a
    // read-only view, 0 for a script book whose more is the number of its BOOK section. morey is
    // the page count, with 0 giving 16 in a writable book.
    static cWorldItem* Book(int32_t morex, int32_t morey = 0, uint32_t more = 0) {
        cWorldItem* b = Ground(101, 100, 0x0FEF);
        b->type = 11;
        b->morex = morex;
        b->morey = morey;
        b->SetMore(more);
        return b;
    }
    std::string File(const cWorldItem* b) const { return FileBytes(cBooks::BookFileName(b).c_str()); }

    // Opens the book for writing and writes one page (with a header first when given).
    void Write(int32_t slot, cWorldItem* b, uint16_t page, const std::vector<std::string>& lines,
               const char* title = nullptr, const char* author = "") {
        // The order matters: packets are accepted only for the book this connection has open, and
        // a header alone is just held until the next page write takes it into the file.
        bookManager->OpenWritableBook(slot, b, 1);
        if (title != nullptr) Dispatch(slot, HeaderPacket(static_cast<uint32_t>(b->serial), title, author));
        Dispatch(slot, PagePacket(static_cast<uint32_t>(b->serial), page, static_cast<uint16_t>(lines.size()), lines));
    }

    int Count(char level, const std::string& fragment) const {
        int n = 0;
        for (const auto& l : lines_)
            if (l.level == level && l.text.find(fragment) != std::string::npos) ++n;
        return n;
    }

    int32_t slot_ = -1;
    cCharacter* reader_ = nullptr;
};

TEST_F(BookTrafficTest, ANewWritableBookIsItsFileAfterTheFirstPage) {
    cWorldItem* b = Book(666, 0);
    bookManager->OpenWritableBook(slot_, b, 1);
    auto sent = Sent(slot_);
    auto headers = OfId(sent, 0x93);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].Size(), 99u);
    EXPECT_EQ(headers[0].U32(1), static_cast<uint32_t>(b->serial));
    EXPECT_EQ(headers[0].U8(5), 1);
    EXPECT_EQ(headers[0].U8(6), 1);
    EXPECT_EQ(headers[0].U16(7), 16) << "MOREY 0 gives 16 pages";
    EXPECT_EQ(headers[0].Text(9, 60), "");
    EXPECT_EQ(headers[0].Text(69, 30), "");
    EXPECT_TRUE(OfId(sent, 0x66).empty()) << "no file, no pages";

    Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), 1, 2, {"first line", "second"}));
    const std::string f = File(b);
    // 16 pages of 273 bytes after the 99 of the header: 4368 + 99 = 4467. The header is title,
    // author and page count, each closed by a newline: 62 + 32 + 5 bytes. A new book has a dot as
    // title and author.
    ASSERT_EQ(f.size(), 4467u);
    EXPECT_EQ(f.substr(0, 2), std::string(".\0", 2));
    EXPECT_EQ(f.substr(2, 59), std::string(59, ' '));
    EXPECT_EQ(f[61], '\n');
    EXPECT_EQ(f.substr(62, 2), std::string(".\0", 2));
    EXPECT_EQ(f[93], '\n');
    EXPECT_EQ(f.substr(94, 5), std::string("16\0 \n", 5));
    EXPECT_EQ(f[99], '\n');
    EXPECT_EQ(f.substr(LineAt(1, 1), 11), std::string("first line\0", 11));
    // A row is up to 32 characters, their zero and the newline at index 33.
    EXPECT_EQ(f[LineAt(1, 1) + 33], '\n');
    EXPECT_EQ(f.substr(LineAt(1, 2), 7), std::string("second\0", 7));
    // Untouched lines and pages keep the new-book layout.
    EXPECT_EQ(f.substr(LineAt(1, 3), 34), std::string("\0\0", 2) + std::string(31, ' ') + "\n");
    EXPECT_EQ(f[99 + 273], '\n');
    EXPECT_EQ(f.substr(LineAt(16, 8), 34), std::string("\0\0", 2) + std::string(31, ' ') + "\n");
    EXPECT_EQ(cBooks::ReadLine(b, 1, 1), "first line");
    EXPECT_EQ(cBooks::ReadLine(b, 1, 3), "");
    EXPECT_EQ(cBooks::ReadPageCount(b), 16);
}

TEST_F(BookTrafficTest, HeaderTextsAreCutToTheirFieldsAndStoredWithThePage) {
    struct Case {
        const char* what;
        std::string title, author;
        std::string storedTitle, storedAuthor;
    } cases[] = {
        {"seven letters", "Orvalde", "Mira", "Orvalde", "Mira"},
        {"a title filling its field without a zero", std::string(60, 'T'), "Mira", std::string(60, 'T'), "Mira"},
        {"an author filling its field", "Short", std::string(30, 'A'), "Short", std::string(30, 'A')},
        {"control characters", "Line\nbreak\x01", "Tab\there", "Line break ", "Tab here"},
    };
    for (const Case& c : cases) {
        cWorldItem* b = Book(666, 4);
        // A fresh book for each case, so that the texts come from this header alone. Control
        // characters become spaces, which keeps the length; a title of 60 still has its zero at 60
        // and the newline at 61.
        Write(slot_, b, 1, {"x"}, c.title.c_str(), c.author.c_str());
        const std::string f = File(b);
        ASSERT_EQ(f.size(), 99u + 4 * 273) << c.what;
        EXPECT_EQ(f.substr(0, c.storedTitle.size()), c.storedTitle) << c.what;
        EXPECT_EQ(f[c.storedTitle.size()], '\0') << c.what;
        EXPECT_EQ(f[61], '\n') << c.what;
        EXPECT_EQ(f.substr(62, c.storedAuthor.size()), c.storedAuthor) << c.what;
        EXPECT_EQ(f[62 + c.storedAuthor.size()], '\0') << c.what;
        EXPECT_EQ(f[93], '\n') << c.what;
        EXPECT_EQ(cBooks::ReadTitle(b), c.storedTitle) << c.what;
        EXPECT_EQ(cBooks::ReadAuthor(b), c.storedAuthor) << c.what;
        EXPECT_FALSE(bookManager->Edit(slot_).headerEdited) << c.what << ": written once";
    }
}

TEST_F(BookTrafficTest, PageLinesAreCutAndSplitOnlyWithinThePacket) {
    cWorldItem* b = Book(666, 2);
    // The literal is split because \x07b would be read as one escape, 0x7B.
    Write(slot_, b, 2, {std::string(40, 'w'), "a\x07" "b"});
    EXPECT_EQ(cBooks::ReadLine(b, 2, 1), std::string(32, 'w'));
    EXPECT_EQ(cBooks::ReadLine(b, 2, 2), "a b");
    // The last line has no zero: it ends with the packet, not in the row's older bytes.
    Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), 1, 8, {std::string(300, 'o')}));
    Bytes cut = PagePacket(static_cast<uint32_t>(b->serial), 1, 2, {"alpha"});
    cut.pop_back();  // no zero after "alpha"
    // Byte 2 is the low half of the packet length, now 13 + 5 = 18, so the high half stays 0.
    cut[2] = static_cast<uint8_t>(cut.size());
    Dispatch(slot_, cut);
    EXPECT_EQ(cBooks::ReadLine(b, 1, 1), "alpha");
    EXPECT_EQ(cBooks::ReadLine(b, 1, 2), "") << "nothing of the earlier packet became line 2";
}

TEST_F(BookTrafficTest, TheBookFolderSettingWithOrWithoutItsSeparator) {
    ASSERT_EQ(mkdir("books", 0755), 0);
    for (const char* path : {"books", "books/", "books\\"}) {
        snprintf(srvParms.PATH, sizeof srvParms.PATH, "%s", path);
        cWorldItem* b = Book(666, 1);
        Write(slot_, b, 1, {"in the folder"});
        char name[64];
        snprintf(name, sizeof name, "books/%08x.bok", static_cast<unsigned>(b->serial));
        EXPECT_EQ(FileBytes(name).size(), 99u + 273) << path;
    }
}

TEST_F(BookTrafficTest, AViewShowsNoPagesUntilAsked) {
    cWorldItem* b = Book(999, 5);
    bookManager->OpenWritableBook(slot_, b, 0);
    auto sent = Sent(slot_);
    auto headers = OfId(sent, 0x93);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].U8(5), 0);
    EXPECT_EQ(headers[0].U8(6), 1);
    EXPECT_EQ(headers[0].U16(7), 5);
    EXPECT_TRUE(OfId(sent, 0x66).empty());
    // A count of 0 asks for the page instead of writing it. With no file behind the book there is
    // nothing to send, and asking must not create one.
    Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), 3, 0, {}));
    EXPECT_TRUE(OfId(Sent(slot_), 0x66).empty()) << "page 3 of a missing file";
    EXPECT_FALSE(FileExists(cBooks::BookFileName(b).c_str())) << "a view never writes";

    cWorldItem* w = Book(666, 5);
    Write(slot_, w, 3, {"third page"}, "Seen", "Me");
    // The file name comes from the serial, so b now stands for w's file. Both become views because
    // the two items share a serial and a lookup could find either. The connection still has this
    // serial open from Write.
    b->serial = w->serial;  // the view of that file
    b->morex = 999;
    w->morex = 999;
    Sent(slot_);
    Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), 3, 0, {}));
    const auto pages = OfId(Sent(slot_), 0x66);
    ASSERT_EQ(pages.size(), 1u);
    bool whole = false;
    const auto read = PagesOf(pages[0], &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].number, 3);
    ASSERT_EQ(read[0].lines.size(), 8u);
    EXPECT_EQ(read[0].lines[0], "third page");
}

TEST_F(BookTrafficTest, AScriptBookComesFromMiscScp) {
    WriteScript(SLOT_MISC, "misc.scp",
                "SECTION BOOK 3\n{\nPAGES 2\nTITLE The Long Road\nAUTHOR A Wanderer\nPAGE ROAD 1\nPAGE ROAD 2\n}\n\n"
                "SECTION PAGE ROAD 1\n{\nIt began\nat dawn.\n}\n\nSECTION PAGE ROAD 2\n{\nThe end.\n}\n\n"
                "SECTION BOOK 4\n{\nPAGE ROAD 2\n}\n\nEOF\n");
    cWorldItem* b = Book(0, 0, 3);
    bookManager->OpenScriptBook(slot_, b);
    auto headers = OfId(Sent(slot_), 0x93);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].U8(5), 0);
    EXPECT_EQ(headers[0].U8(6), 0);
    EXPECT_EQ(headers[0].U16(7), 2);
    EXPECT_EQ(headers[0].Text(9, 60), "The Long Road");
    EXPECT_EQ(headers[0].Text(69, 30), "A Wanderer");

    Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), 1, 0, {}));
    auto pages = OfId(Sent(slot_), 0x66);
    ASSERT_EQ(pages.size(), 1u);
    // 13 bytes up to the first line, then two lines of 8 characters with their zeros. A script
    // page sends only the lines its section has, unlike the eight rows of a book file.
    EXPECT_EQ(pages[0].Size(), 13u + 9 + 9);
    bool whole = false;
    const auto read = PagesOf(pages[0], &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].number, 1);
    EXPECT_EQ(read[0].lines, (std::vector<std::string>{"It began", "at dawn."}));
    for (uint16_t page : {0, 3, 65535}) {
        Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), page, 0, {}));
        EXPECT_TRUE(OfId(Sent(slot_), 0x66).empty()) << "page " << page << " stops at the section's end";
    }
    b->SetMore(9);
    bookManager->OpenScriptBook(slot_, b);
    Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), 1, 0, {}));
    EXPECT_TRUE(Sent(slot_).empty()) << "no BOOK 9";
}

TEST_F(BookTrafficTest, PagesAndLineCountsOutsideTheBookAreRefused) {
    cWorldItem* b = Book(666, 4);
    Write(slot_, b, 1, {"kept"});
    const std::string before = File(b);
    ASSERT_EQ(before.size(), 99u + 4 * 273);
    struct Case {
        uint16_t page, count;
    } cases[] = {{0, 1}, {5, 1}, {65535, 1}, {2, 9}};
    for (const Case& c : cases) {
        lines_.clear();
        // The warning is given once per connection, so the mark is cleared for each case to get
        // its own. The cases are page 0, the page after the last of 4, the largest number, and
        // nine lines where a page has eight.
        droppedWarned[static_cast<uint32_t>(slot_)] = 0;
        Dispatch(slot_, PagePacket(static_cast<uint32_t>(b->serial), c.page, c.count, {"forged"}));
        EXPECT_EQ(File(b), before) << "page " << c.page << " lines " << c.count;
        EXPECT_TRUE(Logged('W', "packet 0x66 from slot")) << "page " << c.page;
    }
}

TEST_F(BookTrafficTest, OnlyTheBookThisConnectionOpenedCanBeWritten) {
    cWorldItem* mine = Book(666, 2);
    cWorldItem* other = Book(666, 2);
    bookManager->OpenWritableBook(slot_, mine, 1);
    // Both packets name a book lying in the world, but this connection opened another one. Neither
    // may create a file, and the header must not stay pending, or it would go into mine with the
    // next page.
    Dispatch(slot_, PagePacket(static_cast<uint32_t>(other->serial), 1, 1, {"vandal"}));
    Dispatch(slot_, HeaderPacket(static_cast<uint32_t>(other->serial), "Vandal", "V"));
    EXPECT_FALSE(FileExists(cBooks::BookFileName(other).c_str()));
    EXPECT_EQ(Count('W', "packet 0x66 from slot"), 1) << "one warning per connection";
    EXPECT_FALSE(bookManager->Edit(slot_).headerEdited);
    // A view opened since takes the right to write away.
    cWorldItem* view = Book(999, 2);
    bookManager->OpenWritableBook(slot_, view, 0);
    Dispatch(slot_, PagePacket(static_cast<uint32_t>(mine->serial), 1, 1, {"late"}));
    EXPECT_FALSE(FileExists(cBooks::BookFileName(mine).c_str()));
}

TEST_F(BookTrafficTest, PagesGoOnlyToTheConnectionTheBookWasOpenedFor) {
    WriteScript(SLOT_MISC, "misc.scp",
                "SECTION BOOK 3\n{\nPAGES 1\nTITLE Guide\nPAGE G 1\n}\n\nSECTION PAGE G 1\n{\nWelcome.\n}\n\nEOF\n");
    cWorldItem* written = Book(666, 2);
    Write(slot_, written, 1, {"private"});
    cCharacter* far = nullptr;
    const int32_t other = Playing(900, 900, 2, &far);
    struct Case {
        const char* book;
        int32_t morex;
        uint32_t more;
    } cases[] = {{"script book", 0, 3}, {"view of a book file", 999, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        // The first case turns the written book itself into the view, so a page is really there to
        // be sent; otherwise an empty answer would prove nothing.
        cWorldItem* b = written;  // as a view of its file
        if (c.morex == 999)
            b->morex = 999;
        else
            b = Book(c.morex, 2, c.more);
        Sent(slot_);
        Sent(other);
        lines_.clear();
        droppedWarned[static_cast<uint32_t>(other)] = 0;
        const Bytes ask = PagePacket(static_cast<uint32_t>(b->serial), 1, 0, {});
        Dispatch(other, ask);
        EXPECT_TRUE(OfId(Sent(other), 0x66).empty()) << "never opened by this connection";
        EXPECT_TRUE(Logged('W', "packet 0x66 from slot"));
        // Opened by the reader, then another book opened since: the first is closed.
        if (c.morex == 999)
            bookManager->OpenWritableBook(slot_, b, 0);
        else
            bookManager->OpenScriptBook(slot_, b);
        Dispatch(slot_, ask);
        EXPECT_EQ(OfId(Sent(slot_), 0x66).size(), 1u) << "the reader's own book";
        Dispatch(other, ask);
        EXPECT_TRUE(OfId(Sent(other), 0x66).empty()) << "another connection's book";
        bookManager->OpenWritableBook(slot_, Book(999, 2), 0);
        Sent(slot_);
        Dispatch(slot_, ask);
        EXPECT_TRUE(OfId(Sent(slot_), 0x66).empty()) << "closed by opening another";
    }
}

TEST_F(BookTrafficTest, APendingHeaderStaysWithItsConnection) {
    cCharacter* second = nullptr;
    const int32_t a = slot_;
    const int32_t b = Playing(101, 100, 2, &second);
    cWorldItem* bookA = Book(666, 2);
    cWorldItem* bookB = Book(666, 2);
    bookManager->OpenWritableBook(a, bookA, 1);
    // The header is accepted but only waits in slot a's state; without a page nothing is written.
    Dispatch(a, HeaderPacket(static_cast<uint32_t>(bookA->serial), "Leaver", "L"));
    bookManager->OpenWritableBook(b, bookB, 1);
    // The last connection is moved into the freed slot, so from here b's player sends as a. His
    // open book has to move along with him and the leaver's pending header has to go; the title
    // expected below is the dot of a new book.
    ASSERT_TRUE(Network->Disconnect(a, true));
    ASSERT_EQ(now, 1);
    // b plays in slot a now: its page goes into its own book without the leaver's header.
    Dispatch(a, PagePacket(static_cast<uint32_t>(bookB->serial), 1, 1, {"stayer"}));
    EXPECT_EQ(cBooks::ReadLine(bookB, 1, 1), "stayer");
    EXPECT_EQ(cBooks::ReadTitle(bookB), ".");
    EXPECT_FALSE(FileExists(cBooks::BookFileName(bookA).c_str()));
    // A newcomer in the freed slot holds no book.
    const int32_t c = Playing(102, 100);
    // The newcomer takes the slot number left empty by the move, so any book state still lying
    // there would become his.
    ASSERT_EQ(c, b);
    Dispatch(c, PagePacket(static_cast<uint32_t>(bookB->serial), 2, 1, {"newcomer"}));
    EXPECT_EQ(cBooks::ReadLine(bookB, 2, 1), "");
    EXPECT_EQ(bookManager->Edit(c).openSerial, -1);
}

TEST_F(BookTrafficTest, AllPagesOfABigBookArriveInPacketsThatFit) {
    cWorldItem* b = Book(666, 255);
    std::vector<uint8_t> file = cBooks::NewBookLayout(b);
    ASSERT_EQ(file.size(), 99u + 255 * 273);
    for (int p = 1; p <= 255; ++p)
        for (int l = 1; l <= 8; ++l) {
            char text[33];
            // Fills the row to its limit: 3 digits, a dash, 1 digit and 27 letters make 32
            // characters, and the zero goes behind them at index 32.
            snprintf(text, sizeof text, "%03d-%d%s", p, l, std::string(27, 'z').c_str());
            memcpy(file.data() + LineAt(p, l), text, 32);
            file[LineAt(p, l) + 32] = 0;
        }
    ASSERT_TRUE(WriteFileText(cBooks::BookFileName(b).c_str(), std::string(file.begin(), file.end())));
    bookManager->OpenWritableBook(slot_, b, 1);
    const auto packets = OfId(Sent(slot_), 0x66);
    // A full page takes 4 + 8 * 33 = 268 bytes on the wire, so 255 of them need 68340, more than
    // the 16-bit length of one packet can state.
    ASSERT_GE(packets.size(), 3u);
    // Runs on across packets, so a page lost, repeated or out of order shows; it ends one past the
    // last page.
    int expected = 1;
    for (const auto& p : packets) {
        EXPECT_LT(p.Size(), packetBuilder.capacity);
        bool whole = false;
        for (const auto& page : PagesOf(p, &whole)) {
            EXPECT_EQ(page.number, expected);
            ASSERT_EQ(page.lines.size(), 8u);
            char first[8];
            snprintf(first, sizeof first, "%03d-1", expected);
            EXPECT_EQ(page.lines[0].substr(0, 5), first);
            EXPECT_EQ(page.lines[7].size(), 32u);
            ++expected;
        }
        EXPECT_TRUE(whole);
    }
    EXPECT_EQ(expected, 256);
}

TEST_F(BookTrafficTest, AWriteThatCannotHappenSaysSoAndKeepsTheOldFile) {
    // A plain file takes the folder's name, so no file can be created below it, even by root.
    ASSERT_TRUE(WriteFileText("books", "not a folder"));
    snprintf(srvParms.PATH, sizeof srvParms.PATH, "%s", "books");
    cWorldItem* b = Book(666, 2);
    Write(slot_, b, 1, {"lost"}, "Title");
    EXPECT_TRUE(Logged('E', "cant create new book file: " + cBooks::BookFileName(b)));
    EXPECT_EQ(FileBytes("books"), "not a folder");
    EXPECT_TRUE(bookManager->Edit(slot_).headerEdited) << "the header waits for a write that works";

    // An existing file that cannot be replaced keeps its bytes.
    srvParms.PATH[0] = '\0';
    cWorldItem* kept = Book(666, 2);
    Write(slot_, kept, 1, {"old"});
    const std::string before = File(kept);
    // Without write permission on the folder no file can be created or renamed in it, though an
    // existing file could still be overwritten in place. The expected error therefore depends on
    // the save going through a new file.
    ASSERT_EQ(chmod(".", 0555), 0);
    lines_.clear();
    Write(slot_, kept, 1, {"new"});
    ASSERT_EQ(chmod(".", 0755), 0);
    // Root is not held back by permission bits, so the result is checked only for other users.
    if (getuid() != 0) {
        EXPECT_TRUE(Logged('E', "couldnt write to bok file"));
        EXPECT_EQ(File(kept), before);
    }
}

}  // namespace
