/*
 * Rebuilds and repairs links between objects after a world load: follow targets, stat bonuses,
 * membership in houses and boats, glow lists, and serials that point at their own item. The four
 * passes are separate functions that walk all items, all characters or both, and none of them
 * calls another. RunPostLoadPasses adds bonuses on top of the wearer's stats, so it must run once
 * per load; a second run would add them again.
 */
#include "server/fixups.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/log.h"
#include "core/serialmultimap.h"
#include "server/Timing.h"
#include "server/TmpEff.h"
#include "server/itemvalues.h"
#include "server/range.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {
constexpr int32_t kBoatType = 117;
// The depth limit given to GetPackOwner when looking for whoever carries the glowing item.
constexpr int16_t kGlowOwnerDepth = 50;

// Character serials run from 1 to kLastCharSerial, so both -1 (lying in the world) and an item's
// serial fail the test.
bool IsCharContainer(int32_t cont) { return cont >= 1 && cont <= kLastCharSerial; }

// Without the hook this is null, and RelinkMultis then leaves each object as it was loaded.
cWorldItem* MultiAt(const cCoord& where) {
    return worldHooks.findMultiAt != nullptr ? worldHooks.findMultiAt(where) : nullptr;
}
}  // namespace

void RunPostLoadPasses() {
    cAllCharsIterator chars;
    for (cCharacter* ch = chars.GetChar(); ch != nullptr; chars.Next(), ch = chars.GetChar()) {
        if (ch->followTarget == -1) continue;
        // The stored serial is set again through the found character. If there is none,
        // followTarget stays as loaded.
        if (const cCharacter* target = FindCharBySerial(ch->followTarget)) ch->SetFollowTarget(target);
    }

    cAllItemsIterator items;
    for (cWorldItem* item = items.Current(); item != nullptr; items.Next(), item = items.Current()) {
        RandomizeGoodValue(item, -1);
        // An item with a negative serial is deleted by the integrity check;
        // its bonuses would stay on the wearer.
        if (item->serial >= 0 && (item->st2 != 0 || item->dx2 != 0 || item->in2 != 0) &&
            IsCharContainer(item->contSerial)) {
            // A serial in the character range may still belong to nobody; the bonus is then
            // dropped.
            if (cCharacter* wearer = FindCharBySerial(item->contSerial)) {
                wearer->ModifyStrength(item->st2);
                wearer->ModifyDexterity(item->dx2);
                wearer->ModifyIntelligence(item->in2);
            }
        }
        if (item->type == 220 || item->type == 222) {
            if (worldHooks.loadTownhouse == nullptr || !worldHooks.loadTownhouse(item))
                LOG('W', "can't initialize townhouse");
        }
        if (IsUnripeCropId(item->GetId())) AddItemTmpEffect(nullptr, item, 37, 0, 0, 0);
    }
}

void RelinkMultis() {
    cAllCharsIterator chars;
    for (cCharacter* ch = chars.GetChar(); ch != nullptr; chars.Next(), ch = chars.GetChar()) {
        const cWorldItem* multi = MultiAt(ch->pos);
        if (multi == nullptr) continue;
        // Only a boat carries its passengers; the index entry the loader
        // made for a house goes with the serial.
        ch->SetMultiSerial(multi->type == kBoatType ? multi->serial : -1);
    }
    cAllItemsIterator items;
    for (cWorldItem* item = items.Current(); item != nullptr; items.Next(), item = items.Current()) {
        // Things in a container or worn are skipped; only items lying in the world are linked by
        // position.
        if (item->contSerial != -1) continue;
        const cWorldItem* multi = MultiAt(item->pos);
        if (multi == nullptr) continue;
        // The lookup at a multi's own position can return the multi itself, which must not become
        // its own member. A chest standing in a house takes the last branch and gets the house's
        // serial.
        if (multi == item) item->multiSerial = -1;
        else if (IsMultiPart(multi, item)) item->SetMultiSerial(-1);  // a part moves by its own link
        else item->SetMultiSerial(multi->serial);
    }
}

void RelinkGlowItems() {
    cAllItemsIterator items;
    for (cWorldItem* item = items.Current(); item != nullptr; items.Next(), item = items.Current()) {
        // Only glowing items inside something are of interest here, as the glow is registered with
        // the character who carries them.
        if (item->glow <= 0 || item->contSerial == -1) continue;
        const cCharacter* owner = GetPackOwner(item, kGlowOwnerDepth);
        if (owner == nullptr) continue;
        owner->AddGlowItem(item);
        owner->UpdateGlow(item);
    }
}

void CheckWorldIntegrity() {
    cAllItemsIterator items;
    for (cWorldItem* item = items.Current(); item != nullptr; items.Next(), item = items.Current()) {
        // An item that contains itself would send any walk up its containers round in a circle, so
        // it is put into the world with -1. As -1 also means "none", an item with serial -1 and no
        // container matches here too and is deleted further down.
        if (item->contSerial == item->serial) {
            LOG('W', "ALERT ! item %s [serial: %i] has dangerous container value, autocorrecting", item->name,
                item->serial);
            // A value below -1 was never filed in the container index.
            if (item->serial < -1) item->SetContSerialRaw(-1);
            else item->SetContSerial(-1);
        }
        if (item->ownSerial == item->serial) {
            LOG('W', "ALERT ! item %s [serial: %i] has dangerous owner value", item->name, item->serial);
            if (item->serial < -1) item->SetOwnSerialRaw(-1);
            else item->SetOwnSerial(-1);
        }
        if (item->spawnSerial == item->serial) {
            ConsolePrintf(console, "\nALERT ! item %s [serial: %i] has dangerous spawn value\n", item->name,
                          item->serial);
            if (item->serial < -1) item->spawnSerial = -1;
            else item->SetSpawnSerial(-1);
        }
        // Comes last, so that the links to itself are already cut when the item is deleted.
        if (item->serial < 0) {
            ConsolePrintf(console, "\nALERT ! item %s [serial: %i] has dangerous serial value, deleted\n",
                          item->name, item->serial);
            if (itemManager != nullptr) itemManager->DeleteItem(item);
        }
    }

    cAllCharsIterator chars;
    for (cCharacter* ch = chars.GetChar(); ch != nullptr; chars.Next(), ch = chars.GetChar()) {
        if (ch->serial < 0) {
            LOG('W', "ALERT ! char %s [serial: %i] has dangerous serial value", ch->name, ch->serial);
            if (charManager != nullptr) charManager->DeleteChar(ch);
            // The character has just been handed to deletion, so the stable check must not touch
            // it.
            continue;
        }
        // A value of 0 or less means the animal is not stabled; one whose master still exists
        // stays where it is.
        if (ch->stableMaster <= 0 || FindCharBySerial(ch->stableMaster) != nullptr) continue;
        // Needs the old master's serial as its key, so it runs before the field is cleared.
        stabledpets.Remove(ch->stableMaster, ch->serial);
        ch->stableMaster = 0;
        SetStabledSince(ch->serial, GetClock());
        ch->stablingTime = 0;
        // Puts the animal back where region searches, such as the one in DoorIsBlocked, can find
        // it.
        if (mapRegions != nullptr) mapRegions->AddChar(ch);
        LOG('M', "Stabled animal got freed because stablemaster died");
        console.Write("stabled animal got freed because stablemaster died");
    }
}
