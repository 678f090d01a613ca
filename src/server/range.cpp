/*
 * Answers whether characters and items are near enough, how far apart they are and in which
 * direction, from their stored positions. The range tests end in InRange and add the map plane,
 * and the reach tests first let characters with GM rights through. Items inside containers are
 * measured by walking the contSerial chain up to an item on the ground or to the character
 * carrying it. A missing character or item yields false, null, 0 or -1, depending on the query.
 */
#include "server/range.h"

#include "core/worldtables.h"

#include <cstdlib>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"


namespace {

// Keeps what follows the last slash of either kind: "src/server/range.cpp" gives "range.cpp", and
// a path without a slash comes back whole.
const char* BaseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

bool IsLargeMulti(uint16_t id) { return id >= 0x407C && id <= 0x407F; }

// Tells a carrying character from a containing item in contSerial. The value -1 for no container
// falls outside the range as well.
bool IsCharSerial(int32_t serial) { return serial >= 1 && serial <= kLastCharSerial; }

// The slot's character, or null with the critical line every slot lookup writes.
const cCharacter* SlotChar(int32_t slot, int line) {
    // The slot must already be a valid index into currchar. The line is passed in so that the log
    // names the query that asked.
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    const cCharacter* ch = charManager ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LogMessage('C', line, __FILE_NAME__, "invalid char index <%i>\n", index);
    return ch;
}

// GM rights or account 0: the character reaches anything, on any plane.
bool ReachesEverything(const cCharacter& ch) { return ch.HasGMRights(); }

bool SamePlaneInRange(const cCoord& a, const cCoord& b, int32_t range) {
    return a.plane == b.plane && InRange(a.x, a.y, b.x, b.y, range);
}

}  // namespace

// The border belongs to the range: with range 18, a point 18 tiles off on both axes is inside and
// one 19 tiles off on a single axis is not.
bool InRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t range) {
    return std::abs(x1 - x2) <= range && std::abs(y1 - y2) <= range;
}

bool InVisualRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return InRange(x1, y1, x2, y2, kVisualRange);
}

// The sector grid holds every plane, so the plane test belongs here.
bool PosInVisualRange(const cCoord& a, const cCoord& b) {
    return a.plane == b.plane && InVisualRange(a.x, a.y, b.x, b.y);
}

bool CharsInVisualRange(const cCharacter* a, const cCharacter* b) {
    if (a == nullptr || b == nullptr) return false;
    return PosInVisualRange(a->pos, b->pos);
}

bool CharInVisualRangeByIndex(const cCharacter* a, int32_t index, std::source_location where) {
    if (a == nullptr) return false;
    const cCharacter* b = charManager ? charManager->GetChar(index) : nullptr;
    if (b == nullptr) {
        LOG('C', "called from %s , %i : invalid char index <%i>\n", BaseName(where.file_name()),
            static_cast<int>(where.line()), index);
        return false;
    }
    return PosInVisualRange(a->pos, b->pos);
}

bool ItemVisibleToSocket(int32_t slot, const cWorldItem* item) {
    const cCharacter* ch = SlotChar(slot, __LINE__);
    if (ch == nullptr || item == nullptr) return false;
    // The ids 0x407C to 0x407F get 31 tiles, other items 18.
    const int32_t range = IsLargeMulti(item->GetId()) ? kLargeMultiRange : kVisualRange;
    return SamePlaneInRange(ch->pos, item->pos, range);
}

bool InRangeOfItem(int32_t slot, const cWorldItem* item, int32_t range) {
    const cCharacter* ch = SlotChar(slot, __LINE__);
    if (ch == nullptr || item == nullptr) return false;
    if (ReachesEverything(*ch)) return true;
    return SamePlaneInRange(ch->pos, item->pos, range);
}

bool CharInRange(const cCharacter* a, const cCharacter* b, int32_t range) {
    if (a == nullptr || b == nullptr) return false;
    if (ReachesEverything(*a)) return true;
    return SamePlaneInRange(a->pos, b->pos, range);
}

int32_t CoordDist(const cCoord& a, const cCoord& b) { return a.Distance(b); }

cWorldItem* GetOutermostContainer(cWorldItem* item, int16_t depth) {
    // Runs depth + 1 times at most. When the steps run out, the container reached last is returned
    // although it lies in another one, so callers must look at its contSerial again. The limit
    // also ends a chain that loops.
    for (; depth >= 0 && item != nullptr; --depth) {
        const int32_t cont = item->contSerial;
        if (cont == -1 || IsCharSerial(cont)) return item;
        item = FindItemBySerial(cont);
    }
    return item;
}

cCharacter* GetPackOwner(cWorldItem* item, int16_t depth) {
    // One step fewer than asked: depth 0 becomes -1, the walk is skipped and the item itself is
    // taken, so only its direct carrier can be found.
    cWorldItem* outer = GetOutermostContainer(item, static_cast<int16_t>(depth - 1));
    if (outer == nullptr || outer->contSerial == -1) return nullptr;
    return FindCharBySerial(outer->contSerial);
}

int32_t itemdistDeluxe(const cCharacter* character, const cWorldItem* item) {
    if (character == nullptr || item == nullptr) return -1;
    if (item->contSerial == -1) return CoordDist(character->pos, item->pos);
    const cWorldItem* outer = GetOutermostContainer(const_cast<cWorldItem*>(item), kItemDistDepth);
    if (outer == nullptr) return -1;
    if (outer->contSerial == -1) return CoordDist(character->pos, outer->pos);
    if (IsCharSerial(outer->contSerial)) {
        const cCharacter* carrier = FindCharBySerial(outer->contSerial);
        if (carrier == nullptr) return -1;
        return CoordDist(character->pos, carrier->pos);
    }
    // Reached when the walk ran out of steps and still ended inside another container.
    LOG('W', "error2 in itemdistDeluxe\n");
    return -1;
}

int32_t CharDirection(const cCharacter* from, const cCharacter* to) {
    if (from == nullptr || to == nullptr) return 0;
    // Only the signs of the differences count, not the angle. Since y grows southward, dx 40 and
    // dy -1 give 1, north-east.
    const int32_t dx = static_cast<int32_t>(to->pos.x) - from->pos.x;
    const int32_t dy = static_cast<int32_t>(to->pos.y) - from->pos.y;
    if (dx == 0) return dy < 0 ? 0 : (dy == 0 ? -1 : 4);
    if (dx > 0) return dy < 0 ? 1 : (dy == 0 ? 2 : 3);
    return dy < 0 ? 7 : (dy == 0 ? 6 : 5);
}

bool IsInDungeon(const cCharacter* character) {
    if (character == nullptr) return false;
    // The region's DUNGEON value: 0 no, 1 yes, anything else by coordinates.
    const uint8_t value = region[character->region].dungeon;
    if (value == 0 || value == 1) return value == 1;
    const int32_t x = character->pos.x;
    const int32_t y = character->pos.y;
    if (x < 5119 || y >= 2048) return false;
    // Cuts the area into blocks of 256 tiles, k counting columns and y / 256 rows. For x 5400 and
    // y 300 both are 1, which is a dungeon; x 5200 in the same row has k 0 and is not.
    const int32_t k = (x - 5119) / 256;
    switch (y / 256) {
    case 0: return true;
    case 1: return k != 0;
    case 2:
    case 3: return k < 3;
    case 4:
    case 6: return k == 0;
    case 5: return true;
    case 7: return k < 2;
    default: return false;
    }
}

int32_t BestSkill(const cCharacter* character) {
    if (character == nullptr) return 0;
    const int32_t count = srvParms.AOSMODE ? 52 : 49;
    int32_t best = 0;
    // The strict comparison keeps the lower index on a tie. Index 0 is the starting value, so the
    // loop begins at 1.
    for (int32_t i = 1; i < count; ++i)
        if (character->baseSkill[i] > character->baseSkill[best]) best = i;
    return best;
}
