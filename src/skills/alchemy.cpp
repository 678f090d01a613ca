// Alchemy: reagents ground in a mortar, the skill check when the grinding
// ends, and the potion poured into an empty bottle.
#include <cstdio>

#include "core/globalstate.h"
#include "core/log.h"
#include "gm/targeting.h"
#include "interact/menus.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/lighttime.h"
#include "skills/craftplace.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kAlchemy = 0;
constexpr int32_t kMagery = 25;
constexpr int32_t kBottleTarget = 109;
constexpr uint16_t kEmptyBottle = 0x0F0E;
constexpr int32_t kReadyMortar = 17;
constexpr int32_t kPotionType = 19;
// Compared with the raw skill value, and strictly: 950 itself does not count as above.
constexpr int32_t kMarkedAbove = 950;

// The key is kind times 10 plus strength, so 64 is kind 6 at strength 4 and 121 is kind 12 at
// strength 1. The two numbers after the amount are the low and high bounds handed to the skill
// check. A new row needs a key of its own, since the lookup stops at the first match.
const PotionRecipe kRecipes[] = {
    {11, 3963, "blood moss", 1, 151, 651, 3848, "an agility"},
    {12, 3963, "blood moss", 3, 351, 851, 3848, "a greater agility"},
    {21, 3972, "garlic", 1, 0, 500, 3847, "a lesser cure"},
    {22, 3972, "garlic", 3, 251, 751, 3847, "a cure"},
    {23, 3972, "garlic", 6, 651, 1151, 3847, "a greater cure"},
    {31, 3980, "sulfurous ash", 3, 51, 551, 3853, "a lesser explosion"},
    {32, 3980, "sulfurous ash", 5, 351, 851, 3853, "an explosion"},
    {33, 3980, "sulfurous ash", 10, 651, 1151, 3853, "a greater explosion"},
    {41, 3973, "ginseng", 1, 0, 500, 3852, "a lesser heal"},
    {42, 3973, "ginseng", 3, 151, 651, 3852, "a heal"},
    {43, 3973, "ginseng", 7, 551, 1051, 3852, "a greater heal"},
    {51, 3981, "spider's silk", 1, 0, 500, 3846, "a night sight"},
    {61, 3976, "nightshade", 1, 0, 500, 3850, "a lesser poison"},
    {62, 3976, "nightshade", 2, 151, 651, 3850, "a poison"},
    {63, 3976, "nightshade", 4, 551, 1051, 3850, "a greater poison"},
    {64, 3976, "nightshade", 8, 901, 1401, 3850, "a deadly poison"},
    {71, 3962, "black pearl", 1, 0, 500, 3851, "a refresh"},
    {72, 3962, "black pearl", 5, 251, 751, 3851, "a total refreshment"},
    {81, 3974, "mandrake", 2, 251, 751, 3849, "a strength"},
    {82, 3974, "mandrake", 5, 451, 951, 3849, "a greater strength"},
    {121, 3960, "batwings", 1, 500, 750, 3846, "a shrink"},
};

// The recipe of a kind and strength; logged and null for one not listed.
const PotionRecipe* Recipe(int32_t kind, int32_t strength) {
    // Strength has to stay a single digit, or the key runs into another kind: kind 1 with strength
    // 11 would give 21, the lesser cure.
    if (const PotionRecipe* r = FindPotionRecipe(kind * 10 + strength)) return r;
    LOG('E', "switch reached default for <%i>", kind * 10 + strength);
    return nullptr;
}

// The format receives the name first and extra second; a format with a single %s simply leaves
// extra unused. Text beyond 255 characters is cut off.
void Emote(cCharacter* ch, const char* format, const char* extra, uint8_t timed) {
    char text[256];
    snprintf(text, sizeof text, format, ch->name, extra);
    NpcEmoteAll(ch, text, timed);
}

}  // namespace

const PotionRecipe* FindPotionRecipe(int32_t key) {
    for (const PotionRecipe& r : kRecipes)
        if (r.key == key) return &r;
    return nullptr;
}

bool ConsumePotionReagents(int32_t slot, uint16_t reagent, int32_t amount, const char* name) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return false;
    // Counting comes before deleting, so a character who is short of reagents loses none of them.
    if (ch->CountItems(reagent, -1, -1) < amount) {
        SysMessage(slot, "You do not have enough reagents for that potion.");
        return false;
    }
    Emote(ch, "*%s starts grinding some %s in the mortar.*", name, 1);
    ch->DeleteAmount(amount, reagent, -1, -1);
    return true;
}

// Starts the grinding only; the outcome is decided later in CreatePotion. The recipe is looked up
// before the reagents are taken, so an unlisted kind or strength costs nothing, while a failed
// skill check later does not give them back.
void cSkills::MixPotion(int32_t slot, int32_t kind, int32_t strength, cWorldItem* mortar) {
    if (mortar == nullptr || strength == 0) return;
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    const PotionRecipe* r = Recipe(kind, strength);
    if (r == nullptr) return;
    if (!ConsumePotionReagents(slot, r->reagent, r->amount, r->reagentName)) return;
    for (uint8_t seconds : {0, 3, 6, 9}) AddTmpEffect(ch, 9, 0, seconds, 0, 0);
    // Kind and strength are narrowed to bytes here, the same width in which the createPotion entry
    // receives them; the largest values in the table, 12 and 4, fit easily.
    AddItemTmpEffect(ch, mortar, 10, static_cast<uint8_t>(kind), static_cast<uint8_t>(strength), 0);
}

void cSkills::CreatePotion(cCharacter* ch, int32_t kind, int32_t strength, cWorldItem* mortar) {
    if (ch == nullptr || mortar == nullptr) return;
    const PotionRecipe* r = Recipe(kind, strength);
    if (r == nullptr) return;
    // A failure leaves the mortar's fields as they were, and the emote is left out for characters
    // with GM rights.
    if (!ch->CheckSkill(kAlchemy, r->low, r->high)) {
        if (!ch->HasGMRights())
            Emote(ch, "*%s tosses the failed mixture from the mortar, unable to create a potion from it.*", "", 0);
        return;
    }
    // The mortar itself stores the finished mixture until a bottle is found: what it is, and the
    // maker's alchemy and magery at this moment. PourPotion reads it all back from these fields,
    // so they must be set before it is called.
    mortar->type = kReadyMortar;
    mortar->more1 = static_cast<uint8_t>(kind);
    mortar->more2 = static_cast<uint8_t>(strength);
    mortar->morex = ch->skill[kAlchemy];
    mortar->morey = ch->skill[kMagery];
    if (ch->CountItems(kEmptyBottle, -1, -1) > 0) {
        ch->DeleteAmount(1, kEmptyBottle, -1, -1);
        PourPotion(ch, mortar);
        return;
    }
    // With no bottle in the pack the mixture waits in the mortar and the player is asked for one.
    // A character without a socket gets no cursor.
    const int32_t slot = ch->GetSocket();
    if (slot >= 0) TargetCursor(slot, kBottleTarget, "Where is an empty bottle for your potion?");
}

void cSkills::PotionBottleTarget(const TargetContext& t) {
    cWorldItem* bottle = t.item;
    if (bottle == nullptr || bottle->deleted != 0 || (bottle->movable & 0x04) != 0) return;
    if (bottle->GetId() != kEmptyBottle) {
        SysMessage(t.slot, "This is not an appropriate container for a potion.");
        return;
    }
    const cWorldItem* pack = t.replier->GetBackpack();
    if (pack == nullptr || !pack->Contains(bottle)) {
        SysMessage(t.slot, "You can't use material outside your backpack");
        return;
    }
    // The reply carries only the bottle, so the mortar is found again through the serial
    // remembered for the slot. Its type is tested because pouring resets it to 0: a late reply for
    // an emptied mortar ends here and costs no bottle.
    cWorldItem* mortar = FindItemBySerial(GetAddIdSerial(t.slot));
    if (mortar == nullptr || mortar->type != kReadyMortar) return;
    bottle->ReduceAmount(1);
    PourPotion(t.replier, mortar);
}

// Expects the bottle to be taken already by the caller, and the mortar to hold the values
// CreatePotion stored.
void cSkills::PourPotion(cCharacter* ch, cWorldItem* mortar) {
    if (ch == nullptr || mortar == nullptr || itemManager == nullptr) return;
    SoundEffect(ch, 0x0240);
    Emote(ch, "*%s pours the completed potion into a bottle.*", "", 0);
    const PotionRecipe* r = Recipe(mortar->more1, mortar->more2);
    if (r == nullptr) return;
    char name[kItemNameSize];
    snprintf(name, sizeof name, "%s potion", r->potionName);
    cWorldItem* potion = itemManager->SpawnItem(ch, 1, name, false, r->potion, 0, true);
    if (potion == nullptr) return;
    potion->type = kPotionType;
    // The fields do not map one to one: the mortar's morex (alchemy) stays in morex, but more1
    // (kind) moves to morey, more2 (strength) to morez, and morey (magery) to the MoreB value.
    potion->morex = mortar->morex;
    potion->morey = mortar->more1;
    potion->morez = mortar->more2;
    potion->SetMoreB(static_cast<uint32_t>(mortar->morey));
    if (ch->HasGMRights()) {
        potion->creator[0] = 0;
        potion->madeWithSkill = 0;
    } else {
        snprintf(potion->creator, sizeof potion->creator, "%s", ch->name);
        // The sign tells whether the maker's skill was above the mark. Alchemy is skill 0, which
        // has no sign, so 1 is added first: skill 951 stores 1, skill 950 stores -1.
        potion->madeWithSkill = ch->skill[kAlchemy] > kMarkedAbove ? kAlchemy + 1 : -(kAlchemy + 1);
    }
    potion->Refresh();
    // Emptied last, so a mortar whose potion could not be spawned keeps its contents and its ready
    // type.
    mortar->type = 0;
}

// Menus, timed effects and target cursors reach this code only through these entries, so this must
// run before any of them is used. The lambda widens the two bytes back to the integers
// CreatePotion takes.
void InstallAlchemyEntries() {
    menuEntries.mixPotion = cSkills::MixPotion;
    tmpEffectEntries.createPotion = [](cCharacter* ch, uint8_t kind, uint8_t strength, cWorldItem* mortar) {
        cSkills::CreatePotion(ch, kind, strength, mortar);
    };
    SetTargetCallback(kBottleTarget, cSkills::PotionBottleTarget);
}
