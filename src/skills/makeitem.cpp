// Making an item from a chosen make-menu entry: the material test, the
// skill check over the entry's window, the payment, the item with its rank
// or quality mark and maker's name, and the extras of chests and maps.
#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "skills/blankmap.h"
#include "skills/makematerial.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kBlacksmithing = 7;
constexpr int32_t kBowcraft = 8;
constexpr int32_t kCarpentry = 11;
constexpr int32_t kCartography = 12;
constexpr int32_t kInscription = 23;
constexpr int32_t kTailoring = 34;
constexpr int32_t kTinkering = 37;
constexpr int32_t kMining = 45;
// AddChestKey spawns script item 339 and sets its type to 7 by hand, so these two constants belong
// together.
constexpr int32_t kKeyItem = 339;
constexpr int32_t kKeyType = 7;
// Limit for the name together with its quality text. QualityMark keeps their joint length below 50
// characters.
constexpr int32_t kMarkedNameRoom = 50;
// Highest x and y that a drawn map may show. MapSpan moves an area back inside them, and the
// widest maps use them directly as their far corner.
constexpr int32_t kWorldRight = 5119;
constexpr int32_t kWorldBottom = 4095;

// Indexed by rank - 1, so the order must follow the ranks from 1, the worst, to 10, the best.
const char* const kRankTexts[10] = {
    "You made an item with no quality!",   "You made an item very below standard quality!",
    "You made an item below standard quality!", "You made a weak quality item!",
    "You made a standard quality item!",   "You made a nice quality item!",
    "You made a good quality item!",       "You made a great quality item!",
    "You made a beautiful quality item!",  "You made a perfect quality item!",
};

// A skill number outside the table counts as skill 0, so callers can pass any number without
// reading past the array.
int32_t EffectiveSkill(const cCharacter* ch, int32_t skill) {
    return skill >= 0 && skill < kSkillSlots ? ch->skill[skill] : 0;
}

// Only existence matters here, so a section that is found is closed again at once. With no item
// scripts loaded the answer is false, and MakeItem then stops before it takes any payment.
bool ScriptItemExists(int32_t number) {
    char section[64];
    snprintf(section, sizeof section, "ITEM %i", number);
    cScript* base = scriptSlots[SLOT_ITEMS];
    cScript* script = base != nullptr ? base->FindSectionOrCustom(section, SLOT_CUSTOM_ITEM) : nullptr;
    if (script == nullptr) return false;
    script->Close();
    return true;
}

// Only logs. The caller carries on with the skill check even when the window was never filled in.
void AssertWindow(const ItemMakeState& make) {
    if (make.maxSkill == 0) LOG('E', "assert (%s) failed\n", "itemmake[s].maxskill!=0");
}

// The smith's mark of a fine piece, when the draw gives one.
void QualityMark(const cCharacter* ch, cWorldItem* item, const ItemMakeState& make) {
    // Skill above the item's minimum sets the odds. With skill 900 and minimum 800, d is 100 and
    // the draw runs from 0 to 199, so about half the pieces go on to the next draws.
    const int32_t d = EffectiveSkill(ch, kBlacksmithing) - make.minSkill;
    // The upper bound of 999 also keeps the range of the next draw from going negative.
    if (d <= 0 || make.minSkill < 500 || make.minSkill > 999) return;
    if (RandomInt(0, 999 - make.minSkill) >= d) return;
    // m is the divisor of the bonus: 10 adds a tenth, 5 a fifth and 2 a half. The rarer draws come
    // later and overwrite the commoner ones, so their order matters. An m still at 1 means no
    // mark.
    int32_t m = 1;
    if (RandomInt(0, 9) == 0) m = 10;
    if (RandomInt(0, 99) == 0) m = 5;
    if (RandomInt(0, 999) == 0) m = 2;
    if (m == 1) return;
    // A name starting with '#' is no text to append to, so the name from GetName is written in
    // first, cut to the size of the field.
    if (item->name[0] == '#') {
        char tile[kItemNameBufferSize];
        item->GetName(tile, sizeof tile);
        tile[sizeof item->name - 1] = 0;
        memcpy(item->name, tile, strlen(tile) + 1);
    }
    // Ordered from longest to shortest, and the first that fits is used. " of high quality" has 16
    // characters, so it needs a name of at most 33, while "(hQ)" still fits after 45. A longer
    // name gets no text, but the bonuses below still apply.
    const char* texts[3] = {};
    switch (m) {
    case 10: texts[0] = " of high quality", texts[1] = " of h.q.", texts[2] = "(hQ)"; break;
    case 5: texts[0] = " of very high quality", texts[1] = " of v.h.q.", texts[2] = "(vhQ)"; break;
    default: texts[0] = " of exceptional quality", texts[1] = " of e.q.", texts[2] = "(eQ)"; break;
    }
    const int32_t length = static_cast<int32_t>(strlen(item->name));
    for (const char* text : texts) {
        if (static_cast<int32_t>(strlen(text)) < kMarkedNameRoom - length) {
            strncat(item->name, text, sizeof item->name - strlen(item->name) - 1);
            break;
        }
    }
    // Integer division drops the remainder: 45 hit points with m = 10 become 49. The maximum is
    // then set to the raised value, not raised on its own.
    item->hp += item->hp / m;
    item->maxHp = item->hp;
    item->def = static_cast<int32_t>(static_cast<uint32_t>(item->def) + static_cast<uint32_t>(item->def) / m);
    item->att = static_cast<int32_t>(static_cast<uint32_t>(item->att) + static_cast<uint32_t>(item->att) / m);
    item->loDamage += item->loDamage / m;
    item->hiDamage += item->hiDamage / m;
}

// A key for a chest whose maker failed to make it lock without one.
bool AddChestKey(int32_t slot, const cCharacter* ch, cWorldItem* chest) {
    // The chest's own serial serves as the lock value, and the key gets the same one, which is
    // what pairs them. It is set before the key is spawned, so it stays on the chest even when no
    // key can be made.
    chest->SetMore(static_cast<uint32_t>(chest->serial));
    cWorldItem* key = itemManager->SpawnScriptItem(-1, kKeyItem, true);
    if (key == nullptr) return false;
    key->type = kKeyType;
    key->SetMore(chest->GetMore());
    snprintf(key->creator, sizeof key->creator, "%s", ch->name);
    key->SetContSerial(chest->serial);
    key->SetRandPosInCont(chest);
    key->Refresh();
    SysMessage(slot, "You create a corresponding key and put it in the chest");
    return true;
}

// One edge of a drawn map's area: `half` around `at`, moved inside 0..limit.
void MapSpan(int32_t at, int32_t half, int32_t limit, int32_t* low, int32_t* high) {
    *low = at - half;
    *high = at + half;
    // The area is shifted, not cut, so it keeps its width. At 100 with half 250, -150..350 becomes
    // 0..500. The high edge must move first, while the low one still holds the overshoot.
    if (*low < 0) {
        *high -= *low;
        *low = 0;
    }
    // The same shift at the far side: at 5000 with limit 5119, 4750..5250 becomes 4619..5119. The
    // widest area is 2000 across, less than either world limit, so this cannot push the low edge
    // below 0.
    if (*high > limit) {
        *low -= *high - limit;
        *high = limit;
    }
}

// Numbers up to 70003 reach 250 tiles each way from the maker, up to 70006 500 and up to 70009
// 1000. Higher ones keep the whole world set at the start.
void DrawMapArea(const cCharacter* ch, cWorldItem* map, int32_t number) {
    int32_t x1 = 0, x2 = kWorldRight, y1 = 0, y2 = kWorldBottom;
    if (number <= 70009) {
        const int32_t half = number <= 70003 ? 250 : number <= 70006 ? 500 : 1000;
        MapSpan(ch->pos.x, half, kWorldRight, &x1, &x2);
        MapSpan(ch->pos.y, half, kWorldBottom, &y1, &y2);
    }
    // Each corner is packed as x in the upper 16 bits and y in the lower: top left in more, bottom
    // right in moreB.
    map->SetMore(static_cast<uint32_t>(x1) << 16 | static_cast<uint32_t>(y1 & 0xFFFF));
    map->SetMoreB(static_cast<uint32_t>(x2) << 16 | static_cast<uint32_t>(y2 & 0xFFFF));
}

}  // namespace

// A slot out of range is ignored, so callers need not test it before the table is indexed.
void ResetItemMake(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    itemmake[static_cast<uint32_t>(slot)].Reset();
}

// Draws a rank between the entry's lowest and highest. Without a character or a valid slot it
// gives 10, which leaves an item's values unscaled.
int32_t cSkills::CalcRank(int32_t slot, const cCharacter* character, int32_t skill) {
    if (character == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return 10;
    const ItemMakeState& make = itemmake[static_cast<uint32_t>(slot)];
    // With skill 700 and minimum 500, c is 250, so a draw of 250 or less gives the highest rank
    // outright. Otherwise a second draw is lowered by the amount missed, and a higher SKILLLEVEL
    // makes that loss larger.
    const double c = static_cast<double>(EffectiveSkill(character, skill)) + 50.0 - make.minSkill;
    const int32_t r = RandomInt(0, 999);
    if (r <= c) return make.highestRank;
    double f = RandomInt(0, 999);
    // Settings keep SKILLLEVEL within 1..10; 11 would divide by zero.
    if (srvParms.SKILLLEVEL != 11) f -= (r - c) / (11 - srvParms.SKILLLEVEL);
    // For ranks 1 to 10 and f = 500, t is 4500 and the rank 1 + 4 - 1 = 4. A small or negative f
    // lands below the lowest rank, hence the clamp.
    const int32_t t = static_cast<int32_t>((make.highestRank - make.lowestRank) * f);
    int32_t rank = make.lowestRank + t / 1000 - 1;
    if (rank < make.lowestRank) rank = make.lowestRank;
    if (rank > make.highestRank) rank = make.highestRank;
    return rank;
}

// With RANKSYSTEM 0 the item is untouched, with 1 the rank also scales its values and is told to
// the player, and with any other setting it is only stored.
void ApplyItemRank(int32_t slot, cWorldItem* item, int32_t rank) {
    if (item == nullptr || srvParms.RANKSYSTEM == 0) return;
    item->rank = rank;
    if (srvParms.RANKSYSTEM != 1) return;
    // Rank 7 turns 30 into 21, and rank 10 changes nothing. Zero and negative values are left
    // alone.
    auto scale = [rank](int32_t& v) {
        if (v > 0) v = v * rank / 10;
    };
    scale(item->loDamage);
    scale(item->hiDamage);
    scale(item->hp);
    scale(item->maxHp);
    auto scaleUnsigned = [rank](int32_t& v) {
        if (v != 0) v = static_cast<int32_t>(static_cast<uint32_t>(v) * static_cast<uint32_t>(rank) / 10u);
    };
    scaleUnsigned(item->att);
    scaleUnsigned(item->def);
    if (rank >= 1 && rank <= 10) SysMessage(slot, kRankTexts[rank - 1]);
}

// Order matters: everything that can refuse the attempt comes before the skill check, and payment
// follows the check. A privileged character skips the material count and cannot fail the check,
// but still goes through the payment switch and needs a blank map for cartography.
void cSkills::MakeItem(int32_t slot, int32_t number, int32_t skill) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t index = currchar[s];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    // The holder is a named local so that the material taken from it stays usable until the
    // function ends.
    cMaterialFor materialFor = MakeMaterialFor(skill);
    cMakeMaterial& material = materialFor.Get();
    ItemMakeState& make = itemmake[s];
    const bool privileged = ch->HasGMRights();

    // The material still there, counted as consumption will take it.
    if (!privileged) {
        const int32_t have = ch->CountItems(make.materialId, StateColour(make.materialColour), -1);
        // Without a second material this equals the needed amount, so the test below passes on the
        // first material alone.
        const int32_t haveSecond =
            make.secondMaterialId != 0
                ? ch->CountItems(make.secondMaterialId, StateColour(make.secondMaterialColour), -1)
                : make.needed;
        if (have < make.needed || haveSecond < make.needed) {
            SysMessage(slot, "You do not have enough resources anymore!!");
            return;
        }
    }
    if (skill == kCartography && !HasEmptyMap(ch)) {
        SysMessage(slot, "You don't have your blank map anymore!!");
        return;
    }
    // Nothing is paid for an item the scripts cannot make.
    if (!ScriptItemExists(number)) {
        LOG('W', "bad script item # %d(Item Not found).\n", number);
        ResetItemMake(slot);
        return;
    }

    if (!privileged) {
        AssertWindow(make);
        if (!ch->CheckSkill(skill, make.minSkill, make.maxSkill)) {
            // Raises a need of 1 to 2 so that half of it is 1. Fail sees the change because make
            // refers to the shared slot entry.
            if (make.needed / 2 == 0) ++make.needed;
            if (skill == kCartography) {
                DelEmptyMap(ch);
                SoundEffect(ch, 0x0249);
                SysMessage(slot, "You scratch on the map but the result is unusable");
            } else {
                material.Fail(slot);
            }
            ResetItemMake(slot);
            return;
        }
    }

    // Skills that take material of any colour take the recorded one when set.
    const int32_t colour = StateColour(make.materialColour);
    // Cartography costs one blank map and inscription one unit of the recorded material whatever
    // make.needed says. The other skills pay the full needed amount.
    switch (skill) {
    case kBlacksmithing:
    case kBowcraft:
    case kCarpentry:
    case kTinkering: material.ConsumeAll(slot); break;
    case kCartography:
        if (!DelEmptyMap(ch)) {
            ResetItemMake(slot);
            return;
        }
        break;
    case kInscription:
        if (make.materialId != 0) ch->DeleteAmount(1, make.materialId, colour, -1);
        break;
    default:
        if (make.materialId != 0 && make.needed > 0) ch->DeleteAmount(make.needed, make.materialId, colour, -1);
        break;
    }
    // Only the material is cleared here. The skill window, ranks and colour are still read below,
    // so the full reset has to wait.
    make.materialId = 0;

    cWorldItem* item = itemManager->SpawnItemInPack(slot, number, false);
    if (item == nullptr) {
        LOG('W', "bad script item # %d(Item Not found).\n", number);
        ResetItemMake(slot);
        return;
    }
    // A name2 of "#" means the spawned name stands. This has to come before QualityMark, which
    // appends to the name.
    if (strcmp(item->name2, "#") != 0) snprintf(item->name, sizeof item->name, "%s", item->name2);
    const int32_t rank = srvParms.RANKSYSTEM == 1 ? CalcRank(slot, ch, skill) : 10;
    ApplyItemRank(slot, item, rank);
    if (privileged) {
        item->creator[0] = 0;
        item->madeWithSkill = 0;
    } else {
        snprintf(item->creator, sizeof item->creator, "%s", ch->name);
        // The sign tells whether the maker's skill was above 950, and the added 1 keeps skill 0
        // apart from the 0 of an unsigned item. Tailoring, 34, is stored as 35 at skill 960 and as
        // -35 at 900.
        item->madeWithSkill = EffectiveSkill(ch, skill) > 950 ? skill + 1 : -(skill + 1);
    }
    item->movable = 1;

    switch (skill) {
    case kBlacksmithing:
        // Quality marks are given only when ranks are off, so an item never gets both bonuses.
        if (srvParms.RANKSYSTEM == 0) QualityMark(ch, item, make);
        SoundEffect(ch, 0x002A);
        break;
    case kTinkering: SoundEffect(ch, 0x002A); break;
    case kCarpentry: SoundEffect(ch, 0x023D); break;
    case kCartography:
    case kInscription: SoundEffect(ch, 0x0249); break;
    case kMining: SoundEffect(ch, 0x0054); break;
    case kTailoring:
        SoundEffect(ch, 0x0248);
        // Cloth takes the colour recorded for the entry only when the item has none of its own.
        if (item->GetColor() == 0) {
            item->SetColor(make.madeColour);
            item->Refresh();
        }
        break;
    default: break;
    }
    SysMessage(slot, "You create the item and place it in your backpack.");

    if (IsLockableChestId(item->GetId())) {
        AssertWindow(make);
        // The tinkering check reuses the window of the chest's own entry and runs first, for
        // privileged characters too. A key is added only when an unprivileged maker fails it.
        if (!ch->CheckSkill(kTinkering, make.minSkill, make.maxSkill) && !privileged &&
            !AddChestKey(slot, ch, item)) {
            ResetItemMake(slot);
            return;
        }
    }
    StatusWindow(slot, ch, 1);
    ResetItemMake(slot);
    // Drawing after the reset is fine because it uses only the character, the item and the number,
    // not the make state.
    if (number >= 70001 && number <= 70012) DrawMapArea(ch, item, number);
}
