/*
 * Keeps rectangles of the world stocked with NPCs and items drawn from script lists. Loading
 * builds a fresh list from the numbered sections and from regionSpawns, so LoadRegions has to run
 * first; it then swaps the list in and recounts living objects by the region number they carry.
 * The timed check, the fills and the full respawn create region spawns through
 * SpawnRegionSpawnOne, which tags what it makes and raises the record's count. Record pointers
 * lead into the spawnRegions vector and go stale once a load or an append changes it.
 */
#include "map/sregions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "map/heights.h"
#include "map/regions.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

std::vector<cSpawnRegion> spawnRegions;
cRespawn respawn;

namespace {

constexpr int kSectionLines = 66666;
constexpr int kSpotTries = 100;
constexpr int32_t kRespawnItemWarning = 300;

void Append(int32_t* table, int32_t& count, int32_t value, const char* key, const char* section) {
    if (count >= kSpawnListSize) {
        LOG('W', "spawn.scp: %s holds more than %i %s entries; the rest are dropped", section, kSpawnListSize, key);
        return;
    }
    table[count++] = value;
}

// The keys of one section's body, the rectangle only where asked.
void ReadSpawnKeys(cScript* script, cSpawnRegion& r, bool rectangle, const char* section) {
    // List keys accumulate, while MAX, the times and the corners keep the last value read. The
    // line limit ends the loop even if no EOF arrives.
    for (int n = 0; n < kSectionLines; ++n) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        const char* k = scriptToken;
        const int32_t v = DecimalToInt(scriptValue);
        if (strcmp(k, "NLIST") == 0) Append(r.npcLists, r.npcListCount, v, k, section);
        else if (strcmp(k, "NPC") == 0) Append(r.npcs, r.npcCount, v, k, section);
        else if (strcmp(k, "ILIST") == 0) Append(r.itemLists, r.itemListCount, v, k, section);
        else if (strcmp(k, "MAX") == 0) r.maximum = v;
        else if (strcmp(k, "MINTIME") == 0) r.minTime = v;
        else if (strcmp(k, "MAXTIME") == 0) r.maxTime = v;
        else if (rectangle && strcmp(k, "X1") == 0) r.x1 = v;
        else if (rectangle && strcmp(k, "X2") == 0) r.x2 = v;
        else if (rectangle && strcmp(k, "Y1") == 0) r.y1 = v;
        else if (rectangle && strcmp(k, "Y2") == 0) r.y2 = v;
    }
}

// Touches the list only after the section has opened. Corner keys are ignored here, so the new
// rectangle is all zeros until LoadSpawnRegions copies the region's corners in.
bool ReadPredefined(std::vector<cSpawnRegion>& out, const char* name, int32_t number) {
    cScript* script = scriptSlots[SLOT_SPAWN];
    char section[600];
    snprintf(section, sizeof section, "PREDEFINED_SPAWN %s", name);
    if (script == nullptr || OpenNamedSection(SLOT_SPAWN, section) == nullptr) {
        ConsolePrintf(console, "WARNING: Undefined region spawn %s, check your regions.scp and spawn.scp files.\n",
                      name);
        return false;
    }
    // Three tables of 512 four-byte entries make a record over 6 KB, so it is built on the heap
    // and not on the stack.
    auto r = std::make_unique<cSpawnRegion>();
    r->number = number;
    ReadSpawnKeys(script, *r, false, section);
    script->Close();
    out.push_back(*r);
    ConsolePrintf(console, "Orvalde: %s loaded into spawn region #%i.\n", section, number);
    return true;
}

void Broadcast(const char* text) {
    if (worldHooks.sendBroadcast != nullptr) worldHooks.sendBroadcast(text, -1);
}

void Reschedule(cSpawnRegion& r) {
    // The product is formed in 64 bits and clamped before it joins the 32-bit clock: a draw of 7
    // gives 420000, a draw of 40000 would give 2400000000 and is cut to 2147483647, and a negative
    // draw becomes 0.
    const int64_t delay = std::clamp<int64_t>(int64_t{RandomInt(r.minTime, r.maxTime)} * 60000, 0, 0x7FFFFFFF);
    r.nextSpawn = GetClock() + static_cast<uint32_t>(delay);
}

}  // namespace

bool LoadSpawnRegions() {
    cScript* script = scriptSlots[SLOT_SPAWN];
    if (script == nullptr || !script->Reindex()) {
        LOG('E', "spawn.scp cannot be read; the spawn regions stay as they were");
        return false;
    }
    std::vector<const SectionEntry*> numbered;
    for (const auto& [name, entry] : script->sections)
        if (name.rfind("REGIONSPAWN ", 0) == 0) numbered.push_back(&entry);
    // File order matters for duplicates, because FindSpawnRegion returns the first record with a
    // number.
    std::sort(numbered.begin(), numbered.end(),
              [](const SectionEntry* a, const SectionEntry* b) { return a->position < b->position; });

    std::vector<cSpawnRegion> fresh;
    int32_t read = 0;
    for (const SectionEntry* entry : numbered) {
        int number = 0;
        // %i follows the C prefix rules, so "010" reads as 8 and "0x10" as 16.
        if (sscanf(entry->name.c_str(), "REGIONSPAWN %i", &number) != 1 || number == 0) continue;
        if (number >= kPredefinedSpawnBase) {
            LOG('W', "spawn.scp: REGIONSPAWN %i lies among the numbers of predefined spawns; skipped", number);
            continue;
        }
        if (OpenNamedSection(SLOT_SPAWN, entry->name.c_str()) == nullptr) continue;
        auto r = std::make_unique<cSpawnRegion>();
        r->number = number;
        ReadSpawnKeys(script, *r, true, entry->name.c_str());
        script->Close();
        fresh.push_back(*r);
        ++read;
    }
    ConsolePrintf(console, "Orvalde: %i spawn regions loaded from script.\n", read);

    for (size_t k = 0; k < regionSpawns.size(); ++k) {
        const cRegionSpawnRef& ref = regionSpawns[k];
        // The number comes from the place in regionSpawns, not from the records loaded: the third
        // reference gets 1000002 even if the second had no section.
        if (!ReadPredefined(fresh, ref.name.c_str(), kPredefinedSpawnBase + static_cast<int32_t>(k))) continue;
        cSpawnRegion& r = fresh.back();
        r.x1 = ref.x1;
        r.y1 = ref.y1;
        r.x2 = ref.x2;
        r.y2 = ref.y2;
    }
    spawnRegions = std::move(fresh);
    // Fresh records start with a count of 0, so the recount must follow the swap or every region
    // would seem empty and overfill.
    RecountSpawnRegions();
    return true;
}

bool ReloadRegionsAndSpawns() {
    if (!LoadRegions()) return false;
    return LoadSpawnRegions();
}

bool LoadPredefinedSpawn(const char* name, int32_t number) {
    return ReadPredefined(spawnRegions, name != nullptr ? name : "", number);
}

// Zero and negative numbers mean "no region", the same rule the recount applies to objects.
cSpawnRegion* FindSpawnRegion(int32_t number) {
    if (number <= 0) return nullptr;
    for (cSpawnRegion& r : spawnRegions)
        if (r.number == number) return &r;
    return nullptr;
}

int32_t SpawnRegionCount() { return static_cast<int32_t>(spawnRegions.size()); }

bool SpawnRegionAddOne(int32_t number) {
    cSpawnRegion* r = FindSpawnRegion(number);
    if (r == nullptr) return false;
    ++r->current;
    return true;
}

void SpawnRegionRemoveOne(int32_t number) {
    // The count may drop below zero here; SpawnRegionSpawnOne lifts it back to 0 before comparing
    // it with the maximum.
    if (cSpawnRegion* r = FindSpawnRegion(number)) --r->current;
}

// Negative when a region is over its maximum, such as -2 for 7 of 5; SpawnRegionFill then makes
// nothing.
int32_t SpawnRegionFreeSlots(const cSpawnRegion* r) { return r != nullptr ? r->maximum - r->current : 0; }

void RecountSpawnRegions() {
    for (cSpawnRegion& r : spawnRegions) r.current = 0;
    cAllCharsIterator chars;
    for (cCharacter* c = chars.GetChar(); c != nullptr; chars.Next(), c = chars.GetChar())
        if (c->spawnRegion > 0)
            if (cSpawnRegion* r = FindSpawnRegion(c->spawnRegion)) ++r->current;
    cAllItemsIterator items;
    for (cWorldItem* i = items.Current(); i != nullptr; items.Next(), i = items.Current())
        if (i->spawnRegion > 0)
            if (cSpawnRegion* r = FindSpawnRegion(i->spawnRegion)) ++r->current;
}

// Tries up to 100 random points and writes x, y and z only on success.
bool FindSpawnSpot(const cSpawnRegion* r, int32_t& x, int32_t& y, int8_t& z) {
    if (r == nullptr) return false;
    for (int n = 0; n < kSpotTries; ++n) {
        const int32_t sx = RandomInt(r->x1, r->x2);
        const int32_t sy = RandomInt(r->y1, r->y2);
        const int8_t sz = MapElevation(static_cast<int16_t>(sx), static_cast<int16_t>(sy));
        if (CanWalkAt(static_cast<int16_t>(sx), static_cast<int16_t>(sy), sz)) {
            x = sx;
            y = sy;
            z = sz;
            return true;
        }
    }
    ConsolePrintf(console, "Problem regionspawn [%i] found. Nothing will be spawned.\n", r->number);
    return false;
}

bool SpawnRegionSpawnOne(cSpawnRegion* r) {
    if (r == nullptr) return false;
    if (r->current < 0) r->current = 0;
    if (r->current >= r->maximum || r->maximum == 0) return false;
    const int32_t total = r->npcListCount + r->npcCount + r->itemListCount;
    if (total == 0) {
        LOG('W', "Nothing to spawn in region %d", r->number);
        return false;
    }
    // Each list entry has the same weight, whatever its kind. With 2 NPC lists, 1 item list and 3
    // NPCs the bounds are 2, 3 and 6, so a roll of 2 picks the item list; a second draw then picks
    // the entry within that kind.
    const int32_t roll = Random15() % total;
    const int32_t upTo[3] = {r->npcListCount, r->npcListCount + r->itemListCount, total};
    const int32_t counts[3] = {r->npcListCount, r->itemListCount, r->npcCount};
    const int32_t* entries[3] = {r->npcLists, r->itemLists, r->npcs};
    for (int kind = 0; kind < 3; ++kind) {
        if (roll >= upTo[kind] || counts[kind] <= 0) continue;
        const int32_t entry = entries[kind][Random15() % counts[kind]];
        int32_t x = 0, y = 0;
        int8_t z = 0;
        // After a failed search the loop goes on to the next kind that has entries, since the roll
        // is below the later bounds too. A failed creation, by contrast, ends the call.
        if (!FindSpawnSpot(r, x, y, z)) continue;
        if (kind == 1) {
            char list[16];
            snprintf(list, sizeof list, "%i", entry);
            cWorldItem* item = itemManager->CreateScriptItemLoose(itemManager->PickFromItemList(list));
            if (item == nullptr) return false;
            item->MoveTo(x, y, z);
            // The tag is what lets RecountSpawnRegions find this item again after a reload.
            item->spawnRegion = r->number;
            item->Refresh();
            ++r->current;
            return true;
        }
        cCharacter* npc = cCharStuff::AddNPCAtXYZ(-1, entry, x, y, z);
        if (npc == nullptr) return false;
        npc->spawnRegion = r->number;
        ++r->current;
        return true;
    }
    return false;
}

// Makes n attempts, not n creations: a failed attempt is not repeated. The timer restarts once at
// the end, even when n is zero or negative.
void SpawnRegionFill(cSpawnRegion* r, int32_t n) {
    if (r == nullptr) return;
    for (int32_t k = 0; k < n; ++k) SpawnRegionSpawnOne(r);
    Reschedule(*r);
}

int32_t SpawnRegionFillAll() {
    int32_t sum = 0;
    for (cSpawnRegion& r : spawnRegions) {
        // The sum is taken from the free slots before filling, so it does not tell how many things
        // were made.
        const int32_t free = SpawnRegionFreeSlots(&r);
        sum += free;
        SpawnRegionFill(&r, free);
    }
    return sum;
}

bool CheckSpawnRegions() {
    const uint32_t now = GetClock();
    for (cSpawnRegion& r : spawnRegions) {
        if (!TimeReached(now, r.nextSpawn)) continue;
        // Rescheduling before the attempt makes a full or blocked region wait out a new delay
        // instead of being retried on each call. Due regions after the first success keep their
        // old time and come up in a later call.
        Reschedule(r);
        if (SpawnRegionSpawnOne(&r)) return true;
    }
    return false;
}

void InstallSpawnRegionHooks() {
    worldHooks.spawnRegionRemoveOne = &SpawnRegionRemoveOne;
    worldHooks.spawnRegionAddOne = &SpawnRegionAddOne;
}

void cRespawn::Start() {
    Broadcast("World is now respawning, expect some lag!");
    active_ = 1;
    index_ = 0;
    served_ = 0;
    cursor_.Reset();
}

void cRespawn::Step() {
    if (active_ == 0) return;
    if (index_ < SpawnRegionCount()) {
        // A region keeps its turn over many calls until a spawn fails, normally because it is
        // full; that failing call creates nothing and only moves on.
        if (!SpawnRegionSpawnOne(&spawnRegions[static_cast<size_t>(index_)])) ++index_;
        return;
    }
    for (cWorldItem* item = cursor_.Current(); item != nullptr; item = cursor_.Current()) {
        if (item->contSerial == -1) {
            // This kind of spawner is served once, and only when nothing it spawned is left here.
            // The cursor advances before the return so that the next call does not meet it again.
            if (item->type == 61 && item->CountSpawnedHere() == 0) {
                itemManager->SpawnFromSpawner(item, item->morex, false);
                cursor_.Next();
                served_ = 0;
                return;
            }
            const bool npcSpawner = item->type == 62 || item->type == 69 || item->type == 125;
            // The cursor stays on this spawner between calls. With an amount of 3 and one counted
            // NPC, two calls create one each and the third moves on. A failed creation falls
            // through to the next item, so it cannot stall the walk.
            if (npcSpawner && served_ < item->amount && item->CountSpawnedChars() < item->amount) {
                const int32_t before = itemManager->GetItemCount();
                cCharacter* made = cCharStuff::AddNPCForSpawner(item, item->morex);
                if (made != nullptr) {
                    const int32_t grown = itemManager->GetItemCount() - before;
                    if (grown > kRespawnItemWarning)
                        LOG('W', "script npc %d produced %d items. Current limit is 300 !", item->morex, grown);
                    item->spawnTimer = 0;
                    ++served_;
                    return;
                }
            }
        }
        cursor_.Next();
        served_ = 0;
    }
    Broadcast("Respawn now complete.");
    active_ = 0;
}
