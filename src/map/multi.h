#pragma once
// The multi store: for every multi number (item id - 0x4000) the tiles a
// house, boat or tent is made of, and whether the multi is a house.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

constexpr int32_t kMultiSlots = 8196;  // multi numbers 0 to 8195

struct cMultiComponent {
    uint16_t id = 0;  // a static tile
    int16_t x = 0;
    int16_t y = 0;
    int8_t z = 0;
    uint8_t visible = 0;
};

struct cMultiEntry {
    int32_t count = 0;
    std::unique_ptr<cMultiComponent[]> components;
    uint8_t house = 0;
};

class cMulti {
public:
    // Loads multi.idx and multi.mul from the client data directory, checks
    // verdata.mul for multi patches and builds the house list; the outcome is
    // the error flag.
    explicit cMulti(const std::string& dataPath);

    // Component iteration over one multi; only one runs at a time.
    bool Begin(int32_t number);
    bool Next(cMultiComponent& out);

    uint32_t error = 0;
    uint32_t multiCount = 0;  // index entries whose component data was loaded
    cMultiEntry multis[kMultiSlots];

private:
    bool LoadComponents(FILE* index, const std::string& indexName, FILE* data, const std::string& dataName);
    void CheckPatches(FILE* file, const std::string& name);
    void MarkBuiltInHouses();
    void LoadHouseList();
    void Fatal(const std::string& text);

    int32_t iterPosition_ = 0;
    int32_t iterCount_ = 0;
    int32_t iterCurrent_ = 0;
};

// The one multi store of the server; null until start-up has loaded it.
extern cMulti* multiStore;
