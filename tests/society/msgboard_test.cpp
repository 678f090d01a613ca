// Bulletin boards: the three scopes' files, listing, summaries, reading,
// removal, the rights to post and remove, and the requests that are refused.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "society/board_fixture.h"
#include "society/msgboard.h"

namespace {

using Texts = std::vector<std::string>;

// A summary has 16 fixed bytes, then the author and the subject, both behind a one-byte length.
// The subject's place depends on the author's length, so the walk steps over the author first.
std::vector<std::string> Subjects(const std::vector<SentPacket>& summaries) {
    std::vector<std::string> out;
    for (const SentPacket& p : summaries) {
        size_t at = 16;
        at += 1 + p.U8(at);  // author
        out.push_back(p.Text(at + 1, p.U8(at)));
    }
    return out;
}

// Keeps the 0x71 packets whose byte 3 holds the given kind, in the order they were sent. The tests
// below use kind 0 for the board display, 1 for a summary and 2 for a full post.
std::vector<SentPacket> Sub(const std::vector<SentPacket>& sent, uint8_t sub) {
    std::vector<SentPacket> out;
    for (const SentPacket& p : sent)
        if (p.id == 0x71 && p.U8(3) == sub) out.push_back(p);
    return out;
}

TEST_F(BoardTest, TheDoubleClickShowsTheBoardAndAnEmptyList) {
    cWorldItem* east = Ground(100, 101, 0x1E5F);
    snprintf(east->name, sizeof east->name, "Notices of the Guild of Weavers");
    // "Notices of the Guild" is exactly 20 characters, so the cut falls before " of Weavers". The
    // text fills bytes 8 to 27, and byte 28 must be the zero that ends it inside the 22-byte name
    // field.
    const std::vector<SentPacket> named = Sub(OpenBoard(east), 0);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].Text(8, 22), "Notices of the Guild") << "at most 20 characters";
    EXPECT_EQ(named[0].U8(28), 0);
    const std::vector<SentPacket> sent = OpenBoard();
    const std::vector<SentPacket> display = Sub(sent, 0);
    ASSERT_EQ(display.size(), 1u);
    // The 38 bytes are 8 of header and board serial, 22 of name and two four-byte fields at 30 and
    // 34.
    ASSERT_EQ(display[0].Size(), 38u);
    EXPECT_EQ(display[0].U16(1), 38);
    EXPECT_EQ(display[0].U32(4), Board());
    EXPECT_EQ(display[0].Text(8, 22), "bulletin board");
    EXPECT_EQ(display[0].U32(30), 0x402000FFu);
    const std::vector<SentPacket> list = OfId(sent, 0x3C);
    // An empty board still gets its list packet: five bytes that end in a count of zero.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Size(), 5u);
    EXPECT_EQ(list[0].U16(3), 0);
}

// One posting scope: the poster's postingKind, the stem of the scope's two files and the serial
// its first post gets. The top byte of the serial tells the scopes apart: 1 global, 2 regional, 3
// local.
struct ScopeCase {
    int32_t kind;
    const char* base;  // empty: the board's own file
    uint32_t first;
};

TEST_F(BoardTest, TheFirstPostOfEachScopeCreatesItsFilesWithTheScopesFirstSerial) {
    const ScopeCase cases[] = {{0, "", 0x03000000u}, {1, "region1", 0x02000000u}, {2, "global", 0x01000000u}};
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.kind);
        ch_->postingKind = c.kind;
        // Local files are named after the board itself, so their stem is known only once the
        // fixture has placed the board. The table marks that case with an empty base.
        const std::string base = c.base[0] != 0 ? std::string(c.base) : LocalName(board_, "").substr(0, 8);
        OpenBoard();
        const std::vector<SentPacket> sent = Post("Hello", {"first line", "second"});
        const IndexFile idx = ReadIndex(base + ".bbi");
        ASSERT_TRUE(idx.exists);
        // The header holds the last serial given out, not the next free one. After the first post
        // it therefore equals that post's own serial.
        EXPECT_EQ(idx.header, c.first);
        ASSERT_EQ(idx.records.size(), 1u);
        EXPECT_EQ(idx.records[0].serial, c.first);
        EXPECT_EQ(idx.records[0].mark, 0x0E0B);
        // Status 5 marks a live post. Removal sets it to 0, as the removal tests below show.
        EXPECT_EQ(idx.records[0].status, 5);
        // The day is a day of the year, so the check takes a range, with 366 for leap years, and
        // does not depend on when the test runs.
        EXPECT_GE(idx.records[0].day, 1);
        EXPECT_LE(idx.records[0].day, 366);
        const std::vector<MessageRecord> msgs = ReadMessages(base + ".bbp");
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].kind, 5);
        EXPECT_EQ(msgs[0].owner, Board());
        EXPECT_EQ(msgs[0].serial, c.first);
        EXPECT_EQ(msgs[0].answered, 0u);
        EXPECT_EQ(msgs[0].author, "Aldric");
        EXPECT_EQ(msgs[0].subject, "Hello");
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // date begins with "Day ".
        EXPECT_EQ(msgs[0].date.rfind("Day ", 0), 0u) << msgs[0].date;
        EXPECT_EQ(msgs[0].lines, (Texts{"first line", "second"}));
        // The poster's client learns of the new post as an item put into the board: the post's
        // serial at 1, and the board as its container at 14.
        const std::vector<SentPacket> added = OfId(sent, 0x25);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].U32(1), c.first);
        EXPECT_EQ(added[0].U16(5), 0x0EB0);
        EXPECT_EQ(added[0].U32(14), Board());
    }
}

// The next serial is the header plus one over the whole number. From 0x010000FF it must become
// 0x01000100; adding to the last byte alone would give 0x01000000, a serial of an earlier post.
TEST_F(BoardTest, AHeaderEndingInFFCarriesIntoTheNextByte) {
    WriteIndex("global.bbi", 0x010000FFu, 1);
    ch_->postingKind = 2;
    OpenBoard();
    Post("carry", {});
    const IndexFile idx = ReadIndex("global.bbi");
    EXPECT_EQ(idx.header, 0x01000100u);
    ASSERT_EQ(idx.records.size(), 2u);
    EXPECT_EQ(idx.records[1].serial, 0x01000100u);
}

TEST_F(BoardTest, FivePostsAreListedSummarisedAndReadBackInOrder) {
    OpenBoard();
    // The bodies cover the edges of the format: no lines at all, several lines, and a line of 254
    // characters. With its zero byte that last one takes 255, the most a one-byte length can
    // state.
    const std::vector<std::pair<std::string, Texts>> posts = {
        {"a", {}},
        {"second subject", {"x"}},
        {"third", {std::string(200, 'q'), "tail"}},
        {"fourth", {"one", "two", "three", "four"}},
        {"the fifth and last", {std::string(255 - 1, 'z')}},
    };
    for (const auto& p : posts) Post(p.first, p.second);
    std::vector<SentPacket> sent = OpenBoard();
    const std::vector<SentPacket> list = OfId(sent, 0x3C);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].U16(3), 5);
    // The list is 5 bytes of header and count plus 19 for each post, here 100 bytes. Entry i
    // starts at 5 + 19 * i, and its container serial lies 13 bytes further on.
    ASSERT_EQ(list[0].Size(), 5u + 19u * 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[0].U32(5 + 19 * i), 0x03000000u + i);
        EXPECT_EQ(list[0].U32(5 + 19 * i + 13), Board()) << "the list names the board";
    }
    std::vector<SentPacket> summaries;
    // The client asks for a summary of each listed post. The server holds the answers back until
    // as many requests have come as posts were listed, so the first four calls bring none and the
    // fifth brings all five.
    for (uint32_t i = 0; i < 5; ++i) {
        sent = Send(Request(4, Board(), 0x03000000u + i));
        if (i < 4) {
            EXPECT_TRUE(Sub(sent, 1).empty()) << "summaries wait for the last request";
        }
    }
    // Here sent still holds the answer to the last request, the one that carries the whole batch.
    summaries = Sub(sent, 1);
    ASSERT_EQ(summaries.size(), 5u);
    Texts expected;
    for (const auto& p : posts) expected.push_back(p.first);
    EXPECT_EQ(Subjects(summaries), expected);
    for (const SentPacket& s : summaries) {
        EXPECT_EQ(s.U16(1), s.Size());
        EXPECT_EQ(s.U32(4), Board());
    }
    for (uint32_t i = 0; i < 5; ++i) {
        // Request 3 asks for one post in full and is answered at once, with no waiting for the
        // others.
        const std::vector<SentPacket> full = Sub(Send(Request(3, Board(), 0x03000000u + i)), 2);
        ASSERT_EQ(full.size(), 1u);
        const SentPacket& f = full[0];
        EXPECT_EQ(f.U16(1), f.Size());
        EXPECT_EQ(f.U32(8), 0x03000000u + i);
        size_t at = 12;
        EXPECT_EQ(f.Text(at + 1, f.U8(at)), "Aldric");
        // Steps over author, subject and date, each a length byte and its text. They vary in
        // length, so the offsets after them can't be constants.
        for (int s = 0; s < 3; ++s) at += 1 + f.U8(at);
        EXPECT_EQ(f.U8(at), 0x01);
        EXPECT_EQ(f.U8(at + 1), 0x90);
        EXPECT_EQ(f.U8(at + 26), 0x75);
        // A fixed block of 29 bytes lies between the date and the line count.
        at += 29;
        Texts lines;
        // Reads the line count and moves on to the first line's length byte.
        const size_t n = f.U8(at++);
        for (size_t l = 0; l < n; ++l) {
            lines.push_back(f.Text(at + 1, f.U8(at)));
            at += 1 + f.U8(at);
        }
        EXPECT_EQ(lines, posts[i].second);
        // The walk must end exactly at the packet's size, which shows that no bytes are left over
        // and no length was wrong.
        EXPECT_EQ(at, f.Size());
    }
}

// Removal changes the status in the index and leaves the record and its message where they are.
// The list skips the post, yet a client that still knows the serial can read it.
TEST_F(BoardTest, ARemovedPostLeavesTheListAndCanStillBeRead) {
    OpenBoard();
    Post("keep", {"k"});
    Post("drop", {"d"});
    const std::vector<SentPacket> sent = Send(Request(6, Board(), 0x03000001u));
    EXPECT_EQ(SysTexts(sent), Texts{"Post removed."});
    // The client is also told to drop the item that stood for the post, so an open board window
    // loses it without a new opening.
    const std::vector<SentPacket> gone = OfId(sent, 0x1D);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].U32(1), 0x03000001u);
    // The record is still second in the index, so removing a post does not shift the ones after
    // it.
    EXPECT_EQ(ReadIndex(LocalName(board_, ".bbi")).records[1].status, 0);
    const std::vector<SentPacket> list = OfId(OpenBoard(), 0x3C);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].U16(3), 1);
    EXPECT_EQ(list[0].U32(5), 0x03000000u);
    EXPECT_EQ(Sub(Send(Request(3, Board(), 0x03000001u)), 2).size(), 1u);
}

// The scope of the post being answered decides here, read from its serial, not the poster's own
// scope. The refused reply writes no file and uses up no serial, so the local post after it still
// gets 0x03000000.
TEST_F(BoardTest, AReplyToAGlobalPostIsRefusedAndALocalReplyIsStored) {
    ch_->postingKind = 2;
    OpenBoard();
    Post("global", {});
    ch_->postingKind = 0;
    EXPECT_EQ(SysTexts(Post("re", {}, 0x01000000u)), Texts{"You can not reply to global or regional posts"});
    EXPECT_FALSE(FileExists(BoardPath(LocalName(board_, ".bbi"))));
    Post("local", {});
    Post("re local", {"yes"}, 0x03000000u);
    const std::vector<MessageRecord> msgs = ReadMessages(LocalName(board_, ".bbp"));
    ASSERT_EQ(msgs.size(), 2u);
    // A reply keeps the serial of the post it answers; in a post that answers none this field is
    // 0.
    EXPECT_EQ(msgs[1].answered, 0x03000000u);
    EXPECT_EQ(msgs[1].serial, 0x03000001u);
}

// The three files hold 130 posts and the list stops at 128: 50 global, 50 regional and the first
// 28 local ones. The last entry, number 127, is local post 27, serial 0x0300001B.
TEST_F(BoardTest, AListHoldsTheFirst128LivePostsGlobalThenRegionalThenLocal) {
    WriteIndex("global.bbi", 0x01000000u, 50);
    WriteIndex("region1.bbi", 0x02000000u, 50);
    WriteIndex(LocalName(board_, ".bbi"), 0x03000000u, 30);
    const std::vector<SentPacket> list = OfId(OpenBoard(), 0x3C);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0].U16(3), 128);
    EXPECT_EQ(list[0].U32(5), 0x01000000u);
    EXPECT_EQ(list[0].U32(5 + 19 * 50), 0x02000000u);
    EXPECT_EQ(list[0].U32(5 + 19 * 100), 0x03000000u);
    EXPECT_EQ(list[0].U32(5 + 19 * 127), 0x0300001Bu);
    // The connection's slot remembers the same number of posts as the packet listed.
    EXPECT_EQ(boardSlot[static_cast<uint32_t>(slot_)].count, 128);
}

// With the header at 0x01FFFFFE the scope counts as full, and the post is refused. Going on past
// the top byte would run into the serials of the regional scope.
TEST_F(BoardTest, AFullScopeRefusesThePostWithoutWritingAnything) {
    WriteIndex("global.bbi", 0x01FFFFFEu, 1);
    const std::vector<uint8_t> before = ReadBytes(BoardPath("global.bbi"));
    ch_->postingKind = 2;
    OpenBoard();
    EXPECT_EQ(SysTexts(Post("full", {})), Texts{"Post failed!"});
    EXPECT_EQ(ReadBytes(BoardPath("global.bbi")), before);
    EXPECT_FALSE(FileExists(BoardPath("global.bbp")));
}

// A post lives in two files, so a failure in one must not leave a trace in the other. An index
// record without its message would list a post that can't be read.
TEST_F(BoardTest, AMessageFileThatCannotBeWrittenLeavesTheIndexAsItWas) {
    OpenBoard();
    Post("one", {});
    const std::vector<uint8_t> before = ReadBytes(BoardPath(LocalName(board_, ".bbi")));
    // A folder in the message file's place cannot be replaced.
    ASSERT_EQ(rename(BoardPath(LocalName(board_, ".bbp")).c_str(), BoardPath("old.bbp").c_str()), 0);
    // The first post's message file is moved aside before the folder takes its name, since mkdir
    // fails on a name already in use.
    ASSERT_EQ(mkdir(BoardPath(LocalName(board_, ".bbp")).c_str(), 0755), 0);
    {
        LogCapture quiet;
        EXPECT_EQ(SysTexts(Post("two", {})), Texts{"Post failed!"});
    }
    EXPECT_EQ(ReadBytes(BoardPath(LocalName(board_, ".bbi"))), before);
}

// An empty setting gives the bare file name, without a leading slash. A backslash at the end is
// turned into a slash rather than followed by one.
TEST_F(BoardTest, MessageFolderJoinsWithOrWithoutASeparator) {
    const struct {
        const char* setting;
        const char* expected;
    } cases[] = {{"", "global.bbi"}, {"boards", "boards/global.bbi"}, {"boards/", "boards/global.bbi"},
                 {"boards\\", "boards/global.bbi"}};
    for (const auto& c : cases) {
        snprintf(srvParms.MSGBOARDPATH, sizeof srvParms.MSGBOARDPATH, "%s", c.setting);
        EXPECT_EQ(BoardFilePath("global.bbi"), c.expected) << c.setting;
    }
}

// One poster and what he may do. Any one of three things is enough: a priv of 1, account 0, or the
// setting that opens the boards to players.
struct RightsCase {
    const char* who;
    int32_t account;
    uint8_t priv;
    int32_t access;
    bool posts;
};

TEST_F(BoardTest, PostingNeedsStaffOrAnOpenSetting) {
    const RightsCase cases[] = {
        {"player of account 1", 1, 0, 0, false},
        {"GM", 1, 1, 0, true},
        {"account 0", 0, 0, 0, true},
        {"player, boards open", 1, 0, 1, true},
    };
    // The cases share one board, so its index grows by one with each allowed post. After the four
    // cases the counts are 0, 1, 2 and 3, which also shows that the refused post stored nothing.
    int posted = 0;
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.who);
        ch_->account = c.account;
        ch_->priv = c.priv;
        srvParms.MSGPOSTACCESS = c.access;
        OpenBoard();
        const Texts texts = SysTexts(Post("hi", {}));
        if (c.posts) {
            ++posted;
            // A stored post brings no system message; only a refusal is put into words.
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, Texts{"Thou art not allowed to post messages."});
        }
        EXPECT_EQ(ReadIndex(LocalName(board_, ".bbi")).records.size(), static_cast<size_t>(posted));
    }
}

TEST_F(BoardTest, RemovingNeedsGmRightsOrAnOpenSetting) {
    OpenBoard();
    Post("stays", {});
    ch_->priv = 0;
    ch_->account = 1;
    // A removal without the rights is dropped without an answer, unlike a refused post, which gets
    // a message. The status in the index is therefore checked as well.
    EXPECT_TRUE(Send(Request(6, Board(), 0x03000000u)).empty());
    EXPECT_EQ(ReadIndex(LocalName(board_, ".bbi")).records[0].status, 5);
    srvParms.MSGPOSTREMOVE = 1;
    EXPECT_EQ(SysTexts(Send(Request(6, Board(), 0x03000000u))), Texts{"Post removed."});
    EXPECT_EQ(ReadIndex(LocalName(board_, ".bbi")).records[0].status, 0);
}

// The slot accepts requests for the board it has opened. Another real board, an item that is no
// board and a serial that names no item must all be dropped, though the serials come straight from
// the client.
TEST_F(BoardTest, RequestsForABoardNotOpenedHereAreDroppedAndCreateNoFile) {
    cWorldItem* other = Ground(102, 100, kBoard);
    cWorldItem* chest = Ground(102, 101, 0x0E42);
    OpenBoard();
    struct {
        const char* what;
        uint32_t serial;
    } cases[] = {{"another board", static_cast<uint32_t>(other->serial)},
                 {"a chest", static_cast<uint32_t>(chest->serial)},
                 {"a forged serial", 0x40001234u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // All four kinds of request are tried, since each names its own board serial and has to be
        // checked by itself.
        EXPECT_TRUE(Send(PostPacket(c.serial, 0, "x", {})).empty());
        EXPECT_TRUE(Send(Request(0, c.serial, 0)).empty());
        EXPECT_TRUE(Send(Request(3, c.serial, 0x03000000u)).empty());
        EXPECT_TRUE(Send(Request(6, c.serial, 0x03000000u)).empty());
        char name[32];
        // A local file is named by its board's serial in eight hex digits. Building the name by
        // hand allows the check for serials that have no board behind them.
        snprintf(name, sizeof name, "%08x.bbi", c.serial);
        EXPECT_FALSE(FileExists(BoardPath(name)));
        EXPECT_FALSE(FileExists(BoardPath(std::string(name, 8) + ".bbp")));
    }
}

// The board must have been opened on this connection, and the distance and the plane are checked
// again at each post. Walking away after opening does not keep the right to post.
TEST_F(BoardTest, ABoardNeverOpenedOrFarAwayTakesNoPost) {
    LogCapture log;
    EXPECT_TRUE(Post("never opened", {}).empty());
    EXPECT_GE(log.Count('W'), 1);
    OpenBoard();
    ch_->pos = cCoord(130, 100, 0, 0);
    EXPECT_TRUE(Post("too far", {}).empty());
    // This spot is close to the board but on plane 1, so the refusal comes from the plane and not
    // from the distance.
    ch_->pos = cCoord(101, 101, 0, 1);
    EXPECT_TRUE(Post("other plane", {}).empty());
    EXPECT_FALSE(FileExists(BoardPath(LocalName(board_, ".bbi"))));
    // The post from here succeeds without a new opening. The refusals above thus came from the
    // position, and they did not undo the opening.
    ch_->pos = cCoord(118, 100, 0, 0);
    EXPECT_TRUE(SysTexts(Post("in reach", {})).empty());
    EXPECT_TRUE(FileExists(BoardPath(LocalName(board_, ".bbi"))));
}

// Each case changes one byte of a valid packet, so the refusal can be laid to that byte. A length
// of 200 at 12, for example, would need 213 bytes where the packet has 27.
TEST_F(BoardTest, MalformedPostsFailAndWriteNothing) {
    const Bytes good = PostPacket(Board(), 0, "subj", {"ab", "cd"});
    // good: 0..11 header, 12 subject length 5, 13..17 "subj\0", 18 count 2,
    // 19 length 3, 20..22 "ab\0", 23 length 3, 24..26 "cd\0".
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"subject length past the end", 12, 200},
        {"line count too high", 18, 9},
        {"a line past the end", 23, 50},
        {"no zero byte after the subject", 17, 'x'},
        {"no zero byte after a line", 26, 'x'},
        {"a zero subject length", 12, 0},
    };
    OpenBoard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the faults from adding up.
        Bytes bad = good;
        bad[c.at] = c.value;
        EXPECT_EQ(SysTexts(Send(bad)), Texts{"Post failed!"});
    }
    Bytes lying = good;
    // Raises the low byte of the packet's stated length from 27 to 37. Every inner length is still
    // right, so the stated length itself has to be compared with what arrived.
    lying[2] = static_cast<uint8_t>(lying[2] + 10);  // the length says more than came
    EXPECT_EQ(SysTexts(Send(lying)), Texts{"Post failed!"});
    EXPECT_FALSE(FileExists(BoardPath(LocalName(board_, ".bbi"))));
    EXPECT_FALSE(FileExists(BoardPath(LocalName(board_, ".bbp"))));
}

// Each control character becomes one blank, so the texts keep their length: "sub\rject" has eight
// characters before and after.
TEST_F(BoardTest, ControlCharactersInTheTextsBecomeBlanks) {
    OpenBoard();
    Post("sub\rject", {"li\nne", "t\x01"});
    const std::vector<MessageRecord> msgs = ReadMessages(LocalName(board_, ".bbp"));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].subject, "sub ject");
    EXPECT_EQ(msgs[0].lines, (Texts{"li ne", "t "}));
}

// Openings of a board after its files were damaged: what is listed and
// what the summaries of the listed posts bring.
class BoardListing : public BoardTest {
protected:
    // An empty board folder, the board opened on it.
    void FreshBoard() {
        // Removing the folder takes the index headers with it, so serials start again at the first
        // of each scope. The name tables of the tests below rely on that.
        std::filesystem::remove_all(BoardPath(""));
        mkdir(Path("boards").c_str(), 0755);
        // The slot must have the board open before a test posts to it.
        OpenBoard();
    }
    // The names of the posts an opening lists, and the subjects of the
    // summaries its requests bring.
    Texts OpenAndSummarise(const std::map<uint32_t, std::string>& names, Texts* summarised) {
        Texts listed;
        const std::vector<SentPacket> list = OfId(OpenBoard(), 0x3C);
        // An ASSERT can't be used in a function that returns a value, so this one notes the
        // failure and the next line leaves before list[0] is touched.
        EXPECT_EQ(list.size(), 1u);
        if (list.empty()) return listed;
        std::vector<SentPacket> sent;
        for (size_t i = 0; i < list[0].U16(3); ++i) {
            const uint32_t serial = list[0].U32(5 + 19 * i);
            // A serial missing from the table shows up as "?" in the comparison, where at() alone
            // would throw.
            listed.push_back(names.count(serial) != 0 ? names.at(serial) : "?");
            // Only the last answer is kept, since the summaries come together with the last
            // request.
            sent = Send(Request(4, Board(), serial));
        }
        *summarised = Subjects(Sub(sent, 1));
        return listed;
    }
};

// Board files damaged outside the server (a cut copy, a full disk): every
// scope whose files are whole is still listed and summarised, and a new post
// goes after the last whole record, where the next opening finds it.
TEST_F(BoardListing, DamagedBoardFilesKeepTheirWholeRecordsAndTakeNewPosts) {
    using Resize = size_t (*)(size_t);
    const std::string local = LocalName(board_, "").substr(0, 8);
    const struct {
        const char* what;
        std::string file;
        // Gives the damaged size from the whole one, either shorter or longer.
        Resize resize;
        // The state after the new post: the posts listed, those summarised, and the subjects left
        // in the local message file. They differ when one file alone is hurt. An index cut from 42
        // to 32 bytes keeps one whole record, so l2 is no longer listed while its message stays.
        Texts listed, summarised, localMessages;
    } cases[] = {
        {"regional index under 4 bytes", "region1.bbi", [](size_t) -> size_t { return 2; },
         {"g1", "l1", "l2", "new"}, {"g1", "l1", "l2", "new"}, {"l1", "l2", "new"}},
        {"global index emptied", "global.bbi", [](size_t) -> size_t { return 0; },
         {"r1", "l1", "l2", "new"}, {"r1", "l1", "l2", "new"}, {"l1", "l2", "new"}},
        {"local index cut in its last record", local + ".bbi", [](size_t n) { return n - 10; },
         {"g1", "r1", "l1", "new"}, {"g1", "r1", "l1", "new"}, {"l1", "l2", "new"}},
        {"local index with a partial record after its last", local + ".bbi", [](size_t n) { return n + 7; },
         {"g1", "r1", "l1", "l2", "new"}, {"g1", "r1", "l1", "l2", "new"}, {"l1", "l2", "new"}},
        {"local message file cut in its last record", local + ".bbp", [](size_t n) { return n - 5; },
         {"g1", "r1", "l1", "l2", "new"}, {"g1", "r1", "l1", "new"}, {"l1", "new"}},
        {"local message file with a partial header after its last record", local + ".bbp",
         [](size_t n) { return n + 9; }, {"g1", "r1", "l1", "l2", "new"}, {"g1", "r1", "l1", "l2", "new"},
         {"l1", "l2", "new"}},
        {"global message file cut in its only record", "global.bbp", [](size_t n) { return n - 5; },
         {"g1", "r1", "l1", "l2", "new"}, {"r1", "l1", "l2", "new"}, {"l1", "l2", "new"}},
    };
    const std::map<uint32_t, std::string> names = {{0x01000000u, "g1"}, {0x02000000u, "r1"}, {0x03000000u, "l1"},
                                                   {0x03000001u, "l2"}, {0x03000002u, "new"}};
    // The files of the other two scopes, which a local post must not touch even when one of them
    // is the damaged one.
    const std::string files[] = {"global.bbi", "global.bbp", "region1.bbi", "region1.bbp"};
    auto open = [&](Texts* summarised) { return OpenAndSummarise(names, summarised); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoard();
        // Two local posts are made so that damage to the last one leaves a whole one before it.
        const int32_t kinds[] = {2, 1, 0, 0};
        const char* subjects[] = {"g1", "r1", "l1", "l2"};
        for (int i = 0; i < 4; ++i) {
            ch_->postingKind = kinds[i];
            Post(subjects[i], {std::string("text of ") + subjects[i]});
        }
        // Back to the local scope, where the new post of each case belongs.
        ch_->postingKind = 0;
        std::vector<uint8_t> damaged = ReadBytes(BoardPath(c.file));
        // Cuts the file or fills it up with 0xEE bytes, so a partial record at the end is not
        // mistaken for zeros.
        damaged.resize(c.resize(damaged.size()), 0xEE);
        ASSERT_TRUE(WriteFileText(BoardPath(c.file), std::string(damaged.begin(), damaged.end())));
        // Taken after the damage, so a damaged global or regional file is expected to stay just as
        // damaged.
        std::map<std::string, std::vector<uint8_t>> before;
        for (const std::string& f : files) before[f] = ReadBytes(BoardPath(f));

        ConsoleCapture quiet;
        LogCapture log;
        Texts listed, summarised;
        Texts expectedBefore = c.listed;
        // The expected lists end with the new post, which does not exist yet at the first opening.
        expectedBefore.pop_back();
        EXPECT_EQ(open(&summarised), expectedBefore) << "the first opening";
        const std::vector<SentPacket> posted = Post("new", {"after the damage"});
        EXPECT_TRUE(SysTexts(posted).empty());
        const std::vector<SentPacket> added = OfId(posted, 0x25);
        ASSERT_EQ(added.size(), 1u);
        // The serial follows the index header and not the last whole record. Even where l2's
        // record was cut away, its serial 0x03000001 is not given out again.
        EXPECT_EQ(added[0].U32(1), 0x03000002u);
        listed = open(&summarised);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(summarised, c.summarised);

        for (const std::string& f : files) EXPECT_EQ(ReadBytes(BoardPath(f)), before[f]) << f << " is left alone";
        const IndexFile idx = ReadIndex(local + ".bbi");
        // The new record must replace the partial one and not follow it. With 7 stray bytes left
        // in front, the later records would be read from the wrong offsets.
        EXPECT_EQ(idx.size, 4 + 19 * idx.records.size()) << "the index ends with a whole record";
        EXPECT_EQ(idx.header, 0x03000002u);
        ASSERT_FALSE(idx.records.empty());
        EXPECT_EQ(idx.records.back().serial, 0x03000002u);
        Texts kept;
        for (const MessageRecord& m : ReadMessages(local + ".bbp")) kept.push_back(m.subject);
        EXPECT_EQ(kept, c.localMessages);
    }
}

// A record length damaged in the middle of a message file costs that one
// post: the posts after it are still summarised, the damaged bytes stay as
// they were, and a new post goes after the last whole record.
TEST_F(BoardListing, ABadLengthInTheMiddleCostsOnlyItsOwnPost) {
    const std::string local = LocalName(board_, "").substr(0, 8);
    using Damage = uint16_t (*)(uint16_t);
    const struct {
        const char* what;
        // Gives the damaged length from the true one, which changes where a reader would look for
        // the next record.
        Damage length;
    } cases[] = {
        {"shorter than a header", [](uint16_t) -> uint16_t { return 3; }},
        {"past the end of the file", [](uint16_t) -> uint16_t { return 0xFFFF; }},
        {"into the middle of the next post", [](uint16_t n) -> uint16_t { return static_cast<uint16_t>(n + 5); }},
        {"short of its own end", [](uint16_t n) -> uint16_t { return static_cast<uint16_t>(n - 5); }},
        {"zero", [](uint16_t) -> uint16_t { return 0; }},
    };
    const std::map<uint32_t, std::string> names = {
        {0x03000000u, "l1"}, {0x03000001u, "l2"}, {0x03000002u, "l3"}, {0x03000003u, "new"}};
    auto open = [&](Texts* summarised) { return OpenAndSummarise(names, summarised); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBoard();
        for (const char* subject : {"l1", "l2", "l3"}) Post(subject, {std::string("text of ") + subject});
        std::vector<uint8_t> bytes = ReadBytes(BoardPath(local + ".bbp"));
        const std::vector<MessageRecord> whole = ReadMessages(local + ".bbp");
        ASSERT_EQ(whole.size(), 3u);
        // Message records follow each other from the start of the file, so the first one's length
        // is the offset of the second.
        const size_t second = whole[0].length;
        const uint16_t damaged = c.length(whole[1].length);
        // The length lies in bytes 1 and 2 of the record, high byte first.
        bytes[second + 1] = static_cast<uint8_t>(damaged >> 8);
        bytes[second + 2] = static_cast<uint8_t>(damaged & 0xFF);
        ASSERT_TRUE(WriteFileText(BoardPath(local + ".bbp"), std::string(bytes.begin(), bytes.end())));

        ConsoleCapture quiet;
        LogCapture log;
        Texts summarised;
        // The list comes from the index, which is whole, so l2 is still listed although no summary
        // can be made for it.
        EXPECT_EQ(open(&summarised), (Texts{"l1", "l2", "l3"}));
        EXPECT_EQ(summarised, (Texts{"l1", "l3"}));
        EXPECT_TRUE(log.Contains('W', "damaged record"));

        // The third post still opens in full.
        const std::vector<SentPacket> full = Sub(Send(Request(3, Board(), 0x03000002u)), 2);
        // Reading a post in full must also get past the damaged record, not just the summaries.
        EXPECT_EQ(full.size(), 1u);

        const std::vector<SentPacket> posted = Post("new", {"after the damage"});
        EXPECT_TRUE(SysTexts(posted).empty());
        ASSERT_EQ(OfId(posted, 0x25).size(), 1u);
        EXPECT_EQ(open(&summarised), (Texts{"l1", "l2", "l3", "new"}));
        EXPECT_EQ(summarised, (Texts{"l1", "l3", "new"}));

        // Nothing before the new post was cut or rewritten.
        const std::vector<uint8_t> after = ReadBytes(BoardPath(local + ".bbp"));
        // This must hold before std::equal runs, because its three-iterator form reads as many
        // bytes of the second file as the first one has.
        ASSERT_GT(after.size(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin()));
    }
}

// A post longer than the receive row, through the framing: refused with
// the failure of any post (or the lack of rights first), while the
// connection stays and its next post is stored.
TEST_F(BoardTest, APostTooLongForTheRowFailsAndTheNextPostIsStored) {
    const size_t peer = peerOf_.at(slot_);
    PastLogin(slot_, peer);
    OpenBoard();
    // A line of 254 characters takes 256 bytes with its length and zero byte, so 100 of them make
    // 25600 bytes before the header is counted.
    const Bytes longPost = PostPacket(Board(), 0, "long", Texts(100, std::string(254, 'w')));
    ASSERT_GT(longPost.size(), 25000u);
    const Bytes shortPost = PostPacket(Board(), 0, "short", {"fits"});
    LogCapture log;
    // Both posts go out in one write. The server has to skip the long one to its exact end, or it
    // would look for the short one in the middle of the text.
    Write(peer, Concat({longPost, shortPost}));
    Pump(slot_, 30);
    const std::vector<SentPacket> sent = Sent(slot_);
    EXPECT_EQ(SysTexts(sent), Texts{"Post failed!"});
    const std::vector<SentPacket> added = OfId(sent, 0x25);
    ASSERT_EQ(added.size(), 1u);
    // The short post gets the first serial of the scope, so the refused one used none up.
    EXPECT_EQ(added[0].U32(1), 0x03000000u);
    const std::vector<MessageRecord> msgs = ReadMessages(LocalName(board_, ".bbp"));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].subject, "short");
    EXPECT_EQ(ReadIndex(LocalName(board_, ".bbi")).records.size(), 1u);

    // Without rights the same long packet gets the refusal about rights: that check comes before
    // the one that fails for length.
    ch_->priv = 0;
    ch_->account = 1;
    Write(peer, longPost);
    Pump(slot_, 30);
    EXPECT_EQ(SysTexts(Sent(slot_)), Texts{"Thou art not allowed to post messages."});
    EXPECT_EQ(ReadIndex(LocalName(board_, ".bbi")).records.size(), 1u);
    EXPECT_FALSE(PeerSeesEnd(peer)) << "the poster stays connected";
}

TEST_F(BoardTest, TheListedPostsMoveWithTheConnection) {
    OpenBoard();
    Post("p", {});
    // A copy and not a reference, because the move may change the old slot's record.
    const BoardSlotRecord before = boardSlot[static_cast<uint32_t>(slot_)];
    MoveSlotState(40, slot_);
    EXPECT_EQ(boardSlot[40u].board, before.board);
    // The board was empty when opened, so the count of 1 comes from the post itself: a new post
    // joins the slot's listed ones without another opening.
    EXPECT_EQ(boardSlot[40u].count, 1);
    EXPECT_EQ(boardSlot[40u].listed[0], 0x03000000u);
    ResetSlotState(40);
    // An emptied slot has -1 for its board, so it matches no board until one is opened.
    EXPECT_EQ(boardSlot[40u].board, -1);
    EXPECT_EQ(boardSlot[40u].count, 0);
}

}  // namespace
