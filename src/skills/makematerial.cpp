/*
 * Takes the cost of a making attempt out of the character's backpack and reports a failed one.
 * Ids, colours and amounts come from the connection's itemmake entry, so that must be filled
 * before a call and reset only afterwards. Full and half payments both go through Consume, and
 * smithing has its own form of it that takes a single material.
 */
#include "skills/makematerial.h"

#include "core/globalstate.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"

namespace {

constexpr uint16_t kIngotId = 0x1BF2;
constexpr const char* kFailCreate = "You fail to create the item.";

struct MaterialRow {
    int32_t skill;
    uint16_t sound;
    const char* message;
};
constexpr MaterialRow kRows[] = {
    {7, 0x002A, kFailCreate},   // BLACKSMITHING
    {8, 0x0051, kFailCreate},   // BOWCRAFT
    {11, 0x023D, kFailCreate},  // CARPENTRY
    {23, 0x0249, "You fail to inscribe the spell"},
    {34, 0x0248, kFailCreate},  // TAILORING
    {37, 0x002A, kFailCreate},  // TINKERING
};

// A skill without a row gets sound 0 and the general failure text, so callers always have a row to
// use.
const MaterialRow& RowFor(int32_t skill) {
    static constexpr MaterialRow other{-1, 0x0000, kFailCreate};
    for (const MaterialRow& row : kRows)
        if (row.skill == skill) return row;
    return other;
}

// Null for a bad slot, a missing character or a missing backpack; both Consume methods then take
// nothing.
cWorldItem* PackOfSlot(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    return ch != nullptr ? ch->GetBackpack() : nullptr;
}

}  // namespace

void cMakeMaterial::Consume(int32_t slot, int32_t amount) {
    cWorldItem* pack = PackOfSlot(slot);
    if (pack == nullptr) return;
    // Half of a need of 1 rounds down to 0, so this makes each payment at least one unit.
    if (amount < 1) amount = 1;
    const ItemMakeState& make = itemmake[static_cast<uint32_t>(slot)];
    if (make.materialId != 0) pack->DeleteAmount(amount, make.materialId, StateColour(make.materialColour), -1);
    if (make.secondMaterialId != 0)
        pack->DeleteAmount(amount, make.secondMaterialId, StateColour(make.secondMaterialColour), -1);
}

// The slot must already be valid here, since the entry is read before Consume tests it.
void cMakeMaterial::ConsumeHalf(int32_t slot) { Consume(slot, itemmake[static_cast<uint32_t>(slot)].needed / 2); }

void cMakeMaterial::ConsumeAll(int32_t slot) { Consume(slot, itemmake[static_cast<uint32_t>(slot)].needed); }

void cMakeMaterial::Fail(int32_t slot) {
    // Payment comes first, while the entry still holds the material; MakeItem resets it after Fail
    // returns.
    ConsumeHalf(slot);
    PlayFailSound(slot);
    SendFailMessage(slot);
}

void cSmithMaterial::Consume(int32_t slot, int32_t amount) {
    cWorldItem* pack = PackOfSlot(slot);
    if (pack == nullptr) return;
    if (amount < 1) amount = 1;
    // The ingots this connection's smithing target recorded, of their colour.
    const ItemMakeState& make = itemmake[static_cast<uint32_t>(slot)];
    // With no recorded id, plain ingots of the recorded colour are taken.
    const uint16_t id = make.materialId != 0 ? make.materialId : kIngotId;
    pack->DeleteAmount(amount, id, StateColour(make.materialColour), -1);
}

// Both variants get the same sound and message, and the flag records whether the skill is
// smithing.
cMaterialFor::cMaterialFor(int32_t skill)
    : plain_(RowFor(skill).sound, RowFor(skill).message),
      smith_(RowFor(skill).sound, RowFor(skill).message),
      smithing_(skill == 7) {}

cMaterialFor MakeMaterialFor(int32_t skill) { return cMaterialFor(skill); }
