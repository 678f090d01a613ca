/*
 * Spawns, kills and deletes characters and items in bulk. Handlers at the end check the tokens and
 * pass the work to the cCommands methods, or directly to the two walkers, DeleteItemsWhere and
 * ForEachChar, which visit the whole world and apply a test or an action. Commands that need a box
 * or a creature do no work themselves: they leave their parameters in globals indexed by slot
 * (addid1, addx2, clickx, clicky) and open a target cursor, whose callback takes over. These
 * globals must therefore be set before the cursor is opened.
 */
#include "gm/spawncmds.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "gm/targeting.h"
#include "map/sregions.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/effects.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "server/housekeeping.h"
#include "server/serverlog.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

constexpr uint16_t kBoltSound = 0x29;
// Item types that command_cleanup removes together with the corpses.
constexpr int32_t kGateTypes[] = {51, 52};

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// Formats that use fewer than three numbers are fine, as printf ignores surplus arguments. Text is
// cut at 159 characters.
void Say(int32_t slot, const char* format, int32_t a, int32_t b = 0, int32_t c = 0) {
    char text[160];
    snprintf(text, sizeof text, format, a, b, c);
    SysMessage(slot, text);
}

void Broadcast(const char* format, int32_t a, int32_t b) {
    char text[160];
    snprintf(text, sizeof text, format, a, b);
    SendBroadcast(text, -1);
}

// Must run before the character is deleted, since both effects are shown at the character.
void Smite(cCharacter* ch) {
    BoltEffect(ch);
    SoundEffect(ch, kBoltSound);
}

// Deletes every item the test picks; answers how many.
template <typename Pick>
int32_t DeleteItemsWhere(Pick pick) {
    // With no item manager there is nothing to walk, and the count is 0.
    if (itemManager == nullptr) return 0;
    int32_t count = 0;
    // The iterator moves on after its current item has been deleted, so DeleteItem has to leave
    // the walk usable. That is why CollectGarbage is called by the callers after the walk and not
    // in here.
    for (cAllItemsIterator it; it.Current() != it.End(); it.Next()) {
        cWorldItem* item = it.Current();
        if (!pick(item)) continue;
        itemManager->DeleteItem(item);
        ++count;
    }
    return count;
}

// Calls act on every live character; act may delete it.
template <typename Act>
void ForEachChar(Act act) {
    // Actions may use charManager without a test of their own, because they run only if it exists.
    if (charManager == nullptr) return;
    for (cAllCharsIterator it; cCharacter* ch = it.GetChar(); it.Next()) act(ch);
}

// Token n as a whole decimal number within lo..hi.
bool Number(int32_t n, int32_t lo, int32_t hi, int32_t* out) {
    // `out` stays untouched unless the token is a valid number within both bounds.
    int32_t v = 0;
    if (!TokenIntStrict(n, &v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Ignores case by lowering the token only, so `word` must be given in lower case: "ALL" matches
// "all".
bool IsWord(int32_t n, const char* word) {
    char token[256];
    if (!TokenString(n, token, false)) return false;
    for (char* c = token; *c != 0; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    return std::string(token) == word;
}

// WIPE and IWIPE: inside is 0 for deleting inside the box, 1 outside.
void WipeCommand(int32_t slot, uint8_t outside, const char* prompt) {
    // Stored before the forms are told apart, since callback 199 is reached both by the cursor and
    // by typed coordinates.
    addid1[S(slot)] = outside;
    if (tokencount == 1) {
        // -1 means that no first corner has been chosen yet, so the next click is taken as the
        // first and not the second.
        clickx[S(slot)] = -1;
        clicky[S(slot)] = -1;
        TargetCursor(slot, 199, prompt);
        return;
    }
    if (tokencount == 2) {
        if (!IsWord(1, "all")) return;
        // The inverse form has no "all"; it is turned down with a joke and nothing is deleted.
        if (outside != 0) {
            SysMessage(slot, "Well aren't you the funny one!");
            return;
        }
        cCommands::WipeAll(slot);
        return;
    }
    // Four coordinates plus the command word make five tokens; other counts are ignored.
    if (tokencount != 5) return;
    // 0xFFFF is a reply without a location.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!Number(1, 0, 0xFFFE, &x1) || !Number(2, 0, 0xFFFE, &y1) || !Number(3, 0, 0xFFFE, &x2) ||
        !Number(4, 0, 0xFFFE, &y2))
        return;
    cCharacter* caller = ReportedCurrChar(slot);
    if (caller == nullptr) return;
    // Imitates the two clicks. For "10 20 30 40" the first corner 10, 20 goes where the first
    // click would have left it, and 30, 40 becomes the reply for the second, so typed and clicked
    // boxes share one callback.
    clickx[S(slot)] = x1;
    clicky[S(slot)] = y1;
    TargetContext t{};
    t.slot = slot;
    t.reply.number = 199;
    // No object was picked, only a place.
    t.reply.serial = -1;
    t.reply.x = static_cast<uint16_t>(x2);
    t.reply.y = static_cast<uint16_t>(y2);
    // Height and plane are not typed; they come from the caller's own position.
    t.reply.z = caller->pos.z;
    t.replier = caller;
    t.location = cCoord(t.reply.x, t.reply.y, t.reply.z, caller->pos.plane);
    RunTargetCallback(199, t);
}

}  // namespace

// ---- Spawn regions ----

void cCommands::RegionSpawn(int32_t slot, int32_t region) {
    cSpawnRegion* r = FindSpawnRegion(region);
    if (r == nullptr) return;
    // The free slots are counted before filling, and this number is used for both the announcement
    // and the fill.
    const int32_t n = SpawnRegionFreeSlots(r);
    Broadcast("Region %d is Spawning %d items/NPCs, this might cause some lag.", region, n);
    SpawnRegionFill(r, n);
    Say(slot, "Done. %d total NPCs/items spawned in Spawnregion %d.", n, region);
}

void cCommands::RegionSpawnAmount(int32_t slot, int32_t region, int32_t amount) {
    cSpawnRegion* r = FindSpawnRegion(region);
    if (r == nullptr) return;
    const int32_t free = SpawnRegionFreeSlots(r);
    // Limits the request to the room left. With 50 asked and 20 free, the caller is told, and 20
    // is what gets announced and passed on.
    if (amount > free) {
        Say(slot, "%d too many for region %d, spawning %d to reach MAX instead.", amount, region, free);
        amount = free;
    }
    Broadcast("Region %d is Spawning: %d NPCs/items, this will cause some lag.", region, amount);
    SpawnRegionFill(r, amount);
    Say(slot, "Done. %d total NPCs/items spawned in Spawnregion %d.", amount, region);
}

void cCommands::KillSpawn(int32_t slot, int32_t region) {
    // Number 0 marks what no region made: only a real region is acted on.
    if (FindSpawnRegion(region) == nullptr) return;
    SysMessage(slot, "Killing spawn, this may cause lag...");
    int32_t count = 0;
    // Characters go first, then items made by the same region; both add to one count.
    ForEachChar([&](cCharacter* ch) {
        if (ch->spawnRegion != region) return;
        Smite(ch);
        charManager->DeleteChar(ch);
        ++count;
    });
    count += DeleteItemsWhere([&](const cWorldItem* item) { return item->spawnRegion == region; });
    // Run once, after both walks are over.
    CollectGarbage();
    SysMessage(slot, "Done.");
    Say(slot, "%i of Spawn %i have been killed.", count, region);
}

// worldHooks.handleDeath must be set before this is called; command_killall checks it.
void cCommands::KillAll(int32_t slot, int32_t percent, const char* text) {
    SysMessage(slot, "Killing all characters, this may cause some lag...");
    SendBroadcast(text, -1);
    ForEachChar([&](cCharacter* ch) {
        if (ch->HasGMRights()) return;
        // Each character gets its own roll from 1 to 100 and dies when it is at most `percent`.
        // With 30, rolls 1 to 30 kill; 100 kills all without GM rights and 0 kills none. The
        // percentage is thus a chance, not an exact share.
        const int32_t r = Random15() % 100 + 1;
        if (r > percent) return;
        Smite(ch);
        // Goes through the death hook instead of DeleteChar, unlike KillSpawn.
        worldHooks.handleDeath(ch);
    });
    SysMessage(slot, "Done.");
}

void cCommands::WipeAll(int32_t slot) {
    cCharacter* caller = ReportedCurrChar(slot);
    if (caller == nullptr) return;
    LOG('M', "Orvalde: %s has initiated an item wipe\n", caller->name);
    // A contSerial of -1 means the item lies in the world, as worn and packed items carry the
    // serial of their holder. A nonzero wipe flag protects an item.
    DeleteItemsWhere([](const cWorldItem* item) { return item->contSerial == -1 && item->wipe == 0; });
    SendBroadcast("All items have been wiped.", -1);
}

// ---- Handlers ----

void command_respawn(int32_t slot) {
    cCharacter* caller = ReportedCurrChar(slot);
    if (caller == nullptr) return;
    LOG('M', "Respawn command called by %s.\n", caller->name);
    // Only starts the respawn; nothing is reported to the caller when it ends.
    respawn.Start();
}

void command_regspawnall(int32_t slot) {
    SendBroadcast("ALL Regions Spawning to MAX, this will cause some lag.", -1);
    const int32_t total = SpawnRegionFillAll();
    Say(slot, "Done. %d total NPCs/items spawned in %d regions.", total, SpawnRegionCount());
}

void command_regspawnmax(int32_t slot) {
    int32_t region = 0;
    // The number only has to be well formed here; RegionSpawn looks the region up and returns
    // quietly if there is none.
    if (tokencount != 2 || !TokenIntStrict(1, &region)) return;
    cCharacter* caller = ReportedCurrChar(slot);
    if (caller == nullptr) return;
    LOG('M', "MAX Region Respawn command called by %s.\n", caller->name);
    cCommands::RegionSpawn(slot, region);
}

void command_regspawn(int32_t slot) {
    int32_t region = 0, amount = 0;
    // An amount below 1 is dropped here, so RegionSpawnAmount has only an upper limit to apply.
    if (tokencount != 3 || !TokenIntStrict(1, &region) || !TokenIntStrict(2, &amount) || amount < 1) return;
    cCharacter* caller = ReportedCurrChar(slot);
    if (caller == nullptr) return;
    LOG('M', "Specific Region Respawn command called by %s.\n", caller->name);
    cCommands::RegionSpawnAmount(slot, region, amount);
}

void command_spawnkill(int32_t slot) {
    int32_t region = 0;
    if (tokencount != 2 || !TokenIntStrict(1, &region)) return;
    cCommands::KillSpawn(slot, region);
}

void command_killnpcs(int32_t slot) {
    if (tokencount != 1) return;
    // Clears a corner left over from an earlier box command on this slot before the cursor opens.
    clickx[S(slot)] = -1;
    clicky[S(slot)] = -1;
    TargetCursor(slot, 300, "Select first corner of bounding box for killnpcs.");
}

void command_wipenpcs(int32_t slot) {
    cCharacter* caller = ReportedCurrChar(slot);
    // The caller is looked up before the first deletion, because his name is needed for the log
    // afterwards.
    if (caller == nullptr) return;
    int32_t count = 0;
    ForEachChar([&](cCharacter* ch) {
        // Spares players, player vendors and tamed creatures.
        if (ch->npc == 0 || ch->IsPlayerVendor() || ch->tamed != 0) return;
        charManager->DeleteChar(ch);
        ++count;
    });
    if (srvParms.GM_LOG != 0) {
        char line[96];
        snprintf(line, sizeof line, "npc wipe done, %i npcs deleted\n", count);
        LogToFile(line, (SafeLogName(caller->name) + ".log").c_str());
    }
    CollectGarbage();
    Say(slot, "All NPC's have been wiped (%i).", count);
}

void command_killclones(int32_t slot) {
    int32_t count = 0;
    ForEachChar([&](cCharacter* ch) {
        // Both marks are needed: a cloned character with an account number of 0 or more is kept.
        if (ch->account >= 0 || ch->cloned == 0) return;
        charManager->DeleteChar(ch);
        ++count;
    });
    Say(slot, "All Britannian clones killed (%i)", count);
}

void command_cleanup(int32_t slot) {
    SysMessage(slot, "Cleaning corpses and closing gates...");
    const int32_t count = DeleteItemsWhere([](const cWorldItem* item) {
        return item->corpse == 1 || item->type == kGateTypes[0] || item->type == kGateTypes[1];
    });
    CollectGarbage();
    SysMessage(slot, "Done.");
    Say(slot, "%i corpses or gates have been cleaned.", count);
}

void command_delid(int32_t slot) {
    uint32_t high = 0, low = 0;
    if (tokencount != 3 || !TokenHexStrict(1, &high) || !TokenHexStrict(2, &low)) {
        SysMessage(slot, "Syntax Error. Usage: /delid <id1> <id2>");
        return;
    }
    if (high > 0xFF || low > 0xFF) return;  // no graphic has such a number
    // Joins the two bytes of the graphic: "0E 75" gives 0x0E75.
    const uint16_t id = static_cast<uint16_t>(high << 8 | low);
    // Looks at the graphic alone, so items in containers and items with the wipe flag go too,
    // which WipeAll would leave.
    DeleteItemsWhere([id](const cWorldItem* item) { return item->GetId() == id; });
}

void command_deltype(int32_t slot) {
    int32_t type = 0;
    if (tokencount != 2 || !TokenIntStrict(1, &type)) {
        SysMessage(slot, "Syntax Error. Usage: /deltype <type>");
        return;
    }
    // As with command_delid, neither container nor wipe flag is considered.
    DeleteItemsWhere([type](const cWorldItem* item) { return item->type == type; });
}

void command_wipe(int32_t slot) { WipeCommand(slot, 0, "Select first corner of wiping box."); }

void command_iwipe(int32_t slot) { WipeCommand(slot, 1, "Select first corner of inverse wiping box."); }

void command_tilescript(int32_t slot) {
    if (tokencount != 2) return;
    // Holds the argument until the box has been picked.
    addx2[S(slot)] = TokenInt(1);
    clickx[S(slot)] = -1;
    clicky[S(slot)] = -1;
    TargetCursor(slot, 299, "Select first corner of bounding box for tilescript.");
}

void command_swap(int32_t slot) {
    if (tokencount != 2) {
        SysMessage(slot, "you haven't selected a swap duration");
        return;
    }
    clickx[S(slot)] = -1;
    // The duration waits here for callback 301, which receives only the picked creature.
    addx2[S(slot)] = TokenInt(1);
    TargetCursor(slot, 301, "Select target creature");
}

void command_killall(int32_t slot) {
    // Needs a percentage and at least one word of text.
    if (tokencount < 3) return;
    // Death is not built without its entry.
    if (worldHooks.handleDeath == nullptr) {
        CommandNotAvailable(slot);
        return;
    }
    const std::string rest = commandManager->RestOfLine();
    // Splits off the percentage at the first blank. If the rest is "50 The end", the text becomes
    // " The end", leading blank included; with no blank it is empty.
    const size_t blank = rest.find(' ');
    const std::string text = blank == std::string::npos ? std::string() : rest.substr(blank);
    cCommands::KillAll(slot, TokenInt(1), text.c_str());
}

void command_zerokills(int32_t slot) {
    SysMessage(slot, "Zeroing all player kills...");
    ForEachChar([](cCharacter* ch) {
        // Set before the notoriety hook runs, so the hook works from the new count. NPCs are
        // walked as well, and without the hook the counts are still reset.
        ch->kills = 0;
        if (worldHooks.updateNotoriety != nullptr) worldHooks.updateNotoriety(ch);
    });
    SysMessage(slot, "All player kills are now 0.");
}
