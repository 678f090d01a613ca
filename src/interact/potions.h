#pragma once
// What a double-click does with a potion, a potion keg, the slot machine and
// the sextant: drinking, tapping a keg into bottles, the keg's description,
// a game of the slot machine and the position text.
#include <cstdint>

class cCharacter;
class cWorldItem;

// Potion kinds (MOREY of a TYPE 19 item).
constexpr int32_t kPotionAgility = 1;
constexpr int32_t kPotionCure = 2;
constexpr int32_t kPotionExplosion = 3;
constexpr int32_t kPotionHeal = 4;
constexpr int32_t kPotionNightSight = 5;
constexpr int32_t kPotionPoison = 6;
constexpr int32_t kPotionRefresh = 7;
constexpr int32_t kPotionStrength = 8;
constexpr int32_t kPotionMana = 9;
constexpr int32_t kPotionHallucination = 10;
constexpr int32_t kPotionAlcohol = 11;
constexpr int32_t kPotionShrink = 12;

constexpr uint16_t kEmptyBottleId = 0x0F0E;

// Drinks one potion of the pile. A drinker without a connection (an NPC or
// a character offline) feels the effects but is sent nothing of its own.
void usepotion(cCharacter* character, cWorldItem* potion);

// The words that describe a keg to a character. A keg whose filler is gone
// is told by colour, which the character guesses by taste identification.
struct cKegWords {
    const char* name = "";
    const char* fill = "";
    bool empty = false;
    bool potion = false;  // the name is the potion's, not a colour
};
void GenPotionKegMessaged(const cWorldItem* keg, const cCharacter* character, cKegWords* words);

// Taps the keg into the first pile of empty bottles in the character's
// backpack: at most as many bottles as the keg holds.
void FillBottlesFromKeg(bool ownerOnly, cCharacter* character, cWorldItem* keg);

// One game for 5 gold.
void UseSlotMachine(int32_t slot, cCharacter* character, cWorldItem* machine);

// Degrees and minutes east or west and south or north of the world's
// centre; `far` for the second map's coordinates (x 5121 and beyond).
void SextantPosition(int32_t x, int32_t y, bool far, char* text, uint32_t size);
