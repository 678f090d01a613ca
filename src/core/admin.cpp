/*
 * Prepares three start-up values: the table of places where new characters begin, the directory of
 * the client's data files and the address clients are relayed to. The jobs don't depend on each
 * other and leave their results in startlocations or srvParms. Bad input is logged and replaced by
 * a fallback where there is one, so only the start-place loader can report failure. That loader
 * measures coordinates against mapList, which has to be filled before it runs.
 */
#include "core/admin.h"

#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "map/mapS.h"
#include "net/ipaddress.h"
#include "platform/clientinstall.h"
#include "platform/paths.h"
#include "platform/resolve.h"

char startlocations[kStartLocations][kStartLocationCells][kStartLocationCellSize];

namespace {

// Bounds the read loop, so a section whose closing brace never comes still ends.
constexpr int kMaxSectionLines = 66666;

const char* const kStartSections[kStartLocations] = {
    "STARTLOCATION_YEW",      "STARTLOCATION_MINOC",  "STARTLOCATION_BRITAIN",
    "STARTLOCATION_MOONGLOW", "STARTLOCATION_TRINSIC", "STARTLOCATION_MAGICINA",
    "STARTLOCATION_JHOLM",    "STARTLOCATION_SKARA_BRAE", "STARTLOCATION_VESPER",
};

RelayResolver relayResolver = ResolveHostIPv4;

// Off the map: beyond its blocks, or negative.
bool OffMap(int value, int32_t blocks) { return value < 0 || value / 8 >= blocks; }

void SetCell(char* cell, const char* text) { CopyBounded(cell, kStartLocationCellSize, text); }

// The game client's directory: its program file's path up to the last separator.
std::string ProgramDirectory(const std::string& program) {
    // After normalising, "/games/client.exe" gives "/games/": the separator stays, so a file name
    // can be appended directly. A bare file name gives "./".
    const std::string path = NormalisePath(program);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

// Reads line by line through the shared scriptToken until the closing brace. A missing script or
// section returns before the row is touched, while a section of the wrong length has already
// overwritten some or all of its cells.
bool ReadStartLocation(const char* name, uint8_t row) {
    if (row >= kStartLocations) return false;
    cScript* script = scriptSlots[SLOT_STARTLOCS];
    if (script == nullptr || !script->FindSection(name)) return false;
    int count = 0;
    for (int n = 0; n < kMaxSectionLines; ++n) {
        ReadScriptLine();
        if (strcmp(scriptToken, "}") == 0) break;
        if (count < kStartLocationCells) {
            if (strlen(scriptToken) >= kStartLocationCellSize)
                LOG('W', "startlocs.scp: a line of %s is longer than %d characters, cut\n", name,
                    kStartLocationCellSize - 1);
            SetCell(startlocations[row][count], scriptToken);
        }
        // Lines past the fifth are counted but not stored, so a section of six lines fails the
        // final test just as one of four does.
        ++count;
    }
    return count == kStartLocationCells;
}

bool LoadStartLocations() {
    OpenScript(scriptNames[SLOT_STARTLOCS], true);
    bool good[kStartLocations];
    bool all = true;
    int firstGood = -1;
    for (int row = 0; row < kStartLocations; ++row) {
        good[row] = ReadStartLocation(kStartSections[row], static_cast<uint8_t>(row));
        all = all && good[row];
        // Only the first good row is remembered. If rows 0 and 1 are bad and row 2 is good,
        // firstGood is 2 and both earlier rows are copied from it, which is why the repair needs a
        // second pass.
        if (good[row] && firstGood < 0) firstGood = row;
    }
    // A bad section still gives new characters a place to start.
    for (int row = 0; row < kStartLocations && firstGood >= 0; ++row) {
        if (good[row]) continue;
        memcpy(startlocations[row], startlocations[firstGood], sizeof startlocations[row]);
        LOG('W', "startlocs.scp: section %s missing or not five lines, using %s\n", kStartSections[row],
            kStartSections[firstGood]);
    }

    // Without a map both counts stay 0, and OffMap then reports every coordinate as off the map.
    int32_t blocksX = 0, blocksY = 0;
    if (mapList != nullptr)
        if (const cMap* map = mapList->At(mapList->Find(0))) {
            blocksX = map->BLOCKX;
            blocksY = map->BLOCKY;
        }
    // Runs after the copying, so borrowed rows are checked too. Cells 2 and 3 hold x and y as
    // text. A block is 8 tiles wide: with 768 blocks, 6143 / 8 = 767 passes and 6144 / 8 = 768
    // does not. OffMap tests negatives separately because -1 / 8 rounds to 0.
    for (auto& row : startlocations) {
        if (OffMap(DecimalToInt(row[2]), blocksX)) {
            SetCell(row[2], "666");
            LOG('W', "A Startlocation has invalid Coords, correcting, plz check startlocation.scp");
        }
        if (OffMap(DecimalToInt(row[3]), blocksY)) {
            SetCell(row[3], "666");
            LOG('W', "A Startlocation has invalid Coords correcting, plz check startlocation.scp");
        }
    }
    CloseScript();
    return all;
}

bool FindClientDataPath() {
    std::string path;
    bool fromSetting = true;
    if (srvParms.AUTODETECT != 0) {
        std::string program;
        // The second installation is looked up only when the first is not found.
        if (ReadClientExePath(eClientInstall::Classic, program) ||
            ReadClientExePath(eClientInstall::ThirdDawn, program)) {
            path = ProgramDirectory(program);
            fromSetting = false;
        } else {
            LOG('W', "mul autodetection failed, no UO installation found. Set path to mul files manually\n");
        }
    }
    // Reached with autodetection switched off as well as after it failed, so MULPATH is the
    // fallback for both.
    if (fromSetting) {
        std::string setting = NormalisePath(srvParms.MULPATH);
        if (setting.empty()) {
            path = "./";  // the working directory; the setting stays empty
        } else {
            if (setting.back() != '/') {
                // Leaves room for the separator and the terminating null: a setting of 6
                // characters needs 8 bytes.
                if (setting.size() + 1 < sizeof srvParms.MULPATH)
                    setting += '/';
                else
                    LOG('W', "MULPATH is too long to take a closing separator\n");
            }
            // The normalised form also replaces the setting itself, so later readers of MULPATH
            // see the same text as clientDataPath is made from.
            CopyBounded(srvParms.MULPATH, sizeof srvParms.MULPATH, setting.c_str());
            path = setting;
        }
    }
    CopyBounded(srvParms.clientDataPath, sizeof srvParms.clientDataPath, path.c_str());
    return true;
}

void SetRelayResolver(RelayResolver resolver) { relayResolver = resolver != nullptr ? resolver : ResolveHostIPv4; }

bool ResolveRelayAddress() {
    console.Write("\n");
    const std::string name = srvParms.CLIENTRELAYADDRESS;
    uint32_t address = 0;
    // An address already in dotted form skips the resolver and is kept as written.
    if (!ParseDottedIPv4(name.c_str(), address)) {
        ConsolePrintf(console, "client relay host: %s\n", name.c_str());
        const int32_t error = relayResolver(name.c_str(), address);
        if (error != 0) {
            LOG('W', "warning: %d resolving name: %s\n", static_cast<int>(error), name.c_str());
            LOG('W', "switching to localhost\n");
            // A failed lookup does not stop the start: clients are relayed to the loopback
            // address, which only reaches a server on their own machine.
            srvParms.CLIENTRELAYADDRESS = "127.0.0.1";
        } else {
            srvParms.CLIENTRELAYADDRESS = IpToString(address);
        }
    }
    ConsolePrintf(console, "client relay IP: %s\n", srvParms.CLIENTRELAYADDRESS.c_str());
    ConsolePrintf(console, "gameserver port: %i\n\n", static_cast<int>(srvParms.GAMESERVERPORT));
    return true;
}
