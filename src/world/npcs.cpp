#include "world/npcs.h"

#include <new>

#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "server/orvalde.h"
#include "world/chars.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldmem.h"

cCharStuff* charManager = nullptr;

namespace {

// See the item manager: a fruitless full scan waits as long as a wrap-aware
// deadline can.
constexpr uint32_t kRescanDelayMs = 0x7FFFFFFFu;

cCharacter* AllocateCharRecord() {
    void* block = WorldAlloc(sizeof(cCharacter));
    return block == nullptr ? nullptr : new (block) cCharacter;
}

void FreeCharRecord(cCharacter* character) {
    if (character == nullptr) return;
    character->~cCharacter();
    WorldFree(character);
}

}  // namespace

cCharStuff::cCharStuff()
    : growPending_(0),
      nextSerial_(1),
      capacity_(0),
      lookupError_(0),
      chars_(nullptr),
      charCount_(0),
      scanCursor_(0),
      scanBlocked_(false),
      nextScanTime_(0) {}

cCharStuff::~cCharStuff() {
    for (int32_t i = 0; i < charCount_; ++i) FreeCharRecord(chars_[i]);
    WorldFree(chars_);
}

bool cCharStuff::AllocateMemory(int32_t n) {
    int32_t wanted = n + 200;
    if (wanted < kCharMinCapacity) wanted = kCharMinCapacity;
    if (wanted < capacity_) wanted = capacity_;
    auto** grown = static_cast<cCharacter**>(WorldRealloc(chars_, sizeof(cCharacter*) * static_cast<size_t>(wanted)));
    if (grown != nullptr) {
        for (int32_t i = capacity_; i < wanted; ++i) grown[i] = nullptr;
        chars_ = grown;
        capacity_ = wanted;
    }
    const bool effectsOk =
        grown != nullptr && (worldHooks.reserveEffects == nullptr || worldHooks.reserveEffects(wanted * kEffectsPerChar));
    if (!effectsOk) {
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

int32_t cCharStuff::FindFreeSlot() {
    const uint32_t now = servertime;
    if (scanBlocked_ && !TimeReached(now, nextScanTime_)) return -1;
    scanBlocked_ = false;
    if (scanCursor_ < 0 || scanCursor_ > charCount_) scanCursor_ = 0;
    const int32_t start = scanCursor_;
    for (; scanCursor_ < charCount_; ++scanCursor_)
        if (chars_[scanCursor_] == nullptr) return scanCursor_;
    for (scanCursor_ = 0; scanCursor_ < start; ++scanCursor_)
        if (chars_[scanCursor_] == nullptr) return scanCursor_;
    scanBlocked_ = true;
    nextScanTime_ = now + kRescanDelayMs;
    return -1;
}

int32_t cCharStuff::NewSlot() {
    if (charCount_ + kCharGrowMargin >= capacity_) growPending_ = 1;
    int32_t slot = FindFreeSlot();
    if (slot == -1) {
        if (charCount_ + 1 >= capacity_) {
            LOG('C', "couldn't resize character memory in time");
            return -1;
        }
        slot = charCount_++;
    }
    chars_[slot] = AllocateCharRecord();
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
        if (worldHooks.expireEffectsFor != nullptr) worldHooks.expireEffectsFor(character);
        if (worldHooks.spawnRegionRemoveOne != nullptr) worldHooks.spawnRegionRemoveOne(character->spawnRegion);
        SerialBucketRemoveChar(BucketOf(charsp, character->serial), character);
        character->SetSpawnSerial(-1);
        if (character->ownSerial != -1)
            SerialBucketRemove(BucketOf(cownspsp, character->ownSerial), character->index);
        if (worldHooks.removeCharFromView != nullptr) worldHooks.removeCharFromView(character, true);
        if (mapRegions != nullptr) mapRegions->RemoveChar(character);
    }
    character->freeFlag = 1;
}

void cCharStuff::PurgeDeleted() {
    for (int32_t i = 0; i < charCount_; ++i) {
        if (chars_[i] != nullptr && chars_[i]->freeFlag != 0) {
            FreeCharRecord(chars_[i]);
            chars_[i] = nullptr;
        }
    }
}

void cCharStuff::CheckGrow() {
    if (growPending_ != 0) GrowMemory();
}

bool cCharStuff::GrowMemory() {
    const int32_t grownCapacity = capacity_ + kCharGrowStep;
    auto** grown = static_cast<cCharacter**>(
        WorldRealloc(chars_, sizeof(cCharacter*) * static_cast<size_t>(grownCapacity)));
    bool ok = grown != nullptr;
    if (ok) {
        // The enlarged array stays in use even when the effect queue fails.
        for (int32_t i = capacity_; i < grownCapacity; ++i) grown[i] = nullptr;
        chars_ = grown;
        ok = worldHooks.growEffects == nullptr || worldHooks.growEffects(grownCapacity * kEffectsPerChar);
        if (ok) {
            growPending_ = 0;
            capacity_ = grownCapacity;
        }
    }
    if (!ok) {
        LOG('C', "Could not reallocate char memory after %i. No more chars will be created.\nOrvalde may become unstable.",
            capacity_);
        keepRunning = 0;
        LOG('M', "Orvalde shutdown due to char memory allocation problems");
        return false;
    }
    return true;
}

cCharacter* cAllCharsIterator::GetChar() {
    if (charManager == nullptr) return nullptr;
    const uint32_t count = static_cast<uint32_t>(charManager->GetCharCount());
    for (; cursor_ < count; ++cursor_) {
        cCharacter* character = charManager->GetChar(static_cast<int32_t>(cursor_));
        if (character != nullptr && character->freeFlag == 0) return character;
    }
    return nullptr;
}

void cAllCharsIterator::Next() {
    if (charManager == nullptr) return;
    const uint32_t count = static_cast<uint32_t>(charManager->GetCharCount());
    if (cursor_ < count) ++cursor_;
    while (cursor_ < count) {
        cCharacter* character = charManager->GetChar(static_cast<int32_t>(cursor_));
        if (character != nullptr && character->freeFlag == 0) return;
        ++cursor_;
    }
}
