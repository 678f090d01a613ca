/*
 * Serves books to clients and keeps the written ones in files of fixed-size records. An item's
 * morex selects the kind: 666 is a book whose pages the client may send in, 999 a file that is
 * read page by page, and other values take their text from script sections. Opening a book notes
 * its serial in the slot's edit state, and later page and header packets are checked against it. A
 * changed title or author waits in that state until StorePage writes it together with a page.
 * Writers load the whole file, change records in memory and replace the file in one go.
 */
#include "interact/books.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "net/dispatch.h"
#include "net/packetbuilder.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "world/items.h"
#include "world/pointer.h"

cBooks* bookManager = nullptr;

namespace {

constexpr int32_t kMaxKeywordLines = 66666;
constexpr int32_t kMaxKeywords = 6666;
constexpr int32_t kMaxPageLines = 66665;
constexpr int32_t kMaxExamined = 66665;
// The title record starts at 0, the author at 62 and the page count at 94. The count's five bytes
// end at 98, so the pages start at 99.
constexpr uint32_t kTitleAt = 0;
constexpr uint32_t kAuthorAt = 62;
constexpr uint32_t kCountAt = 94;
constexpr uint32_t kCountBytes = 5;
constexpr uint32_t kLineBytes = 34;
// A 0x66 page: number and line count, then its lines.
constexpr uint32_t kPageHead = 4;

uint32_t LineOffset(int32_t page, int32_t line) {
    return static_cast<uint32_t>(273 * page + 34 * line - 207);
}

// The size for a book without a file yet: morey when it is 1 to 255, else 16. Once the file
// exists, its own count record decides.
uint32_t PagesOf(const cWorldItem* book) {
    return book->morey >= 1 && book->morey <= 255 ? static_cast<uint32_t>(book->morey) : 16u;
}

void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Control characters never reach a file or another client.
void Blank(char* text, size_t n) {
    // Zeros stay, since they end the text. The cast to unsigned keeps bytes from 0x80 up from
    // looking negative and being taken for control characters.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c != 0 && (c < 0x20 || c == 0x7F)) text[i] = ' ';
    }
}

// A record of `size` bytes: the text cut to size - 2, its zero, blanks and "\n".
void PutText(std::vector<uint8_t>& file, uint32_t at, uint32_t size, const char* text) {
    // In a 34-byte record at most 32 characters survive. "abc" puts its zero at byte 3, blanks at
    // 4 to 32 and the newline at 33.
    const size_t n = strnlen(text, size - 2);
    memset(file.data() + at, ' ', size);
    memcpy(file.data() + at, text, n);
    file[at + n] = 0;
    file[at + size - 1] = '\n';
}

// Missing is kept apart from Failed so that a book that exists but cannot be read is not replaced
// by an empty one.
enum class eLoad { Loaded, Missing, Failed };

eLoad LoadFile(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return errno == ENOENT || errno == ENOTDIR ? eLoad::Missing : eLoad::Failed;
    out->clear();
    uint8_t chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before fclose.
    const bool bad = ferror(f) != 0;
    fclose(f);
    return bad ? eLoad::Failed : eLoad::Loaded;
}

// The file's bytes for a writer: the file itself, or a new book when there
// is none yet. False (and 'E') when it cannot be had.
bool LoadForWrite(const cWorldItem* book, std::vector<uint8_t>* file) {
    const std::string path = cBooks::BookFileName(book);
    switch (LoadFile(path, file)) {
    case eLoad::Loaded: return true;
    // The new layout exists in memory only; nothing reaches the disk until Save.
    case eLoad::Missing: *file = cBooks::NewBookLayout(book); return true;
    case eLoad::Failed: break;
    }
    LOG('E', "couldnt write to bok file\n");
    return false;
}

// Replaces the file at once, so a crash never leaves half a record.
bool Save(const cWorldItem* book, const std::vector<uint8_t>& file, bool created) {
    const std::string path = cBooks::BookFileName(book);
    cAtomicFile out;
    if (!out.Open(path)) {
        // The created flag only chooses the log message; the file is written the same way in both
        // cases.
        if (created) LOG('E', "cant create new book file: %s\n", path.c_str());
        else LOG('E', "couldnt write to bok file\n");
        return false;
    }
    if (!out.Write(file.data(), file.size()) || !out.Commit()) {
        LOG('E', "coudnt write to book file\n");
        return false;
    }
    return true;
}

bool Exists(const cWorldItem* book) {
    FILE* f = fopen(cBooks::BookFileName(book).c_str(), "rb");
    if (f == nullptr) return false;
    fclose(f);
    return true;
}

// `size` bytes of the file from `at`, cut after the first zero; false (and
// 'E') when they cannot be read.
bool ReadRecord(const cWorldItem* book, uint32_t at, uint32_t size, std::string* out) {
    out->clear();
    FILE* f = fopen(cBooks::BookFileName(book).c_str(), "rb");
    if (f == nullptr) {
        LOG('E', "couldnt read bok file\n");
        return false;
    }
    if (fseek(f, static_cast<long>(at), SEEK_SET) != 0) {
        fclose(f);
        LOG('E', "failed to seek to bok file\n");
        return false;
    }
    // Callers must ask for at most these 64 bytes. A record cut short by the end of the file
    // counts as a failure and leaves the result empty.
    char bytes[64] = {};
    const size_t got = fread(bytes, 1, size, f);
    fclose(f);
    if (got != size) {
        LOG('E', "coudnt write to book file\n");
        return false;
    }
    out->assign(bytes, strnlen(bytes, size));
    return true;
}

// The record must lie inside the file a writer found.
bool Inside(const std::vector<uint8_t>& file, uint32_t at, uint32_t size) {
    if (at + size <= file.size()) return true;
    LOG('E', "failed to seek to bok file\n");
    return false;
}

// How many pages a book file has, or would have when written now.
int32_t FilePages(const cWorldItem* book) {
    return Exists(book) ? cBooks::ReadPageCount(book) : static_cast<int32_t>(PagesOf(book));
}

// The lines of an open section up to its "}"; the script is closed after.
std::vector<std::string> SectionLines(cScript* script, int32_t most) {
    std::vector<std::string> lines;
    for (int32_t n = 0; n < most; ++n) {
        script->ReadLine();
        if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
        lines.emplace_back(scriptToken);
    }
    script->Close();
    return lines;
}

void SendPacket(int32_t slot, const std::vector<uint8_t>& packet) {
    // The builder is given the id and the size, so these bytes are left out of the data: id and
    // two length bytes for 0x66, the id alone for others.
    const uint32_t head = packet[0] == 0x66 ? 3u : 1u;
    packetBuilder.StartPacketConstruction(packet[0], static_cast<uint16_t>(packet.size()));
    if (!packetBuilder.open) return;
    packetBuilder.AddPacketData(packet.data() + head, static_cast<uint16_t>(packet.size() - head));
    packetBuilder.finishpacket(slot);
}

void SendHeader(int32_t slot, const cWorldItem* book, uint8_t writable, uint8_t flag, uint16_t pages,
                const std::string& title, const std::string& author) {
    // Layout: id, serial at 1, writable at 5, flag at 6, page count at 7, title at 9, author at
    // 69. The zero fill ends texts shorter than their field.
    std::vector<uint8_t> p(99, 0);
    p[0] = 0x93;
    WriteU32BE(static_cast<uint32_t>(book->serial), p.data() + 1);
    p[5] = writable;
    p[6] = flag;
    Put16(p.data() + 7, pages);
    memcpy(p.data() + 9, title.data(), std::min<size_t>(title.size(), kBookTitleChars));
    memcpy(p.data() + 69, author.data(), std::min<size_t>(author.size(), kBookAuthorChars));
    SendPacket(slot, p);
}

// One page: its number, line count and lines, each with its zero.
void AppendPage(std::vector<uint8_t>& p, int32_t page, const std::vector<std::string>& lines) {
    // An offset rather than a pointer, because growing the vector can move its bytes.
    const size_t at = p.size();
    p.resize(at + kPageHead);
    Put16(p.data() + at, static_cast<uint32_t>(page));
    Put16(p.data() + at + 2, static_cast<uint32_t>(lines.size()));
    for (const std::string& l : lines) {
        p.insert(p.end(), l.begin(), l.end());
        p.push_back(0);
    }
}

std::vector<uint8_t> PagesPacket(const cWorldItem* book) {
    // The nine-byte head: id, length at 1, serial at 3, page count at 7. Length and count stay 0
    // until FinishPages, which must come after the last AppendPage.
    std::vector<uint8_t> p(9, 0);
    p[0] = 0x66;
    WriteU32BE(static_cast<uint32_t>(book->serial), p.data() + 3);
    return p;
}

void FinishPages(int32_t slot, std::vector<uint8_t>& p, uint32_t count) {
    Put16(p.data() + 1, static_cast<uint32_t>(p.size()));
    Put16(p.data() + 7, count);
    SendPacket(slot, p);
}

std::vector<std::string> FileLines(const cWorldItem* book, int32_t page) {
    std::vector<std::string> lines;
    // A line that cannot be read comes back empty, so a page has its full number of lines in any
    // case.
    for (int32_t l = 1; l <= kBookLinesPerPage; ++l) lines.push_back(cBooks::ReadLine(book, page, l));
    return lines;
}

// Forgets unsaved edits. The '~' filling is not written as title or author while headerEdited is
// false, and pageBytes 0 marks the page as empty.
void FillEdit(BookEditState& e) {
    memset(e.author, '~', sizeof e.author);
    memset(e.title, '~', sizeof e.title);
    memset(e.page, '~', sizeof e.page - 1);
    e.page[sizeof e.page - 1] = 0;
    e.pageBytes = 0;
    e.headerEdited = false;
}

bool LiveSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

}  // namespace

cBooks::cBooks() : edit_("books") {
    for (uint32_t s = 0; s < kSlotCount; ++s) ResetSlot(static_cast<int32_t>(s));
}

cBooks::~cBooks() = default;

void cBooks::ResetSlot(int32_t slot) {
    if (!LiveSlot(slot)) return;
    BookEditState& e = edit_[static_cast<uint32_t>(slot)];
    FillEdit(e);
    // -1 means no book: openSerial is the one the slot may write, shownSerial the one it may read.
    e.openSerial = -1;
    e.shownSerial = -1;
}

void cBooks::ShiftSlots(int32_t freed, int32_t count) {
    if (!LiveSlot(freed) || count > static_cast<int32_t>(kSlotCount)) return;
    // Moves the later slots down by one, lowest first so none is overwritten before it is copied.
    // With freed 2 and count 5, slot 3 goes to 2 and 4 to 3, then slot 4 is reset.
    for (int32_t k = freed; k <= count - 2; ++k)
        edit_[static_cast<uint32_t>(k)] = edit_[static_cast<uint32_t>(k + 1)];
    // The slot given up holds nobody's book any more.
    if (count >= 1) ResetSlot(count - 1);
}

// ---- script books ----

void cBooks::OpenScriptBook(int32_t slot, cWorldItem* book) {
    if (book == nullptr) return;
    cScript* script = OpenNumberedSection(SLOT_MISC, "BOOK", static_cast<int32_t>(book->GetMore()));
    if (script == nullptr) return;
    int32_t pages = 0;
    std::string title;
    std::string author;
    for (int32_t n = 0; n < kMaxPageLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "PAGES") == 0) pages = atoi(scriptValue);
        else if (strcmp(scriptToken, "TITLE") == 0) title = scriptValue;
        else if (strcmp(scriptToken, "AUTHOR") == 0) author = scriptValue;
    }
    script->Close();
    // Without this note HandleBookPage would refuse the page requests that follow the header.
    if (LiveSlot(slot)) edit_[static_cast<uint32_t>(slot)].shownSerial = book->serial;
    SendHeader(slot, book, 0, 0, static_cast<uint16_t>(pages & 0xFF), title, author);
}

// Finds a page in two steps: the book's section lists PAGE lines, and the value of the requested
// one names the section with the text. For page 3, a third line with value 12 leads to section
// "PAGE 12". The name is copied before the second section is opened, since reading overwrites
// scriptValue.
void cBooks::SendScriptBookPage(int32_t slot, cWorldItem* book, int32_t page) {
    if (book == nullptr || page < 1) return;
    cScript* script = OpenNumberedSection(SLOT_MISC, "BOOK", static_cast<int32_t>(book->GetMore()));
    if (script == nullptr) return;
    // The page-th PAGE line of the section; a request past them finds none.
    std::string name;
    int32_t found = 0;
    for (int32_t n = 0; n < kMaxKeywordLines * 2 && found < kMaxKeywords; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "PAGE") != 0) continue;
        if (++found == page) {
            name = std::string("PAGE ") + scriptValue;
            break;
        }
    }
    script->Close();
    if (name.empty()) return;
    cScript* text = OpenNamedSection(SLOT_MISC, name.c_str());
    if (text == nullptr) return;
    const std::vector<std::string> lines = SectionLines(text, kMaxPageLines);
    std::vector<uint8_t> p = PagesPacket(book);
    AppendPage(p, page, lines);
    // A page is not split over packets, so one that is too large is logged and not sent.
    if (p.size() >= packetBuilder.capacity) {
        LOG('E', "page %i of book %i does not fit one packet\n", page, static_cast<int32_t>(book->GetMore()));
        return;
    }
    FinishPages(slot, p, 1);
}

// ---- book files ----

void cBooks::OpenWritableBook(int32_t slot, cWorldItem* book, int32_t writable) {
    if (book == nullptr || !LiveSlot(slot)) return;
    const bool exists = Exists(book);
    std::string title;
    std::string author;
    int32_t pages = static_cast<int32_t>(PagesOf(book));
    if (exists) {
        title = ReadTitle(book);
        author = ReadAuthor(book);
        pages = ReadPageCount(book);
    }
    BookEditState& e = edit_[static_cast<uint32_t>(slot)];
    // Opening a book drops header edits still waiting from the previous one, so they cannot end up
    // in this file.
    FillEdit(e);
    // A read-only opening also takes back the right to write a book opened earlier.
    e.openSerial = writable != 0 ? book->serial : -1;
    e.shownSerial = book->serial;
    SendHeader(slot, book, writable != 0 ? 1 : 0, 1, static_cast<uint16_t>(pages), title, author);
    // A read-only book gets just its header here and its pages on request. A book without a file
    // has no lines to send.
    if (writable == 0 || !exists) return;
    // As many packets as the builder takes: 255 full pages need three.
    std::vector<uint8_t> p = PagesPacket(book);
    uint32_t count = 0;
    for (int32_t page = 1; page <= pages; ++page) {
        std::vector<uint8_t> one;
        AppendPage(one, page, FileLines(book, page));
        // The test on count keeps a packet without pages from going out. ReadPageCount gives at
        // least 1, so the final FinishPages has a page to send as well.
        if (count > 0 && p.size() + one.size() >= packetBuilder.capacity) {
            FinishPages(slot, p, count);
            p = PagesPacket(book);
            count = 0;
        }
        p.insert(p.end(), one.begin(), one.end());
        ++count;
    }
    FinishPages(slot, p, count);
}

void cBooks::SendBookFilePage(int32_t slot, cWorldItem* book, int32_t page) {
    if (book == nullptr || !Exists(book)) return;
    if (page < 1 || page > ReadPageCount(book)) return;
    std::vector<uint8_t> p = PagesPacket(book);
    AppendPage(p, page, FileLines(book, page));
    FinishPages(slot, p, 1);
}

// The same packet asks for a page or delivers one, depending on the book's morex. Thirteen bytes
// are the least that hold the head, the page number at 9 and the line count at 11.
void cBooks::HandleBookPage(int32_t slot) {
    if (!LiveSlot(slot)) return;
    const uint8_t* row = buffer[static_cast<uint32_t>(slot)].Data();
    const uint32_t length = ReceivedLength(slot, 0x66);
    if (length < 13) return;
    cWorldItem* book = FindItemBySerial(static_cast<int32_t>(ReadU32BE(row + 3)));
    if (book == nullptr) return;
    const int32_t page = Get16(row + 9);
    const int32_t lines = Get16(row + 11);
    // Pages go only to a reader the book was opened for, never by serial alone.
    if (book->morex != 666 && edit_[static_cast<uint32_t>(slot)].shownSerial != book->serial) {
        DropPacket(slot, 0x66, "a page request for a book this connection did not open");
        return;
    }
    if (book->morex == 666) {
        BookEditState& e = edit_[static_cast<uint32_t>(slot)];
        if (e.openSerial != book->serial) {
            DropPacket(slot, 0x66, "a page for a book this connection did not open for writing");
            return;
        }
        // FilePages covers a book that has no file yet, so its first page can be checked before
        // anything is written.
        if (page < 1 || page > FilePages(book) || lines > kBookLinesPerPage) {
            DropPacket(slot, 0x66, "a page outside the book or more than 8 lines");
            return;
        }
        // The copy is cut to the buffer. pageBytes must be set with it, as bytes of an earlier,
        // longer page may remain behind the new ones.
        const uint32_t n = std::min(length - 13, kBookPageBuffer);
        memcpy(e.page, row + 13, n);
        e.pageBytes = n;
        StorePage(slot, book, page, lines);
    } else if (book->morex == 999) {
        SendBookFilePage(slot, book, page);
    } else {
        SendScriptBookPage(slot, book, page);
    }
}

void cBooks::HandleBookHeader(int32_t slot) {
    if (!LiveSlot(slot)) return;
    const uint8_t* row = buffer[static_cast<uint32_t>(slot)].Data();
    BookEditState& e = edit_[static_cast<uint32_t>(slot)];
    const int32_t serial = static_cast<int32_t>(ReadU32BE(row + 1));
    // The test for -1 is needed because a packet serial of 0xFFFFFFFF converts to -1 and would
    // match a slot with no open book.
    if (e.openSerial == -1 || e.openSerial != serial) {
        DropPacket(slot, 0x93, "a header for a book this connection did not open for writing");
        return;
    }
    // Each text ends at its zero or its field, never in the next one.
    const size_t t = strnlen(reinterpret_cast<const char*>(row + 9), kBookTitleChars);
    memcpy(e.title, row + 9, t);
    e.title[t] = 0;
    Blank(e.title, t);
    const size_t a = strnlen(reinterpret_cast<const char*>(row + 69), kBookAuthorChars);
    memcpy(e.author, row + 69, a);
    e.author[a] = 0;
    Blank(e.author, a);
    // Nothing is written yet; the next StorePage for this slot puts the header into the file.
    e.headerEdited = true;
}

void cBooks::StorePage(int32_t slot, cWorldItem* book, int32_t page, int32_t lines) {
    if (book == nullptr || !LiveSlot(slot)) return;
    BookEditState& e = edit_[static_cast<uint32_t>(slot)];
    std::vector<uint8_t> file;
    if (!LoadForWrite(book, &file)) return;
    // Has to be asked before Save, which creates the file.
    const bool created = !Exists(book);
    if (e.headerEdited) {
        // The author record lies behind the title, so this one check covers both.
        if (!Inside(file, kAuthorAt, kBookAuthorBuffer)) return;
        // The whole buffers are copied, including what follows their zero; readers stop at the
        // zero. The last byte is then set to the newline that ends each record.
        memcpy(file.data() + kTitleAt, e.title, kBookTitleBuffer);
        file[kTitleAt + kBookTitleBuffer - 1] = '\n';
        memcpy(file.data() + kAuthorAt, e.author, kBookAuthorBuffer);
        file[kAuthorAt + kBookAuthorBuffer - 1] = '\n';
    }
    // The lines lie within the bytes the packet brought, split at zeros.
    const uint32_t end = std::min<uint32_t>(e.pageBytes, kMaxExamined);
    uint32_t at = 0;
    // Two zeros in a row make an empty line: "Hi", 0, 0, "Yo", 0 gives "Hi", "" and "Yo". If the
    // packet holds fewer lines than it announces, the remaining ones keep their old text in the
    // file.
    for (int32_t l = 1; l <= lines && l <= kBookLinesPerPage && at < end; ++l) {
        uint32_t stop = at;
        while (stop < end && e.page[stop] != 0) ++stop;
        char text[kBookLineChars + 1];
        const uint32_t n = std::min<uint32_t>(stop - at, kBookLineChars);
        memcpy(text, e.page + at, n);
        text[n] = 0;
        Blank(text, n);
        const uint32_t off = LineOffset(page, l);
        // Leaving here discards all changes made in memory, the header included, because nothing
        // has been saved.
        if (!Inside(file, off, kLineBytes)) return;
        PutText(file, off, kLineBytes, text);
        // Continues behind the zero even when the line was cut, so the surplus does not spill into
        // the next line.
        at = stop + 1;
    }
    // After a failed save the flag stays set, and the next page tries to write the header again.
    if (Save(book, file, created)) e.headerEdited = false;
}

std::string cBooks::BookFileName(const cWorldItem* book) {
    char name[32];
    // The serial as eight hex digits: 18 gives "00000012.bok".
    snprintf(name, sizeof name, "%08x.bok", static_cast<unsigned>(book->serial));
    return JoinPath(NormalisePath(srvParms.PATH), name);
}

void cBooks::DeleteBookFile(const cWorldItem* book) {
    if (book == nullptr) return;
    std::remove(BookFileName(book).c_str());
}

// Builds an empty book in memory: blanks throughout, "." as title and author, the page count, then
// a newline before each page and empty line records.
std::vector<uint8_t> cBooks::NewBookLayout(const cWorldItem* book) {
    const uint32_t pages = PagesOf(book);
    std::vector<uint8_t> file(kBookHeaderBytes + kBookPageBytes * pages, ' ');
    PutText(file, kTitleAt, kBookTitleBuffer, ".");
    PutText(file, kAuthorAt, kBookAuthorBuffer, ".");
    // The five-byte record holds three digits, a zero and the newline, just enough for 255.
    PutText(file, kCountAt, kCountBytes, std::to_string(pages).c_str());
    for (uint32_t p = 1; p <= pages; ++p) {
        file[kBookHeaderBytes + (p - 1) * kBookPageBytes] = '\n';
        for (int32_t l = 1; l <= kBookLinesPerPage; ++l) {
            const uint32_t off = LineOffset(static_cast<int32_t>(p), l);
            PutText(file, off, kLineBytes, "");
            file[off + 1] = 0;
        }
    }
    return file;
}

// Replaces a file that is already there, so its text is lost.
bool cBooks::CreateBookFile(const cWorldItem* book) {
    if (book == nullptr) return false;
    return Save(book, NewBookLayout(book), true);
}

std::string cBooks::ReadTitle(const cWorldItem* book) {
    std::string t;
    // The result is not checked: a failed read has been logged and leaves the text empty.
    ReadRecord(book, kTitleAt, kBookTitleChars + 1, &t);
    return t;
}

std::string cBooks::ReadAuthor(const cWorldItem* book) {
    std::string a;
    ReadRecord(book, kAuthorAt, kBookAuthorChars + 1, &a);
    return a;
}

// A record that cannot be read counts as one page. One that holds no number, or a number outside 1
// to 255, counts as 255.
int32_t cBooks::ReadPageCount(const cWorldItem* book) {
    std::string c;
    if (!ReadRecord(book, kCountAt, kCountBytes, &c)) return 1;
    const int32_t n = atoi(c.c_str());
    return n >= 1 && n <= 255 ? n : 255;
}

std::string cBooks::ReadLine(const cWorldItem* book, int32_t page, int32_t line) {
    std::string l;
    // Tests against the format's limits, not this book's size; a page behind the end of the file
    // fails in ReadRecord and comes back empty.
    if (page < 1 || page > 255 || line < 1 || line > kBookLinesPerPage) return l;
    ReadRecord(book, LineOffset(page, line), kBookLineChars + 1, &l);
    return l;
}

bool cBooks::WriteTitle(const cWorldItem* book, const char* title) {
    std::vector<uint8_t> file;
    if (book == nullptr || !LoadForWrite(book, &file) || !Inside(file, kTitleAt, kBookTitleBuffer)) return false;
    const bool created = !Exists(book);
    PutText(file, kTitleAt, kBookTitleBuffer, title);
    // Runs after PutText and stops short of the record's end, since Blank would turn the closing
    // newline into a blank.
    Blank(reinterpret_cast<char*>(file.data() + kTitleAt), kBookTitleChars);
    return Save(book, file, created);
}

bool cBooks::WriteAuthor(const cWorldItem* book, const char* author) {
    std::vector<uint8_t> file;
    if (book == nullptr || !LoadForWrite(book, &file) || !Inside(file, kAuthorAt, kBookAuthorBuffer)) return false;
    const bool created = !Exists(book);
    PutText(file, kAuthorAt, kBookAuthorBuffer, author);
    Blank(reinterpret_cast<char*>(file.data() + kAuthorAt), kBookAuthorChars);
    return Save(book, file, created);
}

// Changes one line and rewrites the whole file. Pages up to 255 pass the first test, and Inside
// then refuses those the file does not have. The text must not be null.
bool cBooks::WriteLine(const cWorldItem* book, int32_t page, int32_t line, const char* text) {
    if (book == nullptr || page < 1 || page > 255 || line < 1 || line > kBookLinesPerPage) return false;
    std::vector<uint8_t> file;
    if (!LoadForWrite(book, &file)) return false;
    const uint32_t off = LineOffset(page, line);
    if (!Inside(file, off, kLineBytes)) return false;
    const bool created = !Exists(book);
    PutText(file, off, kLineBytes, text);
    Blank(reinterpret_cast<char*>(file.data() + off), kBookLineChars);
    return Save(book, file, created);
}
