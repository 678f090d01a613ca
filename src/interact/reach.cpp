#include "interact/reach.h"

#include "map/lineofsight.h"
#include "net/entries.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kChainDepth = 50;

bool OnGround(const cWorldItem* item) { return item->contSerial < 0 || item->contSerial == 0; }
bool InsideItem(const cWorldItem* item) { return item->contSerial >= 0x40000000; }

}  // namespace

bool SecuredAgainst(const cCharacter* user, const cWorldItem* item) {
    if ((item->movable & 0x04) == 0 || item->secureIt != 1) return false;
    return !user->IsOwnerOf(item) && !laterEntries.isOwnerAccount(item, user) && !user->HasGMRights();
}

const char* ItemReachRefusal(const cCharacter* user, cWorldItem* item, int32_t range, bool ignoreDistance) {
    if (user == nullptr || item == nullptr) return "That is too far away.";
    if (user->HasGMRights()) return nullptr;
    // Up the chain of containers: each one must let its contents be reached.
    cWorldItem* outer = item;
    for (int32_t depth = 0; InsideItem(outer); ++depth) {
        cWorldItem* holder = FindItemBySerial(outer->contSerial);
        if (holder == nullptr || depth >= kChainDepth) return "That is too far away.";
        if (holder->type == 8 || holder->type == 64) return "This item is locked.";
        if (SecuredAgainst(user, holder)) return "That is a secured chest!";
        outer = holder;
    }
    // Carried or worn: the wearer's rules decide.
    if (!OnGround(outer)) return nullptr;
    if (outer->pos.plane != user->pos.plane) return "That is too far away.";
    if (!ignoreDistance) {
        const uint32_t distance = static_cast<uint32_t>(user->DistanceToItem(outer));
        if (distance > static_cast<uint32_t>(range)) return "That is too far away.";
        if (outer->pos.z > user->pos.z + kReachAbove || outer->pos.z < user->pos.z - kReachBelow)
            return "That is too far away.";
    }
    if (!SightWalk(user->pos, outer->pos, outer)) return "You can't see that.";
    return nullptr;
}
