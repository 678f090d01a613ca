// Potion kegs: what a keg says about itself to a character, and tapping it
// into empty bottles.
#include <cstdio>

#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "interact/potions.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kTasteIdentification = 36;
// Taken off the keg's weight for each bottle filled.
constexpr int32_t kWeightPerPotion = 80;

// False for null too, so the callers need no check of their own before asking.
bool IsKeg(const cWorldItem* item) { return item != nullptr && (item->type == 327 || item->type == 372); }

// Kind 2 with strength 3 gives "Greater Cure". Kind 1 with strength 3 meets a null name and falls
// back to "Agility of unknown strength", and kind 3 is "Explosion" at any strength. The answer is
// a string constant that the caller may keep.
const char* KindName(int32_t kind, int32_t strength) {
    struct Row {
        const char* names[4];  // by strength 1 to 4; null: no such strength
        const char* other;     // any other strength
    };
    static const Row kRows[] = {
        {{"Agility", "Greater Agility", nullptr, nullptr}, "Agility of unknown strength"},
        {{"Lesser Cure", "Cure", "Greater Cure", nullptr}, "Cure of unknown strength"},
        {{nullptr, nullptr, nullptr, nullptr}, "Explosion"},
        {{"Lesser Heal", "Heal", "Greater Heal", nullptr}, "Heal of unknown strength"},
        {{nullptr, nullptr, nullptr, nullptr}, "Nighsight"},
        {{"Lesser Poison", "Poison", "Greater Poison", "Deadly Poison"}, "Poison of unknown strength"},
        {{"Lesser Refresh", "Refresh", nullptr, nullptr}, "Refresh of unknown strength"},
        {{"Lesser Strength", "Strength", nullptr, nullptr}, "Strength of unknown strength"},
        {{"Lesser Mana", "Mana", nullptr, nullptr}, "Mana of unknown strength"},
        {{nullptr, nullptr, nullptr, nullptr}, "LSD"},
        {{"Beer", "Whine", nullptr, nullptr}, "Alc of unknown strength"},
    };
    if (kind < 1 || kind > 11) return "unknown potion";
    const Row& row = kRows[kind - 1];
    if (strength >= 1 && strength <= 4 && row.names[strength - 1] != nullptr) return row.names[strength - 1];
    return row.other;
}

const char* Colour(int32_t kind) {
    static const char* const kColours[] = {"blue",   "orange", "purple lammaish", "yellow",         "black",   "green",
                                           "red",    "white",  "reddish",         "rainbow colors", "brownish"};
    return kind >= 1 && kind <= 11 ? kColours[kind - 1] : "unkown color";
}

// The bands rise, and the first one whose upper end reaches the level gives the words: 50 is past
// 46 and stops at 53, "approximately half full". Zero and levels above 100 get the last line's
// words.
const char* FillWord(uint32_t level) {
    struct Band {
        uint32_t highest;
        const char* words;
    };
    static const Band kBands[] = {
        {4, "nearly empty"},          {19, "not very full"},          {29, "about one quarter full"},
        {39, "about one third full"}, {46, "almost half full"},       {53, "approximately half full"},
        {69, "more than half full"},  {79, "three quaters full"},     {95, "very full"},
        {99, "almost to the top of the keg"}, {100, "completely full"},
    };
    if (level >= 1)
        for (const Band& b : kBands)
            if (level <= b.highest) return b.words;
    return "full to unkown height";
}

uint16_t PotionGraphic(int32_t kind) {
    static const uint16_t kGraphics[] = {0x0F08, 0x0F07, 0x0F0D, 0x0F0C, 0x0F06,
                                         0x0F0A, 0x0F0B, 0x0F09, 0x0F08, 0x1841};
    // Kind 11 has a name and a colour above but no picture here, so it keeps the look of the empty
    // bottle, as unknown kinds do.
    return kind >= 1 && kind <= 10 ? kGraphics[kind - 1] : kEmptyBottleId;
}

}  // namespace

void GenPotionKegMessaged(const cWorldItem* keg, const cCharacter* character, cKegWords* words) {
    if (words == nullptr) return;
    *words = cKegWords{};
    if (!IsKeg(keg)) {
        LOG('W', "GenPotionKegMessaged called for non keg item");
        return;
    }
    const uint32_t level = keg->GetMore();
    if (level == 0) {
        words->empty = true;
        return;
    }
    // morex holds the serial of the keg's owner. While that character can be found the potion is
    // named outright; otherwise only a colour is told, and that may be a wrong one.
    if (FindCharBySerial(keg->morex) != nullptr) {
        words->potion = true;
        words->name = KindName(keg->morey, keg->morez);
    } else {
        int32_t kind = keg->morey;
        const int32_t taste = character != nullptr ? character->skill[kTasteIdentification] : 0;
        // At a skill of 500 a roll of 40 or less misleads, since 90 - 500 / 10 = 40; from 910 on
        // the limit is negative and the colour is always right. The random kind is one of 1 to 8
        // and can happen to be the true one. Each call rolls anew, so two looks at a keg may
        // differ.
        if (Random15() % 100 <= 90 - taste / 10) kind = Random15() % 8 + 1;
        words->name = Colour(kind);
    }
    words->fill = FillWord(level);
}

// Turns the first pile of empty bottles in the backpack into filled ones and lowers the keg to
// match. A character without a socket is served as well, just without messages or sound.
void FillBottlesFromKeg(bool ownerOnly, cCharacter* character, cWorldItem* keg) {
    if (character == nullptr || !IsKeg(keg) || itemManager == nullptr) return;
    const uint32_t level = keg->GetMore();
    if (level == 0) return;
    const int32_t slot = character->GetSocket();
    if (ownerOnly && keg->morex != character->serial) {
        if (slot >= 0) SysMessage(slot, "you are not the owner of this keg");
        return;
    }
    cWorldItem* pack = character->GetBackpack();
    int32_t cursor = 0;
    cWorldItem* pile = pack != nullptr ? NextItemInContainerById(pack->serial, cursor, kEmptyBottleId, -1) : nullptr;
    if (pile == nullptr) {
        if (slot >= 0) SysMessage(slot, "no empty bottle in backpack");
        return;
    }
    // Only as many bottles as the keg holds are filled; the rest of a larger
    // pile stays a pile of empty bottles beside them.
    const uint32_t n = pile->amount < level ? pile->amount : level;
    // With 10 bottles and a keg at level 6, a new pile of 4 empties is spawned and this pile
    // shrinks to 6. It comes before any other change, so a failed spawn leaves keg and bottles as
    // they were, and the new pile takes over the name the empties had.
    if (pile->amount > n) {
        cWorldItem* rest = itemManager->SpawnItem(character, static_cast<int32_t>(pile->amount - n), pile->name, false,
                                                  kEmptyBottleId, pile->GetColor(), true);
        if (rest == nullptr) return;
        rest->pileable = pile->pileable;
        pile->amount = static_cast<uint16_t>(n);
    }

    cKegWords words;
    // Has to run before the keg's level is lowered: at level 0 no name would be filled in for the
    // bottles. An ownerless keg gives names such as "blue liquid".
    GenPotionKegMessaged(keg, character, &words);
    pile->morez = keg->morez;
    pile->type = 19;
    // The bottle gets the keg's true kind, even where the name above was drawn from a mistaken
    // colour.
    pile->morey = keg->morey;
    pile->SetId(PotionGraphic(keg->morey));
    char name[kItemNameSize * 2];
    snprintf(name, sizeof name, "%s%s", words.name, words.potion ? " potion" : " liquid");
    CopyBounded(pile->name, sizeof pile->name, name);
    if (n > 1) pile->weight = pile->GetWeight() + 10 * static_cast<int32_t>(n);
    pile->Refresh();

    // Six bottles take 480 off the keg, and the weight stops at zero. The level needs no such
    // guard, because n is never more than the level.
    const int32_t weight = keg->GetWeight() - kWeightPerPotion * static_cast<int32_t>(n);
    keg->weight = weight > 0 ? weight : 0;
    keg->SetMore(level - n);
    if (slot >= 0) SoundEffect(character, 0x30);
}
