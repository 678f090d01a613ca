/*
 * Serves bulletin boards from two files per scope: an index of fixed-size entries (.bbi) and a
 * file of length-prefixed messages (.bbp). MsgBoardEvent checks that a request names the board its
 * slot opened and passes it on: opening sends the index entries, MsgBoardList the summaries and
 * MsgBoardOpenPost one whole post. The top byte of a post serial gives the scope and so the file.
 * New posts go through the one shared msgBoardPostBuffer, which must be filled before a record is
 * built from it. Changes are made to a copy in memory and written back as a whole file.
 */
#include "society/msgboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/dispatch.h"
#include "net/rcvpkg.h"
#include "platform/atomicfile.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

// Holds one post in the layout of the client's packet: length at byte 1, type at 3, board at 4,
// the post answered at 8, the subject from 12, then the line count and lines. AcceptPostPacket
// fills it for players; for a quest post the caller must have filled it before MsgBoardPost.
uint8_t msgBoardPostBuffer[kPostBufferSize];

namespace {

constexpr int32_t kBoardReach = 18;
// The bytes ahead of a record's first segment: length at 1, board serial at 4, post serial at 8,
// the post answered at 12.
constexpr size_t kRecordHeader = 16;
// Bounds the walks through index and message files, however large a file has grown.
constexpr uint32_t kMaxRecords = 66666;
// The cap holds for one opening of a board over its three scopes together, and MsgBoardList sizes
// its flags by it.
constexpr size_t kMaxListed = 128;
// MsgBoardOpenPost puts these bytes unchanged between the date and the body of a post.
constexpr uint8_t kLookBytes[29] = {0x01, 0x90, 0x83, 0xEA, 0x06, 0x15, 0x2E, 0x07, 0x1D, 0x17,
                                    0x0F, 0x07, 0x37, 0x1F, 0x7B, 0x05, 0xEB, 0x20, 0x3D, 0x04,
                                    0x66, 0x20, 0x4D, 0x04, 0x66, 0x0E, 0x75, 0x00, 0x00};

using Bytes = std::vector<uint8_t>;

const uint8_t* Row(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data(); }
BoardSlotRecord& SlotBoard(int32_t slot) { return boardSlot[static_cast<uint32_t>(slot)]; }

bool IsBoardGraphic(uint16_t id) { return id == 0x1E5E || id == 0x1E5F; }

cCharacter* SlotCharacter(int32_t slot) { return charManager->GetChar(currchar[static_cast<uint32_t>(slot)]); }

// The board the connection opened, still standing within reach on the
// character's plane; requests naming any other serial are dropped.
cWorldItem* OpenedBoard(int32_t slot, cCharacter* ch, uint32_t named) {
    // rec.board is set when the board is double-clicked. The item is looked up and tested again on
    // each request, because the board may be gone or the character may have walked away since.
    const BoardSlotRecord& rec = SlotBoard(slot);
    if (rec.board < 0 || static_cast<uint32_t>(rec.board) != named) return nullptr;
    cWorldItem* board = FindItemBySerial(rec.board);
    if (board == nullptr || !IsBoardGraphic(board->GetId())) return nullptr;
    const int32_t d = itemdistDeluxe(ch, board);
    if (d < 0 || d > kBoardReach) return nullptr;
    return board;
}

int32_t BoardRegion(const cWorldItem* board) { return FindRegion(board->pos.x, board->pos.y); }

// The index and message base of a scope as seen from a board.
std::string BaseForPost(uint32_t postSerial, const cWorldItem* board) {
    // Serial 0x01000005 leads to the global files, 0x02000005 to those of the region the board
    // stands in, and any other top byte to the board's own. The same regional serial can thus mean
    // different posts on boards in different regions.
    const uint8_t scope = static_cast<uint8_t>(postSerial >> 24);
    if (scope == 1) return GlobalBoardBase();
    if (scope == 2) return RegionBoardBase(BoardRegion(board));
    return LocalBoardBase(static_cast<uint32_t>(board->serial));
}

// The length byte counts the closing zero, so "abc" becomes 4, the three letters and 0. maxChars
// must stay below 255 or the length no longer fits its byte.
void AppendSegment(Bytes& out, const char* text, size_t maxChars) {
    size_t n = strnlen(text, maxChars);
    out.push_back(static_cast<uint8_t>(n + 1));
    out.insert(out.end(), text, text + n);
    out.push_back(0);
}

// Reads one length-prefixed segment at `at`; false when it runs past `end`.
bool SkipSegment(const Bytes& b, size_t& at, size_t end) {
    // The position moves only on success, so after a failure it still points at the segment that
    // did not fit.
    if (at >= end) return false;
    const size_t n = b[at];
    if (at + 1 + n > end) return false;
    at += 1 + n;
    return true;
}

void Send(int32_t slot, const Bytes& p) { SendPacketImage(slot, p.data(), static_cast<uint32_t>(p.size())); }

// The length of a message record at `pos` whose header fits the file; 0 otherwise.
size_t RecordLength(const Bytes& file, size_t pos) {
    // A length below the header size counts as damaged; a length of 0 would otherwise keep a walk
    // on the same spot for ever.
    if (pos + kRecordHeader > file.size()) return 0;
    const size_t len = GetBe16(&file[pos + 1]);
    return len < kRecordHeader || pos + len > file.size() ? 0 : len;
}

// A record that reads exactly to its length: a post serial of a scope, the
// author, subject and date, then the body's lines ending at its last byte.
bool ExactRecord(const Bytes& file, size_t pos) {
    // The segments must use up the length to the byte. That strictness lets cRecordWalk try this
    // test at arbitrary offsets and seldom take stray bytes for a record.
    const size_t len = RecordLength(file, pos);
    if (len == 0) return false;
    const uint8_t scope = file[pos + 8];
    if (scope < 1 || scope > 3) return false;
    const size_t end = pos + len;
    size_t at = pos + kRecordHeader;
    for (int s = 0; s < 3; ++s)
        if (!SkipSegment(file, at, end)) return false;
    if (at >= end) return false;
    const size_t lines = file[at++];
    for (size_t i = 0; i < lines; ++i)
        if (!SkipSegment(file, at, end)) return false;
    return at == end;
}

// Walks the records of a message file. A record whose length cannot be
// right (too short, past the end, or not ending where another record
// begins) is passed over to the next record that reads whole, so one
// damaged length costs one post, not every post after it.
class cRecordWalk {
public:
    // Only references are kept, so the file bytes and the path must outlive the walk, and the
    // bytes must not be resized while it runs.
    cRecordWalk(const Bytes& file, const std::string& path) : file_(file), path_(path) {}
    // The next record: its offset and length; false at the end.
    bool Next(size_t* at, size_t* len) {
        if (records_ >= kMaxRecords || pos_ >= file_.size()) return false;
        size_t l = RecordLength(file_, pos_);
        // A record that does not parse is still accepted when its length leads exactly to the end
        // of the file or to a record that does parse. The damage then lies inside it, and the walk
        // can go on behind it.
        const bool trusted = l != 0 && (ExactRecord(file_, pos_) || pos_ + l == file_.size() ||
                                        ExactRecord(file_, pos_ + l));
        if (!trusted) {
            // The length cannot be used to jump ahead, so the search moves one byte at a time
            // until a record reads whole.
            size_t q = pos_ + 1;
            while (q + kRecordHeader <= file_.size() && !ExactRecord(file_, q)) ++q;
            // pos_ stays where the last accepted record ended; End() returns that, and
            // WholeMessagesSize uses it to find the tail to cut.
            if (q + kRecordHeader > file_.size()) return false;  // a partial record at the end
            LOG('W', "board file %s has a damaged record at byte %zu; reading on at byte %zu\n", path_.c_str(),
                pos_, q);
            pos_ = q;
            l = RecordLength(file_, pos_);
        }
        *at = pos_;
        *len = l;
        pos_ += l;
        ++records_;
        return true;
    }
    // Where the last whole record read ends.
    size_t End() const { return pos_; }

private:
    const Bytes& file_;
    const std::string& path_;
    size_t pos_ = 0;
    uint32_t records_ = 0;
};

// Finds the record of `serial` in a message file: its offset and length.
bool FindRecord(const Bytes& file, const std::string& path, uint32_t serial, size_t* at, size_t* len) {
    // The outputs mean something only when the result is true; after a failed search they may
    // still describe the last record walked. The first record with the serial wins.
    cRecordWalk walk(file, path);
    while (walk.Next(at, len))
        if (GetBe32(&file[*at + 8]) == serial) return true;
    return false;
}

// Replaces control characters in place, so the length stays the same. Bytes from 0x80 up are left
// alone.
void BlankControls(uint8_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] < 0x20 || text[i] == 0x7F) text[i] = ' ';
}

// Staff (account 0, or a GM where his restriction allows) or anybody while
// the setting opens the boards.
bool MayPost(const cCharacter* ch) { return srvParms.MSGPOSTACCESS != 0 || ch->HasGMRights(); }

// tm_yday counts from 0, so one is added and 1 January is day 1. The time is the server's local
// time.
void CurrentDay(int* yday, int* hour, int* minute) {
    const time_t t = time(nullptr);
    struct tm local{};
    localtime_r(&t, &local);
    *yday = local.tm_yday + 1;
    *hour = local.tm_hour;
    *minute = local.tm_min;
}

// The base names of the post buffer's scope (bytes 4-7 name the board or
// the quest's subject); empty when that object is gone.
std::string BaseOfScope(int32_t scope, int32_t quest) {
    // The local scope does not look the board up, so its base name is given even when the object
    // no longer exists. For a regional quest post the serial names a character, and the region is
    // the one he stands in now.
    const int32_t named = static_cast<int32_t>(GetBe32(&msgBoardPostBuffer[4]));
    switch (scope) {
    case kBoardLocal: return LocalBoardBase(static_cast<uint32_t>(named));
    case kBoardRegional:
        if (quest != 0) {
            const cCharacter* subject = FindCharBySerial(named);
            return subject != nullptr ? RegionBoardBase(FindRegion(subject->pos.x, subject->pos.y)) : std::string();
        } else {
            const cWorldItem* board = FindItemBySerial(named);
            return board != nullptr ? RegionBoardBase(BoardRegion(board)) : std::string();
        }
    case kBoardGlobal: return GlobalBoardBase();
    default: return std::string();
    }
}

// The bytes up to the end of the last whole record of a board file: a
// record cut short at the end (a crash, a full disk) is not one; damage
// before whole records stays, passed over by every reader. A new record
// goes after the last whole one, where every reader finds it.
size_t WholeIndexSize(const Bytes& idx) {
    // Four header bytes and then whole entries: the integer division drops the remainder, so two
    // entries and three stray bytes keep just the header and the two entries. A file shorter than
    // its header keeps nothing.
    return idx.size() < 4 ? 0 : 4 + (idx.size() - 4) / kIndexRecordSize * kIndexRecordSize;
}
size_t WholeMessagesSize(const Bytes& file, const std::string& path) {
    cRecordWalk walk(file, path);
    size_t at = 0, len = 0;
    while (walk.Next(&at, &len)) {
    }
    return walk.End();
}
// Cuts only the copy in memory; the file on disk changes when the caller writes that copy back.
void CutPartialTail(Bytes& file, size_t whole, const std::string& path) {
    if (whole >= file.size()) return;
    LOG('W', "board file %s ends in a partial record: its last %zu bytes are cut\n", path.c_str(),
        file.size() - whole);
    file.resize(whole);
}

// The post buffer's subject, line count and lines: where they end, or 0.
size_t PostBodyEnd(size_t* subjectAt, size_t* bodyAt) {
    // Splits the buffer into two ranges that MsgBoardPost copies: the subject from subjectAt to
    // bodyAt, and the line count with its lines from bodyAt to the returned end. The length in the
    // buffer is capped at the buffer's size, so a wrong one cannot lead past it.
    const size_t total = GetBe16(&msgBoardPostBuffer[1]);
    *subjectAt = 12;
    size_t at = 12;
    Bytes view(msgBoardPostBuffer, msgBoardPostBuffer + (total <= kPostBufferSize ? total : kPostBufferSize));
    if (!SkipSegment(view, at, view.size())) return 0;
    *bodyAt = at;
    if (at >= view.size()) return 0;
    const size_t lines = view[at++];
    for (size_t i = 0; i < lines; ++i)
        if (!SkipSegment(view, at, view.size())) return 0;
    return at;
}

}  // namespace

// Backslashes in the setting become slashes and a missing final slash is added. With no directory
// set, the bare name is used and the file lies in the working directory.
std::string BoardFilePath(const std::string& name) {
    std::string dir = srvParms.MSGBOARDPATH;
    for (char& c : dir)
        if (c == '\\') c = '/';
    if (dir.empty()) return name;
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

// Eight hexadecimal digits with leading zeros, so serial 0x1A2B gives "00001a2b".
std::string LocalBoardBase(uint32_t boardSerial) {
    char name[16];
    snprintf(name, sizeof name, "%08x", boardSerial);
    return name;
}

std::string RegionBoardBase(int32_t regionNumber) { return "region" + std::to_string(regionNumber); }

// Each scope owns one top byte: 1 global, 2 regional, and 3 for anything else. BaseForPost relies
// on this to find the file from the serial alone.
uint32_t FirstBoardSerial(int32_t scope) {
    return scope == kBoardGlobal ? 0x01000000u : scope == kBoardRegional ? 0x02000000u : 0x03000000u;
}
// The last serial is one short of the end of the range: 0x01FFFFFE for the global scope.
uint32_t LastBoardSerial(int32_t scope) { return FirstBoardSerial(scope) + 0x00FFFFFEu; }

// False means the file could not be opened, which callers often take as "no posts yet". An empty
// file gives true and no bytes, so the size has to be tested separately.
bool ReadBoardFile(const std::string& path, Bytes* out) {
    out->clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    fclose(f);
    return true;
}

// Nothing counts as written until Commit succeeds; an earlier failure returns without it.
bool WriteBoardFile(const std::string& path, const Bytes& bytes) {
    cAtomicFile file;
    if (!file.Open(path)) return false;
    if (!bytes.empty() && !file.Write(bytes.data(), bytes.size())) return false;
    return file.Commit();
}

// The key is compared with the post serial at byte 0 of an entry or with the quest subject at byte
// 13. Removal only sets byte 6 to 0, which MsgBoardOpen passes over: the entry keeps its place and
// the message file is not touched. Only the first match is marked.
bool MarkBoardIndexRemoved(const std::string& indexPath, uint32_t key, bool bySubject) {
    Bytes idx;
    if (!ReadBoardFile(indexPath, &idx)) return false;
    for (size_t at = 4, n = 0; n < kMaxRecords && at + kIndexRecordSize <= idx.size(); at += kIndexRecordSize, ++n) {
        if (GetBe32(&idx[at + (bySubject ? 13 : 0)]) != key) continue;
        idx[at + 6] = 0;
        return WriteBoardFile(indexPath, idx);
    }
    return false;
}

// The packet is copied before its segments are checked, so after a false result the shared buffer
// holds a rejected post and must not be used.
bool AcceptPostPacket(const uint8_t* packet, size_t length) {
    if (length < 14 || length > kPostBufferSize) return false;
    // The length the packet claims must equal what was received, because PostBodyEnd later works
    // from the claimed one.
    if (GetBe16(packet + 1) != length) return false;
    memcpy(msgBoardPostBuffer, packet, length);
    uint8_t* b = msgBoardPostBuffer;
    size_t at = 12;
    const size_t subject = b[at];
    // The last byte of the segment must be its closing zero: a subject length of 4 at byte 12 puts
    // the text at 13 to 15 and the zero at 16.
    if (subject < 1 || at + 1 + subject > length || b[at + subject] != 0) return false;
    BlankControls(b + at + 1, subject - 1);
    at += 1 + subject;
    if (at >= length) return false;
    const size_t lines = b[at++];
    if (lines > 255) return false;
    for (size_t i = 0; i < lines; ++i) {
        if (at >= length) return false;
        const size_t n = b[at];
        if (n < 1 || at + 1 + n > length || b[at + n] != 0) return false;
        // The count leaves out the closing zero, which would otherwise be turned into a space.
        BlankControls(b + at + 1, n - 1);
        at += 1 + n;
    }
    // Bytes after the last line are tolerated; PostBodyEnd stops at that line, so they do not
    // reach the stored record.
    return true;
}

void MsgBoardEvent(int32_t slot) {
    cCharacter* ch = SlotCharacter(slot);
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", static_cast<int>(currchar[static_cast<uint32_t>(slot)]));
        return;
    }
    const uint8_t* row = Row(slot);
    // A double-click names its object at byte 1. It records the board for the slot, and the
    // requests below are measured against that record.
    if (row[0] == 0x06) {
        cWorldItem* board = FindItemBySerial(static_cast<int32_t>(GetBe32(row + 1)));
        if (board == nullptr || !IsBoardGraphic(board->GetId())) return;
        SlotBoard(slot).board = board->serial;
        MsgBoardOpen(slot);
        return;
    }
    // The board's serial fills bytes 4 to 7, so a shorter packet cannot name one.
    if (receiveRecords[slot].length < 8 || OpenedBoard(slot, ch, GetBe32(row + 4)) == nullptr) {
        DropPacket(slot, row[0], "not the bulletin board opened here");
        return;
    }
    BoardSlotRecord& rec = SlotBoard(slot);
    switch (row[3]) {
    case 0: MsgBoardOpen(slot); return;
    case 1:
    case 2: return;
    case 3: MsgBoardOpenPost(slot); return;
    case 4:
        // The client asks once for each listed post, but the summaries go out together on the last
        // request: with 3 posts listed, two requests only count and the third calls MsgBoardList.
        ++rec.cursor;
        if (rec.cursor == rec.count) MsgBoardList(slot);
        return;
    case 5:
        if (!MayPost(ch)) {
            SysMessage(slot, "Thou art not allowed to post messages.");
            return;
        }
        // The scope comes from the character's postingKind, not from the packet.
        MsgBoardPost(slot, ch->postingKind, 0);
        return;
    case 6:
        if (ch->HasGMRights() || srvParms.MSGPOSTREMOVE != 0) MsgBoardRemovePost(slot);
        return;
    default:
        ConsolePrintf(console, "Orvalde: MsgBoardEvent() Unknown msgType:%x for message: %x\n", row[3], row[0]);
        return;
    }
}

// Only tells the player that his post was not taken; nothing is stored. The board is checked as in
// MsgBoardEvent, so a request for some other board gets no answer.
void MsgBoardPostTooLong(int32_t slot) {
    cCharacter* ch = SlotCharacter(slot);
    const uint8_t* row = Row(slot);
    if (ch == nullptr || row[3] != 5 || OpenedBoard(slot, ch, GetBe32(row + 4)) == nullptr) return;
    SysMessage(slot, MayPost(ch) ? "Post failed!" : "Thou art not allowed to post messages.");
}

// Sends two packets, the board itself and the list of its posts, and refills the slot's listed
// serials. Count and cursor start again at 0, so requests left over from an earlier opening no
// longer count.
void MsgBoardOpen(int32_t slot) {
    BoardSlotRecord& rec = SlotBoard(slot);
    cWorldItem* board = FindItemBySerial(rec.board);
    if (board == nullptr) return;
    Bytes display(38, 0);
    display[0] = 0x71;
    PutBe16(&display[1], 38);
    display[3] = 0;
    PutBe32(&display[4], static_cast<uint32_t>(board->serial));
    const char* name = strcmp(board->name, "#") != 0 && board->name[0] != 0 ? board->name : "bulletin board";
    // At most 20 characters go into bytes 8 to 27; the zeros after them close the name.
    memcpy(&display[8], name, strnlen(name, 20));
    display[30] = 0x40;
    display[31] = 0x20;
    display[32] = 0x00;
    display[33] = 0xFF;
    Send(slot, display);

    Bytes list(5, 0);
    list[0] = 0x3C;
    rec.count = 0;
    rec.cursor = 0;
    const std::string bases[3] = {GlobalBoardBase(), RegionBoardBase(BoardRegion(board)),
                                  LocalBoardBase(static_cast<uint32_t>(board->serial))};
    for (const std::string& base : bases) {
        Bytes idx;
        if (!ReadBoardFile(BoardFilePath(base + ".bbi"), &idx)) continue;
        // A file without its header lists nothing; the other scopes still do.
        if (idx.size() < 4) {
            ConsolePrintf(console, "Orvalde: MsgBoardOpen() failed to seek to first message segment in bbi file\n");
            continue;
        }
        // Scopes are read in the order global, regional, local, so when the cap is reached it is
        // the later ones that lose posts.
        for (size_t at = 4; at + kIndexRecordSize <= idx.size() && static_cast<size_t>(rec.count) < kMaxListed;
             at += kIndexRecordSize) {
            if (idx[at + 6] == 0) continue;
            const size_t out = list.size();
            list.insert(list.end(), idx.begin() + static_cast<long>(at),
                        idx.begin() + static_cast<long>(at + kIndexRecordSize));
            // Bytes 13 to 16 of a stored entry may hold a quest's subject. Only the copy sent out
            // gets the serial of the board being looked at.
            PutBe32(&list[out + 13], static_cast<uint32_t>(board->serial));
            rec.listed[rec.count++] = GetBe32(&idx[at]);
        }
    }
    // Size and count are known only now, so the header left empty at the start is filled last.
    PutBe16(&list[1], static_cast<uint32_t>(list.size()));
    PutBe16(&list[3], static_cast<uint32_t>(rec.count));
    Send(slot, list);
}

// Goes through the message files once and sends a summary for each record whose serial was listed
// by MsgBoardOpen. Summaries therefore arrive in file order, not in the order of the requests.
void MsgBoardList(int32_t slot) {
    BoardSlotRecord& rec = SlotBoard(slot);
    const uint32_t named = GetBe32(Row(slot) + 4);
    cWorldItem* board = FindItemBySerial(static_cast<int32_t>(named));
    if (board == nullptr) return;
    const std::string bases[3] = {GlobalBoardBase(), RegionBoardBase(BoardRegion(board)),
                                  LocalBoardBase(static_cast<uint32_t>(board->serial))};
    // A listed post whose message is missing or cut off is passed over, so
    // every other post is still summarised; each one once.
    bool sent[kMaxListed] = {};
    // Keeps the index inside sent even if the slot's count were larger than that array.
    const int32_t count = rec.count < static_cast<int32_t>(kMaxListed) ? rec.count : static_cast<int32_t>(kMaxListed);
    int32_t left = count;
    uint32_t records = 0;
    for (const std::string& base : bases) {
        Bytes file;
        const std::string path = BoardFilePath(base + ".bbp");
        if (!ReadBoardFile(path, &file)) continue;
        cRecordWalk walk(file, path);
        size_t pos = 0, len = 0;
        while (left > 0 && records < kMaxRecords && walk.Next(&pos, &len)) {
            ++records;
            const uint32_t serial = GetBe32(&file[pos + 8]);
            // i ends at count when the serial was not listed or has been sent already, so a second
            // record with the same serial is passed over.
            int32_t i = 0;
            while (i < count && (sent[i] || rec.listed[i] != serial)) ++i;
            if (i < count) {
                size_t at = pos + kRecordHeader;
                int s = 0;
                while (s < 3 && SkipSegment(file, at, pos + len)) ++s;
                if (s < 3) {
                    ConsolePrintf(console, "MsgBoardList() couldn't read in entire segment(%i)\n", s);
                } else {
                    // A summary is the record without its body: the header, author, subject and
                    // date. Length, type and board serial are then rewritten in the copy, because
                    // the record may have been posted from another board.
                    Bytes summary(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(at));
                    summary[3] = 1;
                    PutBe16(&summary[1], static_cast<uint32_t>(summary.size()));
                    PutBe32(&summary[4], named);
                    Send(slot, summary);
                    sent[i] = true;
                    --left;
                }
            }
        }
    }
}

void MsgBoardOpenPost(int32_t slot) {
    const uint8_t* row = Row(slot);
    const uint32_t post = GetBe32(row + 8);
    // Serials are given out from 0x01000000 upwards, so a smaller number has no scope and no file
    // to look in.
    if (post < 0x01000000u) {
        ConsolePrintf(console, "Orvalde: MsgBoardOpenPost() Invalid message SN: %02x%02x%02x%02x", row[8], row[9],
                      row[10], row[11]);
        SysMessage(slot, "Post not valid, please notify GM");
        return;
    }
    cWorldItem* board = FindItemBySerial(static_cast<int32_t>(GetBe32(row + 4)));
    if (board == nullptr) return;
    Bytes file;
    size_t at = 0, len = 0;
    const std::string path = BoardFilePath(BaseForPost(post, board) + ".bbp");
    if (!ReadBoardFile(path, &file) || !FindRecord(file, path, post, &at, &len)) {
        ConsolePrintf(console, "Orvalde: MsgBoardEvent() case 3: message not found \n");
        return;
    }
    // seg is moved past author, subject and date to find the seam where the look bytes are
    // inserted.
    size_t seg = at + kRecordHeader;
    const size_t end = at + len;
    for (int s = 0; s < 3; ++s)
        if (!SkipSegment(file, seg, end)) return;
    // Only 12 header bytes are copied, so the serial of the answered post stays behind. With the
    // 29 look bytes added, the packet is 25 bytes longer than the record: 100 bytes become 125.
    Bytes full(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 12));
    full[3] = 2;
    full.insert(full.end(), file.begin() + static_cast<long>(at + kRecordHeader), file.begin() + static_cast<long>(seg));
    full.insert(full.end(), kLookBytes, kLookBytes + sizeof kLookBytes);
    full.insert(full.end(), file.begin() + static_cast<long>(seg), file.begin() + static_cast<long>(end));
    PutBe16(&full[1], static_cast<uint32_t>(full.size()));
    Send(slot, full);
}

// Despite its name it returns the next serial to give, or 0 on failure. The index header holds the
// last one given, so 0x02000004 leads to 0x02000005, and without an index file the scope's first
// serial is used. Nothing is reserved here; MsgBoardPost writes the new number back.
uint32_t MsgBoardGetMaxMsgSN(int32_t scope, int32_t quest) {
    if (scope < kBoardLocal || scope > kBoardGlobal) {
        ConsolePrintf(console, "MsgBoardGetMaxMsgSN() Invalid post type, aborting post\n");
        return 0;
    }
    const std::string base = BaseOfScope(scope, quest);
    if (base.empty()) return 0;
    const std::string path = BoardFilePath(base + ".bbi");
    Bytes idx;
    uint32_t serial = FirstBoardSerial(scope);
    if (ReadBoardFile(path, &idx)) {
        if (idx.size() < 4) {
            ConsolePrintf(console, "MsgBoardGetMaxMsgSN() Could not get MaxSN from %s\n", path.c_str());
            return 0;
        }
        serial = GetBe32(&idx[0]) + 1;
    }
    // This catches both a full range and a header that does not belong to the scope: a header of 0
    // gives serial 1, which lies below each range.
    if (serial > LastBoardSerial(scope) || serial < FirstBoardSerial(scope)) {
        ConsolePrintf(console, "MsgBoardGetMaxMsgSN() Max posts reached in %s\n", path.c_str());
        return 0;
    }
    return serial;
}

// With quest 0 the post is read from the slot's packet; otherwise the shared buffer is used as the
// caller left it. A quest post may come with a negative slot, in which case nobody is told of a
// failure. Returns the new serial, or 0 when nothing was posted.
uint32_t MsgBoardPost(int32_t slot, int32_t scope, int32_t quest) {
    if (quest == 0) {
        const uint8_t* row = Row(slot);
        if (!AcceptPostPacket(row, receiveRecords[slot].length)) {
            SysMessage(slot, "Post failed!");
            return 0;
        }
        const uint32_t answered = GetBe32(&msgBoardPostBuffer[8]);
        // Answering 0x02000007 is refused and answering 0x03000007 is allowed. A top byte of 0x80
        // or more is let through as well.
        if (answered != 0 && msgBoardPostBuffer[8] < 0x80 && answered < 0x03000000u) {
            SysMessage(slot, "You can not reply to global or regional posts");
            return 0;
        }
    }
    if (scope < kBoardLocal || scope > kBoardGlobal) {
        ConsolePrintf(console, "MsgBoardPost() Invalid post type, aborting post\n");
        if (slot >= 0) SysMessage(slot, "Invalid post type!");
        return 0;
    }
    size_t subjectAt = 0, bodyAt = 0;
    const size_t bodyEnd = PostBodyEnd(&subjectAt, &bodyAt);
    const uint32_t serial = bodyEnd != 0 ? MsgBoardGetMaxMsgSN(scope, quest) : 0;
    if (serial == 0) {
        ConsolePrintf(console, "MsgBoardPost() Could not retrieve a valid message serial number\n");
        if (slot >= 0) SysMessage(slot, "Post failed!");
        return 0;
    }
    const std::string base = BaseOfScope(scope, quest);
    const std::string indexPath = BoardFilePath(base + ".bbi");
    const std::string messagePath = BoardFilePath(base + ".bbp");
    int yday = 0, hour = 0, minute = 0;
    CurrentDay(&yday, &hour, &minute);

    Bytes record(kRecordHeader, 0);
    // Takes over the first 8 bytes of the post, type and board serial included; the length among
    // them is replaced once the record is complete.
    memcpy(record.data(), msgBoardPostBuffer, 8);
    PutBe32(&record[8], serial);
    if (quest == 0) memcpy(&record[12], &msgBoardPostBuffer[8], 4);
    const cCharacter* poster = quest == 0 ? SlotCharacter(slot) : nullptr;
    // A quest post has no poster and gets an empty author, which is still a segment, since readers
    // expect three of them before the body.
    AppendSegment(record, poster != nullptr ? poster->name : "", 50);
    record.insert(record.end(), msgBoardPostBuffer + subjectAt, msgBoardPostBuffer + bodyAt);
    char date[32];
    snprintf(date, sizeof date, "Day %i @ %i:%02i", yday, hour, minute);
    AppendSegment(record, date, sizeof date);
    record.insert(record.end(), msgBoardPostBuffer + bodyAt, msgBoardPostBuffer + bodyEnd);
    // The length field has 16 bits; a larger record would be stored with a wrong length and could
    // not be read back.
    if (record.size() > 0xFFFF) {
        if (slot >= 0) SysMessage(slot, "Post failed!");
        return 0;
    }
    PutBe16(&record[1], static_cast<uint32_t>(record.size()));

    Bytes entry(kIndexRecordSize, 0);
    PutBe32(&entry[0], serial);
    entry[4] = 0x0E;
    entry[5] = 0x0B;
    // For a player's post this is the packet type 5. Any value but 0 marks the entry as present,
    // so a quest's caller must not leave byte 3 of the buffer at 0.
    entry[6] = msgBoardPostBuffer[3];
    PutBe16(&entry[7], static_cast<uint32_t>(yday));
    // Stored where MarkBoardIndexRemoved looks with bySubject, so a quest's post can be taken down
    // by the serial of its subject.
    if (quest != 0) memcpy(&entry[13], &msgBoardPostBuffer[4], 4);

    Bytes oldMessages, index;
    const bool hadMessages = ReadBoardFile(messagePath, &oldMessages);
    if (!ReadBoardFile(indexPath, &index)) {
        ConsolePrintf(console, "MsgBoardGetMaxMsgSN() bbi not found. Creating file %s\n", indexPath.c_str());
        index.assign(4, 0);
    }
    if (index.size() < 4) {
        ConsolePrintf(console, "MsgBoardGetMaxMsgSN() Could not get MaxSN from %s\n", indexPath.c_str());
        if (slot >= 0) SysMessage(slot, "Post failed!");
        return 0;
    }
    // The new entry has to start on an entry boundary; behind a partial one it would be read
    // shifted and listed as nonsense.
    CutPartialTail(index, WholeIndexSize(index), indexPath);
    // A copy is changed so that oldMessages still holds the original bytes if the index cannot be
    // written below.
    Bytes messages = oldMessages;
    CutPartialTail(messages, WholeMessagesSize(messages, messagePath), messagePath);
    messages.insert(messages.end(), record.begin(), record.end());
    // The message is written before the index. If this step fails, the index does not yet name the
    // post and the serial stays free.
    if (!WriteBoardFile(messagePath, messages)) {
        ConsolePrintf(console, "MsgBoardPost() Unable to open bbp file, aborting post\n");
        if (slot >= 0) SysMessage(slot, "Post failed!");
        return 0;
    }
    // Header and entry go out in the same write, so the last serial given and the list of posts
    // stay in step.
    PutBe32(&index[0], serial);
    index.insert(index.end(), entry.begin(), entry.end());
    if (!WriteBoardFile(indexPath, index)) {
        ConsolePrintf(console, "MsgBoardGetMaxMsgSN() Error writing to bbi file, aborting post\n");
        // The message record goes again, or its serial would be given twice.
        if (hadMessages)
            WriteBoardFile(messagePath, oldMessages);
        else
            unlink(messagePath.c_str());
        if (slot >= 0) SysMessage(slot, "Post failed!");
        return 0;
    }
    // Tells the client of the new entry and makes it the only listed post. The next summary
    // request then brings the cursor to 1, equal to the count, and MsgBoardList sends just this
    // one.
    if (quest == 0 && slot >= 0) {
        Bytes added(20, 0);
        added[0] = 0x25;
        PutBe32(&added[1], serial);
        added[5] = 0x0E;
        added[6] = 0xB0;
        memcpy(&added[14], &msgBoardPostBuffer[4], 4);
        Send(slot, added);
        BoardSlotRecord& rec = SlotBoard(slot);
        rec.listed[0] = serial;
        rec.count = 1;
        rec.cursor = 0;
    }
    return serial;
}

// Removes the post from the index only; its record stays in the message file. The client is told
// to drop the entry after the index has been written.
void MsgBoardRemovePost(int32_t slot) {
    const uint8_t* row = Row(slot);
    const uint32_t post = GetBe32(row + 8);
    cWorldItem* board = FindItemBySerial(static_cast<int32_t>(GetBe32(row + 4)));
    if (board == nullptr) return;
    const std::string path = BoardFilePath(BaseForPost(post, board) + ".bbi");
    Bytes idx;
    // Read here only to answer the player when the index is missing or too short;
    // MarkBoardIndexRemoved reads the file again for the change itself.
    if (!ReadBoardFile(path, &idx) || idx.size() < 4) {
        ConsolePrintf(console, "Orvalde: MsgBoardRemovePost() failed to seek first message seg in bbi\n");
        SysMessage(slot, "Failed to find post to be removed.");
        return;
    }
    if (!MarkBoardIndexRemoved(path, post, false)) {
        ConsolePrintf(console, "Orvalde: MsgBoardRemovePost() Could not find message to mark deleted\n");
        return;
    }
    SysMessage(slot, "Post removed.");
    uint8_t removed[5] = {0x1D};
    PutBe32(removed + 1, post);
    SendPacketImage(slot, removed, sizeof removed);
}

// Without a global index there is nothing to remove, and that counts as success. False means the
// index is too short, the serial is not in it, or the changed file could not be written.
bool MsgBoardRemoveGlobalPostBySerial(uint32_t serial) {
    const std::string path = BoardFilePath(GlobalBoardBase() + ".bbi");
    Bytes idx;
    if (!ReadBoardFile(path, &idx)) return true;
    if (idx.size() < 4) {
        ConsolePrintf(console, "Orvalde: MsgBoardRemoveGlobalPostBySerial() failed to seek first message seg in bbi\n");
        return false;
    }
    if (MarkBoardIndexRemoved(path, serial, false)) return true;
    ConsolePrintf(console, "Orvalde: MsgBoardRemoveGlobalPostBySerial() Could not find message to mark deleted\n");
    return false;
}
