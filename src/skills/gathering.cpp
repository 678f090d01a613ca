// Gathering from the map: ore from rock and caves, logs from trees and bones
// from graves. The world is cut into square areas; each holds an amount of
// ore or wood that gathering uses up and that grows back over time.
#include "skills/gathering.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "gm/itemtargets.h"
#include "gm/targeting.h"
#include "map/mapS.h"
#include "map/tiledata.h"
#include "net/client.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "skills/oretable.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kGridColumns = 610;
constexpr int32_t kGridRows = 410;
// With this side the grid spans 6100 by 4100 tiles. A smaller side would push the far edges of the
// world past its last column or row.
constexpr int32_t kMinAreaSide = 10;
constexpr int32_t kMining = 45;
constexpr int32_t kLumberjacking = 44;
constexpr int32_t kItemIdSkill = 3;
constexpr int32_t kMiningCursor = 51;
constexpr int16_t kOwnerDepth = 50;

struct ResourceCell {
    int32_t amount;
    // Clock time in milliseconds at which the area next grows.
    uint32_t next;
};

struct ResourceGrid {
    ResourceCell cells[kGridColumns * kGridRows];
    // Cleared to have the next use fill the grid again; static storage starts it as false.
    bool filled;
};

ResourceGrid oreGrid;
ResourceGrid woodGrid;

// The settings of one kind of resource.
struct ResourceRules {
    int32_t full;
    int32_t rate;
    uint32_t respawnMs;
    int32_t side;
};

// Built anew for each use, so a changed setting counts from the next swing. The respawn time is
// scaled by 1000 to match the clock: 600 becomes 600000.
ResourceRules OreRules() {
    return {resourceParms.ORE_PER_AREA, resourceParms.ORE_RESPAWN_RATE,
            static_cast<uint32_t>(static_cast<int16_t>(resourceParms.ORE_RESPAWN_TIME)) * 1000u,
            resourceParms.ORE_RESPAWN_AREA};
}

ResourceRules WoodRules() {
    return {resourceParms.LOGS_PER_AREA, resourceParms.LOG_RESPAWN_RATE,
            static_cast<uint32_t>(static_cast<int16_t>(resourceParms.LOG_RESPAWN_TIME)) * 1000u,
            resourceParms.LOG_RESPAWN_AREA};
}

// Changes the setting itself, so it must run before the rules are read from it. It also keeps
// CellAt from dividing by zero.
void RaiseAreaSide(int32_t& side) {
    if (side < kMinAreaSide) side = kMinAreaSide;
}

// Does its work once, on the first use after start or reset. Every area begins full and first
// grows one respawn time later.
void FillGrid(ResourceGrid& grid, const ResourceRules& rules, const char* startText) {
    if (grid.filled) return;
    LOG('M', "%s\n", startText);
    const uint32_t next = GetClock() + rules.respawnMs;
    for (ResourceCell& cell : grid.cells) {
        cell.amount = rules.full;
        cell.next = next;
    }
    grid.filled = true;
    LOG('M', "Done.\n");
}

// The cell of a position; null outside the grid.
ResourceCell* CellAt(ResourceGrid& grid, const cCoord& where, int32_t side) {
    const int32_t column = where.x / side;
    // Rows follow one another in the array: with side 10, position 1234, 567 is column 123, row
    // 56, cell 56 * 610 + 123 = 34283.
    const int32_t row = where.y / side;
    if (column >= kGridColumns || row >= kGridRows) return nullptr;
    return &grid.cells[row * kGridColumns + column];
}

void UseOne(ResourceCell& cell) {
    if (cell.amount > 0) --cell.amount;
}

bool CancelledReply(const TargetReply& reply) { return reply.x == 0xFFFF && reply.y == 0xFFFF; }

bool IsGraveModel(uint16_t model) {
    switch (model) {
    case 0x0ED3: case 0x0EDF: case 0x0EE0: case 0x0EE1: case 0x0EE2: case 0x0EE8: return true;
    default: return false;
    }
}

bool IsCaveModel(uint16_t model) {
    return (model >= 0x053B && model <= 0x054F) || (model >= 0x0551 && model <= 0x0553) || model == 0x056A;
}

bool IsDiggingTool(uint16_t id) { return id == 0x0E85 || id == 0x0E86 || id == 0x0F39 || id == 0x0F3A; }

// The land tile under a spot of a plane; false when no map has the plane.
bool LandTileAt(const cCoord& where, uint16_t& id) {
    if (mapList == nullptr) return false;
    int8_t z = 0;
    // Set to a value meaning "no tile" first, so a lookup that finds no map can be told from a
    // real one.
    id = 0xFFFF;
    mapList->LandCell(where, id, z);
    return id != 0xFFFF;
}

bool IsRockSpot(const cCoord& spot, uint16_t model) {
    if ((model >> 8) != 0 && (model & 0xFF) != 0) return false;
    uint16_t land = 0;
    if (!LandTileAt(spot, land)) return false;
    const char* name = SeekLand(land).name;
    // The whole tile name must match, in lower case; a longer name containing "rock" does not
    // count.
    return strcmp(name, "rock") == 0 || strcmp(name, "mountain") == 0;
}

// The item last double-clicked, when the gatherer carries it and it is a
// tool of the kind asked for.
cWorldItem* CarriedTool(cCharacter* ch, bool (*isTool)(uint16_t)) {
    cWorldItem* item = ch->GetLastUsedItem();
    if (item == nullptr || !isTool(item->GetId())) return nullptr;
    // A tool lying on the ground or in someone else's pack is refused, even if this character used
    // it last.
    return GetPackOwner(item, kOwnerDepth) == ch ? item : nullptr;
}

void RunGatherTrigger(int32_t slot, cWorldItem* tool, int32_t mode) {
    if (worldHooks.triggerwitem != nullptr) worldHooks.triggerwitem(slot, tool, mode);
}

// One find in 20 is a pile of 5 with its own item id, the others are a single piece. The miner's
// skill goes into the choice of ore, and without an ore nothing is given.
void GiveOre(int32_t slot, cCharacter* ch) {
    int32_t amount = 1;
    uint16_t id = 0x19B9;
    if (Random15() % 20 == 0) {
        amount = 5;
        id = 0x19BA;
    }
    OreType* ore = OreTable != nullptr ? OreTable->RandomOre(ch->skill[kMining]) : nullptr;
    if (ore == nullptr) return;
    char name[kOreNameSize + 8];
    snprintf(name, sizeof name, "%s Ore", ore->name);
    cWorldItem* pile = itemManager->SpawnItemUpdateStatus(slot, ch, amount, name, true, id,
                                                           static_cast<uint16_t>(ore->oreColor), true, true);
    if (pile == nullptr) return;
    char text[80];
    // Lowers just the first letter so the name fits inside the sentence: "Iron" reads "some iron
    // ore".
    snprintf(text, sizeof text, "You place some %c%s ore in your pack.",
             static_cast<char>(tolower(static_cast<unsigned char>(ore->name[0]))), ore->name[0] ? ore->name + 1 : "");
    SysMessage(slot, text);
}

}  // namespace

// Pays out the growth for each respawn time that has passed. With full 10, rate 2, respawn 1000,
// amount 3 and next 5000, a call at 7500 adds three steps for 9 and sets next to 8500. The caller
// must do this before it looks at the amount, since nothing else makes an area grow.
void RegrowCell(int32_t& amount, uint32_t& next, int32_t full, int32_t rate, uint32_t respawnMs, uint32_t now) {
    // A time lying further ahead than one respawn can only be left over
    // from before a wrap of the clock: the area has long been untouched.
    const bool stale = !TimeReached(now, next) && next - now > respawnMs;
    if (TimeReached(now, next) || stale) {
        // The step limit ends the loop even when the rate is 0 and the amount never reaches full.
        for (int32_t step = 0; step < full && (stale || TimeReached(now, next)) && amount < full; ++step) {
            amount += rate;
            next += respawnMs;
        }
        // Growth counts from the present moment again; a part of a respawn time left over is
        // dropped.
        next = now + respawnMs;
    }
    // The last step may overshoot, as 9 + 2 does with full 10; this also trims an area after the
    // full setting was lowered.
    if (amount > full) amount = full;
}

void ResetResourceGrids() {
    oreGrid.filled = false;
    woodGrid.filled = false;
}

// Cost and tiredness come first, then the reach, then the place, and the skill roll last. A
// successful roll leads to the shard's own trigger, a gem or ore, and exactly one of these paths
// is taken.
void cSkills::MiningTarget(const TargetContext& t) {
    const int32_t slot = t.slot;
    if (slot < 0) return;
    cCharacter* ch = t.replier;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    ch->Unhide();
    if (ch->onHorse) {
        SysMessage(slot, "You cant mine while you are mounted!");
        return;
    }
    // A negative setting is a cost: -5 needs at least 5 stamina. Zero or a positive value stops
    // nobody.
    if (resourceParms.ORE_STAMINA < 0 && ch->stamina < -resourceParms.ORE_STAMINA) {
        SysMessage(slot, "You are too tired to mine.");
        return;
    }
    // Taken before the reply is examined, so a cancelled or distant target costs it too.
    ch->ChangeStamina(resourceParms.ORE_STAMINA);
    RaiseAreaSide(resourceParms.ORE_RESPAWN_AREA);
    const ResourceRules rules = OreRules();
    FillGrid(oreGrid, rules, "Orvalde: Mining startup, setting ore values and times...");
    if (CancelledReply(t.reply)) return;

    const cCoord spot(t.reply.x, t.reply.y, t.reply.z, ch->pos.plane);
    if (abs(ch->pos.x - spot.x) > 5 || abs(ch->pos.y - spot.y) > 5 || abs(ch->pos.z - spot.z) > 25) {
        SysMessage(slot, "You are too far away to reach that");
        return;
    }
    const uint16_t model = t.reply.model;
    const bool rock = srvParms.MINECHECK != 0 && IsRockSpot(spot, model);
    // As an unsigned byte a height of -5 reads as 251, so just 0 to 28 pass. Graves leave here
    // before any ore area is touched.
    if (static_cast<uint8_t>(t.reply.z) <= 28 && IsGraveModel(model)) {
        GraveDig(slot);
        return;
    }
    const bool cave = IsCaveModel(model);

    // The area is that of the miner, not of the clicked spot, so clicking elsewhere from the same
    // place draws on the same ore.
    ResourceCell* cell = CellAt(oreGrid, ch->pos, rules.side);
    if (cell == nullptr) return;
    RegrowCell(cell->amount, cell->next, rules.full, rules.rate, rules.respawnMs, GetClock());
    if (cell->amount <= 0) {
        SysMessage(slot, "There is no metal here to mine.");
        return;
    }
    // With the setting at 1 the spot must be cave or rock; other values accept any spot in reach.
    if (srvParms.MINECHECK == 1 && !cave && !rock) {
        SysMessage(slot, "You can't mine that!");
        return;
    }
    ch->PlayAction(0x0B);
    PlaySoundEffect(ch, 0x0125);
    if (!ch->CheckSkill(kMining, 0, 1000)) {
        SysMessage(slot, "You sifted thru the dirt and rocks, but found nothing useable.");
        // A failed try still uses up ore about half the time.
        if (cell->amount > 0 && Random15() % 2 == 1) --cell->amount;
        return;
    }
    UseOne(*cell);

    if (resourceParms.ORE_TRIGGER > 0) {
        // Only a digging tool in the miner's hands runs the shard's own dig.
        cWorldItem* tool = CarriedTool(ch, IsDiggingTool);
        if (tool == nullptr) return;
        // Stored before the hook runs, so the trigger number is in place when it does.
        ch->pendingTrigger = resourceParms.ORE_TRIGGER;
        RunGatherTrigger(slot, tool, 1);
        return;
    }
    // From skill 850 on, one success in 18 tries for a gem instead of ore; the dig ends here even
    // if no gem could be made.
    if (ch->skill[kMining] >= 850 && Random15() % 18 == 0) {
        const int32_t number = itemManager->PickFromItemList("999");
        if (itemManager->SpawnItemInPack(slot, number, false) != nullptr) SysMessage(slot, "You place a gem in your pack.");
        return;
    }
    GiveOre(slot, ch);
}

// Follows the order of MiningTarget with its own grid and settings, but a rider may chop, with a
// different action, and height is not compared.
void cSkills::LumberjackTarget(const TargetContext& t) {
    const int32_t slot = t.slot;
    cCharacter* ch = t.replier;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", slot >= 0 ? currchar[static_cast<uint32_t>(slot)] : -1);
        return;
    }
    if (resourceParms.LOG_STAMINA < 0 && ch->stamina < -resourceParms.LOG_STAMINA) {
        SysMessage(slot, "You are too tired to chop.");
        return;
    }
    ch->ChangeStamina(resourceParms.LOG_STAMINA);
    RaiseAreaSide(resourceParms.LOG_RESPAWN_AREA);
    const ResourceRules rules = WoodRules();
    FillGrid(woodGrid, rules, "Lumberjacking startup, setting tree values and times...");
    if (CancelledReply(t.reply)) return;
    if (abs(ch->pos.x - t.reply.x) > 5 || abs(ch->pos.y - t.reply.y) > 5) {
        SysMessage(slot, "You are to far away to reach that");
        return;
    }
    ResourceCell* cell = CellAt(woodGrid, ch->pos, rules.side);
    if (cell == nullptr) return;
    RegrowCell(cell->amount, cell->next, rules.full, rules.rate, rules.respawnMs, GetClock());
    if (cell->amount <= 0) {
        SysMessage(slot, "There is no more wood here to chop.");
        return;
    }
    // Asked before the roll, so a character without a backpack uses up no wood.
    if (ch->GetBackpack() == nullptr) {
        SysMessage(slot, "No backpack to store logs");
        return;
    }
    ch->PlayAction(ch->onHorse ? 0x1C : 0x0D);
    PlaySoundEffect(ch, 0x013E);
    if (!ch->CheckSkill(kLumberjacking, 0, 1000)) {
        SysMessage(slot, "You chop for a while, but fail to produce any usable wood.");
        if (cell->amount > 0 && Random15() % 2 == 1) --cell->amount;
        return;
    }
    UseOne(*cell);
    if (resourceParms.LOG_TRIGGER > 0) {
        cWorldItem* axe = CarriedTool(ch, IsAxeId);
        // With a trigger set, plain logs are not given; without a carried axe the swing ends with
        // nothing.
        if (axe != nullptr) RunGatherTrigger(slot, axe, 0);
        return;
    }
    cWorldItem* logs = itemManager->SpawnItemUpdateStatus(slot, ch, 10, "#", true, 0x1BE0, 0, true, true);
    if (logs == nullptr) return;
    // Ten logs are made at a time, so a larger amount shows that they joined a pile already in the
    // pack.
    SysMessage(slot, logs->amount > 10 ? "You place more logs in your pack." : "You place some logs in your pack.");
}

void cSkills::GraveDig(int32_t slot) {
    cCharacter* ch = cClient(slot).CurrChar();
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", slot >= 0 ? currchar[static_cast<uint32_t>(slot)] : -1);
        return;
    }
    // The karma is lost for digging at all, before it is known whether anything is found.
    AdjustKarma(ch, nullptr, -2000);
    ch->PlayAction(0x0B);
    PlaySoundEffect(ch, 0x0125);
    // Skill 650 succeeds on draws up to 500, about half of them. Below 150 the limit is negative
    // and every dig fails.
    if (RandomInt(0, 1000) > ch->skill[kMining] - 150) {
        SysMessage(slot, "You sifted through the dirt and found nothing.");
        return;
    }
    ch->PlayAction(0x0B);
    PlaySoundEffect(ch, 0x0125);
    // False means the grave list has settled the dig; true goes on to plain bones. The tier is
    // drawn with a different skill from the mining skill that decided success.
    if (!GiveFromSkillList(slot, ch, SLOT_NECRO, kItemIdSkill, "GRAVELIST")) return;
    const int32_t r = Random15() % 17;
    // Each of the 17 rolls has its own id: 0 keeps 0x1B11, 1 to 11 give 0x1B12 to 0x1B1C, and 12
    // to 16 give 0x1AE0 to 0x1AE4.
    uint16_t id = 0x1B11;
    if (r >= 1 && r <= 11) id = static_cast<uint16_t>(0x1B12 + r - 1);
    if (r >= 12) id = static_cast<uint16_t>(0x1AE0 + r - 12);
    if (itemManager->SpawnItemUpdateStatus(slot, ch, 1, nullptr, false, id, 0, true, true) == nullptr) return;
    SysMessage(slot, "You have unearthed some old bones and placed them in your pack.");
}

void InstallGatheringTargets() {
    SetTargetCallback(kMiningCursor, &cSkills::MiningTarget);
    SetTargetCallback(45, &FishTarget);
    // Has cancelled mining cursors reported as well, which is why MiningTarget tests for a
    // cancelled reply.
    SetCancelledTargetCallback(kMiningCursor, true);
    // Lumberjacking has no cursor number here; it is reached through the shared table of item
    // targets.
    itemTargetEntries.lumberjackTarget = &cSkills::LumberjackTarget;
}
