#pragma once
// Writer of "multi.idx" and "multi.mul".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mulbytes.h"

struct cMultiPart {
    uint16_t id = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    uint32_t flags = 1;  // 1 visible, 0 not
};

class cMultiWriter {
public:
    void Add(uint16_t number, const std::vector<cMultiPart>& parts);
    const std::map<uint16_t, std::vector<cMultiPart>>& Multis() const { return multis_; }
    // entries: index entries to write; 0 = up to the highest multi number.
    void Build(std::vector<uint8_t>& index, std::vector<uint8_t>& data, uint32_t entries = 0) const;
    bool Write(const std::string& indexPath, const std::string& dataPath, uint32_t entries = 0) const;

private:
    std::map<uint16_t, std::vector<cMultiPart>> multis_;
};
