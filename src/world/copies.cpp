/*
 * Builds characters out of other characters: full copies with equipment and shop stock, a
 * temporary likeness that is later undone from a hidden backup, and guards called against
 * criminals. CopyCharacter carries over the record, while items are duplicated one by one through
 * CopyOfItem. StartDoppelganger stores the backup's serial in the changed character, and
 * EndDoppelganger follows that serial to restore the character and delete the backup. SpawnGuard
 * consults a table from criminal serial to guard serial before it makes another guard.
 */
#include "world/copies.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "net/SndPkg.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kInsideLimit = 66665;
constexpr uint16_t kVendorContainerId = 0x2AF8;

// The layers that CopyEquipment clears on the target and duplicates from the source. Items on 0,
// 9, 15, 21 and everything from 25 up are passed over; 26 to 28 are the shop layers that
// CopyShopPacks fills.
bool CopiedLayer(uint8_t layer) {
    return (layer >= 1 && layer <= 8) || (layer >= 10 && layer <= 14) || (layer >= 16 && layer <= 20) ||
           (layer >= 22 && layer <= 24);
}

// Searches only the cell that the current position names, so it has to run before the position
// changes.
bool FiledInGrid(const cCharacter* ch) {
    if (mapRegions == nullptr) return false;
    const int32_t cell = cMapRegions::GetCell(ch->pos.x, ch->pos.y);
    for (int32_t at = mapRegions->NextCharSlot(cell, -1); at != -1; at = mapRegions->NextCharSlot(cell, at))
        if (mapRegions->GetCharEntry(cell, at) == ch->index + kGridCharOffset) return true;
    return false;
}

// Takes a snapshot of the direct contents, so callers can delete items or add copies while looping
// without disturbing the NextInside cursor. kInsideLimit ends the walk even when the chain itself
// does not.
std::vector<cWorldItem*> Contents(const cWorldItem* container) {
    std::vector<cWorldItem*> out;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kInsideLimit; ++n) {
        cWorldItem* item = container->NextInside(cursor);
        if (item == nullptr) break;
        out.push_back(item);
    }
    return out;
}

// The same kind of snapshot for worn items; CopyEquipment and EndDoppelganger delete from the
// character while they loop over it.
std::vector<cWorldItem*> Worn(const cCharacter* ch) {
    std::vector<cWorldItem*> out;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kInsideLimit; ++n) {
        cWorldItem* item = ch->NextEquippedItem(cursor);
        if (item == nullptr) break;
        out.push_back(item);
    }
    return out;
}

// A new item like `source`, lying nowhere yet, made by no spawner and no
// spawn region, its owner and multi links entered in their tables.
cWorldItem* CopyOfItem(const cWorldItem* source) {
    cWorldItem* copy = itemManager->NewItem(true);
    if (copy == nullptr) return nullptr;
    itemManager->CopyItemData(source, copy);
    copy->contSerial = -1;
    copy->spawnSerial = -1;
    copy->spawnRegion = 0;
    const int32_t own = copy->ownSerial;
    const int32_t multi = copy->multiSerial;
    // The links are set to -1 and then entered through the setters, so each setter starts from "no
    // link" and not from a value that the raw copy already wrote.
    copy->ownSerial = -1;
    copy->multiSerial = -1;
    copy->SetOwnSerial(own);
    copy->SetMultiSerial(multi);
    return copy;
}

// Recurses into items of type 1, with depth 0 for the outermost container. The result of a nested
// call is not passed up, so true speaks for the direct contents only, even when something deeper
// was cut off at the limit.
bool CopyContentsAtDepth(const cWorldItem* source, cWorldItem* target, int32_t depth) {
    if (source == nullptr || target == nullptr) return false;
    if (depth >= kContainerDepthLimit) {
        LOG('W', "container nesting deeper than %i levels below serial %i, not copied", kContainerDepthLimit,
            source->serial);
        return false;
    }
    for (cWorldItem* item : Contents(source)) {
        cWorldItem* copy = CopyOfItem(item);
        if (copy == nullptr) return false;
        target->AddItem(copy, -1, -1, false);
        // The deleted field is read after AddItem, so a copy that did not survive being added is
        // not filled.
        if (item->type == 1 && copy->deleted == 0) CopyContentsAtDepth(item, copy, depth + 1);
    }
    return true;
}

// Multiplies in 32 bits and then clamps, because the product can leave the 16-bit range: 200 times
// 200 is 40000 and comes back as 32767.
int16_t ScaledStat(int16_t value, uint8_t factor) {
    const int32_t v = int32_t{value} * factor;
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Works like ScaledStat with an unsigned ceiling: 1000 times 70 is 70000 and becomes 65535.
uint16_t ScaledSkill(uint16_t value, uint8_t factor) {
    const uint32_t v = uint32_t{value} * factor;
    return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
}

void DrawPlayer(const cCharacter* ch) {
    if (worldHooks.drawGamePlayer != nullptr) worldHooks.drawGamePlayer(ch);
}

}  // namespace

// Overwrites target with source while target keeps its own serial and index. The grid, the owner,
// spawner and multi links and the spawn region counts live outside the record, so they are updated
// by hand around the raw copy. Copying a character onto itself succeeds and changes nothing.
bool cCharStuff::CopyCharacter(cCharacter* source, cCharacter* target) {
    if (source == nullptr || target == nullptr) return false;
    if (source == target) return true;
    const int32_t keptSerial = target->serial;
    const int32_t keptIndex = target->index;
    const int32_t oldOwn = target->ownSerial, oldSpawn = target->spawnSerial, oldMulti = target->multiSerial;
    const int32_t oldRegion = target->spawnRegion;
    const bool filed = FiledInGrid(target);
    // Taken out while pos still names the cell it is filed under; after CopyFrom the old cell
    // could no longer be found from the character.
    if (filed) mapRegions->RemoveChar(target);

    target->CopyFrom(*source);
    target->SetSerialValue(keptSerial);
    target->SetIndex(keptIndex);

    // The links enter their tables as the world load enters them.
    const int32_t own = target->ownSerial, spawn = target->spawnSerial, multi = target->multiSerial;
    // The old values go back first, so each setter starts from the link that target really had in
    // the tables and can replace that one.
    target->ownSerial = oldOwn;
    target->spawnSerial = oldSpawn;
    target->multiSerial = oldMulti;
    target->SetOwnSerial(own);
    // Taken from the source once more after SetOwnSerial, so the source's value stands whatever
    // that call does to the field.
    target->tamed = source->tamed;
    target->SetSpawnSerial(spawn);
    target->SetMultiSerial(multi);
    // Counts move only when the region differs: going from region 3 to region 7 takes one off 3
    // and adds one to 7. A region of 0 or less is not counted.
    if (target->spawnRegion != oldRegion) {
        if (oldRegion > 0 && worldHooks.spawnRegionRemoveOne != nullptr) worldHooks.spawnRegionRemoveOne(oldRegion);
        if (target->spawnRegion > 0 && worldHooks.spawnRegionAddOne != nullptr)
            worldHooks.spawnRegionAddOne(target->spawnRegion);
    }
    // Files target under its new position. A target that was not in the grid before is not added
    // here.
    if (filed) mapRegions->AddChar(target);
    return true;
}

bool cCharStuff::CopyContainerContents(const cWorldItem* source, cWorldItem* target) {
    if (itemManager == nullptr) return false;
    return CopyContentsAtDepth(source, target, 0);
}

// Source and target must be different containers, since the target is emptied before anything is
// read from the source.
bool cCharStuff::ReplaceContainerContents(const cWorldItem* source, cWorldItem* target) {
    if (source == nullptr || target == nullptr || itemManager == nullptr) return false;
    for (cWorldItem* item : Contents(target)) itemManager->DeleteItem(item);
    return CopyContainerContents(source, target);
}

// Makes the target's gear match the source's. The pack comes first: it is refilled when both have
// one, deleted when only the target has one, and created when only the source has one. A failure
// in the last loop leaves the target partly dressed, because its old worn items are gone by then.
bool cCharStuff::CopyEquipment(cCharacter* source, cCharacter* target) {
    if (source == nullptr || target == nullptr || itemManager == nullptr) return false;
    cWorldItem* sourcePack = source->GetBackpack();
    cWorldItem* targetPack = target->GetBackpack();
    if (targetPack != nullptr) {
        if (sourcePack != nullptr)
            ReplaceContainerContents(sourcePack, targetPack);
        else
            itemManager->DeleteItem(targetPack);
    } else if (sourcePack != nullptr) {
        targetPack = target->CreateBackpack();
        if (targetPack == nullptr) return false;
        ReplaceContainerContents(sourcePack, targetPack);
    }
    // The old items go before the copies arrive, so that no copied layer holds two items.
    for (cWorldItem* item : Worn(target))
        if (CopiedLayer(item->layer)) itemManager->DeleteItem(item);
    for (cWorldItem* item : Worn(source)) {
        if (!CopiedLayer(item->layer)) continue;
        cWorldItem* copy = CopyOfItem(item);
        if (copy == nullptr) return false;
        // A worn item has its wearer's serial as container, just like the shop boxes below.
        copy->SetContSerial(target->serial);
    }
    return true;
}

// Gives target its own boxes on layers 26, 27 and 28 and fills them from the source's. A source
// whose shop is 0 counts as success with nothing made. All three layers of target must be empty
// beforehand, and boxes made before a failure stay on it.
bool cCharStuff::CopyShopPacks(cCharacter* source, cCharacter* target) {
    if (source == nullptr || target == nullptr || itemManager == nullptr) return false;
    if (source->shop == 0) return true;
    static const char* const kAlreadySet[3] = {"copyshopbacks: p1a already set\n", "copyshoppacks: p1b already set\n",
                                               "copyshoppacks: p1c already set\n"};
    cWorldItem* made[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
        const uint8_t layer = static_cast<uint8_t>(26 + k);
        if (target->GetItemOnLayer(layer) != nullptr) {
            LOG('W', "%s", kAlreadySet[k]);
            return false;
        }
        cWorldItem* box = itemManager->SpawnItem(target, 1, "#", false, kVendorContainerId, 0, false);
        if (box == nullptr) return false;
        box->SetContSerial(target->serial);
        box->layer = layer;
        box->type = 1;
        // Assigned, not or-ed: this drops bit 0x01 that SpawnItem sets and leaves only 0x02, the
        // bit that the NEWBIE key sets in item scripts.
        box->priv = 2;
        made[k] = box;
    }
    cWorldItem* stock[3] = {source->GetItemOnLayer(26), source->GetItemOnLayer(27), source->GetItemOnLayer(28)};
    if (stock[0] == nullptr || stock[1] == nullptr || stock[2] == nullptr) return false;
    bool all = true;
    // The call stands to the left of &&, so the remaining boxes are still filled after one has
    // failed.
    for (int k = 0; k < 3; ++k) all = ReplaceContainerContents(stock[k], made[k]) && all;
    return all;
}

// Turns target into a likeness of model with stats and skills multiplied by factor, after saving
// target in a second character. The doppelganger field holds 0 for an ordinary character, the
// backup's serial on the changed one and -1 on the backup, so any nonzero value on either side
// refuses the start.
bool cCharStuff::StartDoppelganger(cCharacter* model, cCharacter* target, uint8_t factor) {
    if (model == nullptr || target == nullptr || charManager == nullptr) return false;
    if (model->doppelganger != 0 || target->doppelganger != 0 || model->serial == target->serial) return false;
    cCharacter* backup = charManager->NewChar(true);
    if (backup == nullptr) return false;
    // The backup has to be filled before the first change to target, as EndDoppelganger has
    // nothing else to restore from.
    CopyCharacter(target, backup);
    CopyEquipment(target, backup);
    // The backup waits unseen; it is nobody's character to play.
    backup->account = -1;
    backup->doppelganger = -1;
    backup->hidden = 1;
    // SpawnGuard ignores a character with this bit, and EndDoppelganger clears it after copying
    // the backup back.
    backup->priv |= 0x04;
    backup->SetPosition(target->pos.x + 1, target->pos.y + 1, target->pos.z);

    target->doppelganger = backup->serial;
    CopyBounded(target->name, sizeof target->name, model->name);
    CopyBounded(target->title, sizeof target->title, model->title);
    target->SetBody(model->GetBody());
    if (target->IsInvalidBody()) target->SetBody(0x0001);
    target->trueBody = model->GetBody();
    target->emoteColor = model->emoteColor;
    target->sayColor = model->sayColor;
    target->skin = model->skin;
    target->trueSkin = model->skin;
    target->SetBaseStrength(ScaledStat(model->GetBaseStrength(), factor));
    target->SetBaseDexterity(ScaledStat(model->GetBaseDexterity(), factor));
    target->SetBaseIntelligence(ScaledStat(model->GetBaseIntelligence(), factor));
    // With AOSMODE on, skills 49 to 51 are scaled too; otherwise target keeps its own values
    // there.
    const int32_t skills = srvParms.AOSMODE != 0 ? 52 : 49;
    for (int32_t k = 0; k < skills; ++k) {
        target->baseSkill[k] = ScaledSkill(model->baseSkill[k], factor);
        target->skill[k] = ScaledSkill(model->skill[k], factor);
        target->skillLock[k] = model->skillLock[k];
    }
    // This deletes the target's own gear, so it must come after the copy to the backup.
    CopyEquipment(model, target);
    DrawPlayer(backup);
    DrawPlayer(target);
    return true;
}

// Restores the character from its backup and then removes the backup. Position and account are
// held aside, because the backup has account -1 and stands near the place where the change began.
// Returns false when the stored serial finds no character, or finds this one.
bool cCharStuff::EndDoppelganger(cCharacter* character) {
    if (character == nullptr || charManager == nullptr) return false;
    cCharacter* backup = FindCharBySerial(character->doppelganger);
    if (backup == nullptr || backup == character) return false;
    const cCoord where = character->pos;
    const int32_t account = character->account;
    CopyCharacter(backup, character);
    CopyEquipment(backup, character);
    character->account = account;
    // The copy also brings over the marks of the backup: doppelganger -1, priv bit 0x04 and the
    // hidden state. They are undone here, and the 0 lets StartDoppelganger accept the character
    // again.
    character->doppelganger = 0;
    character->priv &= static_cast<uint8_t>(~0x04);
    character->Unhide();
    character->SetPosition(where.x, where.y, where.z);
    // What the backup wore would otherwise stay behind without a wearer.
    for (cWorldItem* item : Worn(backup)) itemManager->DeleteItem(item);
    charManager->DeleteChar(backup);
    DrawPlayer(character);
    return true;
}

// Only a failed NewChar gives null; a copy step that fails afterwards does not undo the clone.
cCharacter* cCharStuff::CloneNPC(cCharacter* npc, bool cloned) {
    if (npc == nullptr || npc->npc == 0 || charManager == nullptr) return nullptr;
    cCharacter* clone = charManager->NewChar(true);
    if (clone == nullptr) return nullptr;
    CopyCharacter(npc, clone);
    CopyEquipment(npc, clone);
    CopyShopPacks(npc, clone);
    clone->cloned = cloned ? 1 : 0;
    return clone;
}

// Makes a copy without equipment or shop stock, one tile further along x, with full hit points and
// stamina and its kills reset.
void cCharStuff::SplitNPC(cCharacter* npc) {
    if (npc == nullptr || charManager == nullptr) return;
    cCharacter* copy = charManager->NewChar(true);
    if (copy == nullptr) return;
    CopyCharacter(npc, copy);
    copy->ClearFollowTarget();
    copy->SetPosition(npc->pos.x + 1, npc->pos.y, npc->pos.z);
    copy->kills = 0;
    copy->SetFullHp();
    copy->SetFullStamina();
    copy->mana = npc->GetBaseIntelligence();
    // The draw runs from 0 to 34 with both ends included, so about one copy in 35 gets the mark.
    copy->split = RandomInt(0, 34) == 5 ? 1 : 0;
    DrawPlayer(copy);
}

namespace {

// The guard last called on each criminal, by the criminal's serial: while it
// hunts him, a new crime of his calls no other, so repeated crimes (or one
// act that wrongs many) cannot fill the town with guards.
std::unordered_map<int32_t, int32_t> calledGuards;
// Table size from which RememberGuard sweeps before it inserts; below it, outdated entries simply
// wait.
constexpr size_t kCalledGuardsSweep = 1024;

// Both pointers may come straight from FindCharBySerial, so null is ruled out first. A lifetime of
// 0 means that the guard has no end time.
bool Hunts(const cCharacter* guard, const cCharacter* criminal) {
    return guard != nullptr && criminal != nullptr && guard->freeFlag == 0 && guard->dead == 0 && guard->npc != 0 &&
           guard->IsGuard() && guard->GetCombatTarget() == criminal &&
           (guard->lifetime == 0 || !TimeReached(GetClock(), guard->lifetime));
}

void RememberGuard(const cCharacter* criminal, const cCharacter* guard) {
    // Entries of guards gone are dropped now and then, so the table stays
    // the size of the hunts going on.
    if (calledGuards.size() >= kCalledGuardsSweep) {
        for (auto it = calledGuards.begin(); it != calledGuards.end();) {
            if (Hunts(FindCharBySerial(it->second), FindCharBySerial(it->first))) ++it;
            else it = calledGuards.erase(it);
        }
    }
    calledGuards[criminal->serial] = guard->serial;
}

}  // namespace

// A lookup also tidies up: an entry whose guard has stopped hunting is erased, which frees
// SpawnGuard to call a new one.
bool HuntedByCalledGuard(const cCharacter* criminal) {
    if (criminal == nullptr) return false;
    const auto it = calledGuards.find(criminal->serial);
    if (it == calledGuards.end()) return false;
    if (Hunts(FindCharBySerial(it->second), criminal)) return true;
    calledGuards.erase(it);
    return false;
}

// The witness's region decides: it must be guarded, and one of its ten guardNpcs entries supplies
// the guard. All refusals come before the NPC is made, so nothing has to be undone.
void SpawnGuard(cCharacter* criminal, cCharacter* witness, int32_t x, int32_t y, int8_t z) {
    if (criminal == nullptr || witness == nullptr) return;
    if (!witness->InGuardedRegion()) return;
    if (criminal->dead != 0 || witness->dead != 0 || srvParms.GUARDSACTIVE == 0) return;
    // A negative doppelganger marks a backup that waits for EndDoppelganger; no guard is called on
    // it.
    if ((criminal->priv & 0x04) != 0 || criminal->doppelganger < 0) return;
    if (HuntedByCalledGuard(criminal)) return;
    const int32_t number = region[witness->region].guardNpcs[RandomInt(0, 9)];
    // No connection: a position of 0 must not fall back to a target reply.
    cCharacter* guard = cCharStuff::AddNPCAtXYZ(-1, number, x, y, z);
    if (guard == nullptr) return;
    guard->SetNpcAiType(4);
    guard->defender = 1;
    guard->SetAttacker(criminal);
    guard->SetCombatTarget(criminal);
    guard->wanderMode = 2;
    if (worldHooks.toggleWarMode != nullptr) worldHooks.toggleWarMode(guard);
    guard->swingTime = GetClock() + 300;
    // An absolute clock value, not a duration. Once it is reached Hunts turns false, and the next
    // crime can call another guard.
    guard->lifetime = GetClock() + 25000;
    RememberGuard(criminal, guard);
    // Drawn first: the effect on it means nothing to a client that lacks it.
    DrawPlayer(guard);
    if (worldHooks.soundEffect != nullptr) worldHooks.soundEffect(guard, 0x01FE);
    if (worldHooks.staticEffect != nullptr) worldHooks.staticEffect(guard, 0x372A, 9, 6);
    NpcTalkAllInRange(guard, RandomInt(0, 1) == 0 ? "Thou shalt regret thine actions, swine!" : "Death to all Evil!",
                      false);
}
