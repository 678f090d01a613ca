/*
 * Decides at each check whether a spawner item is due to produce something and whether an item
 * lying in the world is due to vanish. CheckSpawner compares what a spawner still has with what it
 * should have, draws a deadline when something is missing, and creates the replacement once a
 * check falls past that deadline. CheckDecay starts, postpones or carries out the decay of one
 * item and settles what happens to its contents. The state between checks lives in the items
 * themselves: spawnTimer and decayTime are deadlines in which 0 means that none is set.
 */
#include "world/spawner.h"

#include <vector>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/random.h"
#include "net/entries.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// The furthest a deadline can lie ahead and still be told from a past one.
constexpr int64_t kLongestDelay = 0x7FFFFFFF;
constexpr int32_t kInsideLimit = 66665;

int64_t Capped(int64_t ms) { return ms < 0 ? 0 : ms > kLongestDelay ? kLongestDelay : ms; }

int32_t CountInside(const cWorldItem* container) {
    int32_t n = 0;
    int32_t cursor = 0;
    while (n < kInsideLimit && container->NextInside(cursor) != nullptr) ++n;
    return n;
}

}  // namespace

int32_t GetFieldItemKind(const cWorldItem* item) {
    if (item == nullptr) return 0;
    const uint16_t id = item->GetId();
    switch (id) {
        case 0x398C:
        case 0x3996:
            return 1;
        case 0x3915:
        case 0x3920:
            return 2;
        case 0x3967:
        case 0x3979:
            return 3;
        case 0x3946:
        case 0x3956:
            return 4;
        case 0x80:
            return 5;
        default:
            break;
    }
    if (id >= 0x122A && id <= 0x122E) return 6;
    return 0;
}

// Two 15-bit draws are joined into one 30-bit number, because a single draw could not reach past
// 32767 ms. With 5 and 10 minutes the spread is 300001, so the deadline lies 300000 to 600000 ms
// ahead, both ends included. The sum may wrap around the 32-bit clock.
uint32_t DrawSpawnDeadline(uint32_t now, int32_t minMinutes, int32_t maxMinutes) {
    const int64_t low = minMinutes < 0 ? 0 : minMinutes;
    const int64_t high = maxMinutes < low ? low : maxMinutes;
    const int64_t spread = (high - low) * 60000 + 1;
    const int64_t r = (int64_t{Random15()} << 15 | Random15()) % spread;
    return now + static_cast<uint32_t>(Capped(low * 60000 + r));
}

void cItemStuff::CheckSpawner(uint32_t now, cWorldItem* item) {
    if (item == nullptr) return;
    if (item->disabledUntil != 0 && TimeReached(now, item->disabledUntil)) item->disabledUntil = 0;
    const int32_t type = item->type;
    const bool itemSpawner = type == 61;
    const bool npcSpawner = type == 62 || type == 69 || type == 125;
    const bool container = type == 8 || (type >= 63 && type <= 66);
    if (!itemSpawner && !npcSpawner && !container) return;
    // Copies are staggered by the larger of the two values times 1000 ms: with 5 and 10 the step
    // is 10000, so copy 2 is looked at 20000 ms after copy 0.
    const int64_t step = Capped(int64_t{item->morez < item->morey ? item->morey : item->morez} * 1000);
    for (int32_t c = 0; c < item->amount; ++c) {
        const uint32_t offset = static_cast<uint32_t>(Capped(step * c));
        // Without a drawn timer (0 is no clock time) every copy is looked at.
        if (item->spawnTimer != 0 && !TimeReached(now, item->spawnTimer + offset)) continue;
        bool missing = false;
        if (itemSpawner)
            missing = item->CountSpawnedHere() == 0;
        else if (npcSpawner)
            missing = item->CountSpawnedChars() < item->amount;
        else
            missing = CountInside(item) < item->amount;
        if (!missing) continue;
        // Noticing a gap only starts the wait; the next line skips the copy until the drawn
        // deadline has passed.
        if (item->spawnTimer == 0) item->spawnTimer = DrawSpawnDeadline(container ? GetClock() : now, item->morey, item->morez);
        if (!TimeReached(now, item->spawnTimer) || item->morex == 0) continue;
        if (itemSpawner) {
            SpawnFromSpawner(item, item->morex, false);
        } else if (npcSpawner) {
            cCharStuff::AddNPCForSpawner(item, item->morex);
        } else {
            if (item->type == 63) item->type = 64;
            SpawnFromSpawner(item, item->morex, true);
        }
        // Cleared whether or not anything was created, so the next gap found, even by a later copy
        // in this loop, draws a fresh wait.
        item->spawnTimer = 0;
    }
}

void cItemStuff::SpawnFromSpawner(cWorldItem* spawner, int32_t number, bool inside) {
    if (spawner == nullptr) return;
    cWorldItem* item = SpawnScriptItem(-1, number, true);
    if (item == nullptr) return;
    if (inside)
        item->SetContSerial(spawner->serial);
    else
        item->MoveTo(spawner->pos.x, spawner->pos.y, spawner->pos.z);
    item->SetSpawnSerial(spawner->serial);
    // Must follow SetSpawnSerial, since the container is looked up through the item's own
    // spawnSerial.
    if (inside) item->SetRandPosInCont(FindItemBySerial(item->spawnSerial));
    item->Refresh();
}

void cItemStuff::CheckDecay(uint32_t now, cWorldItem* item) {
    if (item == nullptr || item->deleted != 0) return;
    if ((item->movable & 4) != 0) {
        item->decayTime = 0;
        return;
    }
    if ((item->priv & 0x01) == 0 || item->contSerial != -1) return;
    // An item seen without a deadline gets one now and is judged at a later check.
    if (item->decayTime == 0) {
        item->SetDecayTime();
        return;
    }
    if (!TimeReached(now, item->decayTime)) return;

    const bool corpse = item->corpse == 1;
    // Field items and corpses skip the house rules. Other items get a new term while they belong
    // to a multi, or when a house with more4 of 0 stands at their position, which also ties them
    // to it.
    if (GetFieldItemKind(item) == 0 && !corpse) {
        if (item->multiSerial > 0) {
            item->SetDecayTime();
            return;
        }
        cWorldItem* house = laterEntries.findHouseAt(item->pos);
        if (house != nullptr && house->more4 == 0) {
            item->SetDecayTime();
            item->SetMultiSerial(house->serial);
            return;
        }
    }

    const bool spill = (item->type == 1 && !corpse) || (corpse && item->ownSerial != -1) ||
                       (corpse && srvParms.LOOTDECAYSWITHCORPSE == 0);
    // The contents are gathered before anything is changed, because moving or deleting an item
    // during the walk would alter the very container the cursor runs through.
    std::vector<cWorldItem*> contents;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kInsideLimit; ++n) {
        cWorldItem* inside = item->NextInside(cursor);
        if (inside == nullptr) break;
        contents.push_back(inside);
    }
    if (spill) {
        for (cWorldItem* inside : contents) {
            inside->SetContSerial(-1);
            inside->MoveTo(item->pos.x, item->pos.y, item->pos.z);
            inside->SetDecayTime();
            inside->Refresh();
        }
    } else if (item->IsContainerType()) {
        // Every kind of container takes its contents along, not only those
        // the plain deletion empties.
        for (cWorldItem* inside : contents) DeleteItem(inside);
    }
    DeleteItem(item);
}
