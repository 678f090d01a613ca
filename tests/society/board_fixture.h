/*
 * Puts a game master next to a bulletin board, sends the requests a client would send and reads
 * back the files that result. Request and PostPacket build the packets, Send passes them through
 * Dispatch and returns the replies. ReadIndex and ReadMessages then decode the board's files from
 * their bytes, while WriteIndex goes the other way and lays down an index before the board is
 * used. The regions and the board path are global, so SetUp fills them and TearDown clears them
 * for the next test.
 */
#pragma once
// Players at a bulletin board on socket pairs, the board folder in the
// test's directory, two regions, and a decoder of the board files of its own.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/worldtables.h"
#include "interact/interact_fixture.h"
#include "map/regions.h"
#include "world/pointer.h"

// A record takes 19 bytes: serial at 0, mark at 4, status at 6, day at 7 and subject at 13. Bytes
// 9 to 12 and the last two are not decoded.
struct IndexRecord {
    uint32_t serial = 0;
    uint16_t mark = 0;
    uint8_t status = 0;
    uint16_t day = 0;
    uint32_t subject = 0;
};
// Holds the file's full size beside the records, so that bytes after the last whole record can
// still be noticed.
struct IndexFile {
    bool exists = false;
    uint32_t header = 0;
    std::vector<IndexRecord> records;
    size_t size = 0;
};
struct MessageRecord {
    uint16_t length = 0;
    uint8_t kind = 0;
    uint32_t owner = 0;
    uint32_t serial = 0;
    uint32_t answered = 0;
    std::string author, subject, date;
    std::vector<std::string> lines;
};

class BoardTest : public InteractTest {
protected:
    static constexpr uint16_t kBoard = 0x1E5E;

    void SetUp() override {
        InteractTest::SetUp();
        mkdir(Path("boards").c_str(), 0755);
        snprintf(srvParms.MSGBOARDPATH, sizeof srvParms.MSGBOARDPATH, "boards");
        // The first rectangle ends at x 999 and the second starts at 1000. The player at x 100 is
        // therefore in region 1, Brightvale.
        location[0] = cLocationRect{0, 0, 999, 999, 1};
        location[1] = cLocationRect{1000, 0, 1999, 999, 2};
        locationCount = 2;
        snprintf(region[1].name, sizeof region[1].name, "Brightvale");
        snprintf(region[2].name, sizeof region[2].name, "the Marsh");
        slot_ = Playing(100, 100, 2, &ch_);
        snprintf(ch_->name, sizeof ch_->name, "Aldric");
        ch_->priv = 1;  // a GM unless a test says otherwise
        board_ = Ground(101, 100, kBoard);
        snprintf(board_->name, sizeof board_->name, "#");
    }
    void TearDown() override {
        locationCount = 0;
        escortRegionCount = 0;
        srvParms.MSGBOARDPATH[0] = 0;
        InteractTest::TearDown();
    }

    std::string BoardPath(const std::string& name) const { return Path("boards/" + name); }
    // Names a file after the board's serial in eight hex digits: 0x40001234 with the extension
    // ".x" gives "40001234.x".
    std::string LocalName(const cWorldItem* board, const char* ext) const {
        char name[32];
        snprintf(name, sizeof name, "%08x%s", static_cast<uint32_t>(board->serial), ext);
        return name;
    }

    std::vector<SentPacket> OpenBoard(const cWorldItem* board = nullptr) {
        if (board == nullptr) board = board_;
        Bytes click = {0x06};
        const Bytes s = Be32(static_cast<uint32_t>(board->serial));
        click.insert(click.end(), s.begin(), s.end());
        Dispatch(slot_, click);
        return Sent(slot_);
    }
    // A 0x71 request: subcommand, board, post.
    static Bytes Request(uint8_t sub, uint32_t board, uint32_t post) {
        Bytes body = {sub};
        for (uint32_t v : {board, post}) {
            const Bytes b = Be32(v);
            body.insert(body.end(), b.begin(), b.end());
        }
        return Variable(0x71, body);
    }
    // A post as the client writes it.
    static Bytes PostPacket(uint32_t board, uint32_t answered, const std::string& subject,
                            const std::vector<std::string>& lines) {
        Bytes body = {5};
        for (uint32_t v : {board, answered}) {
            const Bytes b = Be32(v);
            body.insert(body.end(), b.begin(), b.end());
        }
        // The length counts the closing zero, so "Hi" goes out as 3, H, i, 0. It is a single byte,
        // which limits the subject and each line to 254 characters.
        body.push_back(static_cast<uint8_t>(subject.size() + 1));
        body.insert(body.end(), subject.begin(), subject.end());
        body.push_back(0);
        body.push_back(static_cast<uint8_t>(lines.size()));
        for (const std::string& l : lines) {
            body.push_back(static_cast<uint8_t>(l.size() + 1));
            body.insert(body.end(), l.begin(), l.end());
            body.push_back(0);
        }
        return Variable(0x71, body);
    }
    std::vector<SentPacket> Send(const Bytes& packet) {
        Dispatch(slot_, packet);
        return Sent(slot_);
    }
    std::vector<SentPacket> Post(const std::string& subject, const std::vector<std::string>& lines,
                                 uint32_t answered = 0) {
        return Send(PostPacket(static_cast<uint32_t>(board_->serial), answered, subject, lines));
    }
    uint32_t Board() const { return static_cast<uint32_t>(board_->serial); }

    static uint32_t Be32At(const std::vector<uint8_t>& b, size_t at) {
        // Reads four bytes without a check, so callers compare the size first. The casts keep a
        // high byte of 0x80 or more from being shifted into the sign of an int.
        return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
               static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path) {
        const std::string t = ReadFileText(path);
        return std::vector<uint8_t>(t.begin(), t.end());
    }
    IndexFile ReadIndex(const std::string& name) const {
        IndexFile out;
        out.exists = FileExists(BoardPath(name));
        const std::vector<uint8_t> b = ReadBytes(BoardPath(name));
        out.size = b.size();
        if (b.size() < 4) return out;
        out.header = Be32At(b, 0);
        // Records follow the four bytes of the header, so a file of 42 bytes holds two. A cut-off
        // record at the end is left out.
        for (size_t at = 4; at + 19 <= b.size(); at += 19) {
            IndexRecord r;
            r.serial = Be32At(b, at);
            r.mark = static_cast<uint16_t>(b[at + 4] << 8 | b[at + 5]);
            r.status = b[at + 6];
            r.day = static_cast<uint16_t>(b[at + 7] << 8 | b[at + 8]);
            r.subject = Be32At(b, at + 13);
            out.records.push_back(r);
        }
        return out;
    }
    // Reads one text whose length byte n includes the closing zero, and moves `at` behind it: 3,
    // H, i, 0 gives "Hi" and a step of 4. The length must be at least 1, and the segment must lie
    // within the data.
    static std::string Segment(const std::vector<uint8_t>& b, size_t& at) {
        const size_t n = b[at];
        std::string s(b.begin() + static_cast<long>(at + 1), b.begin() + static_cast<long>(at + n));
        EXPECT_EQ(b[at + n], 0) << "segment not zero-terminated";
        at += 1 + n;
        return s;
    }
    std::vector<MessageRecord> ReadMessages(const std::string& name) const {
        std::vector<MessageRecord> out;
        const std::vector<uint8_t> b = ReadBytes(BoardPath(name));
        size_t pos = 0;
        // The fixed head is 16 bytes: id, two of length, kind and three serials of four each.
        while (pos + 16 <= b.size()) {
            MessageRecord m;
            EXPECT_EQ(b[pos], 0x71);
            m.length = static_cast<uint16_t>(b[pos + 1] << 8 | b[pos + 2]);
            m.kind = b[pos + 3];
            m.owner = Be32At(b, pos + 4);
            m.serial = Be32At(b, pos + 8);
            m.answered = Be32At(b, pos + 12);
            size_t at = pos + 16;
            m.author = Segment(b, at);
            m.subject = Segment(b, at);
            m.date = Segment(b, at);
            const size_t lines = b[at++];
            for (size_t i = 0; i < lines; ++i) m.lines.push_back(Segment(b, at));
            EXPECT_EQ(at - pos, m.length) << "the record length is the bytes written";
            out.push_back(m);
            // A length of 0 would leave the position where it is and repeat the same record for
            // ever.
            if (m.length == 0) break;
            pos += m.length;
        }
        return out;
    }
    // An index file of `count` live records starting at `first`.
    void WriteIndex(const std::string& name, uint32_t first, uint32_t count) const {
        std::string b(4, '\0');
        // The header carries the last serial used: 3 records from 5 on give 7. With no records it
        // is `first` itself.
        const uint32_t last = count == 0 ? first : first + count - 1;
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>(last >> (24 - 8 * i));
        for (uint32_t n = 0; n < count; ++n) {
            // Everything not set below stays zero, so ReadIndex reports day 0 and subject 0 for
            // these records, with mark 0x0E0B and status 5.
            std::string r(19, '\0');
            for (int i = 0; i < 4; ++i) r[static_cast<size_t>(i)] = static_cast<char>((first + n) >> (24 - 8 * i));
            r[4] = 0x0E;
            r[5] = 0x0B;
            r[6] = 5;
            b += r;
        }
        // A failed assertion leaves this helper alone; the test that called it runs on.
        ASSERT_TRUE(WriteFileText(BoardPath(name), b));
    }

    int32_t slot_ = -1;
    cCharacter* ch_ = nullptr;
    cWorldItem* board_ = nullptr;
};
