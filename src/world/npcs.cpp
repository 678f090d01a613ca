#include "world/npcs.h"

#include <new>

#include "core/console.h"
#include "core/log.h"
#include "server/orvalde.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

cCharStuff* charManager = nullptr;

namespace {

constexpr uint8_t kMountLayer = 25;

// The creature a character rides, parked out of the world while ridden.
cCharacter* ParkedMountOf(const cCharacter* rider) {
    const cWorldItem* mount = rider->GetItemOnLayer(kMountLayer);
    if (mount == nullptr) return nullptr;
    cCharacter* creature = FindCharBySerial(mount->morex);
    if (creature == nullptr || creature == rider || !creature->npc || !creature->IsRiddenMount()) return nullptr;
    return creature;
}

}  // namespace

cCharacter* cCharSlots::Make() {
    // Only the position is built here; Init gives the rest.
    void* block = WorldAlloc(sizeof(cCharacter));
    return block == nullptr ? nullptr : new (block) cCharacter;
}

void cCharSlots::Free(cCharacter* character) {
    character->~cCharacter();
    WorldFree(character);
}

bool cCharSlots::IsDeleted(const cCharacter& character) { return character.freeFlag != 0; }

cCharStuff::cCharStuff() : nextSerial_(1) {}

// The slot array frees the records and itself.
cCharStuff::~cCharStuff() = default;

bool cCharStuff::AllocateMemory(int32_t n) {
    // The timed-effect queue keeps room for five entries per character slot.
    const bool ok = slots_.Reserve(n) &&
                    (worldHooks.reserveEffects == nullptr || worldHooks.reserveEffects(slots_.Capacity() * kEffectsPerChar));
    if (!ok) {
        ConsolePrintf(console, "\nERROR: Could not Allocate character memory!\n");
        startupError = 1;
        return false;
    }
    ConsolePrintf(console, "Done\n");
    return true;
}

void cCharStuff::UpdateNextSerial(int32_t serial) {
    if (serial >= nextSerial_) nextSerial_ = serial + 1;
}

int32_t cCharStuff::FindFreeSlot() { return slots_.FindFreeSlot(); }

int32_t cCharStuff::NewSlot() {
    const int32_t slot = slots_.NewSlot();
    if (slot == -1) LOG('C', "couldn't resize character memory in time");
    return slot;
}

cCharacter* cCharStuff::NewChar(bool newSerial) {
    const int32_t slot = NewSlot();
    cCharacter* character = GetChar(slot);
    if (character == nullptr) return nullptr;
    character->SetIndex(slot);
    character->Init(newSerial);
    return character;
}

void cCharStuff::DeleteChar(cCharacter* character) {
    if (character == nullptr || character->freeFlag != 0) return;
    if (character->serial >= 0) {
        // What it wears and carries goes with it, whichever way it leaves the
        // world: nothing stays parented to a missing character, and the
        // creature it rides would stay hidden for good without its rider.
        cCharacter* ridden = ParkedMountOf(character);
        if (itemManager != nullptr)
            for (cWorldItem* item : ItemsInContainer(character->serial)) itemManager->DeleteItem(item);
        if (worldHooks.expireEffectsFor != nullptr) worldHooks.expireEffectsFor(character);
        if (worldHooks.spawnRegionRemoveOne != nullptr) worldHooks.spawnRegionRemoveOne(character->spawnRegion);
        SerialBucketRemoveChar(BucketOf(charsp, character->serial), character);
        character->SetSpawnSerial(-1);
        if (character->ownSerial != -1)
            SerialBucketRemove(BucketOf(cownspsp, character->ownSerial), character->index);
        if (worldHooks.removeCharFromView != nullptr) worldHooks.removeCharFromView(character, true);
        if (mapRegions != nullptr) mapRegions->RemoveChar(character);
        character->freeFlag = 1;
        DeleteChar(ridden);
        return;
    }
    character->freeFlag = 1;
}

void cCharStuff::PurgeDeleted() { slots_.PurgeDeleted(); }

void cCharStuff::CheckGrow() {
    if (slots_.GrowPending()) GrowMemory();
}

bool cCharStuff::GrowMemory() {
    // The enlarged array stays in use even when the effect queue fails.
    const int32_t grownCapacity = slots_.Capacity() + kCharGrowStep;
    const bool ok = slots_.Enlarge() && (worldHooks.growEffects == nullptr ||
                                         worldHooks.growEffects(grownCapacity * kEffectsPerChar));
    if (!ok) {
        LOG('C', "Could not reallocate char memory after %i. No more chars will be created.\nOrvalde may become unstable.",
            slots_.Capacity());
        keepRunning = 0;
        LOG('M', "Orvalde shutdown due to char memory allocation problems");
        return false;
    }
    slots_.CommitGrowth();
    return true;
}

cCharacter* cAllCharsIterator::GetChar() { return charManager == nullptr ? nullptr : charManager->slots_.LiveFrom(cursor_); }

void cAllCharsIterator::Next() {
    if (charManager == nullptr) return;
    if (cursor_ < static_cast<uint32_t>(charManager->GetCharCount())) ++cursor_;
    charManager->slots_.LiveFrom(cursor_);
}
