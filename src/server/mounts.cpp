/*
 * Turns a ridden creature into an item worn by its rider and back again. Mounting copies the
 * creature's values into the item, stores the creature's serial in morex and parks the creature
 * beside the rider with a negative doppelganger. Dismounting follows that serial to the same
 * creature, or builds a new one from the item's graphic and colour when it is gone, and deletes
 * the item last. The rider's onHorse flag and the item on the riding layer have to change
 * together, since mounting is refused when either is set.
 */
#include "server/mounts.h"

#include <cstdio>
#include <string_view>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/worldtables.h"
#include "map/walking.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kMountReach = 2;
// Used only for the spawn call; MountCreature sets the real graphic straight afterwards.
constexpr uint16_t kPlaceholderGraphic = 0x0915;

struct BodyMount {
    uint16_t body, graphic;
};
// Two bodies may share a graphic, as 0x74 and 0xB1 do with 0x3EB5, so the table cannot be read
// backwards to find the body.
constexpr BodyMount kBodyMounts[] = {
    {0xC8, 0x3E9F},  {0xE2, 0x3EA0},  {0xE4, 0x3EA1},  {0xCC, 0x3EA2},  {0xD2, 0x3EA3},  {0xDA, 0x3EA4},
    {0xDB, 0x3EA5},  {0xDC, 0x3EA6},  {0x75, 0x3EA8},  {0x72, 0x3EA9},  {0x73, 0x3EAA},  {0xAA, 0x3EAB},
    {0xAB, 0x3EAC},  {0x84, 0x3EAD},  {0x78, 0x3EAF},  {0x79, 0x3EB0},  {0x77, 0x3EB1},  {0x76, 0x3EB2},
    {0x90, 0x3EB3},  {0x7A, 0x3EB4},  {0x74, 0x3EB5},  {0xB1, 0x3EB5},  {0xB2, 0x3EB6},  {0xB3, 0x3EB7},
    {0xBB, 0x3EB8},  {0xBC, 0x3EB8},  {0xBE, 0x3E9E},  {0x317, 0x3EBC}, {0x319, 0x3EBB}, {0x31A, 0x3EBD},
    {0x31F, 0x3EBE},
};
// For a body without a table entry. NpcNumberForMount knows no kind for this graphic, so such a
// creature cannot be rebuilt once lost.
constexpr uint16_t kOtherMount = 0x3E15;

// The creature behind a mount item, as long as it is still in the world.
cCharacter* RiddenCreature(const cWorldItem* mount) {
    // morex holds the creature's serial, written by MountCreature. The npc test keeps a player
    // character from being taken for the mount.
    cCharacter* creature = FindCharBySerial(mount->morex);
    return creature != nullptr && creature->npc ? creature : nullptr;
}

// A new creature of the mount's kind at the rider's place; null when the
// graphic names no kind or none could be made.
cCharacter* RebuildCreature(cCharacter* rider, cWorldItem* mount, bool& unusable) {
    // Tells the two null results apart: true means the item can never give a creature, false with
    // null means that making one failed this time.
    unusable = false;
    const int32_t number = NpcNumberForMount(mount->GetId(), mount->GetColor());
    if (number == 0) {
        LOG('C', "No horse type in unmounthorse(), avoiding crash and removing mount");
        unusable = true;
        return nullptr;
    }
    cCharacter* creature = cCharStuff::AddNPCAtCoord(-1, number, rider->pos);
    if (creature == nullptr) return nullptr;
    // The name goes through "%s" so that a percent sign in it is not read as a format, and it is
    // cut to the size of the field.
    snprintf(creature->name, sizeof creature->name, "%s", mount->name);
    creature->trueBody = creature->GetBody();
    creature->skin = mount->GetColor();
    creature->trueSkin = mount->GetColor();
    creature->wanderMode = mount->moreb1;
    creature->poisoned = mount->poisoned;
    creature->pos.z = rider->pos.z;
    creature->dispZ = rider->dispZ;
    creature->dir = rider->dir;
    creature->SetOwnSerial(rider->serial);
    // Zero means that no time was carried over, so the new creature keeps the lifetime it was made
    // with.
    if (mount->decayTime != 0) creature->lifetime = mount->decayTime;
    creature->SetNpcAiType(0);
    return creature;
}

}  // namespace

uint16_t MountGraphicFor(const cCharacter* creature, uint8_t clientDimension) {
    const uint16_t body = creature->GetBody();
    // Tested before the table, which would give 0x3E9F for body 0xC8. The name must match exactly,
    // capitals included.
    if (body == 0xC8 && std::string_view(creature->name) == "MYSTIC HORSE") return clientDimension == 2 ? 0x3ECF : 0x3E00;
    if (body == 0x318) {
        // The graphic is put together from two settings. With boltAnimation[0] = 0x9F it is 0x3F9F
        // when boltAnimation[1] is 255, and 0x3E9F otherwise.
        const uint16_t high = boltAnimation[1] == 255 ? 0x3F : 0x3E;
        return static_cast<uint16_t>(high << 8 | (boltAnimation[0] & 0xFF));
    }
    for (const BodyMount& m : kBodyMounts)
        if (m.body == body) return m.graphic;
    return kOtherMount;
}

int32_t NpcNumberForMount(uint16_t graphic, uint16_t colour) {
    // Only the low byte counts, so 0x3E9F and 0x3F9F name the same kind. The colour matters for
    // 0x9F alone: 0x455 gives 430, any other colour 7.
    switch (graphic & 0xFF) {
    case 0x9F: return colour == 0x455 ? 430 : 7;
    case 0xA0: return 8;
    case 0xA1: return 9;
    case 0xA2: return 10;
    case 0xA3: return 429;
    case 0xA4: return 427;
    case 0xA5: return 428;
    case 0xA6: return 54;
    default: return 0;
    }
}

void MountCreature(int32_t slot, cCharacter* creature) {
    cCharacter* rider = ReportedCurrChar(slot);
    if (rider == nullptr || creature == nullptr || itemManager == nullptr) return;
    // A decoy, an already ridden or shrunk creature, a stabled or a dead one
    // is not in the world to be ridden.
    if (creature->doppelganger < 0 || creature->stableMaster != 0 || creature->dead) return;
    if (!CharInRange(rider, creature, kMountReach)) return;
    // Staff may ride a creature they do not own, but the reach and the state checks above bind
    // them too.
    const bool staff = rider->HasGMRights();
    if (creature->ownSerial != rider->serial && !staff) {
        SysMessage(slot, "You dont own that creature.");
        return;
    }
    // Either sign of riding is enough to refuse, so a second item never joins one already on the
    // riding layer.
    if (rider->onHorse || rider->GetItemOnLayer(kRidingLayer) != nullptr) {
        SysMessage(slot, "You are already on a mount.");
        return;
    }
    cWorldItem* mount = itemManager->SpawnItem(rider, 1, creature->name, false, kPlaceholderGraphic, creature->skin, false);
    // Up to here neither rider nor creature has changed, so a failed spawn leaves both as they
    // were.
    if (mount == nullptr) return;
    if (staff) {
        // The rider has to be the owner from now on: DismountRiderOf finds the rider through the
        // creature's ownSerial.
        creature->SetOwnSerial(rider->serial);
        creature->SetNpcAiType(0);
    }
    mount->SetId(MountGraphicFor(creature, clietndimension[static_cast<uint32_t>(slot)]));
    mount->SetColor(creature->skin);
    mount->SetContSerial(rider->serial);
    mount->layer = kRidingLayer;
    // From here the item's fields serve as a store for the creature's values and do not have their
    // usual meaning: loDamage, for one, holds fame and hiDamage karma.
    mount->pos.x = static_cast<uint16_t>(creature->fx1);
    mount->pos.y = static_cast<uint16_t>(creature->fy1);
    mount->pos.z = creature->fz1;
    mount->moreb1 = creature->wanderMode;
    mount->moreb2 = static_cast<uint8_t>(creature->GetBaseStrength());
    mount->moreb3 = static_cast<uint8_t>(creature->GetBaseDexterity());
    mount->moreb4 = static_cast<uint8_t>(creature->GetBaseIntelligence());
    mount->att = creature->fx2;
    mount->def = creature->fy2;
    mount->loDamage = creature->fame;
    mount->hiDamage = creature->karma;
    mount->poisoned = creature->poisoned;
    // The link back to the creature. RiddenCreature and DismountRiderOf both depend on it.
    mount->morex = creature->serial;
    if (creature->lifetime != 0) mount->decayTime = creature->lifetime;
    rider->onHorse = 1;
    SendWornItemsInRange(rider);

    // The negative mark keeps the parked creature out of fights and from being mounted a second
    // time. It stays in the world one tile off diagonally: for a rider at 100, 200 that is 101,
    // 201.
    creature->doppelganger = kRiddenMount;
    creature->MoveTo(rider->pos.x + 1, rider->pos.y + 1, rider->pos.z, true);
    creature->war = 0;
    creature->ClearCombatTarget();
    DrawGamePlayer(rider);
}

int32_t UnmountHorse(cCharacter* rider) {
    if (rider == nullptr) return -1;
    // Cleared before the item is looked up, so a rider flagged as mounted without a mount item is
    // put right even though the result is -1.
    rider->onHorse = 0;
    cWorldItem* mount = rider->GetItemOnLayer(kRidingLayer);
    if (mount == nullptr) return -1;
    cCharacter* creature = RiddenCreature(mount);
    if (creature != nullptr) {
        // Whoever owns it now, it is the one that was ridden: never a second one.
        creature->doppelganger = 0;
        creature->MoveTo(rider->pos.x, rider->pos.y, rider->pos.z, true);
    } else {
        console.Write("Makeing a new horse cause the other somehow got out/lost :(\n");
        bool unusable = false;
        creature = RebuildCreature(rider, mount, unusable);
        if (creature == nullptr) {
            if (unusable) {
                // The item could never be turned back, so it goes and the rider ends up on foot,
                // although -1 is returned.
                itemManager->DeleteItem(mount);
            } else {
                // Nothing could be made: the rider keeps the mount rather than lose it.
                rider->onHorse = 1;
            }
            return -1;
        }
    }
    // Both paths arrive with a creature. The item is deleted only now, because the rebuild above
    // still read its name, colour and times.
    UpdateCharInRange(creature);
    itemManager->DeleteItem(mount);
    return 0;
}

int32_t unmounthorse(int32_t slot) {
    cCharacter* rider = ReportedCurrChar(slot);
    return rider != nullptr ? UnmountHorse(rider) : -1;
}

void DismountRiderOf(cCharacter* creature) {
    if (creature == nullptr || !creature->IsRiddenMount()) return;
    cCharacter* rider = FindCharBySerial(creature->ownSerial);
    if (rider == nullptr) return;
    const cWorldItem* mount = rider->GetItemOnLayer(kRidingLayer);
    // The owner may be riding another of his creatures; only the one named by the worn item brings
    // him down.
    if (mount != nullptr && mount->morex == creature->serial) UnmountHorse(rider);
}

bool IsHumanBody(const cCharacter* character) {
    return character != nullptr && (character->trueBody == 400 || character->trueBody == 401);
}

void ToggleWarMode(cCharacter* character) {
    if (character == nullptr) return;
    character->war = character->war ? 0 : 1;
    UpdateCharInRange(character);
}
