/*
 * Turns one walk request into a finished step or turn. WalkChar first asks WalkPermission, then
 * settles running and stealth, and calls walking() only when the character already faces the
 * requested way. walking() tries the new tile in place: BuildXyblock gathers what lies there into
 * the shared xyblock list, and FindNewZ uses that list up to find the height, so the two must run
 * back to back. After a success the client is acknowledged, the other clients are updated, and the
 * effects of arriving follow. A refusal goes through RejectWalk, which also resets the slot's
 * walksequence.
 */
#include "map/walking.h"

#include <cstdio>
#include <cstdlib>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "map/heights.h"
#include "map/mapS.h"
#include "map/multi.h"
#include "map/regions.h"
#include "map/teleport.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/entries.h"
#include "net/fastwalk.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "net/packetbuilder.h"
#include "net/soundpackets.h"
#include "server/range.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/weight.h"
#include "world/worldhooks.h"

// Scratch space for a single step. Only the first xyblockCount entries are valid; BuildXyblock
// fills them and FindNewZ leaves the count at 0.
CArray<cXyblockEntry, kXyblockSize> xyblock("xyblock");
int32_t xyblockCount = 0;

namespace {

// Upper bounds on the loops below. kPassLimit exceeds kXyblockSize, and every pass of FindNewZ
// removes an entry or stops, so that bound never cuts a full list short.
constexpr int32_t kVisitLimit = 66665;
constexpr int32_t kPassLimit = 66666;
constexpr int32_t kSightRange = 18;
constexpr uint32_t kFlagSurface = 0x200;
constexpr uint8_t kArcherySkill = 31;
constexpr int32_t kStealthSkill = 47;
constexpr int32_t kShoveStamina = 4;

// Offsets by direction, clockwise from north: direction 1 is (+1, -1), one tile north-east.
constexpr int8_t kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int8_t kStepY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The hook's second argument is the position before a move; nothing has moved here, so it gets the
// current one.
void Redraw(cCharacter* ch) {
    if (worldHooks.teleportRedraw != nullptr) worldHooks.teleportRedraw(ch, ch->pos, 0);
}

void DrawCharTo(int32_t slot, const cCharacter* ch) {
    if (worldHooks.drawChar != nullptr) worldHooks.drawChar(slot, ch, 1);
}

// A character that has just left the viewer's sight is out of range by the
// time it is deleted, so the delete cannot wait for an in-range test.
void DeleteCharFor(int32_t slot, const cCharacter* ch, bool onlyIfInView = false) {
    SendDeleteChar(slot, ch, onlyIfInView);
}

bool WeightAllowsStep(cCharacter* ch) { return Weight.CheckWalkWeight(ch); }

// Three bytes: the packet id, the sequence being confirmed, and 1 for a visible or 0 for a hidden
// walker.
void SendAcknowledgement(int32_t slot, const cCharacter* ch, int32_t sequence) {
    const uint8_t body[2] = {static_cast<uint8_t>(sequence), static_cast<uint8_t>(ch->hidden < 1 ? 1 : 0)};
    packetBuilder.StartPacketConstruction(0x22, 3);
    packetBuilder.AddPacketData(body, sizeof body);
    packetBuilder.finishpacket(slot);
}

// Seventeen bytes: the id and the sixteen below, with wide values high byte first, so x 0x0123
// goes out as 01 23. The height sent is dispZ, not pos.z.
void SendCharUpdate(int32_t slot, const cCharacter* ch, uint8_t dirByte, uint8_t flags, uint8_t notoriety) {
    const uint16_t body = ch->GetBody();
    const uint8_t b[16] = {static_cast<uint8_t>(ch->serial >> 24),
                           static_cast<uint8_t>(ch->serial >> 16),
                           static_cast<uint8_t>(ch->serial >> 8),
                           static_cast<uint8_t>(ch->serial),
                           static_cast<uint8_t>(body >> 8),
                           static_cast<uint8_t>(body),
                           static_cast<uint8_t>(ch->pos.x >> 8),
                           static_cast<uint8_t>(ch->pos.x),
                           static_cast<uint8_t>(ch->pos.y >> 8),
                           static_cast<uint8_t>(ch->pos.y),
                           static_cast<uint8_t>(ch->dispZ),
                           dirByte,
                           static_cast<uint8_t>(ch->skin >> 8),
                           static_cast<uint8_t>(ch->skin),
                           flags,
                           notoriety};
    packetBuilder.StartPacketConstruction(0x77, 17);
    packetBuilder.AddPacketData(b, sizeof b);
    packetBuilder.finishpacket(slot);
}

void AddEntry(int8_t z, uint8_t kind, uint16_t id, uint32_t flags, int8_t height, uint8_t weight) {
    // A full list goes through the array's bounds report and stays full.
    xyblock[static_cast<uint32_t>(xyblockCount)] = {z, kind, id, flags, height, weight};
    if (xyblockCount < static_cast<int32_t>(kXyblockSize)) ++xyblockCount;
}

// Flags and height come from the tile data, but the caller supplies the weight, because statics
// and multi components must count as immovable (255) whatever their tile weighs.
void AddTile(int8_t z, uint8_t kind, uint16_t id, uint8_t weight) {
    const cTileRecord& tile = SeekTile(id);
    AddEntry(z, kind, id, tile.flags, static_cast<int8_t>(tile.height), weight);
}

// A strip of sixteen points along the leading edge of a step.
enum eStripRule { kExact, kTwoWide, kTwoTall };
// Point i lies at (dx + i, dy + yStep * i) from the walker, so x always rises. {2, -14, 1} runs
// from (2, -14) to (17, 1).
struct cStrip {
    int8_t dx, dy;  // start relative to the walker
    int8_t yStep;   // +1 y rises, -1 y falls
    eStripRule rule;
};

// Tests an item's position against the sixteen points, with (x0, y0) being the walker after the
// step. The two wider rules also accept the tile one to the right of, or one below, each point.
bool OnStrip(const cStrip& s, int32_t x0, int32_t y0, int32_t ix, int32_t iy) {
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t px = x0 + s.dx + i;
        const int32_t py = y0 + s.dy + s.yStep * i;
        switch (s.rule) {
            case kExact:
                if (ix == px && iy == py) return true;
                break;
            case kTwoWide:
                if ((ix == px || ix == px + 1) && iy == py) return true;
                break;
            case kTwoTall:
                if (ix == px && (iy == py || iy == py + 1)) return true;
                break;
        }
    }
    return false;
}

struct cStripPair {
    int count;
    cStrip strips[2];
};

// Indexed by direction. A straight step shifts each diagonal edge of the view by one line, so it
// needs two single strips, one for each edge. A diagonal step moves a single edge but by two
// lines: going north-east changes x - y by 2, and kTwoTall covers both x - y = 16 and 15.
constexpr cStripPair kStrips[8] = {
    {2, {{-14, 2, -1, kExact}, {2, -14, 1, kExact}}},
    {1, {{2, -14, 1, kTwoTall}, {}}},
    {2, {{2, -14, 1, kExact}, {-2, 14, -1, kExact}}},
    {1, {{-2, 14, -1, kTwoWide}, {}}},
    {2, {{-14, 2, 1, kExact}, {-2, 14, -1, kExact}}},
    {1, {{-14, 2, 1, kTwoTall}, {}}},
    {2, {{-14, 2, 1, kExact}, {-14, 2, -1, kExact}}},
    {1, {{-14, 2, -1, kTwoWide}, {}}},
};

// Bodies from 0x800 upwards are turned away before the creature lookup.
bool IsFlyingNpc(const cCharacter* ch) {
    return ch->npc && ch->GetBody() < 0x800 && CreatureCanFly(static_cast<int16_t>(ch->GetBody())) != 0;
}

}  // namespace

// The mask drops the running bit, so 0x80 (running north) gives 7 just as 0 does.
uint8_t TurnLeft(int32_t dir) {
    const int32_t d = dir & 7;
    return static_cast<uint8_t>(d == 0 ? 7 : d - 1);
}

uint8_t TurnRight(int32_t dir) {
    const int32_t d = dir & 7;
    return static_cast<uint8_t>(d == 7 ? 0 : d + 1);
}

void StepXY(int32_t dir, int32_t& x, int32_t& y) {
    x += kStepX[dir & 7];
    y += kStepY[dir & 7];
}

// Clamping happens after the step, so a step over the edge keeps the other axis's movement. A map
// 10 blocks wide ends at x 79.
void StepXYClamped(int32_t dir, int32_t& x, int32_t& y) {
    StepXY(dir, x, y);
    int32_t maxX = -1, maxY = -1;
    if (mapList != nullptr) {
        if (const cMap* map = mapList->At(mapList->Find(0))) {
            maxX = map->BLOCKX * 8 - 1;
            maxY = map->BLOCKY * 8 - 1;
        }
    }
    // Without a map maxX and maxY stay -1, and both coordinates end up as 0.
    x = x < 0 ? 0 : x > maxX ? (maxX < 0 ? 0 : maxX) : x;
    y = y < 0 ? 0 : y > maxY ? (maxY < 0 ? 0 : maxY) : y;
}

// The guild relation outranks the character's own flags and depends on the viewer, so the result
// must be worked out for each recipient. Bits 0x01 and 0x04 count in any combination, 0x01 first,
// while 0x08 and 0x10 count only when they stand alone: 0x05 gives 6, 0x18 gives 3.
uint8_t NotorietyFor(const cCharacter* ch, const cCharacter* viewer) {
    const int32_t relation = guildManager != nullptr ? guildManager->GuildRelation(ch, viewer) : 0;
    if (relation == 1) return 2;
    if (relation == 2) return 5;
    const uint8_t flags = ch->notoriety;
    if (flags & 0x01) return 6;
    if (flags & 0x04) return 1;
    if (flags == 0x08) return 2;
    if (flags == 0x10) return 5;
    return 3;
}

// Callers need not check for a connection, since a negative slot returns at once. Storing -1 makes
// 0 the next sequence WalkPermission accepts.
void RejectWalk(int32_t slot, cCharacter* ch, int32_t sequence) {
    if (slot < 0) return;
    SendWalkReject(slot, ch, static_cast<uint8_t>(sequence));
    walksequence[static_cast<uint32_t>(slot)] = -1;
}

bool WalkPermission(int32_t slot, cCharacter* ch, int32_t sequence) {
    if (ch == nullptr) return false;
    // A stabled character without a connection does not walk.
    if (ch->stableMaster > 0 && slot < 0) return false;
    // With 4 stored only 5 is accepted; anything else but the NPC sequence is rejected, which also
    // restarts the count.
    if (slot >= 0 && sequence != walksequence[static_cast<uint32_t>(slot)] + 1 && sequence != kNpcWalkSequence) {
        RejectWalk(slot, ch, sequence);
        return false;
    }
    // Weight and stamina bind only living players without the 0x81 privilege bits. The weight
    // check comes first, so it runs for them even when stamina is too low.
    const bool mayMove = ch->dead || ch->npc || (ch->priv & 0x81) != 0 ||
                         (WeightAllowsStep(ch) && ch->GetStamina() >= 2) || slot < 0;
    // mayMove is true for every negative slot, so slot can be used as an index in this block.
    if (!mayMove) {
        SysMessage(slot, "You are too fatigued to move.");
        walksequence[static_cast<uint32_t>(slot)] = -1;
        Redraw(ch);
        RejectWalk(slot, ch, sequence);
        return false;
    }
    // This applies to NPCs and privileged characters too, so it stands apart from the fatigue
    // test. Only a connected character gets the message and the reject.
    if (ch->priv2 & 0x02) {
        Redraw(ch);
        if (slot >= 0) {
            SysMessage(slot, ch->IsCasting() ? "You cannot move while casting." : "You are frozen and cannot move.");
            RejectWalk(slot, ch, sequence);
        }
        return false;
    }
    return true;
}

// WalkChar calls this before it knows whether the request is a turn or a step, so turns count
// towards running and stealth as well.
void UpdateRunAndStealth(int32_t slot, cCharacter* ch, int32_t dir) {
    (void)slot;
    if (dir & 0x80) {
        ch->Unhide();
        // Each running request moves the next stamina regeneration a full interval away from now.
        ch->staminaRegenTime = servertime + static_cast<uint32_t>(srvParms.STAMINA_REGENRATE) * 1000u;
        ++ch->walkValue;
        if (ch->dead) return;
        // With RUNNINGSTAMINASTEPS at 10 the limit is 20 on foot and 40 mounted. The counter must
        // exceed it, so the 21st running request on foot costs one stamina and starts the count
        // again. Walking in between resets it.
        const uint32_t limit = static_cast<uint32_t>(srvParms.RUNNINGSTAMINASTEPS) * (ch->onHorse ? 4u : 2u);
        if (static_cast<uint32_t>(ch->walkValue) > limit) {
            ch->walkValue = 0;
            ch->DecreaseStamina(1);
        }
        return;
    }
    ch->walkValue = 0;
    // A negative counter means no stealth is under way, so plain walking reveals the character.
    if (ch->stealthSteps <= -1) {
        ch->Unhide();
        return;
    }
    // The counter is compared before it is raised. Skill 500 with a maximum of 10 allows 5: a
    // counter of 5 still passes, 6 reveals. A counter of 0 passes at any skill.
    if (ch->stealthSteps > 0 && ch->stealthSteps > ch->skill[kStealthSkill] * srvParms.MAXSTEALTHSTEPS / 1000)
        ch->Unhide();
    ++ch->stealthSteps;
}

// Collects land, items, multi components and map statics at ch->pos, which walking() has already
// set to the tile being tried. Order does not matter here, because FindNewZ picks entries by
// height.
void BuildXyblock(int32_t slot, cCharacter* ch) {
    xyblockCount = 0;
    const int16_t x = static_cast<int16_t>(ch->pos.x);
    const int16_t y = static_cast<int16_t>(ch->pos.y);
    uint16_t landId = 0;
    const int8_t landZ = AverageElevation(x, y, landId);
    // Land without a height adds no entry. If nothing else lies there, the empty list makes
    // FindNewZ report the tile as blocked.
    if (landZ != kNoHeight) AddEntry(landZ, kBlockLand, landId, SeekLand(landId).flags, 0, 255);

    cAreaItemIterator area(ch->pos);
    int32_t visited = 0;
    for (cWorldItem* item = area.Next(); item != nullptr && visited < kVisitLimit; item = area.Next(), ++visited) {
        if (item->pos.plane != ch->pos.plane) continue;
        const uint16_t id = item->GetId();
        // Ids below 0x4000 are single items and must lie exactly on the tile. Higher ids are
        // multis, whose components can cover it from a distance.
        if (id < 0x4000) {
            if (item->pos.x != ch->pos.x || item->pos.y != ch->pos.y) continue;
            // The trigger fires while the tile is being collected, before FindNewZ has decided on
            // the step. Ghosts do not set it off, and a disabledUntil of 0 means it is not
            // disabled.
            if (item->trigger != 0 && item->trigType == 1 && !ch->dead &&
                (item->disabledUntil == 0 || TimeReached(servertime, item->disabledUntil)) &&
                worldHooks.triggerwitem != nullptr)
                worldHooks.triggerwitem(slot, item, 1);
            AddTile(item->pos.z, kBlockItem, id, SeekTile(id).weight);
            continue;
        }
        // Skips multis whose origin is more than 31 tiles away on either axis before their
        // components are walked through.
        if (std::abs(item->pos.x - ch->pos.x) > 31 || std::abs(item->pos.y - ch->pos.y) > 31) continue;
        if (multiStore == nullptr || !multiStore->Begin(id - 0x4000)) continue;
        cMultiComponent c;
        for (int32_t n = 0; n < kVisitLimit && multiStore->Next(c); ++n) {
            if (!c.visible) continue;
            // Component offsets are relative to the multi's own item: one at 100 with offset -3
            // covers x 97.
            if (item->pos.x + c.x != ch->pos.x || item->pos.y + c.y != ch->pos.y) continue;
            AddTile(static_cast<int8_t>(item->pos.z + c.z), kBlockStatic, c.id, 255);
        }
    }

    if (mapList != nullptr) {
        mapList->StaticsBegin(ch->pos);
        uint16_t id = 0;
        int8_t z = 0;
        for (int32_t n = 0; n < kVisitLimit && mapList->StaticsNext(id, z); ++n) AddTile(z, kBlockStatic, id, 255);
    }
}

// Takes the entries from the lowest top to the highest and lets each one keep, replace or block
// the height found so far, so the last entry with a say decides. Climbs are measured from
// ch->pos.z, which must still be the height walked from. The list is empty afterwards.
int8_t FindNewZ(int32_t slot, cCharacter* ch) {
    const int32_t z0 = ch->pos.z;
    const bool gm = ch->HasGMRights();
    const bool dead = ch->dead != 0;
    int32_t r = kNoHeight;
    auto store = [&r](int32_t value) { r = static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)); };
    for (int32_t pass = 0; pass < kPassLimit; ++pass) {
        if (xyblockCount <= 0) {
            r = kNoHeight;
            break;
        }
        int32_t chosen = -1, best = 0;
        for (int32_t i = 0; i < xyblockCount; ++i) {
            const cXyblockEntry& e = xyblock[static_cast<uint32_t>(i)];
            const int32_t top = e.z + e.height;
            // Tops of 127 or more are never chosen. Once only such entries remain, chosen stays -1
            // and the result is kNoHeight, whatever was found lower down.
            if (top >= 127) continue;
            if (chosen < 0 || top < best) {
                chosen = i;
                best = top;
            }
        }
        if (chosen < 0) {
            r = kNoHeight;
            xyblockCount = 0;
            break;
        }
        const cXyblockEntry e = xyblock[static_cast<uint32_t>(chosen)];
        const bool impassable = (e.flags & kTileImpassable) != 0;
        const bool wet = (e.flags & kTileWet) != 0;
        const bool bridge = (e.flags & kTileBridge) != 0;
        if (e.kind == kBlockLand) {
            // Water and impassable land give a connected player no new height but leave one found
            // lower down; a character without a connection is blocked outright.
            if ((wet || impassable) && !gm) {
                if (slot < 0) r = kNoHeight;
            } else if (r == kNoHeight || e.z < z0 + 5) {
                // Land is taken at any height while nothing else has been found, otherwise only
                // less than 5 above the start: from z 10, land at 14 always counts, at 15 only as
                // the first find.
                r = e.z;
            }
        } else {
            // A flat tile counts a unit high, for what it bumps into and for
            // how far up it can be climbed, but is stood on at its own z, as
            // the client draws it and as land is.
            const int32_t top = e.z + (e.height == 0 ? 1 : e.height);
            const int32_t surface = e.z + e.height;
            // From z 10 an entry at 15 is still considered, while one at 16 is passed underneath.
            if (e.id == 1 || e.z > z0 + 5) {
                // nothing to stand on or bump into
            } else if (wet && !gm && !dead) {
                // This discards what was found lower down, but a deck above the water comes later
                // in the order and can set a height again.
                r = kNoHeight;
            } else if (dead) {
                // Ghosts are never blocked by an item or static: an immovable one either lifts
                // them onto its surface, is passed through, or leaves them at its foot.
                if (e.weight != 255) {
                    // a ghost passes through what can be moved
                } else if ((ch->priv2 & 0x01) && e.kind == kBlockItem) {
                } else if (bridge && e.z < z0 + 5) {
                    store(surface);
                } else if (top < z0 + 5) {
                    store(surface);
                } else {
                    r = e.z;
                }
            } else if (impassable && !gm) {
                // An obstacle blocks only if it rises above the start. From z 0 a flat one at 0
                // has top 1 and blocks; at -1 its top is 0 and it does not.
                if (top > z0) r = kNoHeight;
            } else if (bridge) {
                // Bridges are judged by their foot, not their top, which is what makes stairs
                // climbable: from z 10, a bridge at 14 with height 10 leads up to 24.
                if (e.z < z0 + 5)
                    store(surface);
                else
                    r = gm ? e.z : kNoHeight;
            } else if (top < z0 + 5) {
                // Other tiles must have their top within reach. From z 0 a flat tile at 3 counts
                // as 4 and is stood on at 3; one at 4 counts as 5 and is too high.
                store(surface);
            } else if (gm) {
                r = e.z;
            } else if (e.flags & kFlagSurface) {
                // A surface too high to climb blocks the step. Without the surface flag such a
                // tile changes nothing.
                r = kNoHeight;
            }
        }
        // The last entry fills the gap, so removal needs no shifting; the list's order carries no
        // meaning beyond ties.
        xyblock[static_cast<uint32_t>(chosen)] = xyblock[static_cast<uint32_t>(xyblockCount - 1)];
        --xyblockCount;
        if (xyblockCount == 0) break;
    }
    return static_cast<int8_t>(r);
}

// Returns true only after SetPosition has moved the character. Each failure has already sent its
// own reject, so the caller just stops.
bool walking(int32_t slot, cCharacter* ch, int32_t sequence, int32_t dir, int32_t oldX, int32_t oldY) {
    if (ch->npc) ch->SetSwingTimer(16);
    const int32_t d = dir & 0x0F;
    if (d > 7) {
        char text[256];
        console.Write("ERROR: Fallout of switch statement without default in walking()\n");
        snprintf(text, sizeof text, "Caused by character %s. dir: %i dir&0x0f: %i dir-passed : %i dp&0x0f : %i\n",
                 ch->name, ch->dir, ch->dir & 0x0F, dir, d);
        console.Write(text);
        RejectWalk(slot, ch, sequence);
        return false;
    }
    // The step is tried in place; the grid still files the character at the
    // old tile until SetPosition moves it.
    ch->pos.x = static_cast<uint16_t>(ch->pos.x + kStepX[d]);
    ch->pos.y = static_cast<uint16_t>(ch->pos.y + kStepY[d]);
    // Only x and y have changed so far; pos.z still holds the starting height that FindNewZ needs.
    BuildXyblock(slot, ch);
    const int8_t newZ = FindNewZ(slot, ch);
    const int32_t newX = ch->pos.x, newY = ch->pos.y;

    // Houses are checked before the height result, so a ban takes effect even where the tile
    // itself is blocked.
    if (!ch->npc && worldHooks.findHouseAt != nullptr) {
        if (cWorldItem* house = worldHooks.findHouseAt(ch->pos)) {
            const int32_t kind =
                worldHooks.getHouseListKind != nullptr ? worldHooks.getHouseListKind(house, ch->serial) : 0;
            if (kind == 2) {
                int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
                MultiExtents(house, minX, minY, maxX, maxY);
                SysMessage(slot, "You are banned from that location.");
                // The old tile goes back first so that SetPosition starts from where the grid has
                // the character. It then lands just south of the house's south-east corner:
                // extents ending at (20, 30) give (20, 31).
                ch->pos.x = static_cast<uint16_t>(oldX);
                ch->pos.y = static_cast<uint16_t>(oldY);
                const cCoord before = ch->pos;
                ch->SetPosition(maxX, maxY + 1, ch->pos.z);
                if (worldHooks.teleportRedraw != nullptr) worldHooks.teleportRedraw(ch, before, 0);
                RejectWalk(slot, ch, sequence);
                return false;
            }
            const bool tent = worldHooks.isTentMulti != nullptr && worldHooks.isTentMulti(house->GetId());
            // Stepping onto the outer edge of a tent refreshes it, for its owner or a character of
            // list kind 1.
            if ((kind == 1 || house->ownSerial == ch->serial) && tent) {
                int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
                MultiExtents(house, minX, minY, maxX, maxY);
                if ((newX == minX || newX == maxX || newY == minY || newY == maxY) &&
                    worldHooks.refreshHouse != nullptr)
                    worldHooks.refreshHouse(slot, ch, house);
            }
        }
    }
    // Looks at the tried tile, so it has to come before the old coordinates are restored.
    if (ch->multiSerial != -1) {
        const cWorldItem* boat = worldHooks.findBoatAt != nullptr ? worldHooks.findBoatAt(ch->pos) : nullptr;
        if (boat == nullptr) ch->SetMultiSerial(-1);
    }
    // Both outcomes need this: a refused step leaves the character where it was, and SetPosition
    // must move it from its filed tile.
    ch->pos.x = static_cast<uint16_t>(oldX);
    ch->pos.y = static_cast<uint16_t>(oldY);
    if (newZ == kNoHeight) {
        RejectWalk(slot, ch, sequence);
        return false;
    }
    ch->SetPosition(newX, newY, newZ);
    return true;
}

// Compares each client's distance to the old and new tile. Entering sight draws the character,
// leaving deletes it, and staying in sight sends the short update. The walker's own client gets
// none of these, as it has its acknowledgement.
void SendWalkToOthers(int32_t slot, cCharacter* ch, int32_t dir, int32_t oldX, int32_t oldY, int32_t newX,
                      int32_t newY) {
    (void)slot;
    const cCoord from(static_cast<uint16_t>(oldX), static_cast<uint16_t>(oldY), 0, ch->pos.plane);
    const cCoord to(static_cast<uint16_t>(newX), static_cast<uint16_t>(newY), 0, ch->pos.plane);
    cAllClients clients;
    for (cCharacter* viewer = clients.First(); viewer != nullptr; viewer = clients.Next()) {
        const int32_t s = clients.GetSlot();
        const bool self = viewer == ch;
        const bool wasOut = !viewer->pos.WithinDistance(from, kSightRange);
        const bool isOut = !viewer->pos.WithinDistance(to, kSightRange);
        if (wasOut && !isOut) {
            if (!self) DrawCharTo(s, ch);
            continue;
        }
        if (!wasOut && isOut) {
            if (!self) DeleteCharFor(s, ch);
            continue;
        }
        if (wasOut && isOut) continue;
        if (ch->hidden > 0 && !self && !viewer->HasGMRights()) continue;
        // Keeps the direction and the running bit. The bit is also set for NPCs at war or
        // following someone, whatever they asked for.
        uint8_t dirByte = static_cast<uint8_t>(dir & 0x87);
        if (ch->npc && (ch->war || ch->HasFollowTarget())) dirByte |= 0x80;
        // A flying NPC gets the 0x80 bit in bursts: roughly one update in 18 starts a run of 2 to
        // 28. The counter drops per client updated, not per step.
        if (IsFlyingNpc(ch)) {
            if (ch->walkCounter > 0) {
                --ch->walkCounter;
                dirByte |= 0x80;
            } else if (Random15() % 18 == 0) {
                ch->walkCounter = static_cast<uint8_t>(2 + Random15() % 27);
            }
        }
        uint8_t flags = 0;
        if (ch->war) flags |= 0x40;
        if (ch->hidden > 0) flags |= 0x80;
        if (ch->dead && !ch->war) flags |= 0x80;
        if (ch->poisoned) flags |= 0x04;
        if (!self) SendCharUpdate(s, ch, dirByte, flags, NotorietyFor(ch, viewer));
    }
}

// The counterpart of SendWalkToOthers: what the walker's own client gains and loses from sight,
// and whom the walker shoves on the new tile.
void UpdateViewOnWalk(int32_t slot, cCharacter* w, int32_t oldX, int32_t oldY, int32_t newX, int32_t newY) {
    const cCoord from(static_cast<uint16_t>(oldX), static_cast<uint16_t>(oldY), 0, w->pos.plane);
    const cCoord to(static_cast<uint16_t>(newX), static_cast<uint16_t>(newY), 0, w->pos.plane);
    const bool moved = oldX != newX || oldY != newY;
    const uint16_t body = w->GetBody();
    // A turn leaves moved false, so turning on a shared tile shoves nobody.
    const bool mayShove = moved && body != 0x3DB && body != 0x192 && body != 0x193 && (w->priv & 0x81) == 0;
    const bool walkerGm = w->HasGMRights();
    cAreaCharIterator area(w->pos);
    int32_t visited = 0;
    for (cCharacter* o = area.Next(); o != nullptr && visited < kVisitLimit; o = area.Next(), ++visited) {
        if (o->stableMaster > 0) continue;
        const bool online = o->IsOnline() != 0;
        // Players who are offline are drawn and deleted only for a walker with GM rights.
        if (online || o->npc || walkerGm) {
            const bool wasOut = !o->pos.WithinDistance(from, kSightRange);
            const bool isOut = !o->pos.WithinDistance(to, kSightRange);
            if (wasOut && !isOut) DrawCharTo(slot, o);
            if (!wasOut && isOut) DeleteCharFor(slot, o);
        }
        if (!mayShove || o == w || (!online && !o->npc)) continue;
        if (o->npc && o->doppelganger < 0) continue;
        // Height must match too, so someone on another floor of the same tile is not shoved.
        if (o->pos.x != w->pos.x || o->pos.y != w->pos.y || o->pos.z != w->pos.z || o->pos.plane != w->pos.plane)
            continue;
        const bool ordinary = !o->dead && (o->priv & 0x04) == 0 && !o->HasGMRights();
        char text[160];
        if (ordinary && o->hidden > 0) {
            snprintf(text, sizeof text, "Being perfectly rested, you shoved something invisible out of the way.");
        } else if (ordinary) {
            snprintf(text, sizeof text, "Being perfectly rested, you shove %s out of the way.", o->name);
        } else if ((o->priv & 0x85) != 0) {
            // Characters with any of these privilege bits are passed without message or cost. The
            // rest, such as ghosts, are described as invisible.
            continue;
        } else {
            snprintf(text, sizeof text, "Being perfectly rested, you shove something invisible out of the way.");
        }
        if (slot >= 0) SysMessage(slot, text);
        // Charged for each character shoved, so two on one tile cost 8.
        w->DecreaseStamina(kShoveStamina);
    }
}

// Sends only the items the last step brought into view, by testing them against the strips for the
// walker's direction. The character must therefore already have its new position and dir.
void SendNewItemsInView(int32_t slot, cCharacter* w) {
    const int32_t dir = w->dir;
    cAreaItemIterator area(w->pos);
    int32_t visited = 0;
    for (cWorldItem* item = area.Next(); item != nullptr && visited < kVisitLimit; item = area.Next(), ++visited) {
        // Runs for every item at the walker's exact position, after a turn as well as after a
        // step.
        if (item->pos == w->pos && worldHooks.applyFieldEffect != nullptr) worldHooks.applyFieldEffect(w, item);
        const uint16_t id = item->GetId();
        const int32_t distance = CoordDist(item->pos, w->pos);
        bool send = false;
        // These three multi ids are also sent from 18 to 31 tiles away, whatever the direction.
        if (id >= 0x407C && id <= 0x407E && distance >= 18 && distance <= 31) send = true;
        if (dir >= 0 && dir <= 7) {
            const cStripPair& pair = kStrips[dir];
            for (int k = 0; k < pair.count && !send; ++k)
                send = OnStrip(pair.strips[k], w->pos.x, w->pos.y, item->pos.x, item->pos.y);
        } else if (distance == 11 || distance == 12) {
            send = true;
        }
        if (send && worldHooks.sendItem != nullptr) worldHooks.sendItem(slot, item);
    }
}

void UpdateGlowItems(cCharacter* ch) {
    if (ch == nullptr || ch->IsOnline() == 0 || worldHooks.updateGlow == nullptr || itemManager == nullptr) return;
    const SerialBucket& bucket = BucketOf(glowsp, ch->serial);
    const int32_t* keys = bucket.Keys();
    for (int32_t i = 0; i < bucket.count && i < kVisitLimit; ++i) {
        // The bucket can hold entries of other serials and free slots (negative), so each key is
        // compared before its item is used.
        if (bucket.slots[i] < 0 || keys == nullptr || keys[i] != ch->serial) continue;
        cWorldItem* light = itemManager->GetItem(bucket.slots[i]);
        if (light != nullptr && !light->deleted) worldHooks.updateGlow(ch, light);
    }
}

void WalkChar(cCharacter* ch, int32_t dir, int32_t sequence) {
    if (ch == nullptr) return;
    const int32_t slot = ch->GetSocket();
    if (!WalkPermission(slot, ch, sequence)) return;
    // A direction outside 0..7 is neither a turn nor a step.
    if (dir < 0 || (dir & 0x0F) >= 8) {
        LOG('E', "dir-screwed : %i", dir);
        RejectWalk(slot, ch, sequence);
        return;
    }
    UpdateRunAndStealth(slot, ch, dir);
    const int32_t oldX = ch->pos.x, oldY = ch->pos.y;
    // A direction other than the current one only turns the character; the next request in that
    // direction takes the step.
    if ((dir & 0x0F) == ch->dir && !walking(slot, ch, sequence, dir, oldX, oldY)) return;
    if (slot >= 0) {
        SendAcknowledgement(slot, ch, sequence);
        // The client follows 255 with 1 (0 only starts a sequence afresh).
        int32_t stored = sequence;
        if (stored >= 255) stored = 0;
        walksequence[static_cast<uint32_t>(slot)] = static_cast<int16_t>(stored);
        if (srvParms.ANTIFASTWALKHACKTOOLS) SendFastWalkKey(slot);
    }
    SendWalkToOthers(slot, ch, dir, oldX, oldY, ch->pos.x, ch->pos.y);
    // Set before SendNewItemsInView, which chooses its strips by ch->dir.
    ch->dir = static_cast<uint8_t>(dir & 0x0F);
    if (slot >= 0) {
        UpdateViewOnWalk(slot, ch, oldX, oldY, ch->pos.x, ch->pos.y);
        SendNewItemsInView(slot, ch);
    }
    // Turning on the spot sets off neither walk-on items nor teleporters. Ordinary NPCs use
    // teleporters but skip walk-on items unless tamed or given a quest type.
    if (ch->pos.x != oldX || ch->pos.y != oldY) {
        if (!ch->npc || ch->questType != 0 || ch->tamed) WalkOnItems(ch);
        CheckTeleporters(ch);
    }
    UpdateGlowItems(ch);
    if (worldHooks.moongateStep != nullptr) worldHooks.moongateStep(ch);
    CheckRegionChange(ch);
    // Moving with a combat skill of archery puts a timeout that is still running back to 3000 from
    // now; one already past stays as it is.
    if (ch->HasCombatTarget() && worldHooks.getCombatSkill != nullptr &&
        worldHooks.getCombatSkill(ch) == kArcherySkill && TimeReached(ch->combatTimeout, servertime))
        ch->combatTimeout = servertime + 3000;
}

void UpdateCharInRange(cCharacter* ch) {
    if (ch == nullptr || charManager == nullptr) return;
    for (int32_t s = 0; s < now && static_cast<uint32_t>(s) < kSlotCount; ++s) {
        const uint32_t u = static_cast<uint32_t>(s);
        if (!perm[u]) continue;
        const cCharacter* viewer = charManager->GetChar(currchar[u]);
        if (viewer == nullptr || !CharInVisualRangeByIndex(ch, currchar[u])) continue;
        // Viewers who may not see the character get a delete instead of an update. The character
        // itself, GMs and the dead still get the update.
        if (ch->hidden > 0 || (ch->dead && !ch->war)) {
            if (viewer != ch && !viewer->HasGMRights() && !viewer->dead) {
                DeleteCharFor(s, ch, true);
                continue;
            }
        }
        uint8_t dirByte = static_cast<uint8_t>(ch->dir & 0x7F);
        if (ch->npc && (ch->war || ch->HasFollowTarget())) dirByte |= 0x80;
        uint8_t flags = 0;
        if (ch->war) flags |= 0x40;
        if (ch->hidden > 0) flags |= 0x80;
        if (ch->poisoned) flags |= 0x04;
        // Besides sending, reaching a viewer clears the attacker and target of a character that is
        // not at war.
        if (!ch->war) {
            ch->SetAttacker(nullptr);
            ch->ClearCombatTarget();
        }
        SendCharUpdate(s, ch, dirByte, flags, NotorietyFor(ch, viewer));
    }
}

void InstallWalkingEntries() {
    // The entry passes bytes, so a request arriving this way has a sequence of 0 to 255 and can
    // never carry kNpcWalkSequence.
    laterEntries.walkChar = [](cCharacter* ch, uint8_t dir, uint8_t sequence) { WalkChar(ch, dir, sequence); };
    laterEntries.updateCharInRange = UpdateCharInRange;
    // The item and sound services the walk and the teleporters use.
    worldHooks.itemSoundEffect = ItemSoundEffect;
    worldHooks.updateGlow = [](cCharacter* ch, cWorldItem* light) { ch->UpdateGlow(light); };
    // itemManager is tested on each call, not at installation, so the hook can be set before the
    // manager exists.
    worldHooks.createScriptItemLoose = [](int32_t number) -> cWorldItem* {
        return itemManager != nullptr ? itemManager->CreateScriptItemLoose(number) : nullptr;
    };
    worldHooks.createBackpack = [](cCharacter* ch) { return ch->CreateBackpack(); };
    // The new item's container becomes the character itself. The result is null when there is no
    // manager or no item was created.
    worldHooks.createScriptItemOn = [](cCharacter* ch, int32_t number) -> cWorldItem* {
        cWorldItem* item = itemManager != nullptr ? itemManager->CreateScriptItemLoose(number) : nullptr;
        if (item != nullptr) item->SetContSerial(ch->serial);
        return item;
    };
}
