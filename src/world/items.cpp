#include "world/items.h"

#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/pointer.h"
#include "world/worldmem.h"

void cWorldItem::Init(bool newSerial) {
    // Start from all zeros so that no field (padding included) keeps what the
    // memory held before, then give the fields whose default is not zero.
    const uint32_t keptIndex = index;
    memset(static_cast<void*>(this), 0, sizeof *this);
    index = keptIndex;

    SetSerial(newSerial && itemManager != nullptr ? itemManager->NextSerial() : -1);
    qsfId = -1;
    SetId(1);
    amount = 1;
    pos = cCoord(100, 100, 0, 0);
    strcpy(name, "#");
    strcpy(name2, "#");
    contSerial = -1;
    multiSerial = -1;
    prevPos = cCoord(100, 100, 0, 0);
    prevContSerial = -1;
    gateLink = -1;
    ownSerial = -1;
    spawnSerial = -1;
    disableMsg = nullptr;
    good = -1;
    carve = -1;
    lastRefresh = GetClock();
    townhouse = nullptr;
}

void cWorldItem::SetSerial(int32_t newSerial) {
    serial = newSerial;
    if (newSerial >= 0) SerialBucketAddItem(BucketOf(itemsp, newSerial), this, newSerial);
}

void cWorldItem::CopyFrom(const cWorldItem& other) {
    if (this != &other) *this = other;
}

void cWorldItem::SetId(uint16_t id) {
    id1 = static_cast<uint8_t>(id >> 8);
    id2 = static_cast<uint8_t>(id);
}

void cWorldItem::SetColor(uint16_t color) {
    color1 = static_cast<uint8_t>(color >> 8);
    color2 = static_cast<uint8_t>(color);
}

namespace {

// Four bytes, most significant first, as one 32-bit value and back.
uint32_t JoinBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    return static_cast<uint32_t>(b1) << 24 | static_cast<uint32_t>(b2) << 16 | static_cast<uint32_t>(b3) << 8 | b4;
}

void SplitBytes(uint32_t v, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4) {
    b1 = static_cast<uint8_t>(v >> 24);
    b2 = static_cast<uint8_t>(v >> 16);
    b3 = static_cast<uint8_t>(v >> 8);
    b4 = static_cast<uint8_t>(v);
}

}  // namespace

uint32_t cWorldItem::GetMore() const { return JoinBytes(more1, more2, more3, more4); }

void cWorldItem::SetMore(uint32_t v) { SplitBytes(v, more1, more2, more3, more4); }

uint32_t cWorldItem::GetMoreB() const { return JoinBytes(moreb1, moreb2, moreb3, moreb4); }

void cWorldItem::SetMoreB(uint32_t v) { SplitBytes(v, moreb1, moreb2, moreb3, moreb4); }

bool cWorldItem::IsContainerType() const {
    return type == 1 || type == 8 || type == 63 || type == 64 || type == 65 || type == 87;
}

char* cWorldItem::GetDisableMsg() {
    if (disableMsg == nullptr) {
        disableMsg = static_cast<char*>(WorldAlloc(kDisableMsgSize));
        if (disableMsg != nullptr) memset(disableMsg, 0, kDisableMsgSize);
    }
    return disableMsg;
}

void cWorldItem::FreeDisableMsg() {
    WorldFree(disableMsg);
    disableMsg = nullptr;
}

namespace {

// The shared rule of the three serial links: refuse values below -1, move
// the slot index from the old key's bucket to the new one's.
bool SetLink(int32_t& field, int32_t newSerial, SerialHashTable& table, const cWorldItem* item, const char* text) {
    if (newSerial < -1 || field < -1) {
        LOG('E', "%s invalid: %i %i\n", text, newSerial, field);
        return false;
    }
    if (field != -1) SerialBucketRemove(BucketOf(table, field), static_cast<int32_t>(item->index));
    field = newSerial;
    if (newSerial != -1) SerialBucketAdd(BucketOf(table, newSerial), static_cast<int32_t>(item->index), newSerial);
    return true;
}

}  // namespace

bool cWorldItem::SetContSerial(int32_t newSerial) {
    const bool wasOnGround = contSerial == -1;
    const bool valid = newSerial >= -1 && contSerial >= -1;
    if (valid && wasOnGround && newSerial != -1 && mapRegions != nullptr) mapRegions->RemoveItem(this);
    if (!SetLink(contSerial, newSerial, contsp, this, "Contserial")) return false;
    if (!wasOnGround && newSerial == -1 && mapRegions != nullptr && deleted == 0) mapRegions->AddItem(this);
    return true;
}

bool cWorldItem::SetOwnSerial(int32_t newSerial) { return SetLink(ownSerial, newSerial, owns, this, "Ownerserial"); }

bool cWorldItem::SetSpawnSerial(int32_t newSerial) {
    return SetLink(spawnSerial, newSerial, spawnsp, this, "Spawnserial");
}

cWorldItem* cWorldItem::NextInside(int32_t& cursor) const { return NextItemInContainer(serial, cursor); }

int32_t cWorldItem::CountItems(int32_t id, int32_t color, int32_t type) const {
    return CountItemsInContainer(serial, id, color, type);
}

void cWorldItem::MoveTo(int32_t x, int32_t y, int32_t z) {
    const bool onGround = contSerial == -1 && deleted == 0;
    if (onGround && mapRegions != nullptr) mapRegions->RemoveItem(this);
    pos.x = static_cast<uint16_t>(x);
    pos.y = static_cast<uint16_t>(y);
    pos.z = static_cast<int8_t>(z);
    if (onGround && mapRegions != nullptr) mapRegions->AddItem(this);
}
