/*
 * Sets up a world that can be saved to real files in the test's directory and loaded back. SetUp
 * adds the map, guilds and saver to the store of WorldTest and points the world hooks at recorders
 * that write to one shared log. A round trip runs Save, Restart and Load in that order, while
 * WriteWorld supplies hand-made files in place of a save. Restart destroys every object, so a test
 * must keep serials across it, not pointers.
 */
#pragma once
// The object store plus what the world files need: a map 0 of 256 by 256
// tiles, the guild table, the world saver, fake spawn regions 1..5 and
// recorded broadcasts and effect switches.
#include <cstring>
#include <string>
#include <vector>

#include "core/serialmultimap.h"
#include "core/worldtables.h"
#include "map/mapS.h"
#include "platform/filesteps.h"
#include "society/guildstones.h"
#include "world/worldcommit.h"
#include "world/worldmain.h"
#include "world/world_fixture.h"

// Global because the hooks capture nothing. SetUp and Restart both empty it, so after a Restart it
// shows what the load alone did.
struct WorldFileLog {
    std::vector<std::string> broadcasts;
    int effectsOff = 0;
    int effectsOn = 0;
    int spawnAdds[8] = {};
};
inline WorldFileLog worldFileLog;

class WorldFilesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        worldFileLog = WorldFileLog{};
        // Must follow the base SetUp, which resets all hooks.
        InstallHooks();
        SetFileStepHook(nullptr);
        {
            ConsoleCapture quiet;
            cMapDef def;
            def.CODE = 0;
            // A block is 8 tiles wide, so 32 blocks give the 256 tiles.
            def.BLOCKX = 32;
            def.BLOCKY = 32;
            mapList = new cMapList(1);
            mapList->maps[0] = std::make_unique<cMap>(def, dir_ + "/nomaps/");
            mapList->count = 1;
        }
        guildManager = new cGuildStuff();
        worldMain = new cWorldMain();
        ClearTables();
        // Creatures and items of spawn regions are saved by default; a test that wants them left
        // out sets 0.
        srvParms.SAVESPAWNREGIONS = 1;
    }

    void TearDown() override {
        SetFileStepHook(nullptr);
        // The saver and the guilds go before the base class deletes the items and characters.
        delete worldMain;
        worldMain = nullptr;
        delete guildManager;
        guildManager = nullptr;
        delete mapList;
        mapList = nullptr;
        ClearTables();
        WorldTest::TearDown();
    }

    static void InstallHooks() {
        worldHooks.spawnRegionAddOne = [](int32_t region) {
            // Region 9, for example, is refused, and the loaded character ends with region 0. The
            // check also keeps the index inside spawnAdds.
            if (region < 1 || region > 5) return false;
            ++worldFileLog.spawnAdds[region];
            return true;
        };
        worldHooks.tmpEffectsOffAll = [] { ++worldFileLog.effectsOff; };
        worldHooks.tmpEffectsOnAll = [] { ++worldFileLog.effectsOn; };
        worldHooks.sendBroadcast = [](const char* text, int32_t) { worldFileLog.broadcasts.push_back(text); };
    }

    static void ClearTables() {
        // These tables are globals that outlive the managers, so they would carry entries into the
        // next world.
        stabledpets = cSerialMultimap{};
        for (uint32_t i = 0; i < 11; ++i) jails[i] = cJailCell{};
    }

    // Fresh, empty managers as at start-up (sized by the load itself).
    void Restart() {
        ConsoleCapture quiet;
        delete worldMain;
        delete guildManager;
        delete mapRegions;
        delete charManager;
        delete itemManager;
        ClearTables();
        // Renews the serial tables before the new managers exist, so no serial leads to a deleted
        // object. The map, the clock, the settings and the hooks stay as they were.
        ASSERT_TRUE(InitPointerTables());
        itemManager = new cItemStuff();
        charManager = new cCharStuff();
        mapRegions = new cMapRegions();
        guildManager = new cGuildStuff();
        worldMain = new cWorldMain();
        worldFileLog = WorldFileLog{};
    }

    // Saves quietly; the file texts afterwards.
    bool Save() {
        ConsoleCapture quiet;
        return worldMain->SaveWorld();
    }
    static std::string Chars() { return ReadFileText(kCharWorldFile); }
    static std::string Items() { return ReadFileText(kItemWorldFile); }

    std::string Load() {
        // Captures the console during the load, so a test can check the messages it printed.
        ConsoleCapture text;
        worldMain->LoadWorld();
        return text.Text();
    }

    // Writes the two files from block texts (headers and ends added).
    static void WriteWorld(const std::string& charBlocks, const std::string& itemBlocks, int initChars = 10,
                           int initItems = 10) {
        WriteFileText(kCharWorldFile, "// c\nINITMEM " + std::to_string(initChars) + " //x\n\n" + charBlocks +
                                          "\nEOF\n\n");
        // The end mark follows the blocks directly here, so item blocks must end with a line break
        // of their own.
        WriteFileText(kItemWorldFile,
                      "// i\nINITMEM " + std::to_string(initItems) + " //x\n\n" + itemBlocks + "EOF\n\n");
    }

    // Every directory entry of the working directory, sorted.
    static std::vector<std::string> Entries(const std::string& dir = ".");
    // Temporaries of the world files and the commit marker.
    static std::vector<std::string> Leftovers() {
        std::vector<std::string> out;
        // Temporaries of the server script count too. An empty result means that a save or a
        // recovery cleaned up after itself.
        for (const std::string& e : Entries())
            if (IsTemporaryOf(e, kCharWorldFile) || IsTemporaryOf(e, kItemWorldFile) ||
                IsTemporaryOf(e, kServerScript) || e == kWorldCommitMarker)
                out.push_back(e);
        return out;
    }
};

#include <dirent.h>

#include <algorithm>

inline std::vector<std::string> WorldFilesTest::Entries(const std::string& dir) {
    std::vector<std::string> out;
    // A directory that cannot be opened gives an empty list, the same as an empty one.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order, and tests pick entries by index.
    std::sort(out.begin(), out.end());
    return out;
}
