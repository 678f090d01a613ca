#pragma once
// Writers of "tiledata.mul", "artidx.mul" and "verdata.mul".
#include <cstdint>
#include <string>
#include <vector>

#include "mulbytes.h"

struct cLandTileEntry {
    uint32_t flags = 0;
    uint16_t texture = 0;
    std::string name;
};

struct cStaticTileEntry {
    uint32_t flags = 0;
    uint8_t weight = 0;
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
    std::string name;
};

// The full-size tile data: 512 land groups, then 512 static groups.
class cTileDataWriter {
public:
    static constexpr uint32_t kTiles = 0x4000;
    static constexpr size_t kFileSize = 1036288;

    cTileDataWriter();
    cLandTileEntry& Land(uint16_t id) { return lands_[id % kTiles]; }
    cStaticTileEntry& Tile(uint16_t id) { return tiles_[id % kTiles]; }
    void SetLand(uint16_t id, uint32_t flags, const std::string& name, uint16_t texture = 0);
    void SetTile(uint16_t id, uint32_t flags, uint8_t height, uint8_t weight, const std::string& name);

    // One group as the file (and a verdata patch) holds it: header and 32 records.
    std::vector<uint8_t> LandGroup(uint32_t group) const;    // 836 bytes
    std::vector<uint8_t> StaticGroup(uint32_t group) const;  // 1188 bytes
    std::vector<uint8_t> Build() const;
    bool Write(const std::string& path) const;

private:
    std::vector<cLandTileEntry> lands_;
    std::vector<cStaticTileEntry> tiles_;
};

// The art index: entry i for land tile i, entry 0x4000 + i for static tile i.
class cArtIndexWriter {
public:
    explicit cArtIndexWriter(bool present = true, uint32_t entries = 0x10000);
    void SetLand(uint16_t id, bool present);
    void SetTile(uint16_t id, bool present);
    std::vector<uint8_t> Build() const;
    bool Write(const std::string& path) const;

private:
    std::vector<uint8_t> present_;
};

// The patch file: a count, 20-byte entries, then the patch data.
class cVerdataWriter {
public:
    static constexpr uint32_t kTileDataFile = 30;
    static constexpr uint32_t kMultiFile = 14;

    void Add(uint32_t fileId, uint32_t block, const std::vector<uint8_t>& data);
    // An entry whose length field says something else than its data.
    void AddRaw(uint32_t fileId, uint32_t block, uint32_t length, const std::vector<uint8_t>& data);
    std::vector<uint8_t> Build() const;
    bool Write(const std::string& path) const;

private:
    struct cEntry {
        uint32_t fileId, block, length;
        std::vector<uint8_t> data;
    };
    std::vector<cEntry> entries_;
};
