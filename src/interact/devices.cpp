// Small devices of the world: the slot machine and the sextant's reading.
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/random.h"
#include "interact/potions.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "server/bankgold.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {

// The play is refused below this much gold, and the same sum is handed back when a prize cannot be
// made.
constexpr int32_t kStake = 5;

struct Prize {
    int32_t item;
    const char* text;
};
// The roll itself is the index, so the number of rows is the number of winning rolls: a row added
// here raises the chance of a win.
constexpr Prize kPrizes[] = {
    {3185, "Single bars, you are a winner!!"},   {3186, "Double bars, you are a winner!!"},
    {3187, "Triple bars, you are a winner!!"},   {2003, "Any three 7`s, you are a winner!!"},
    {2004, "Three blue 7`s, you are a winner!!"}, {2005, "Three white 7`s, you are a winner!!"},
    {2006, "Three red 7`s, you are a winner!!"},  {2007, "Jackpot, you are a winner!!"},
};

// Whole degrees towards zero and the minutes of the rest, both without sign.
void DegreesMinutes(double value, int32_t* degrees, int32_t* minutes, bool* negative) {
    // The cast cuts towards zero, so the rest has the sign of the value: -12.5 gives -12 and a
    // rest of -0.5, which becomes 12 degrees and 30 minutes.
    const int32_t whole = static_cast<int32_t>(value);
    *negative = whole < 0;
    *degrees = std::abs(whole);
    *minutes = std::abs(static_cast<int32_t>((value - whole) * 60));
}

}  // namespace

// Life, distance and gold are checked before the stake is taken, so a refused play costs nothing.
void UseSlotMachine(int32_t slot, cCharacter* character, cWorldItem* machine) {
    if (character == nullptr || machine == nullptr) return;
    if (character->dead) {
        SysMessage(slot, "ghosts cant do that!");
        return;
    }
    if (!character->WithinDistance(machine, 3)) {
        SysMessage(slot, "you need to be closer to play!");
        return;
    }
    if (character->CountItems(kGoldId, -1, -1) < kStake) {
        SysMessage(slot, "you dont have enough gold to play!");
        return;
    }
    character->DeleteAmount(kStake, kGoldId, -1, -1);
    // With eight rows, rolls 0 to 7 win that row and a higher roll loses the stake.
    const int32_t r = RandomInt(0, 100);
    if (r < 0 || r >= static_cast<int32_t>(sizeof kPrizes / sizeof kPrizes[0])) {
        ItemMessage(slot, machine, "Sorry,not a winner,please insert coins.", 0);
        SoundEffect(character, 0x57);
        return;
    }
    const Prize& prize = kPrizes[r];
    if (itemManager == nullptr || itemManager->SpawnItemInPack(slot, prize.item, false) == nullptr) {
        // No prize made: the stake goes back and nobody is told of a win.
        LOG('W', "slot machine could not make prize item %i", prize.item);
        AddGold(slot, character, kStake);
        return;
    }
    SysMessage(slot, prize.text);
    SoundEffect(character, 0x38);
    SoundEffect(character, 0x57);
}

// Tiles from the centre become degrees, 5120 tiles east to west and 4096 north to south making a
// full 360. With `far` false, x 1835 and y 2648 lie 512 and 1024 tiles off the centre and read 36
// degrees E and 90 degrees S.
void SextantPosition(int32_t x, int32_t y, bool far, char* text, uint32_t size) {
    if (text == nullptr || size == 0) return;
    const double centreX = far ? 5936 : 1323;
    const double centreY = far ? 3112 : 1624;
    int32_t lonDegrees = 0, lonMinutes = 0, latDegrees = 0, latMinutes = 0;
    bool west = false, north = false;
    DegreesMinutes((x - centreX) * 360.0 / 5120.0, &lonDegrees, &lonMinutes, &west);
    DegreesMinutes((y - centreY) * 360.0 / 4096.0, &latDegrees, &latMinutes, &north);
    // A buffer too small gets a shortened reading, still ended by a zero.
    snprintf(text, size, "%do %d' %s  %do %d' %s", lonDegrees, lonMinutes, west ? "W" : "E", latDegrees, latMinutes,
             north ? "N" : "S");
}
