/*
 * Lays out land and statics records as client file bytes in memory and puts them on disk only when
 * a write method is called. Land edits go straight into one flat image of the map file, while
 * statics are gathered in call order and sorted into blocks when index and data are built. The
 * difference writers append to their buffers on each call instead, so entry n of their block list
 * belongs to the n-th land block or index entry.
 */
#include "mapwriter.h"

#include <algorithm>

namespace {
// A 4-byte header plus 64 cells of 3 bytes each (id low, id high, z).
constexpr uint32_t kBlockBytes = 196;

// Writes exactly 7 bytes; the lengths computed in BuildStatics and AddPatch rely on that size.
void PutStatic(cBytes& out, const cStaticPlacement& s) {
    out.U16(s.id);
    out.U8(s.x);
    out.U8(s.y);
    out.U8(static_cast<uint8_t>(s.z));
    out.U16(s.hue);
}
}  // namespace

// The zero fill also sets the block headers, which no method here changes afterwards.
cMapWriter::cMapWriter(uint16_t blocksX, uint16_t blocksY)
    : blocksX_(blocksX), blocksY_(blocksY), map_(size_t{kBlockBytes} * blocksX * blocksY, 0) {}

// Does no range check, so callers test x and y first. With blocksY_ = 4, cell (10, 3) lies in
// block 1 * 4 + 0 = 4, at byte 196 * 4 + 4 + 3 * (3 * 8 + 2) = 866.
uint8_t* cMapWriter::Cell(uint32_t x, uint32_t y) {
    const uint32_t block = BlockNumber(x / 8, y / 8);
    return &map_[size_t{kBlockBytes} * block + 4 + 3 * ((y % 8) * 8 + (x % 8))];
}

const uint8_t* cMapWriter::Cell(uint32_t x, uint32_t y) const { return const_cast<cMapWriter*>(this)->Cell(x, y); }

void cMapWriter::FillLand(uint16_t id, int8_t z) {
    for (uint32_t b = 0; b < Blocks(); ++b)
        for (uint32_t c = 0; c < 64; ++c) {
            uint8_t* p = &map_[size_t{kBlockBytes} * b + 4 + 3 * c];
            p[0] = static_cast<uint8_t>(id & 0xFF);
            p[1] = static_cast<uint8_t>(id >> 8);
            p[2] = static_cast<uint8_t>(z);
        }
}

void cMapWriter::SetLand(uint32_t x, uint32_t y, uint16_t id, int8_t z) {
    if (x >= 8u * blocksX_ || y >= 8u * blocksY_) return;
    uint8_t* p = Cell(x, y);
    p[0] = static_cast<uint8_t>(id & 0xFF);
    p[1] = static_cast<uint8_t>(id >> 8);
    p[2] = static_cast<uint8_t>(z);
}

// Outside the map this gives id 0 and z 0, the same as a cell that was never set.
cLandCell cMapWriter::Land(uint32_t x, uint32_t y) const {
    if (x >= 8u * blocksX_ || y >= 8u * blocksY_) return {};
    const uint8_t* p = Cell(x, y);
    return {static_cast<uint16_t>(p[0] | (p[1] << 8)), static_cast<int8_t>(p[2])};
}

// Skips the 4 header bytes; block must be below Blocks().
std::vector<uint8_t> cMapWriter::BlockCells(uint32_t block) const {
    const auto first = map_.begin() + static_cast<std::ptrdiff_t>(size_t{kBlockBytes} * block + 4);
    return std::vector<uint8_t>(first, first + 192);
}

void cMapWriter::AddStatic(uint32_t x, uint32_t y, uint16_t id, int8_t z, uint16_t hue) {
    if (x >= 8u * blocksX_ || y >= 8u * blocksY_) return;
    cStaticPlacement s;
    s.id = id;
    s.x = static_cast<uint8_t>(x % 8);
    s.y = static_cast<uint8_t>(y % 8);
    s.z = z;
    s.hue = hue;
    AddBlockStatic(BlockNumber(x / 8, y / 8), s);
}

// Takes the block as given: one at or beyond Blocks() counts in StaticCount but gets no index
// entry or data.
void cMapWriter::AddBlockStatic(uint32_t block, const cStaticPlacement& placement) {
    statics_.push_back({block, placement});
}

void cMapWriter::BuildStatics(std::vector<uint8_t>& index, std::vector<uint8_t>& data) const {
    std::vector<cPlaced> sorted = statics_;
    // Stability keeps the order of adding within a block, and sorting by block lets the loop below
    // consume the list in one forward pass.
    std::stable_sort(sorted.begin(), sorted.end(), [](const cPlaced& a, const cPlaced& b) { return a.block < b.block; });
    cBytes idx, mul;
    idx.data.reserve(size_t{12} * Blocks());
    mul.data.reserve(7 * sorted.size());
    size_t next = 0;
    for (uint32_t b = 0; b < Blocks(); ++b) {
        const size_t first = next;
        while (next < sorted.size() && sorted[next].block == b) ++next;
        if (next == first) {
            idx.U32(0xFFFFFFFF);
            idx.U32(0);
        } else {
            // The offset is taken before the block's records are appended. Two statics in block 0
            // and one in block 2 give offset and length pairs (0, 14), (0xFFFFFFFF, 0) and (14,
            // 7).
            idx.U32(static_cast<uint32_t>(mul.Size()));
            idx.U32(static_cast<uint32_t>(7 * (next - first)));
            for (size_t i = first; i < next; ++i) PutStatic(mul, sorted[i].placement);
        }
        idx.U32(0);
    }
    index = std::move(idx.data);
    data = std::move(mul.data);
}

bool cMapWriter::WriteMap(const std::string& path) const { return WriteBinaryFile(path, map_); }

bool cMapWriter::WriteStatics(const std::string& indexPath, const std::string& dataPath) const {
    std::vector<uint8_t> index, data;
    BuildStatics(index, data);
    // The index goes first, so on failure a new index may already stand beside the old data.
    return WriteBinaryFile(indexPath, index) && WriteBinaryFile(dataPath, data);
}

// A short list is filled up with id 0, z 0 and a long one cut at 64, so each call adds exactly 196
// bytes and the data stays aligned with the block list.
void cMapDiffWriter::Add(uint32_t block, const std::vector<cLandCell>& cells) {
    blocks_.push_back(block);
    data_.U32(0);  // block header
    for (size_t c = 0; c < 64; ++c) {
        const cLandCell cell = c < cells.size() ? cells[c] : cLandCell{};
        data_.U16(cell.id);
        data_.U8(static_cast<uint8_t>(cell.z));
    }
}

void cMapDiffWriter::AddUniform(uint32_t block, uint16_t id, int8_t z) {
    Add(block, std::vector<cLandCell>(64, cLandCell{id, z}));
}

bool cMapDiffWriter::Write(const std::string& listPath, const std::string& dataPath) const {
    cBytes list;
    for (uint32_t b : blocks_) list.U32(b);
    return WriteBinaryFile(listPath, list.data) && WriteBinaryFile(dataPath, data_.data);
}

// An empty list still records the current data offset with length 0, unlike AddRemoval's
// 0xFFFFFFFF.
void cStaticsDiffWriter::AddPatch(uint32_t block, const std::vector<cStaticPlacement>& records) {
    blocks_.push_back(block);
    index_.U32(static_cast<uint32_t>(data_.Size()));
    index_.U32(static_cast<uint32_t>(7 * records.size()));
    index_.U32(0);
    for (const cStaticPlacement& s : records) PutStatic(data_, s);
}

// Adds an index entry but no data, which keeps list and index in step.
void cStaticsDiffWriter::AddRemoval(uint32_t block) {
    blocks_.push_back(block);
    index_.U32(0xFFFFFFFF);
    index_.U32(0);
    index_.U32(0);
}

bool cStaticsDiffWriter::Write(const std::string& listPath, const std::string& indexPath,
                               const std::string& dataPath) const {
    cBytes list;
    for (uint32_t b : blocks_) list.U32(b);
    return WriteBinaryFile(listPath, list.data) && WriteBinaryFile(indexPath, index_.data) &&
           WriteBinaryFile(dataPath, data_.data);
}

std::string MapDefinitionText(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "SECTION MAP\n{\n";
    for (const auto& [key, value] : keys) text += key + " " + value + "\n";
    text += "}\n";
    return text;
}
