/*
 * Carries out the use of an item by its graphic id. UseByGraphic refuses items with movable bit
 * 0x04, tries the id groups for crops, mills, blades, axes and forges, and hands the rest to
 * ByTable, which looks through the cursor rows first and a switch last. Many branches just open a
 * target cursor and leave the effect to the target's reply; what that reply needs is stored
 * beforehand in per-slot state such as addid1 or itemmake. Some tools pass through CheckToolBreak
 * first, and one that breaks opens no cursor.
 */
#include "interact/usebygraphic.h"

#include <cstdio>
#include <string>

#include "core/globalstate.h"
#include "core/random.h"
#include "interact/dbl_single_click.h"
#include "interact/potions.h"
#include "magic/magic.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/lighttime.h"
#include "server/range.h"
#include "society/msgboard.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"

namespace {

constexpr const char* kNoUse = "You can't think of a way to use that item.";
constexpr int32_t kItemIdSkill = 3;
constexpr int32_t kCampingSkill = 10;
constexpr int32_t kMusicianshipSkill = 29;
constexpr int32_t kTinkeringSkill = 37;
constexpr int32_t kCampfireType = 45;
constexpr uint16_t kWheatId = 0x1EBD;
constexpr int32_t kAreaItemLimit = 66666;

// A container serial of zero or below counts as lying in the world; bedding and kindling depend on
// this test.
bool OnGround(const cWorldItem* item) { return item->contSerial <= 0; }

// Rows that only hand out a target cursor; `keep` also remembers the item
// for the reply.
struct CursorRow {
    // Both ends are inclusive, so a row for a single graphic has first equal to last.
    uint16_t first, last;
    int32_t target;
    const char* prompt;
    bool keep;
};
constexpr const char* kCook = "What would you like to cook this on?";
constexpr const char* kMaterial = "Select material to use.";
// The ranges overlap neither each other nor the cases in ByTable, so their order is free. ByTable
// looks here first, so a new row covering one of its cases would hide that case. The gap at 0x102A
// and 0x102B is filled by the switch, since those two can break on use.
constexpr CursorRow kCursorRows[] = {
    {0x097A, 0x097A, 49, kCook, false},
    {0x09B9, 0x09B9, 54, kCook, false},
    {0x09F1, 0x09F1, 68, kCook, false},
    {0x1607, 0x1607, 69, kCook, false},
    {0x1609, 0x1609, 55, kCook, false},
    {0x09C0, 0x09C1, 174, "Select dough to put this on.", false},
    {0x0DBF, 0x0DC0, 45, "Fish where?", false},
    {0x0DF8, 0x0DF8, 164, "Select your spin wheel to spin wool.", false},
    {0x0DF9, 0x0DF9, 166, "Select spinning wheel to spin cotton.", false},
    {0x0E1D, 0x0E1F, 165, "Select loom to make your cloth", false},
    {0x0FA0, 0x0FA1, 165, "Select loom to make your cloth", false},
    {0x0E21, 0x0E21, 130, "Who will you use the bandages on?", false},
    {0x0F9D, 0x0F9D, 167, kMaterial, false},
    {0x0F9E, 0x0F9F, 128, "What cloth should I use these scissors on?", false},
    {0x0FF8, 0x0FF9, 173, "Select flour to pour this on.", false},
    {0x1026, 0x1029, 134, kMaterial, false},
    {0x102C, 0x1035, 134, kMaterial, false},
    {0x104D, 0x1050, 185, "Select part to combine with", true},
    {0x1051, 0x1052, 184, "Select part to combine it with.", true},
    {0x1055, 0x1056, 184, "Select part to combine it with.", true},
    {0x105D, 0x105E, 184, "Select part to combine it with.", true},
    {0x1053, 0x1054, 183, "Select part to combine that with.", true},
    {0x105B, 0x105C, 183, "Select part to combine that with.", true},
    {0x14FB, 0x14FE, 162, "What lock would you like to pick?", false},
    {0x19B7, 0x19BA, 52, "Select forge to smelt ore on.", false},
    {0x1EBC, 0x1EBC, 180, kMaterial, false},
};

const CursorRow* FindCursorRow(uint16_t id) {
    for (const CursorRow& row : kCursorRows)
        if (id >= row.first && id <= row.last) return &row;
    return nullptr;
}

// A crop picked: the harvest in the pack and the plant growing again.
void Harvest(int32_t slot, cCharacter* user, cWorldItem* plant, uint16_t crop, const char* text) {
    // Action and sound play even when no crop can be spawned; the message and the timed effect on
    // the plant come only once the crop exists.
    user->PlayAction(user->onHorse ? 0x1D : 0x0D);
    SoundEffect(user, 0x13E);
    if (itemManager->SpawnItem(user, 1, "#", true, crop, 0, true) == nullptr) return;
    SysMessage(slot, text);
    AddItemTmpEffect(user, plant, 37, 1, 0, 0);
}

void GrindWheat(int32_t slot, cCharacter* user, cWorldItem* mill) {
    // Count and delete use the same filter, so the four sheaves taken are among those counted;
    // with three or fewer nothing is taken.
    if (user->CountItems(kWheatId, -1, -1) < 4) {
        SysMessage(slot, "You need at least 4 sheaves of wheat.");
        return;
    }
    user->DeleteAmount(4, kWheatId, -1, -1);
    AddItemTmpEffect(user, mill, 38, mill->GetId() == 0x192C ? 2 : 1, 1, 0);
}

void TakeFlour(int32_t slot, cCharacter* user, cWorldItem* mill) {
    if (itemManager->SpawnItem(user, 1, "#", true, 0x1039, 0, true) == nullptr) return;
    SysMessage(slot, "You reach down and put the flour into a sack.");
    // Reached only when the sack was spawned, so a failed spawn leaves the mill full. Graphic
    // 0x1923 goes back to 0x1922, other full mills to 0x192E.
    mill->SetId(mill->GetId() == 0x1923 ? 0x1922 : 0x192E);
    mill->Refresh();
}

// A stand within reach 3 (forge, anvil).
bool WithinStandReach(int32_t slot, const cWorldItem* stand) {
    // Sends the refusal itself, so callers simply do nothing on false.
    if (InRangeOfItem(slot, stand, 3)) return true;
    SysMessage(slot, "Must be closer to use this!");
    return false;
}

void UnrollBedding(int32_t slot, cWorldItem* bedding) {
    if (!OnGround(bedding)) {
        SysMessage(slot, "This must be placed on the ground to use.");
        return;
    }
    if (!InRangeOfItem(slot, bedding, 1)) {
        SysMessage(slot, "Get closer.");
        return;
    }
    // 0x0A55 is the laid-out graphic that ByTable sends to Camp, and Camp sets 0x0A58 to roll it
    // up, so repeated use can switch between the two.
    bedding->SetId(0x0A55);
    bedding->Refresh();
}

// Laid-out bedding: a secure campfire close by lets the camper rest; with
// no campfire close by the bedding is rolled up again.
void Camp(int32_t slot, cCharacter* user, cWorldItem* bedding) {
    if (!OnGround(bedding)) {
        SysMessage(slot, "This must be placed on the ground to use.");
        return;
    }
    if (!InRangeOfItem(slot, bedding, 1)) {
        SysMessage(slot, "Get closer.");
        return;
    }
    // A failed skill check ends the use without a message and leaves the bedding as it is.
    if (!user->CheckSkill(kCampingSkill, 0, 500)) return;
    bool fire = false, secure = false;
    cAreaItemIterator around(user->pos);
    int32_t seen = 0;
    // Looks at no more than kAreaItemLimit items. One secure fire within distance 2 is enough,
    // even if other fires there are not secure.
    for (cWorldItem* item = around.Next(); item != nullptr && seen < kAreaItemLimit; item = around.Next(), ++seen) {
        if (item->deleted || item->type != kCampfireType || !user->WithinDistance(item, 2)) continue;
        fire = true;
        if (item->more1 == 1) secure = true;
    }
    if (secure) {
        useEntries.sendScriptGump(slot, 6, bedding);
    } else if (fire) {
        SysMessage(slot, "Your camp is not secure yet.");
    } else {
        bedding->SetId(0x0A58);
        bedding->Refresh();
    }
}

void LightFire(int32_t slot, cCharacter* user, cWorldItem* kindling) {
    // Failing here costs no kindling.
    if (!user->CheckSkill(kCampingSkill, 0, 500)) {
        SysMessage(slot, "You fail to light a fire.");
        return;
    }
    cWorldItem* fire = itemManager->SpawnItem(user, 1, "#", false, 0x0DE3, 0, false);
    if (fire == nullptr) return;
    fire->type = kCampfireType;
    fire->dir = 2;
    // Kindling on the ground burns where it lies; kindling in a container puts the fire at the
    // user's position. The plane is set separately because MoveTo is given only x, y and z.
    const cCoord& at = OnGround(kindling) ? kindling->pos : user->pos;
    fire->pos.plane = at.plane;
    fire->MoveTo(at.x, at.y, at.z);
    fire->priv |= 0x01;
    fire->SetDecayTime();
    fire->Refresh();
    // Taken only after the fire exists, so a failed spawn doesn't use up kindling.
    kindling->ReduceAmount(1);
    AddTmpEffect(user, 46, 0, 0, 0, 0);
}

void PlayInstrument(cCharacter* user, uint16_t success, uint16_t failure) {
    // The skill check only chooses between the two sounds; the instrument is left unchanged.
    SoundEffect(user, user->CheckSkill(kMusicianshipSkill, 0, 1000) ? success : failure);
}

void Vial(int32_t slot, cCharacter* user, const cWorldItem* vial) {
    const cWorldItem* pack = user->GetBackpack();
    if (pack == nullptr) return;
    if (pack->ContainsDirectly(vial))
        TargetCursor(slot, 186, "What do you want to fill the vial with?");
    else
        SysMessage(slot, "The vial is not in your pack");
}

void Sextant(int32_t slot, const cCharacter* user) {
    char where[64];
    // The flag tells the formatter that x is 5121 or more: x = 5120 passes false, x = 5121 passes
    // true.
    SextantPosition(user->pos.x, user->pos.y, user->pos.x >= 5121, where, sizeof where);
    char text[96];
    snprintf(text, sizeof text, "You are at: %s", where);
    SysMessage(slot, text);
}

void AssembleSextant(int32_t slot, cCharacter* user, cWorldItem* parts) {
    // A failed attempt keeps the parts; one is taken only after the sextant was spawned.
    if (!user->CheckSkill(kTinkeringSkill, 500, 1000)) {
        SysMessage(slot, "you fail to create the sextant.");
        return;
    }
    SysMessage(slot, "You create the sextant.");
    cWorldItem* sextant = itemManager->SpawnItemUpdateStatus(slot, user, 1, "a sextant", false, 0x1057, 0, true, true);
    if (sextant == nullptr) return;
    sextant->priv |= 0x01;
    parts->ReduceAmount(1);
}

void TurnStatue(int32_t slot, cCharacter* user, cWorldItem* statue, uint16_t into, const char* failure) {
    // On failure the caller's text is shown and the statue keeps its graphic. On success the
    // graphic changes to `into`, so pairs such as 0x1508 and 0x1509 turn into each other on
    // successive uses.
    if (!user->CheckSkill(kItemIdSkill, 0, 10)) {
        SysMessage(slot, failure);
        return;
    }
    statue->SetId(into);
    statue->type = kCampfireType;
    statue->Refresh();
}

void ByTable(int32_t slot, cCharacter* user, cWorldItem* item) {
    const uint16_t id = item->GetId();
    if (const CursorRow* row = FindCursorRow(id)) {
        // Stored before the cursor opens, so that the reply can find the item that was used as
        // well as the one picked.
        if (row->keep) SetAddIdSerial(slot, item->serial);
        TargetCursor(slot, row->target, row->prompt);
        return;
    }
    // Indexes the per-slot arrays below without a range check, so callers must pass a valid slot.
    const uint32_t s = static_cast<uint32_t>(slot);
    switch (id) {
    case 0x0A55: Camp(slot, user, item); return;
    case 0x0A58: UnrollBedding(slot, item); return;
    case 0x0DE1:
    case 0x0DE2: LightFire(slot, user, item); return;
    case 0x0E24: Vial(slot, user, item); return;
    case 0x0E27:
    case 0x0EFF: useEntries.sendScriptGump(slot, 9, item); return;
    case 0x0E73:
        TargetCursor(slot, 170, "Select cannon to load.");
        // The item is used up when the cursor opens, not when a target is picked, so the reply
        // can't look it up any more.
        itemManager->DeleteItem(item);
        return;
    case 0x0E85:
    case 0x0E86:
    case 0x0F39:
    case 0x0F3A:
        // The wear is rolled before the cursor opens. If the tool breaks, `item` has been deleted
        // and must not be touched, and the player gets the message instead of a cursor.
        if (!CheckToolBreak(slot, item)) TargetCursor(slot, 51, "Where do you want to dig?");
        return;
    case 0x0E9B:
        SetAddIdSerial(slot, item->serial);
        // The same tool asks for a different target depending on its type: 17 asks for a bottle
        // (109), other types for something to grind (108).
        if (item->type == 17)
            TargetCursor(slot, 109, "Where is an empty bottle for your potion?");
        else
            TargetCursor(slot, 108, "What do you wish to grind with your mortar and pestle?");
        return;
    case 0x0E9C: PlayInstrument(user, 0x38, 0x39); return;
    case 0x0E9D:
    case 0x0E9E: PlayInstrument(user, 0x52, 0x53); return;
    case 0x0EB1:
    case 0x0EB2: PlayInstrument(user, 0x45, 0x46); return;
    case 0x0EB3:
    case 0x0EB4: PlayInstrument(user, 0x4C, 0x4D); return;
    case 0x0FA9:
        dyeall[s] = 0;
        TargetCursor(slot, 31, "Which dye vat will you use this on?");
        return;
    case 0x0FAB:
        // Both colour bytes are copied now, so the reply to target 32 can work from the slot's
        // state.
        addid1[s] = item->color1;
        addid2[s] = item->color2;
        TargetCursor(slot, 32, "Select the clothing to use this on.");
        return;
    case 0x0FAF:
    case 0x0FB0:
        if (WithinStandReach(slot, item)) TargetCursor(slot, 236, "Select item to be repaired.");
        return;
    case 0x0FB4:
    case 0x0FB5:
    case 0x0FBB:
    case 0x0FBC:
    case 0x102A:
    case 0x102B:
    case 0x13E3:
    case 0x13E4:
        if (!CheckToolBreak(slot, item)) TargetCursor(slot, 50, kMaterial);
        return;
    case 0x100A:
    case 0x100B: useEntries.archeryButte(slot, item); return;
    case 0x1039:
    // Handled without a message; falling through to the default would tell the player the item has
    // no use. TakeFlour produces 0x1039.
    case 0x103A: return;
    case 0x104B:
    case 0x104C:
    case 0x1086: TellTime(slot); return;
    case 0x1057:
    case 0x1058: Sextant(slot, user); return;
    case 0x1059:
    case 0x105A: AssembleSextant(slot, user, item); return;
    case 0x1070:
    case 0x1074:
        if (InRangeOfItem(slot, item, 1))
            useEntries.trainingDummy(slot);
        else
            SysMessage(slot, "You need to be closer to use that.");
        return;
    case 0x1071:
    case 0x1073:
    case 0x1075:
    case 0x1077: SysMessage(slot, "You must wait for it to stop swinging !"); return;
    case 0x1230:
    // 0x1246 also turns into 0x1245, which turns into 0x1230, so 0x1246 does not come back.
    case 0x1246: TurnStatue(slot, user, item, 0x1245, "You failed to use this."); return;
    case 0x1245: TurnStatue(slot, user, item, 0x1230, "You failed to use this."); return;
    case 0x1508: TurnStatue(slot, user, item, 0x1509, "You failed to use this statue."); return;
    case 0x1509: TurnStatue(slot, user, item, 0x1508, "You failed to use this statue."); return;
    case 0x14ED: cMagic::UseCannonDeed(slot, item); return;
    case 0x14F0:
        addx[s] = item->morex;
        useEntries.placeHouseStart(slot, item->morex);
        return;
    case 0x1BD1:
    case 0x1BD2:
    case 0x1BD3:
    case 0x1BD4:
    case 0x1BD5:
    case 0x1BD6:
        // Remembers which of the six graphics was used, since they share one cursor.
        itemmake[s].materialId = id;
        TargetCursor(slot, 172, "What would you like to use this with?");
        return;
    case 0x1E5E:
    case 0x1E5F: MsgBoardEvent(slot); return;
    case 0x1EA8: UseSlotMachine(slot, user, item); return;
    default: SysMessage(slot, kNoUse); return;
    }
}

}  // namespace

bool WearTool(cWorldItem* tool) {
    // Three of four random values leave the tool untouched, so a tool with 10 hp lasts about 40
    // uses on average.
    if (tool == nullptr || Random15() % 4 != 0) return false;
    --tool->hp;
    // With hp 2 the loss leaves 1 and the tool survives; with hp 1 it reaches 0 and the tool is
    // deleted. After true the caller must not use the pointer again.
    if (tool->hp > 0) return false;
    if (itemManager != nullptr) itemManager->DeleteItem(tool);
    return true;
}

bool CheckToolBreak(int32_t slot, cWorldItem* tool) {
    if (tool == nullptr) return false;
    // The name is read while the tool still exists.
    const std::string name = tool->GetNameString();
    if (!WearTool(tool)) return false;
    // The fixed words take 24 characters and the terminator one more, so 32 extra bytes leave room
    // for a name that fills its own buffer.
    char text[kItemNameBufferSize + 32];
    snprintf(text, sizeof text, "Your %s has been destroyed", name.c_str());
    SysMessage(slot, text);
    return true;
}

void UseByGraphic(int32_t slot, cCharacter* user, cWorldItem* item) {
    if (user == nullptr || item == nullptr || itemManager == nullptr) return;
    // Checked before the graphic, so this bit blocks items that would otherwise have a use.
    if ((item->movable & 0x04) != 0) {
        SysMessage(slot, kNoUse);
        return;
    }
    const uint16_t id = item->GetId();
    // The first matching group wins, and ByTable sees only ids that none of these groups claims; a
    // table entry for such an id would not be reached.
    if (IsUnripeCropId(id)) {
        SysMessage(slot, "This plant still needs to grow.");
    } else if (IsRipeCottonId(id)) {
        Harvest(slot, user, item, 0x0DF9, "You reach down and pick some cotton.");
    } else if (IsRipeWheatId(id)) {
        Harvest(slot, user, item, kWheatId, "You reach down and pick some wheat.");
    } else if (IsFlourMillId(id)) {
        GrindWheat(slot, user, item);
    } else if (IsFullFlourMillId(id)) {
        TakeFlour(slot, user, item);
    } else if (IsBladeId(id) || IsDaggerId(id) || IsFencingBladeId(id)) {
        TargetCursor(slot, 86, "What would you like to use that on ?");
    } else if (IsAxeId(id)) {
        TargetCursor(slot, 76, "What would you like to use that on ?");
    } else if (IsForgeId(id)) {
        if (WithinStandReach(slot, item)) TargetCursor(slot, 237, "What item would you like to Smelt?");
    } else {
        ByTable(slot, user, item);
    }
}
