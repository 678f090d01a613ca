#pragma once
// Book files: one file per writable book, named after the book's serial.
// Only the file removal that deleting a book item needs lives here so far;
// the book manager with its packets and page records completes this class.
#include <string>

class cWorldItem;

class cBooks {
public:
    // "%08x.bok" of the serial, inside the configured book folder.
    static std::string BookFileName(const cWorldItem* book);
    // Removes the book's file; a missing file is no error.
    static void DeleteBookFile(const cWorldItem* book);
};
