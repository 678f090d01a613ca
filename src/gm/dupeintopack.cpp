/*
 * Duplicates an item into the backpack of a slot's character, returning null before anything is
 * created when the item, a manager, the slot or the backpack will not do.
 */
#include "gm/dupeintopack.h"

#include "core/globalstate.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

cWorldItem* DupeItemIntoPack(int32_t slot, const cWorldItem* item, uint16_t amount) {
    if (item == nullptr || item->corpse != 0 || itemManager == nullptr || charManager == nullptr) return nullptr;
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    const cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    cWorldItem* pack = GetBackpackOf(ch);
    if (pack == nullptr) return nullptr;
    cWorldItem* copy = itemManager->DupeItem(item);
    if (copy == nullptr) return nullptr;
    // The copied links are the source's: each is filed anew for the copy.
    const int32_t owner = item->ownSerial;
    const int32_t spawner = item->spawnSerial;
    copy->contSerial = -1;
    copy->ownSerial = -1;
    copy->spawnSerial = -1;
    // Not restored below: the copy lies in a pack and belongs to no multi.
    copy->multiSerial = -1;
    copy->SetContSerial(pack->serial);
    if (owner != -1) copy->SetOwnSerial(owner);
    if (spawner != -1) copy->SetSpawnSerial(spawner);
    // The source may be worn; the copy is not, so it gets no layer.
    copy->layer = 0;
    copy->amount = amount;
    copy->SetRandPosInCont(pack);
    // Comes last so that the copy is sent with its final amount and position.
    copy->Refresh();
    return copy;
}
