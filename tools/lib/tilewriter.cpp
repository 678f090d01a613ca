/*
 * Turns tables held in memory into the bytes of three data files: tile data, art index and
 * patches. Setters and Add calls change only the vectors; Build lays out the whole file from them
 * without altering them, so it can be repeated after further edits. Write hands a fresh Build to
 * WriteBinaryFile and returns its result.
 */
#include "tilewriter.h"

namespace {
constexpr uint32_t kGroups = 512;
constexpr uint32_t kGroupTiles = 32;

// Field order is the file layout: 4 + 2 + 20 = 26 bytes, so a group takes 4 + 32 * 26 = 836.
void PutLand(cBytes& out, const cLandTileEntry& r) {
    out.U32(r.flags);
    out.U16(r.texture);
    out.Text(r.name, 20);
}

// 37 bytes a record, so a group takes 4 + 32 * 37 = 1188. The order differs from a plain grouping
// by meaning: height comes last before the name.
void PutStatic(cBytes& out, const cStaticTileEntry& r) {
    out.U32(r.flags);
    out.U8(r.weight);
    out.U8(r.quality);
    out.U16(r.unknown1);
    out.U8(r.unknown2);
    out.U8(r.quantity);
    out.U16(r.animation);
    out.U8(r.unknown3);
    out.U8(r.hue);
    out.U8(r.unknown4);
    out.U8(r.unknown5);
    out.U8(r.height);
    out.Text(r.name, 20);
}
}  // namespace

cTileDataWriter::cTileDataWriter() : lands_(kTiles), tiles_(kTiles) {}

void cTileDataWriter::SetLand(uint16_t id, uint32_t flags, const std::string& name, uint16_t texture) {
    cLandTileEntry& r = Land(id);
    r.flags = flags;
    r.name = name;
    r.texture = texture;
}

// Fields not passed here, such as quality or animation, keep their values; set them through
// Tile().
void cTileDataWriter::SetTile(uint16_t id, uint32_t flags, uint8_t height, uint8_t weight, const std::string& name) {
    cStaticTileEntry& r = Tile(id);
    r.flags = flags;
    r.height = height;
    r.weight = weight;
    r.name = name;
}

std::vector<uint8_t> cTileDataWriter::LandGroup(uint32_t group) const {
    cBytes out;
    out.U32(0);
    // The index wraps at kTiles: group 513 starts at 16416 % 16384 = 32, the same as group 1.
    for (uint32_t i = 0; i < kGroupTiles; ++i) PutLand(out, lands_[(group * kGroupTiles + i) % kTiles]);
    return out.data;
}

std::vector<uint8_t> cTileDataWriter::StaticGroup(uint32_t group) const {
    cBytes out;
    out.U32(0);
    for (uint32_t i = 0; i < kGroupTiles; ++i) PutStatic(out, tiles_[(group * kGroupTiles + i) % kTiles]);
    return out.data;
}

std::vector<uint8_t> cTileDataWriter::Build() const {
    cBytes out;
    out.data.reserve(kFileSize);
    for (uint32_t g = 0; g < kGroups; ++g) out.Append(LandGroup(g));
    for (uint32_t g = 0; g < kGroups; ++g) out.Append(StaticGroup(g));
    return out.data;
}

bool cTileDataWriter::Write(const std::string& path) const { return WriteBinaryFile(path, Build()); }

cArtIndexWriter::cArtIndexWriter(bool present, uint32_t entries) : present_(entries, present ? 1 : 0) {}

void cArtIndexWriter::SetLand(uint16_t id, bool present) {
    if (id < present_.size()) present_[id] = present ? 1 : 0;
}

void cArtIndexWriter::SetTile(uint16_t id, bool present) {
    // Static tiles follow the 0x4000 land entries. With the default 0x10000 entries, ids from
    // 0xC000 up fall outside and are ignored.
    const size_t entry = size_t{0x4000} + id;
    if (entry < present_.size()) present_[entry] = present ? 1 : 0;
}

std::vector<uint8_t> cArtIndexWriter::Build() const {
    cBytes out;
    out.data.reserve(12 * present_.size());
    uint32_t offset = 0;
    for (uint8_t present : present_) {
        // There is no art file behind it; a present entry only needs an offset.
        out.U32(present ? offset : 0xFFFFFFFF);
        out.U32(present ? 1 : 0);
        out.U32(0);
        // Absent entries use up no offset: present, absent, present gives 0, 0xFFFFFFFF, 1.
        if (present) ++offset;
    }
    return out.data;
}

bool cArtIndexWriter::Write(const std::string& path) const { return WriteBinaryFile(path, Build()); }

void cVerdataWriter::Add(uint32_t fileId, uint32_t block, const std::vector<uint8_t>& data) {
    entries_.push_back({fileId, block, static_cast<uint32_t>(data.size()), data});
}

void cVerdataWriter::AddRaw(uint32_t fileId, uint32_t block, uint32_t length, const std::vector<uint8_t>& data) {
    entries_.push_back({fileId, block, length, data});
}

std::vector<uint8_t> cVerdataWriter::Build() const {
    cBytes out;
    out.U32(static_cast<uint32_t>(entries_.size()));
    // Data starts right after the count and the 20-byte entries. Two patches of 10 and 5 bytes get
    // offsets 44 and 54.
    uint32_t offset = static_cast<uint32_t>(4 + 20 * entries_.size());
    for (const cEntry& e : entries_) {
        out.U32(e.fileId);
        out.U32(e.block);
        out.U32(offset);
        out.U32(e.length);
        out.U32(0);
        // Advances by the real data size, not e.length, so a differing length from AddRaw leaves
        // later offsets correct.
        offset += static_cast<uint32_t>(e.data.size());
    }
    for (const cEntry& e : entries_) out.Append(e.data);
    return out.data;
}

bool cVerdataWriter::Write(const std::string& path) const { return WriteBinaryFile(path, Build()); }
