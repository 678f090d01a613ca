#pragma once
// Whether things are near enough: square ranges between points, the visual
// range in which clients are told about objects, reach from a character to
// an item or another character, distances into containers, directions, the
// dungeon test and a character's best skill. Pure queries: apart from their
// log lines they change and send nothing.
#include <cstdint>
#include <source_location>

#include "core/coord.h"

class cCharacter;
class cWorldItem;

constexpr int32_t kVisualRange = 18;
// The four large multi graphics are seen from further away.
constexpr int32_t kLargeMultiRange = 31;
// Container steps itemdistDeluxe follows beyond the first.
constexpr int16_t kItemDistDepth = 50;

// Square (Chebyshev) distance of two points at most the range.
bool InRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t range);
// Square distance below 19.
bool InVisualRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Two positions on one map plane within the visual range.
bool PosInVisualRange(const cCoord& a, const cCoord& b);
// False when either is null.
bool CharsInVisualRange(const cCharacter* a, const cCharacter* b);
// The second character given by its table index; a bad index is logged
// under the caller's file and line.
bool CharInVisualRangeByIndex(const cCharacter* a, int32_t index,
                              std::source_location where = std::source_location::current());
// The item within sight of the slot's character (31 tiles for the large
// multis); no staff exception.
bool ItemVisibleToSocket(int32_t slot, const cWorldItem* item);
// Reach rules: staff with GM rights and account 0 reach everything; anyone
// else within the square range on the same plane.
bool InRangeOfItem(int32_t slot, const cWorldItem* item, int32_t range);
bool CharInRange(const cCharacter* a, const cCharacter* b, int32_t range);
// Floor of the Euclidean distance; -1 across planes.
int32_t CoordDist(const cCoord& a, const cCoord& b);
// Distance to the item's outermost container or to the character carrying
// it; -1 when there is none.
int32_t itemdistDeluxe(const cCharacter* character, const cWorldItem* item);
// The outermost container (the item itself when on the ground or carried);
// null when a container in the chain is missing. `depth` is the number of
// steps allowed beyond the first.
cWorldItem* GetOutermostContainer(cWorldItem* item, int16_t depth);
// The character carrying the outermost container, else null.
cCharacter* GetPackOwner(cWorldItem* item, int16_t depth);
// 0 north .. 7 north-west; -1 on the same spot; 0 when either is null.
int32_t CharDirection(const cCharacter* from, const cCharacter* to);
bool IsInDungeon(const cCharacter* character);
// Index of the highest base skill (first wins); 0 when none is raised.
int32_t BestSkill(const cCharacter* character);

