/*
 * Finishes commands that wait for a click on a character, or on an item for a vendor purchase: NPC
 * movement and AI, pet orders, banks and shops, single creature fields, and storing a creature in
 * a deed. InstallNpcTargets ties each function to a cursor number, and the reply arrives as a
 * TargetContext with the slot, the replier and what was hit. Values picked before the click wait
 * in per-slot globals such as addx and tempint, whose meaning depends on the cursor, so they must
 * stay unchanged until the reply.
 */
#include "gm/npctargets.h"

#include <cstdio>
#include <string>

#include "core/globalstate.h"
#include "core/log.h"
#include "gm/makeshop.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "net/tradewindows.h"
#include "server/bankgold.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

// Caps the walk over worn items in OpenLayerTarget, which normally ends on null.
constexpr int32_t kWornWalkLimit = 66665;
constexpr int32_t kPackDepth = 50;
constexpr int32_t kAnimalLore = 2;
constexpr int32_t kTaming = 35;
constexpr int32_t kGuardAi = 32;
constexpr int32_t kPetVictimRange = 18;
constexpr int32_t kVendorBuyRange = 16;
constexpr int32_t kDeedReach = 3;
constexpr int32_t kNpcDeedType = 307;
constexpr int32_t kStoredInDeed = -2;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// Gives null for a player as well as for no character, so callers need a single test.
cCharacter* TargetNpc(const TargetContext& t) {
    return t.character != nullptr && t.character->npc != 0 ? t.character : nullptr;
}

// The character drawn anew to the clients that may see it now; those that
// no longer may forget it.
void Redraw(const cCharacter* c) {
    // Removal comes first: a hidden character is taken from view, and the loop then draws it again
    // for those still allowed to see it.
    if (c->hidden > 0) RemoveCharFromView(c, true);
    cAllClients all;
    for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
        if (CharsInVisualRange(viewer, c)) DrawChar(all.GetSlot(), c, false);
}

// The pet of the slot's pet command, while the replier still commands it.
cCharacter* CommandedPet(const TargetContext& t) {
    // Here addx holds a serial, not a coordinate. The pet is looked up again because it may be
    // gone since the command was given.
    cCharacter* pet = FindCharBySerial(addx[S(t.slot)]);
    if (pet == nullptr) return nullptr;
    // Staff may command a pet they do not own.
    if (pet->ownSerial != t.replier->serial && !t.replier->HasGMRights()) return nullptr;
    return pet;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    // Longer text is cut to 511 characters. The returned string is a copy, so it outlives this
    // buffer.
    char text[512];
    snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

void NpcActionTarget(const TargetContext& t) {
    if (cCharacter* npc = TargetNpc(t)) npc->PlayAction(addid1[S(t.slot)]);
}

void NpcFollowTarget(const TargetContext& t) {
    if (t.character == nullptr) return;
    // First of two clicks: the leader's serial is kept for the slot, and cursor 57 brings the
    // second click to NpcFollowerTarget. The leader may be a player.
    SetAddIdSerial(t.slot, t.character->serial);
    TargetCursor(t.slot, 57, "Select NPC to follow this player.");
}

void NpcFollowerTarget(const TargetContext& t) {
    cCharacter* npc = TargetNpc(t);
    if (npc == nullptr) return;
    // The leader may have vanished between the two clicks, so the serial is resolved anew.
    const cCharacter* leader = FindCharBySerial(GetAddIdSerial(t.slot));
    if (leader == nullptr) return;
    npc->SetFollowTarget(leader);
    // Mode 1 goes with a follow target; PetTransferTarget clears both together.
    npc->wanderMode = 1;
}

void NpcCircleTarget(const TargetContext& t) {
    cCharacter* npc = TargetNpc(t);
    if (npc == nullptr) return;
    const uint32_t s = S(t.slot);
    // Mode 2 takes three stored values, while the rectangle of mode 3 also needs fy2.
    npc->fx1 = addx[s];
    npc->fy1 = addy[s];
    npc->fx2 = addx2[s];
    npc->fz1 = -1;
    npc->wanderMode = 2;
}

void NpcWanderTarget(const TargetContext& t) {
    // Only the low byte is kept, so 258 becomes mode 2.
    if (cCharacter* npc = TargetNpc(t)) npc->wanderMode = static_cast<uint8_t>(addx[S(t.slot)] & 0xFF);
}

void NpcRectTarget(const TargetContext& t) {
    cCharacter* npc = TargetNpc(t);
    if (npc == nullptr) return;
    const uint32_t s = S(t.slot);
    npc->fx1 = addx[s];
    npc->fy1 = addy[s];
    npc->fx2 = addx2[s];
    npc->fy2 = addy2[s];
    npc->fz1 = -1;
    npc->wanderMode = 3;
}

void ItemsBankTarget(const TargetContext& t) {
    if (t.character != nullptr) GetItemsBankBox(t.slot, t.character);
}

void NpcAiTarget(const TargetContext& t) {
    cCharacter* npc = TargetNpc(t);
    if (npc == nullptr) return;
    npc->SetNpcAiType(addx[S(t.slot)]);
    SysMessage(t.slot, "Npc AI changed.");
}

void BankTarget(const TargetContext& t) {
    if (t.character != nullptr) GetBankBox(t.slot, t.character);
}

void SellTarget(const TargetContext& t) {
    if (cCharacter* npc = TargetNpc(t)) SendSellList(t.slot, npc);
}

void OpenLayerTarget(const TargetContext& t) {
    if (t.character != nullptr) {
        // Holds the place of the walk between calls and must start at 0.
        int32_t cursor = 0;
        for (int32_t n = 0; n < kWornWalkLimit; ++n) {
            cWorldItem* worn = t.character->NextEquippedItem(cursor);
            if (worn == nullptr) break;
            if (worn->layer == addmitem[S(t.slot)]) {
                OpenContainer(t.slot, worn);
                // Returning here keeps the message below for failures: no character hit, or
                // nothing worn on that layer.
                return;
            }
        }
    }
    SysMessage(t.slot, "No object was found at that layer on that character");
}

void MakeShopTarget(const TargetContext& t) {
    if (t.character == nullptr) {
        SysMessage(t.slot, "Target character not found...");
        return;
    }
    cCommands::MakeShop(t.character);
    // The new containers are worn items, so the character is drawn again for those who see it.
    Redraw(t.character);
    SysMessage(t.slot, "The buy containers have been added.");
}

void PetFollowTarget(const TargetContext& t) {
    cCharacter* pet = CommandedPet(t);
    if (pet == nullptr || t.character == nullptr) return;
    pet->SetFollowTarget(t.character);
    pet->wanderMode = 1;
}

void PetAttackTarget(const TargetContext& t) {
    cCharacter* pet = CommandedPet(t);
    if (pet == nullptr) return;
    // What counts is where the pet stands, not where the victim is.
    if (pet->InGuardedRegion()) {
        SysMessage(t.slot, "You can't have pets attack in town!");
        return;
    }
    cCharacter* victim = t.character;
    // The distance is measured from the replier, not from the pet.
    if (victim == nullptr || victim == pet || !t.replier->WithinDistance(victim, kPetVictimRange)) return;
    BeginAttack(pet, victim);
}

void PetTransferTarget(const TargetContext& t) {
    cCharacter* pet = CommandedPet(t);
    cCharacter* master = t.character;
    if (pet == nullptr || master == nullptr) return;
    // Taming weighs four times as much as animal lore: lore 500 and taming 1000 give (500 + 4000)
    // / 5 = 900.
    const int32_t command = (master->skill[kAnimalLore] + 4 * master->skill[kTaming]) / 5;
    // Refusal needs all three conditions. With a score of 900, an unmountable pet with toTame 900
    // refuses and one with 899 accepts; below 300, or when mountable, it accepts anyone.
    if (!pet->IsMountable() && pet->toTame >= 300 && command <= pet->toTame) {
        NpcTalkAllInRange(pet, Format("* %s does not accept %s as his master *", pet->name, master->name).c_str(),
                          false);
        return;
    }
    NpcTalkAllInRange(pet, Format("* %s will now take %s as his master *", pet->name, master->name).c_str(), false);
    pet->SetOwnSerial(master->serial);
    // Drops the order of the former master, so the pet does not go on following its old target.
    pet->ClearFollowTarget();
    pet->wanderMode = 0;
}

void GuardTarget(const TargetContext& t) {
    // Looked up here before CommandedPet, so that a lost pet is reported and logged, while a pet
    // the replier may not command ends in silence.
    cCharacter* pet = FindCharBySerial(addx[S(t.slot)]);
    if (pet == nullptr) {
        SysMessage(t.slot, "Currently can't guard anyone but yourself..");
        LOG('E', "Lost pet serial\n");
        return;
    }
    if (CommandedPet(t) == nullptr || t.character == nullptr) return;
    // The click must hit the pet's owner, even when staff give the order.
    if (t.character->serial != pet->ownSerial) {
        SysMessage(t.slot, "Currently can't guard anyone but yourself!");
        return;
    }
    cCharacter* owner = t.character;
    pet->SetNpcAiType(kGuardAi);
    pet->SetFollowTarget(owner);
    pet->wanderMode = 1;
    SysMessage(t.slot, "Your pet is now guarding you.");
    owner->guarded = 1;
}

void BuyTarget(const TargetContext& t) {
    if (t.character != nullptr) cTargets::OpenBuyWindow(t.slot, t.character);
}

void FetchTarget(const TargetContext& t) { SysMessage(t.slot, "Fetch is not available at this time."); }

void SetSpeechTarget(const TargetContext& t) {
    if (t.character == nullptr) return;
    if (t.character->npc == 0) {
        SysMessage(t.slot, "You can only change speech for npcs.");
        return;
    }
    // Keeps the low byte only, so 256 is stored as 0.
    t.character->speech = static_cast<uint8_t>(addx[S(t.slot)] & 0xFF);
}

void SetSpAttackTarget(const TargetContext& t) {
    // The value was left in tempint before the click. Like the other tempint setters here, this
    // one accepts players as well as NPCs.
    if (t.character != nullptr) t.character->spAttack = tempint[S(t.slot)];
}

void SetPoisonTarget(const TargetContext& t) {
    if (t.character != nullptr) t.character->poison = tempint[S(t.slot)];
}

void SetPoisonedTarget(const TargetContext& t) {
    // The socket passed is that of the poisoned character, not of the one who clicked.
    if (t.character != nullptr) t.character->ApplyPoison(t.character->GetSocket(), tempint[S(t.slot)]);
}

void SetSpaDelayTarget(const TargetContext& t) {
    if (t.character != nullptr) t.character->spaDelay = tempint[S(t.slot)];
}

void SetAdvObjTarget(const TargetContext& t) {
    if (t.character != nullptr) t.character->advObj = tempint[S(t.slot)];
}

void TrainerTarget(const TargetContext& t) {
    if (t.character == nullptr) return;
    if (t.character->npc == 0) {
        SysMessage(t.slot, "Only NPC's may train.");
        return;
    }
    // Works as a switch: a second click takes the training away again.
    t.character->canTrain = t.character->canTrain != 0 ? 0 : 1;
}

void SetSplitTarget(const TargetContext& t) {
    if (t.character != nullptr) t.character->split = tempint[S(t.slot)];
}

void SetSplitChanceTarget(const TargetContext& t) {
    if (t.character != nullptr) t.character->splitChance = tempint[S(t.slot)];
}

void PlayerVendorBuyTarget(const TargetContext& t) {
    cCharacter* vendor = FindCharBySerial(addx[S(t.slot)]);
    if (vendor == nullptr) return;
    cCharacter* buyer = t.replier;
    cWorldItem* pack = buyer->GetBackpack();
    if (pack == nullptr) {
        SysMessage(t.slot, "Time to buy a backpack");
        return;
    }
    cWorldItem* item = t.item;
    // The item must lie in a container, and the walk up through its containers must end at the
    // vendor addressed. Goods of another vendor are refused without a word.
    if (item == nullptr || item->contSerial == -1 || GetPackOwner(item, kPackDepth) != vendor) return;
    // The vendor was addressed from near by; the buy needs him still there.
    if (!buyer->WithinDistance(vendor, kVendorBuyRange)) return;
    if (!vendor->IsPlayerVendor()) return;
    if (vendor->ownSerial == buyer->serial) {
        NpcTalk(t.slot, vendor, "I work for you, you need not buy things from me!", false);
        return;
    }
    // Tested before anything changes hands, so a refusal leaves gold and item where they were.
    if (!buyer->CanAfford(item->value)) {
        NpcTalk(t.slot, vendor, "You cannot afford that.", false);
        return;
    }
    buyer->PayGold(item->value);
    NpcTalk(t.slot, vendor, "Thank you.", false);
    // The price stays with the vendor: for an item worth 100 the buyer pays 100 and holdGold grows
    // by 100.
    vendor->holdGold += item->value;
    pack->AddItem(item, -1, -1, false);
    item->Refresh();
}

void NpcToDeedTarget(const TargetContext& t) {
    cCharacter* npc = TargetNpc(t);
    // The deed is the item the replier used last, not something clicked, so it must still be the
    // last one used when the reply comes.
    cWorldItem* deed = t.replier->GetLastUsedItem();
    if (npc == nullptr || deed == nullptr) return;
    if (!t.replier->HasGMRights()) {
        // Only one's own creature, near by, into an empty deed one carries.
        if (npc->ownSerial != t.replier->serial || npc->doppelganger < 0) return;
        if (!t.replier->WithinDistance(npc, kDeedReach)) return;
        cWorldItem* pack = t.replier->GetBackpack();
        // A morey of 1 marks a full deed; it is set below when the creature goes in.
        if (deed->type != kNpcDeedType || deed->morey == 1 || pack == nullptr || !pack->Contains(deed)) return;
    }
    // The creature is not deleted. It stays in the world, hidden and marked as stored, and the
    // deed finds it by the serial in morex.
    npc->doppelganger = kStoredInDeed;
    // Must precede Redraw, which takes only a hidden character out of view.
    npc->hidden = 1;
    npc->priv = static_cast<uint8_t>(npc->priv | 0x04);
    npc->SetPosition(t.replier->pos.x + 1, t.replier->pos.y + 1, t.replier->pos.z);
    Redraw(npc);
    // Saves the deed's own id before SetId replaces it with the creature's icon; the other way
    // round the old id would be lost.
    deed->morez = deed->GetId();
    deed->SetId(GetCreatureIcon(static_cast<int16_t>(npc->GetBody())));
    deed->morex = npc->serial;
    deed->morey = 1;
    deed->Refresh();
}

void InstallNpcTargets() {
    // Each number must match the one given when the cursor is opened, as NpcFollowTarget does with
    // 57.
    SetTargetCallback(53, NpcActionTarget);
    SetTargetCallback(56, NpcFollowTarget);
    SetTargetCallback(57, NpcFollowerTarget);
    SetTargetCallback(59, NpcCircleTarget);
    SetTargetCallback(60, NpcWanderTarget);
    SetTargetCallback(67, NpcRectTarget);
    SetTargetCallback(105, ItemsBankTarget);
    SetTargetCallback(106, NpcAiTarget);
    SetTargetCallback(107, BankTarget);
    SetTargetCallback(112, SellTarget);
    SetTargetCallback(115, OpenLayerTarget);
    SetTargetCallback(116, MakeShopTarget);
    SetTargetCallback(117, PetFollowTarget);
    SetTargetCallback(118, PetAttackTarget);
    SetTargetCallback(119, PetTransferTarget);
    SetTargetCallback(120, GuardTarget);
    SetTargetCallback(121, BuyTarget);
    SetTargetCallback(124, FetchTarget);
    SetTargetCallback(135, SetSpeechTarget);
    SetTargetCallback(150, SetSpAttackTarget);
    SetTargetCallback(175, SetPoisonTarget);
    SetTargetCallback(176, SetPoisonedTarget);
    SetTargetCallback(177, SetSpaDelayTarget);
    SetTargetCallback(178, SetAdvObjTarget);
    SetTargetCallback(206, TrainerTarget);
    SetTargetCallback(209, SetSplitTarget);
    SetTargetCallback(210, SetSplitChanceTarget);
    SetTargetCallback(224, PlayerVendorBuyTarget);
    SetTargetCallback(302, NpcToDeedTarget);
}
