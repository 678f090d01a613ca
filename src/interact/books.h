#pragma once
// Books: read-only books whose text lies in misc.scp ("BOOK %i" and its
// "PAGE %s" sections), writable books (MOREX 666) whose players write them
// into one file per book, and read-only views of such files (MOREX 999).
// The client shows a book after a header 0x93 and asks for pages with 0x66;
// a writable book's edited header (0x93) and pages (0x66) come back.
//
// Book file "%08x.bok" (the serial), fixed records: title 62 bytes at 0
// (60 characters, zero, padding, "\n" at 61), author 32 bytes at 62 (30,
// zero, padding, "\n" at 31), page count 5 bytes at 94 ("%d", zero, "\n"
// at 4), then per page p a "\n" at 99 + (p - 1) * 273 and eight lines of
// 34 bytes (32 characters, zero, padding, "\n" at 33).
#include <cstdint>
#include <string>
#include <vector>

#include "core/CArray.h"
#include "core/globalstate.h"

class cWorldItem;

constexpr uint32_t kBookAuthorBuffer = 32;
constexpr uint32_t kBookTitleBuffer = 62;
constexpr uint32_t kBookPageBuffer = 512;
constexpr int32_t kBookLinesPerPage = 8;
constexpr int32_t kBookLineChars = 32;
constexpr int32_t kBookTitleChars = 60;
constexpr int32_t kBookAuthorChars = 30;
// Header records, then 273 bytes per page.
constexpr uint32_t kBookHeaderBytes = 99;
constexpr uint32_t kBookPageBytes = 273;

// What a connection is editing: the buffers the client's header and page
// fill, the writable book it opened (the only one it may write) and the
// book last shown to it (the only one whose pages it is sent).
struct BookEditState {
    char author[kBookAuthorBuffer];
    char title[kBookTitleBuffer];
    char page[kBookPageBuffer];
    uint32_t pageBytes = 0;    // bytes of the last page packet in `page`
    bool headerEdited = false;
    int32_t openSerial = -1;   // the writable book opened, -1 none
    int32_t shownSerial = -1;  // the book whose header was sent, -1 none
};

class cBooks {
public:
    cBooks();
    virtual ~cBooks();
    cBooks(const cBooks&) = delete;
    cBooks& operator=(const cBooks&) = delete;

    void OpenScriptBook(int32_t slot, cWorldItem* book);
    // `writable` 1 for MOREX 666 (all pages follow), 0 for a view.
    void OpenWritableBook(int32_t slot, cWorldItem* book, int32_t writable);
    void SendScriptBookPage(int32_t slot, cWorldItem* book, int32_t page);
    void SendBookFilePage(int32_t slot, cWorldItem* book, int32_t page);
    // Client packets 0x66 and 0x93 in the slot's row.
    void HandleBookPage(int32_t slot);
    void HandleBookHeader(int32_t slot);
    // Writes the slot's pending header and its page buffer as `page`.
    void StorePage(int32_t slot, cWorldItem* book, int32_t page, int32_t lines);

    // A new connection in the slot starts with nothing open.
    void ResetSlot(int32_t slot);
    // Slot compaction: slots freed+1 .. count-1 move down by one.
    void ShiftSlots(int32_t freed, int32_t count);
    const BookEditState& Edit(int32_t slot) const { return edit_[static_cast<uint32_t>(slot)]; }

    // "%08x.bok" of the serial, inside the configured book folder.
    static std::string BookFileName(const cWorldItem* book);
    // Removes the book's file; a missing file is no error.
    static void DeleteBookFile(const cWorldItem* book);

    // The file as a new book: empty title and author ("."), the page count
    // of MOREY (1 to 255, else 16) and empty pages.
    static std::vector<uint8_t> NewBookLayout(const cWorldItem* book);
    static bool CreateBookFile(const cWorldItem* book);
    // Readers: the text up to its first zero; empty when unreadable.
    static std::string ReadTitle(const cWorldItem* book);
    static std::string ReadAuthor(const cWorldItem* book);
    // 1 to 255; a value outside gives 255, a missing or short file 1.
    static int32_t ReadPageCount(const cWorldItem* book);
    static std::string ReadLine(const cWorldItem* book, int32_t page, int32_t line);
    // Writers replace the whole file at once; false (and 'E') when it stays.
    static bool WriteTitle(const cWorldItem* book, const char* title);
    static bool WriteAuthor(const cWorldItem* book, const char* author);
    static bool WriteLine(const cWorldItem* book, int32_t page, int32_t line, const char* text);

private:
    CArray<BookEditState, kSlotCount> edit_;
};

extern cBooks* bookManager;
