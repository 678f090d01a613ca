#include "server/housekeeping.h"

#include <vector>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "interact/gumpreply.h"
#include "interact/menus.h"
#include "net/client.h"
#include "net/effects.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "server/range.h"
#include "society/multis.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {
constexpr int32_t kMaxWornItems = 66665;
// Ground items reach the clients of characters this near.
constexpr int32_t kRefreshRange = 18;

bool Playing(int32_t slot) { return perm[static_cast<uint32_t>(slot)] != 0; }

// The character among whose belongings the item lies: its outermost
// container is worn (a pack, a bank box). Null for a container on the
// ground, for one carried without a layer (a trade window both sides see)
// and for a broken chain.
const cCharacter* BelongingsHolder(cWorldItem* item) {
    const cWorldItem* outer = GetOutermostContainer(item, kItemDistDepth);
    if (outer == nullptr || outer == item || outer->contSerial == -1 || outer->layer == 0) return nullptr;
    return FindCharBySerial(outer->contSerial);
}

// What someone carries is shown to the holder's own client (a creature's to
// its owner's, who opens a pack animal's pack) and to staff nearby; other
// clients have not opened it.
bool SeesBelongings(const cCharacter* viewer, const cCharacter* holder) {
    if (viewer == nullptr) return false;
    if (viewer == holder || (holder->npc && holder->ownSerial == viewer->serial)) return true;
    return viewer->HasGMRights() && CharsInVisualRange(viewer, holder);
}
}  // namespace

void DeleteLayerItems(cCharacter* character, uint8_t layer) {
    if (character == nullptr || itemManager == nullptr) return;
    // Collected first: deleting unlinks the item from the walk.
    std::vector<cWorldItem*> doomed;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kMaxWornItems; ++n) {
        cWorldItem* item = character->NextEquippedItem(cursor);
        if (item == nullptr) break;
        if (item->layer == layer) doomed.push_back(item);
    }
    for (cWorldItem* item : doomed) itemManager->DeleteItem(item);
}

void SendItemToAllClients(const cWorldItem* shown) {
    if (shown == nullptr) return;
    // Refresh is asked of const items, but the record is the manager's own
    // and the senders mark it (a shown contained item stops decaying).
    cWorldItem* item = const_cast<cWorldItem*>(shown);
    if (item->contSerial == item->serial) {
        LOG('E', "ALERT ! item [serial: %i] has dangerous container value, autocorrecting.", item->serial);
        item->SetContSerial(-1);
    }
    if (item->contSerial == -1) {
        for (int32_t slot = 0; slot < now; ++slot)
            if (Playing(slot) && InRangeOfItem(slot, item, kRefreshRange)) SendItem(slot, item);
        return;
    }
    const cCharacter* wearer = item->contSerial < 0x40000000 ? FindCharBySerial(item->contSerial) : nullptr;
    if (item->contSerial < 0x40000000) {
        if (wearer == nullptr) return;
        for (int32_t slot = 0; slot < now; ++slot) {
            if (!Playing(slot)) continue;
            const cCharacter* viewer = cClient(slot).CurrChar();
            if (CharsInVisualRange(viewer, wearer)) SendWornItem(slot, item);
        }
        return;
    }
    const cCharacter* holder = BelongingsHolder(item);
    for (int32_t slot = 0; slot < now; ++slot) {
        if (!Playing(slot)) continue;
        if (holder != nullptr && !SeesBelongings(cClient(slot).CurrChar(), holder)) continue;
        SendItem(slot, item);
    }
}

void InstallRefreshHook() { worldHooks.sendItemToAllClients = SendItemToAllClients; }

namespace {
constexpr int32_t kMaxGarbagePasses = 66666;
constexpr int16_t kMovabilityDepth = 50;

bool ContainerExists(int32_t cont) {
    return FindCharBySerial(cont) != nullptr || FindItemBySerial(cont) != nullptr;
}

int32_t CountLiveItems() {
    int32_t n = 0;
    cAllItemsIterator all;
    for (cWorldItem* item = all.Current(); item != nullptr; all.Next(), item = all.Current()) ++n;
    return n;
}

bool IsFixedLayer(uint8_t layer) {
    return layer == 11 || layer == 16 || layer == 21 || (layer >= 25 && layer <= 29);
}
}  // namespace

int32_t CollectGarbage() {
    if (itemManager == nullptr) return 0;
    LOG('M', "Performing Garbage Collection...");
    // Counted as live items before and after: a deleted container takes its
    // contents along, and those count too.
    const int32_t before = CountLiveItems();
    for (int32_t pass = 0; pass < kMaxGarbagePasses; ++pass) {
        bool deleted = false;
        cAllItemsIterator all;
        for (cWorldItem* item = all.Current(); item != nullptr; all.Next(), item = all.Current()) {
            if (item->contSerial == -1 || ContainerExists(item->contSerial)) continue;
            itemManager->DeleteItem(item);
            deleted = true;
        }
        if (!deleted) break;
    }
    const int32_t removed = before - CountLiveItems();
    if (removed > 0) LOG('M', " gc: Removed %i items", removed);
    return removed;
}

void FixHouseAndWornMovability() {
    int32_t houses = 0;
    int32_t worn = 0;
    cAllItemsIterator all;
    for (cWorldItem* item = all.Current(); item != nullptr; all.Next(), item = all.Current()) {
        if (item->movable != 2 && IsHouseItem(item)) {
            item->movable = 2;
            ++houses;
            continue;
        }
        if (item->contSerial == -1 || item->movable == 2 || !IsFixedLayer(item->layer)) continue;
        if (GetPackOwner(item, kMovabilityDepth) == nullptr) continue;
        item->movable = 2;
        ++worn;
    }
    if (houses > 0) ConsolePrintf(console, "updated %i houses to be unmoveable\n", houses);
    if (worn > 0) ConsolePrintf(console, "%i worn items made unmovable (%i+%i)\n", worn, worn, 0);
}

void SendAllItems(int32_t slot) {
    cAllItemsIterator all;
    for (cWorldItem* item = all.Current(); item != nullptr; all.Next(), item = all.Current()) SendItem(slot, item);
}

void PlayGmMoveEffect(int32_t slot) {
    const int32_t index = slot >= 0 && slot < kMaxConnections ? currchar[static_cast<uint32_t>(slot)] : -1;
    const cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    if ((ch->priv2 & 0x08) != 0) return;
    static constexpr uint16_t kEffects[] = {0x3709, 0x373A, 0x374A, 0x375A, 0x376A, 0x377A};
    const int32_t choice = ch->gmMoveEffect;
    if (choice < 1 || choice > 6) return;
    const uint16_t effect = kEffects[choice - 1];
    LocationEffect(ch->pos.x + 1, ch->pos.y + 1, static_cast<int8_t>(ch->pos.z + 10), static_cast<uint8_t>(effect >> 8),
                   static_cast<uint8_t>(effect), 9, 25, 0);
    if (choice == 1) SoundEffect(ch, 0x208);
}

void InstallHousekeepingEntries() {
    gumpReplyEntries.playGmMoveEffect = PlayGmMoveEffect;
    menuEntries.collectGarbage = [](int32_t) { CollectGarbage(); };
}
