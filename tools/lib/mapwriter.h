#pragma once
// Writers of a map's client files: the map file (land blocks), the statics
// index and data, and the map and statics difference files.
#include <cstdint>
#include <string>
#include <vector>

#include "mulbytes.h"

struct cLandCell {
    uint16_t id = 0;
    int8_t z = 0;
};

// A static within its block; x and y are not checked, so fixtures can write
// records the loader must refuse.
struct cStaticPlacement {
    uint16_t id = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    int8_t z = 0;
    uint16_t hue = 0;
};

class cMapWriter {
public:
    cMapWriter(uint16_t blocksX, uint16_t blocksY);

    uint16_t BlocksX() const { return blocksX_; }
    uint16_t BlocksY() const { return blocksY_; }
    uint32_t Blocks() const { return uint32_t{blocksX_} * blocksY_; }
    // Blocks are numbered column by column.
    uint32_t BlockNumber(uint32_t bx, uint32_t by) const { return bx * blocksY_ + by; }

    void FillLand(uint16_t id, int8_t z);
    void SetLand(uint32_t x, uint32_t y, uint16_t id, int8_t z);
    cLandCell Land(uint32_t x, uint32_t y) const;
    // The 192 cell bytes of a block as the map file holds them.
    std::vector<uint8_t> BlockCells(uint32_t block) const;

    // Statics keep the order they were added in, within each block.
    void AddStatic(uint32_t x, uint32_t y, uint16_t id, int8_t z, uint16_t hue = 0);
    void AddBlockStatic(uint32_t block, const cStaticPlacement& placement);
    size_t StaticCount() const { return statics_.size(); }

    const std::vector<uint8_t>& MapBytes() const { return map_; }
    // Index entries of blocks without statics hold offset 0xFFFFFFFF.
    void BuildStatics(std::vector<uint8_t>& index, std::vector<uint8_t>& data) const;

    bool WriteMap(const std::string& path) const;
    bool WriteStatics(const std::string& indexPath, const std::string& dataPath) const;

private:
    struct cPlaced {
        uint32_t block;
        cStaticPlacement placement;
    };
    uint8_t* Cell(uint32_t x, uint32_t y);
    const uint8_t* Cell(uint32_t x, uint32_t y) const;

    uint16_t blocksX_;
    uint16_t blocksY_;
    std::vector<uint8_t> map_;  // the map file's bytes
    std::vector<cPlaced> statics_;
};

// Patched land blocks of one plane: the list file and the data file.
class cMapDiffWriter {
public:
    // cells: 64 entries, row by row.
    void Add(uint32_t block, const std::vector<cLandCell>& cells);
    void AddUniform(uint32_t block, uint16_t id, int8_t z);
    size_t Count() const { return blocks_.size(); }
    bool Write(const std::string& listPath, const std::string& dataPath) const;

private:
    std::vector<uint32_t> blocks_;
    cBytes data_;
};

// Patched statics blocks of one plane: list, index and data files.
class cStaticsDiffWriter {
public:
    void AddPatch(uint32_t block, const std::vector<cStaticPlacement>& records);
    // The block shall have no statics.
    void AddRemoval(uint32_t block);
    size_t Count() const { return blocks_.size(); }
    bool Write(const std::string& listPath, const std::string& indexPath, const std::string& dataPath) const;

private:
    std::vector<uint32_t> blocks_;
    cBytes index_;
    cBytes data_;
};

// The text of one "maps.scp" definition from key/value pairs in order.
std::string MapDefinitionText(const std::vector<std::pair<std::string, std::string>>& keys);
