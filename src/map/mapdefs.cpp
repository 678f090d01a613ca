// Reads the map definitions of "maps.scp" and builds the map list from them.
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "map/mapS.h"

namespace {

// Ends the read even if the end-of-file token never turns up.
constexpr int kMaxDefinitionLines = 66666;

// Leading blanks, an optional sign and digits; the first other character
// ends the number.
int64_t LeadingNumber(const char* text) { return strtoll(text, nullptr, 10); }

template <typename T>
T CutTo(int64_t value) {
    // Going through the unsigned type makes the cut wrap instead of saturating: for uint16_t,
    // 65537 becomes 1 and -1 becomes 65535.
    return static_cast<T>(static_cast<uint64_t>(value));
}

// One key line into the definition; false when the token is no key.
bool ApplyKey(cMapDef& def, const char* token, const char* value) {
    struct cTextKey {
        const char* key;
        std::string cMapDef::*field;
    };
    // Names are compared whole, so the order of the table does not matter even where one key
    // begins another, as MAPDIFF and MAPDIFFL do.
    static const cTextKey kTextKeys[] = {
        {"MAINNAME", &cMapDef::MAINNAME},
        {"DUALNAME", &cMapDef::DUALNAME},
        {"MAPNAME", &cMapDef::MAPNAME},
        {"MAPFILE", &cMapDef::MAPFILE},
        {"STATICINDEXFILE", &cMapDef::STATICINDEXFILE},
        {"STATICFILE", &cMapDef::STATICFILE},
        {"MAPDIFFL", &cMapDef::MAPDIFFL},
        {"MAPDIFF", &cMapDef::MAPDIFF},
        {"STATDIFFI", &cMapDef::STATDIFFI},
        {"STATDIFFL", &cMapDef::STATDIFFL},
        {"STATDIFF", &cMapDef::STATDIFF},
        {"DUALMAPDIFFL", &cMapDef::DUALMAPDIFFL},
        {"DUALMAPDIFF", &cMapDef::DUALMAPDIFF},
        {"DUALSTATDIFFI", &cMapDef::DUALSTATDIFFI},
        {"DUALSTATDIFFL", &cMapDef::DUALSTATDIFFL},
        {"DUALSTATDIFF", &cMapDef::DUALSTATDIFF},
    };
    struct cNumberKey {
        const char* key;
        uint16_t cMapDef::*field;
    };
    static const cNumberKey kNumberKeys[] = {
        {"CODE", &cMapDef::CODE},
        {"DUALCODE", &cMapDef::DUALCODE},
        {"BLOCKX", &cMapDef::BLOCKX},
        {"BLOCKY", &cMapDef::BLOCKY},
    };
    for (const cTextKey& k : kTextKeys)
        if (strcmp(token, k.key) == 0) {
            // A key given twice joins both values.
            def.*k.field += value;
            return true;
        }
    for (const cNumberKey& k : kNumberKeys)
        if (strcmp(token, k.key) == 0) {
            def.*k.field = CutTo<uint16_t>(LeadingNumber(value));
            return true;
        }
    if (strcmp(token, "MAXCACHEFULLNESS") == 0) {
        // The cut to 8 bits comes before the lower limit is applied, so 256 turns into 0 and is
        // then raised to 3. The value is a percentage of loaded blocks, except that 101 makes
        // initMapCache preload the whole map.
        def.MAXCACHEFULLNESS = CutTo<uint8_t>(LeadingNumber(value));
        if (def.MAXCACHEFULLNESS < 3) {
            def.MAXCACHEFULLNESS = 3;
            LOG('W', "maps.scp: MaxCacheFull <3, setting to 3 \n");
        }
        return true;
    }
    if (strcmp(token, "DUALMAP") == 0) {
        def.DUALMAP = CutTo<uint8_t>(LeadingNumber(value));
        return true;
    }
    // The caller ignores this result, so unknown keys are passed over without a message.
    return false;
}

}  // namespace

int LoadMapDefinitions(const std::string& dataPath) {
    console.Write("\n------------------------------------------------------------\n\n");
    console.Write("New map code starting (phase 2/5)");
    console.Write("\n\n");

    cScript* script = scriptSlots[SLOT_MAPS];
    if (script == nullptr) {
        LOG('E', "maps.scp has no script slot, no maps loaded\n");
        return 0;
    }
    // Read as one stream of lines: every "MAP" value starts the next
    // definition; keys before the first one land in record 0, never built.
    std::vector<cMapDef> defs(256);
    // Eight bits keep the index inside the 256 records whatever the script holds. Record 0 is
    // reserved for stray keys, which leaves 1 to 255 for real definitions.
    uint8_t counter = 0;
    script->Open();
    for (int lines = 0; lines < kMaxDefinitionLines; ++lines) {
        script->ReadTokenValue();
        // Both parts are tested, so a line whose token is EOF but which carries a value does not
        // end the read.
        if (strcmp(scriptToken, "EOF") == 0 && scriptValue[0] == 0) break;
        if (scriptToken[0] == '}') continue;
        // The value is tested, not the token: whatever stands before MAP on the line, a new
        // definition starts.
        if (strcmp(scriptValue, "MAP") == 0) {
            ++counter;
            continue;
        }
        ApplyKey(defs[counter], scriptToken, scriptValue);
    }
    script->Close();

    // A list from an earlier load is released first, since the assignment below would otherwise
    // lose the only pointer to it.
    FreeMapList();
    // Sized to the definitions found, so Add cannot report a full list here, only a map that
    // failed to build.
    mapList = new cMapList(counter);
    for (uint32_t i = 1; i <= counter; ++i) {
        const int result = mapList->Add(defs[i], dataPath);
        console.Write("\n\n------------------------------------------------------------\n\n");
        // The maps built so far stay in mapList, and the later definitions are not tried.
        if (result < 0) return 0;
    }
    return 1;
}
