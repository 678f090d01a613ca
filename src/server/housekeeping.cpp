#include "server/housekeeping.h"

#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "net/client.h"
#include "net/itempackets.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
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
