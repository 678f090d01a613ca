#pragma once
// The client's tile data: one record per static tile id and per land tile id,
// with the empty flag taken from the art index. Read once at start-up.
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t kTileRecords = 0x4000;

// Static tile flags the server acts on.
constexpr uint32_t kTileImpassable = 0x40;
constexpr uint32_t kTileWet = 0x80;
constexpr uint32_t kTileBridge = 0x400;
constexpr uint32_t kTileStackable = 0x800;
constexpr uint32_t kTileArticleA = 0x4000;
constexpr uint32_t kTileArticleAn = 0x8000;

struct cTileRecord {
    uint32_t flags = 0;
    uint8_t weight = 0;  // stones; 255 = cannot be moved
    uint8_t quality = 0;
    uint16_t unknown1 = 0;
    uint8_t unknown2 = 0;
    uint8_t quantity = 0;
    uint16_t animation = 0;
    uint8_t unknown3 = 0;
    uint8_t hue = 0;
    uint8_t unknown4 = 0;
    uint8_t unknown5 = 0;
    uint8_t height = 0;
    char name[20] = {};  // zero-padded, not always terminated
    uint8_t empty = 0;   // 1 when the art index has no graphic for it
};

struct cLandRecord {
    uint32_t flags = 0;
    uint16_t texture = 0;
    char name[20] = {};
    uint8_t empty = 0;
};

class cTileData {
public:
    // Loads tiledata.mul, artidx.mul and verdata.mul from the client data
    // directory; the outcome is the error flag.
    explicit cTileData(const std::string& dataPath);

    // True when the id names a record the client has art for; ids of 0x4000
    // or more are logged.
    bool LandExists(uint16_t id) const;
    bool TileExists(uint16_t id) const;

    cTileRecord tiles[kTileRecords];
    cLandRecord lands[kTileRecords];
    uint32_t error = 0;

private:
    bool LoadRecords(FILE* file, const std::string& name);
    bool LoadArtIndex(FILE* file, const std::string& name);
    void ApplyPatches(FILE* file, const std::string& name);
    void Fatal(const char* what, const std::string& name);
};

// The one tile data of the server; null until start-up has loaded it.
extern cTileData* tileData;

// Out of line so the lookups stay small.
void ReportEmptyTile(uint32_t id);
void ReportEmptyLand(uint32_t id);
void ReportInvalidLand(uint32_t id);
const cTileRecord& BlankTileRecord();
const cLandRecord& BlankLandRecord();

inline const cTileRecord& SeekTile(uint16_t id) {
    if (tileData == nullptr) return BlankTileRecord();
    if (id >= kTileRecords) return tileData->tiles[0];
    const cTileRecord& record = tileData->tiles[id];
    if (record.empty) ReportEmptyTile(id);
    return record;
}

inline const cLandRecord& SeekLand(uint16_t id) {
    if (tileData == nullptr) return BlankLandRecord();
    if (id >= kTileRecords) {
        ReportInvalidLand(id);
        return tileData->lands[0];
    }
    const cLandRecord& record = tileData->lands[id];
    if (record.empty) ReportEmptyLand(id);
    return record;
}
