/*
 * Moves a character's gold between bank box and backpack and shows bank boxes on a client. The box
 * functions start from one walk over the character's owned items; MOREY marks the gold box when
 * special banks are on, and MOREZ holds the region of an items box. The banker functions test the
 * balance, make the check or the coins, and only then take gold from the bank, so a failed spawn
 * costs the player nothing. The drop sounds are reached through a world hook that
 * InstallBankGoldHooks sets.
 */
#include "server/bankgold.h"

#include <cstdio>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "interact/reach.h"
#include "net/SndPkg.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

// Bounds the walk over owned items, so that one which does not reach its end still stops.
constexpr int32_t kOwnedWalkLimit = 66665;
constexpr uint16_t kBankBoxGraphic = 0x09AB;
constexpr uint8_t kLayerBankBox = 29;
constexpr uint16_t kCheckGraphic = 0x14F0;
constexpr uint16_t kCheckColour = 0x99;
constexpr int32_t kCheckType = 405;

// Splits the sound number into the high and low byte the call takes: 0x0037 goes out as 0x00 and
// 0x37.
void SoundAtSlot(int32_t slot, uint16_t sound) {
    SoundEffectAtSocketChar(slot, static_cast<uint8_t>(sound >> 8), static_cast<uint8_t>(sound));
}

// Every bank box the character owns (TYPE 1, MOREX 1).
std::vector<cWorldItem*> OwnedBankBoxes(const cCharacter* character) {
    // The boxes are gathered first, so the walk is already over when a caller alters or shows one.
    std::vector<cWorldItem*> out;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kOwnedWalkLimit; ++n) {
        cWorldItem* item = NextItemOwnedBy(character->serial, cursor);
        if (item == nullptr) break;
        if (item->deleted == 0 && item->type == 1 && item->morex == 1) out.push_back(item);
    }
    return out;
}

void ShowBox(int32_t slot, cWorldItem* box) {
    // The client is told of the box as a worn item before the open refers to it.
    SendWornItem(slot, box);
    OpenContainer(slot, box);
    NoteBankBoxOpened(slot, box);
}

// Owner serial, TYPE 1 and MOREX 1 are what OwnedBankBoxes looks for, so the next visit finds this
// box instead of making another. MOREY 0 keeps it apart from the marked gold box. Null when the
// item cannot be made.
cWorldItem* NewItemsBox(cCharacter* character, int32_t regionNumber) {
    if (itemManager == nullptr) return nullptr;
    char name[kItemNameSize + 24];
    snprintf(name, sizeof name, "%s's items bank box.", character->name);
    cWorldItem* box = itemManager->SpawnItem(character, 1, name, false, kBankBoxGraphic, 0, false);
    if (box == nullptr) return nullptr;
    box->layer = kLayerBankBox;
    box->SetOwnSerial(character->serial);
    box->SetContSerial(character->serial);
    box->morex = 1;
    box->morey = 0;
    box->morez = regionNumber;
    box->type = 1;
    box->movable = 2;
    return box;
}

uint8_t RegionOfSlot(int32_t slot) {
    // The range test comes before the cast and the index, so a negative slot gives region 0
    // instead of a read outside currchar.
    const cCharacter* ch = charManager != nullptr && slot >= 0 && slot < static_cast<int32_t>(kSlotCount)
                               ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)])
                               : nullptr;
    return ch != nullptr ? ch->region : 0;
}

}  // namespace

void GetBankBox(int32_t slot, cCharacter* character) {
    if (character == nullptr) return;
    const bool special = srvParms.USESPECIALBANK != 0;
    int32_t opened = 0;
    for (cWorldItem* box : OwnedBankBoxes(character)) {
        if (special && box->morey == 0 && box->morez == 0) box->morey = kSpecialBankMark;
        // With special banks only marked boxes pass. Without them only unmarked ones do, including
        // those that carry a region.
        if (special != (box->morey == kSpecialBankMark)) continue;
        ShowBox(slot, box);
        ++opened;
    }
    if (!special && opened > 1) LOG('W', "Player %s: More than one bankbox (%i)\n", character->name, opened);
    if (opened > 0) return;
    // Made when missing; with special banks a character holding only items
    // boxes still gets its gold box.
    cWorldItem* box = character->GetBankBox(1);
    if (box == nullptr) return;
    box->movable = 2;
    ShowBox(slot, box);
}

void GetItemsBankBox(int32_t slot, cCharacter* character) {
    if (character == nullptr) return;
    const int32_t here = RegionOfSlot(slot);
    int32_t opened = 0;
    for (cWorldItem* box : OwnedBankBoxes(character)) {
        if (box->morey == kSpecialBankMark) continue;
        // A box without a region takes the current one for good: opened in region 7 it becomes a
        // region 7 box, and in region 8 it is then passed over.
        if (box->morez == 0) box->morez = here;
        if (box->morez != here) continue;
        ShowBox(slot, box);
        ++opened;
    }
    if (opened > 0) return;
    if (cWorldItem* box = NewItemsBox(character, here)) ShowBox(slot, box);
}

void MakeBankCheck(cCharacter* banker, cCharacter* character, int32_t amount, int32_t slot) {
    if (banker == nullptr || character == nullptr) return;
    char text[160];
    if (amount < kCheckLowest || amount > kCheckHighest) {
        snprintf(text, sizeof text, "%s you can only get checks worth 5000gp to 1000000gp.", character->name);
        NpcTalkAllInRange(banker, text, false);
        return;
    }
    cWorldItem* bank = character->FindBankBox(1);
    if (bank == nullptr || character->CountBankGold() < amount) {
        NpcTalkAllInRange(banker, "Sorry you don't have enough gold in your bank account for that!", false);
        return;
    }
    // The check first: one that cannot be made costs nothing.
    cWorldItem* check =
        itemManager != nullptr ? itemManager->SpawnItem(character, 1, "a check", false, kCheckGraphic, kCheckColour, false)
                               : nullptr;
    if (check == nullptr) return;
    check->type = kCheckType;
    check->morex = amount;
    // The gold goes only now that the check exists. The check gets its container before its place
    // inside it, and is refreshed once both are set.
    character->DeleteBankGold(amount);
    check->SetContSerial(bank->serial);
    check->SetRandPosInCont(bank);
    check->Refresh();
    StatusWindow(slot, character, 1);
    snprintf(text, sizeof text, "%s your check has been placed in your bankbox, it is worth %i.", character->name,
             amount);
    NpcTalk(slot, banker, text, false);
}

void WithdrawGold(cCharacter* banker, cCharacter* character, int32_t amount, int32_t) {
    if (banker == nullptr || character == nullptr || amount <= 0) return;
    if (character->CountBankGold() < amount) {
        NpcTalkAllInRange(banker, "Sorry you don't have enough gold in your bank account for that!", false);
        return;
    }
    if (itemManager == nullptr) return;
    // Gold leaves the bank only as far as piles were made.
    int32_t made = 0;
    while (made < amount) {
        // 150000 coins come as piles of 65535, 65535 and 18930.
        const int32_t pile = amount - made > kMaxStackAmount ? kMaxStackAmount : amount - made;
        if (itemManager->SpawnItem(character, pile, "gold coin", true, kGoldId, 0, true) == nullptr) break;
        made += pile;
    }
    if (made == 0) return;
    // Charges what was made, not what was asked: if the third of those piles fails, 131070 leaves
    // the bank.
    character->DeleteBankGold(made);
    SoundEffect(character, 0x37);
    NpcTalkAllInRange(banker, "There you go sir!", false);
}

void AddGold(int32_t slot, cCharacter* character, int32_t amount) {
    if (character == nullptr || amount <= 0 || itemManager == nullptr) return;
    // A pile holds at most a full stack; larger sums come as several piles.
    while (amount > 0) {
        const int32_t pile = amount > kMaxStackAmount ? kMaxStackAmount : amount;
        // Lowered before the spawn so that amount == 0 holds for the last pile alone: 70000 gives
        // 65535 with 4465 left, then 4465 with 0 left.
        amount -= pile;
        // The status window once, after the last pile.
        if (itemManager->SpawnItemUpdateStatus(slot, character, pile, nullptr, true, kGoldId, 0, true, amount == 0) ==
            nullptr)
            return;
    }
}

void GoldSound(int32_t slot, int32_t amount) {
    // The default stands for 6 coins and more, and also for 0 or less.
    uint16_t sound = 0x37;
    if (amount == 1)
        sound = 0x35;
    else if (amount >= 2 && amount <= 5)
        sound = 0x36;
    SoundAtSlot(slot, sound);
}

// Only the graphic arrives here, so gold is passed on with a fixed amount of 2 and gives sound
// 0x36 whatever the size of the pile.
void ItemDropSound(int32_t slot, uint16_t graphic) {
    if (graphic == kGoldId)
        GoldSound(slot, 2);
    else if (graphic >= 0x0F0F && graphic <= 0x0F20)
        SoundAtSlot(slot, 0x32);
    else if (graphic >= 0x0F21 && graphic <= 0x0F30)
        SoundAtSlot(slot, 0x34);
    SoundAtSlot(slot, 0x42);
}

void InstallBankGoldHooks() { worldHooks.itemDropSound = ItemDropSound; }
