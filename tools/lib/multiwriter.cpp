/*
 * Keeps multis sorted by number and turns them into an index with one 12-byte entry per number,
 * gaps included, and a data block of parts.
 */
#include "multiwriter.h"

// Adding a number again replaces its parts.
void cMultiWriter::Add(uint16_t number, const std::vector<cMultiPart>& parts) { multis_[number] = parts; }

void cMultiWriter::Build(std::vector<uint8_t>& index, std::vector<uint8_t>& data, uint32_t entries) const {
    // A highest number of 5 gives 6 entries; with no multis both outputs stay empty. A smaller
    // explicit count leaves out the multis above it.
    if (entries == 0 && !multis_.empty()) entries = uint32_t{multis_.rbegin()->first} + 1;
    cBytes idx, mul;
    for (uint32_t n = 0; n < entries; ++n) {
        auto found = multis_.find(static_cast<uint16_t>(n));
        // The cast above wraps, so without the range test entry 65536 would repeat multi 0.
        if (n > 0xFFFF || found == multis_.end()) {
            idx.U32(0xFFFFFFFF);
            idx.U32(0);
        } else {
            idx.U32(static_cast<uint32_t>(mul.Size()));
            // Each part takes 12 bytes: four 16-bit values and the 32-bit flags.
            idx.U32(static_cast<uint32_t>(12 * found->second.size()));
            for (const cMultiPart& p : found->second) {
                mul.U16(p.id);
                mul.U16(static_cast<uint16_t>(p.x));
                mul.U16(static_cast<uint16_t>(p.y));
                mul.U16(static_cast<uint16_t>(p.z));
                mul.U32(p.flags);
            }
        }
        idx.U32(0);
    }
    index = std::move(idx.data);
    data = std::move(mul.data);
}

bool cMultiWriter::Write(const std::string& indexPath, const std::string& dataPath, uint32_t entries) const {
    std::vector<uint8_t> index, data;
    Build(index, data, entries);
    return WriteBinaryFile(indexPath, index) && WriteBinaryFile(dataPath, data);
}
