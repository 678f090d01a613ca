/*
 * Decides where an NPC goes next and hands at most one step or turn to WalkChar per decision.
 * npcMovement2 picks a direction from war mode or the wander mode, NpcStep turns the NPC or tests
 * the tile ahead, and NpcCanMoveHere makes that test. The test raises a blocked count kept in the
 * character and clears it on success; the next decision reads the count to steer around obstacles.
 * swingTime sets the earliest time of that next decision.
 */
#include "map/npcmove.h"

#include <cstdio>
#include <cstdlib>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/random.h"
#include "map/heights.h"
#include "map/tiledata.h"
#include "map/walking.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kVisitLimit = 66665;
constexpr uint32_t kFollowPause = 75;
constexpr uint32_t kWanderPause = 300;
constexpr int32_t kFleeRange = 15;

bool BlocksNpc(uint16_t id) { return id == 14662 || id == 14678 || id < 995 || (id >= 2133 && id <= 2149); }

bool IsRoughLand(uint16_t id) {
    return (id >= 168 && id <= 171) || (id >= 602 && id <= 609) || (id >= 614 && id <= 621) ||
           (id >= 700 && id <= 715);
}

bool OpensDoors(const cCharacter* npc) { return npc != nullptr && npc->npc && (npc->title[0] != 0 || npc->npcAiType != 0); }

// A negative direction (the same spot, or a detour gone below 0) becomes a random one.
int32_t Usable(int32_t d) { return d < 0 ? RandomInt(0, 7) : d; }

// Runs the full test on the neighbouring tile, so it also changes the blocked count and may use a
// door there, although npc is const here.
bool SideStepFree(const cCharacter* npc, int32_t dir, int32_t z) {
    int32_t x = npc->pos.x, y = npc->pos.y;
    StepXYClamped(dir, x, y);
    return NpcCanMoveHere(x, y, z, const_cast<cCharacter*>(npc));
}

// A z of -1 switches the height test off. Otherwise a difference of 5 is allowed: with z 10,
// heights 5 to 15 pass.
bool HeightFits(int32_t x, int32_t y, int32_t z) {
    if (z == -1) return true;
    const int32_t h = HeightAt(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int8_t>(z));
    return std::abs(z - h) <= 5;
}

}  // namespace

uint8_t NpcBlockedSteps(const cCharacter* npc) { return npc->npcMoveState[0]; }
int8_t NpcDetour(const cCharacter* npc) { return static_cast<int8_t>(npc->npcMoveState[1]); }
void SetNpcBlockedSteps(cCharacter* npc, uint8_t count) { npc->npcMoveState[0] = count; }
void SetNpcDetour(cCharacter* npc, int8_t dir) { npc->npcMoveState[1] = static_cast<uint8_t>(dir); }

// Bends the wanted direction by how often the NPC was blocked: at 0 it goes straight, at 1 or 2 it
// keeps to the stored detour, above 2 it draws a new one to either side. Diagonals are odd and
// turn by 3, others by 2, so a detour from either is even or stays even: d 3 gives 0 or 6, d 6
// gives 4 or 0.
int32_t NpcDetourDirection(cCharacter* npc, int32_t d) {
    const uint8_t blocked = NpcBlockedSteps(npc);
    int32_t result = d;
    if (blocked == 1 || blocked == 2) {
        result = NpcDetour(npc);
    } else if (blocked > 2) {
        const int32_t turn = (d & 1) ? 3 : 2;
        result = (Random15() % 2 == 0 ? d + turn : d - turn) % 8;
        // Stored before Usable runs, so d 0 minus 2 is kept as -2, and each later read of it draws
        // a fresh random direction.
        SetNpcDetour(npc, static_cast<int8_t>(result));
    }
    return Usable(result);
}

// Unlike NpcDetourDirection this never reads the stored detour. A count of 1 or 2 turns to the d -
// turn side, above 2 either side is possible: d 7 gives 4 first, later 4 or 2.
int32_t NpcChaseDirection(cCharacter* npc, int32_t d) {
    const uint8_t blocked = NpcBlockedSteps(npc);
    if (blocked == 0) return Usable(d);
    const int32_t turn = (d & 1) ? 3 : 2;
    int32_t result = d - turn;
    if (blocked > 2 && Random15() % 2 == 0) result = d + turn;
    result %= 8;
    SetNpcDetour(npc, static_cast<int8_t>(result));
    return Usable(result);
}

// The corners may come in either order and the edges count as inside: x1 120 and x2 100 accept x
// from 100 to 120.
bool InWanderBox(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t z, int32_t x2, int32_t y2) {
    if (x < std::min(x1, x2) || x > std::max(x1, x2)) return false;
    if (y < std::min(y1, y2) || y > std::max(y1, y2)) return false;
    return HeightFits(x, y, z);
}

bool InWanderCircle(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t z, int32_t radius) {
    // The squares are taken in 64 bits so that large distances do not overflow. With radius 5 an
    // offset of 3, 4 is inside (25), 4, 4 is not (32).
    const int64_t dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > static_cast<int64_t>(radius) * radius) return false;
    return HeightFits(x, y, z);
}

bool InWanderArea(const cCharacter* npc, int32_t x, int32_t y, int32_t areaMode) {
    switch (areaMode) {
        case kAreaFree:
            return true;
        case kAreaBox:
            return InWanderBox(x, y, npc->fx1, npc->fy1, npc->fz1, npc->fx2, npc->fy2);
        case kAreaCircle:
            // For a circle fx2 holds the radius, not a corner.
            return InWanderCircle(x, y, npc->fx1, npc->fy1, npc->fz1, npc->fx2);
        default:
            return false;
    }
}

bool NpcCanMoveHere(int32_t x, int32_t y, int32_t z, cCharacter* npc) {
    // Counts the attempt as blocked in advance; every refusal below leaves it counted and only
    // success sets it back to 0. Stopping at 255 keeps the byte from wrapping to 0, which would
    // read as not blocked.
    if (npc != nullptr && NpcBlockedSteps(npc) < 255) SetNpcBlockedSteps(npc, static_cast<uint8_t>(NpcBlockedSteps(npc) + 1));
    const uint8_t plane = npc != nullptr ? npc->pos.plane : 0;
    cMapRegionIterator cell(x, y, 0);
    int32_t visited = 0;
    for (cWorldItem* item = cell.NextItem(); item != nullptr && visited < kVisitLimit; item = cell.NextItem(), ++visited) {
        const uint16_t id = item->GetId();
        if (id >= 0x4000 || item->pos.x != x || item->pos.y != y || item->pos.plane != plane) continue;
        const int32_t top = item->pos.z + static_cast<int8_t>(SeekTile(id).height);
        // Only items in the way of the body matter. With z 0, an item whose top is at 1 or lower
        // is stepped over and one starting at 5 or higher is passed beneath.
        if (top <= z + 1 || item->pos.z >= z + 5) continue;
        // The door is used but this step is still refused, so the NPC can pass on a later attempt
        // at the earliest.
        if (item->type == 12 && OpensDoors(npc)) {
            if (worldHooks.useDoor != nullptr) worldHooks.useDoor(-1, item);
            SetNpcDetour(npc, 0);
            return false;
        }
        if (BlocksNpc(id)) return false;
    }
    uint16_t landId = 0;
    if (AverageElevation(static_cast<int16_t>(x), static_cast<int16_t>(y), landId) != kNoHeight && IsRoughLand(landId))
        return false;
    if (speedParms.ANTINPCAGGREGATIONS) {
        const cCoord spot(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<int8_t>(z), plane);
        cAreaCharIterator area(spot);
        int32_t seen = 0;
        for (cCharacter* other = area.Next(); other != nullptr && seen < kVisitLimit; other = area.Next(), ++seen) {
            if (other == npc || !other->npc) continue;
            const int32_t d = other->pos.Distance(spot);
            if (d < 0) continue;  // another plane
            if (d == 0) return false;
            // Each nearby NPC gets its own draw and refuses the tile in about 3 of 100 cases at
            // distance 3, 9 at distance 2 and 13 at distance 1.
            const int32_t r = Random15() % 100;
            if ((d == 3 && r >= 97) || (d == 2 && r >= 91) || (d == 1 && r >= 87)) return false;
        }
    }
    if (!CanWalkAt(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int8_t>(z))) return false;
    if (npc != nullptr) SetNpcBlockedSteps(npc, 0);
    return true;
}

void NpcStep(cCharacter* npc, int32_t d, int32_t areaMode) {
    if (npc == nullptr || (npc->priv2 & 0x02)) return;
    const uint16_t body = npc->GetBody();
    if (body < 0x800 && CreatureCanFly(static_cast<int16_t>(body)) && npc->walkCounter > 0 && Random15() % 3 == 0)
        npc->PlayAction(19);
    // A turn uses up the whole call; the step needs another call with the same direction.
    if (d != npc->dir) {
        WalkChar(npc, d, kNpcWalkSequence);
        return;
    }
    int32_t x = npc->pos.x, y = npc->pos.y;
    StepXYClamped(npc->dir, x, y);
    const int32_t z = npc->pos.z;
    if (d > 7) return;
    if (!NpcCanMoveHere(x, y, z, npc)) return;
    // Never cut between two blocked corners.
    if ((d & 1) && !SideStepFree(npc, TurnLeft(npc->dir), z) && !SideStepFree(npc, TurnRight(npc->dir), z)) return;
    if (!InWanderArea(npc, x, y, areaMode)) return;
    WalkChar(npc, d, kNpcWalkSequence);
}

void npcMovement2(uint32_t now, cCharacter* npc) {
    if (npc == nullptr || !npc->npc) return;
    if (!TimeReached(now, npc->swingTime)) return;
    bool moved = false;
    if (npc->war && npc->wanderMode != kWanderFlee) {
        cCharacter* attacker = npc->GetAttacker();
        if (attacker != nullptr && (attacker->npc || attacker->IsOnline()) &&
            (!npc->WithinDistance(attacker, 1) || CharDirection(npc, attacker) != npc->dir))
            NpcStep(npc, NpcChaseDirection(npc, CharDirection(npc, attacker)) % 8, kAreaFree);
    } else {
        switch (npc->wanderMode) {
            case kWanderStill:
                break;
            case kWanderFollow: {
                cCharacter* target = npc->GetFollowTarget();
                if (target == nullptr) {
                    npc->wanderMode = kWanderFree;
                    return;
                }
                if (!target->dead && (target->disabledUntil == 0 || TimeReached(now, target->disabledUntil))) {
                    // Only an escort has a destination to arrive at.
                    if (npc->questType != 0 && npc->questDestRegion == npc->region &&
                        worldHooks.msgBoardQuestEscortArrive != nullptr)
                        worldHooks.msgBoardQuestEscortArrive(npc, target->GetSocket());
                    if (!npc->WithinDistance(target, 1) || CharDirection(npc, target) != npc->dir) {
                        NpcStep(npc, NpcDetourDirection(npc, CharDirection(npc, target)) % 8, kAreaFree);
                        moved = true;
                    }
                }
                break;
            }
            case kWanderCircle:
            case kWanderBox:
            case kWanderFree: {
                int32_t dir = npc->dir;
                // Of the 40 values, 0 to 7 and 33 to 39 choose direction r % 8 (35 gives 3); the
                // other 25 keep the current direction and set no pause.
                const int32_t r = Random15() % 40;
                if (r < 8 || r > 32) {
                    dir = r % 8;
                    moved = true;
                }
                const int32_t area = npc->wanderMode == kWanderCircle ? kAreaCircle
                                     : npc->wanderMode == kWanderBox  ? kAreaBox
                                                                      : kAreaFree;
                NpcStep(npc, dir, area);
                break;
            }
            case kWanderFlee: {
                cCharacter* enemy = npc->GetCombatTarget();
                // Adding 4 reverses the direction to the enemy: 6 becomes (6 + 4) % 8 = 2.
                if (npc->WithinDistance(enemy, kFleeRange - 1))
                    NpcStep(npc, NpcDetourDirection(npc, (CharDirection(npc, enemy) + 4) % 8), kAreaFree);
                break;
            }
            default: {
                char text[128];
                snprintf(text, sizeof text,
                         "ERROR: Fallout of switch statement without default [%i]. walking, npcMovement2()\n",
                         npc->wanderMode);
                console.Write(text);
                break;
            }
        }
    }
    // moved tells that a direction was chosen, not that the step succeeded, so a refused step
    // costs the same pause.
    if (moved && npc->wanderMode == kWanderFollow)
        npc->swingTime = now + kFollowPause;
    else if (moved)
        npc->swingTime = now + kWanderPause;
    else
        npc->swingTime = now;
}
