#pragma once
// QSF files: portable decoration for one square of the map. The file name's
// eight hex digits (the QSF id) say which square and which kinds of items;
// every object made from a file carries that id, so the import can be
// removed again. Files live in the server's working directory and are named
// only by safe names.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

class cWorldItem;

// Lines longer than this are cut; the rest of the line is skipped.
constexpr size_t kQsfLineMax = 1024;
// A top-level file and nine levels of includes below it are read; a file
// that is already being read is never included again.
constexpr int32_t kQsfMaxDepth = 9;
constexpr int32_t kQsfBlockLines = 66666;
constexpr int32_t kQsfQItemLines = 1024;

// Export filter bits of the QSF id's second byte.
constexpr uint8_t kQsfAllItems = 0x80;
constexpr uint8_t kQsfDoors = 0x40;
constexpr uint8_t kQsfSigns = 0x20;
constexpr uint8_t kQsfSpawners = 0x08;

// The square a QSF id covers, corners included, and its filter.
struct cQsfSquare {
    int32_t x0, y0, x1, y1;
    uint8_t filter;
};

// Significant lines of a QSF file: carriage returns dropped, empty lines,
// "{" lines and "//" comments passed over, each line split at its first
// blank or "=" into key and value.
class cQsfReader {
public:
    cQsfReader() = default;
    ~cQsfReader();
    cQsfReader(const cQsfReader&) = delete;
    cQsfReader& operator=(const cQsfReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    // The open file's device and inode; false when none is open.
    bool Identify(dev_t& device, ino_t& inode) const;
    // False at the end of the file.
    bool Next();
    const std::string& Token() const { return token_; }
    const std::string& Value() const { return value_; }

private:
    std::string path_;
    FILE* file_ = nullptr;
    std::string token_;
    std::string value_;
};

// The name is a QSF name: 8 hex digits, optionally "." or "_" and then
// letters, digits, "_", "-" and "." without "..".
bool IsSafeQsfName(const char* name);
// The QSF id of a file name, or -1.
int32_t QsfIdFromFileName(const char* name);
cQsfSquare QsfSquareOf(int32_t id);
// The 16-bit QSF block number of a position.
uint16_t QsfBlockAt(int32_t x, int32_t y);

void QsfLoad(const char* name, int32_t depth);
void QsfUnload(const char* name);
void QsfSave(const char* name);

// One "SECTION ITEM" block of the item against the default item.
void QsfWriteItemSection(std::string& out, const cWorldItem& item, const cWorldItem& defaults);
// One block of its kind, its header line having been read.
void QsfReadItemSection(cQsfReader& reader, const char* name, int32_t id);
void QsfReadQItemSection(cQsfReader& reader, const char* name, int32_t id);
void QsfReadQNpcSection(cQsfReader& reader, const char* name, int32_t id);
