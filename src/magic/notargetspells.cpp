// The older spells that need no target: food, incognito, reflection,
// polymorph, earthquake and the summons beside the caster.
#include <algorithm>
#include <cstdlib>

#include "core/console.h"
#include "core/globalstate.h"
#include "core/random.h"
#include "magic/magic.h"
#include "server/TmpEff.h"
#include "server/notoriety.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/itemstuff.h"
#include "world/items.h"
#include "world/areagather.h"

namespace {

constexpr int32_t kVisitLimit = 66666;
constexpr uint8_t kPrivInvulnerable = 0x04;
constexpr uint8_t kPriv2Reflect = 0x40;
constexpr int32_t kQuakeReach = 15;

// One row per summoning spell. NoTargetSpell searches these rows before its switch, so a number
// listed here never reaches a case there.
struct Summon {
    int32_t spell;
    int32_t body;
    const char* name;
    uint16_t colour;
};

constexpr Summon kSummons[] = {
    {40, 0, "#", 0},      {60, 13, "Air", 0},   {61, 10, "Daemon", 0},          {62, 14, "Earth", 0},
    {63, 15, "Fire", 0},  {64, 16, "Water", 0}, {65, 994, "Dupre the Hero", 0}, {67, 10, "Black Night", 5000},
};

bool CreateFood(int32_t slot, cCharacter* caster) {
    if (itemManager == nullptr) return false;
    cWorldItem* food = itemManager->SpawnItemUpdateStatus(slot, caster, 1, "#", false, 0x09D3, 0, true, true);
    // Returning false tells the caller that the spell produced nothing.
    if (food == nullptr) return false;
    food->type = 14;
    food->foodKinds |= kFoodMagic;
    // The type and the food flag are set after the item was spawned, so it is refreshed once they
    // are in place.
    food->Refresh();
    return true;
}

void Earthquake(cCharacter* caster) {
    // Rolled once, so the whole quake shares one strength. Skill 1000 gives 25 plus 0 to 19 minus
    // 10, that is 15 to 34; with no skill it can fall to -10.
    const int32_t base = caster->skill[kSkillMageryNumber] / 40 + Random15() % 20 - 10;
    // Position and serial are copied because the caster may be gone before the loop ends, and the
    // quake must keep its centre.
    const cCoord centre = caster->pos;
    const int32_t casterSerial = caster->serial;
    // Gathered first: the guard the crime calls, and whatever a death
    // leaves, are not shaken by this quake.
    bool criminal = false;
    for (int32_t serial : GatherAreaChars(centre, kVisitLimit)) {
        // Looked up again on each pass, since a crime or a death in the previous one may have
        // removed the caster. The quake ends when the caster no longer exists.
        caster = GatheredChar(casterSerial);
        if (caster == nullptr) return;
        cCharacter* c = GatheredChar(serial);
        if (c == nullptr || (c->priv & kPrivInvulnerable) != 0 || c->IsPlayerVendor() || c == caster) continue;
        // Only the caster's plane shakes: the grid holds every plane.
        if (c->pos.plane != centre.plane) continue;
        const int32_t dx = std::abs(c->pos.x - centre.x);
        const int32_t dy = std::abs(c->pos.y - centre.y);
        if (dx > kQuakeReach || dy > kQuakeReach) continue;
        // Players who are not online are passed over, though the area search may still find them.
        if (c->npc == 0 && c->IsOnline() == 0) continue;
        // One quake is one crime, however many innocents it shakes.
        if ((c->notoriety & 0x04) != 0 && !criminal) {
            criminal = true;
            MakeCriminal(caster);
        }
        // The smaller of the two distances softens the blow: at 4 tiles across and 9 down the
        // reduction is 4, so a base of 20 costs 20 + 7 - 4 = 23 hit points.
        const int32_t reduction = c->HasGMRights() ? 0 : std::min(dx, dy);
        // A low base would make the loss negative, and heal.
        c->DecreaseHp(std::max(0, base + 7 - reduction));
        // The loss may have killed and removed the character, so the serial is looked up again
        // before the pointer is used.
        if (GatheredChar(serial) == nullptr) continue;
        c->DecreaseStamina(5 + Random15() % 10);
        if (c->npc == 0) c->PlayAction(Random15() % 2 != 0 ? 21 : 22);
        else c->PlayAction(2);
        // A surviving NPC is drawn into a fight with the caster; players are not.
        if (c->npc != 0 && c->dead == 0) caster->BeginAttack(c);
    }
}

}  // namespace

// The caster must not be null, as its position is read for the summons, which appear one tile
// further along both x and y at the caster's height. The result says whether the spell took
// effect.
bool cMagic::NoTargetSpell(int32_t slot, cCharacter* caster, int32_t n) {
    for (const Summon& s : kSummons)
        if (s.spell == n)
            return SummonCreature(slot, s.body, s.name, s.colour, caster->pos.x + 1, caster->pos.y + 1,
                                  caster->pos.z, n) != nullptr;
    switch (n) {
    case 2: return CreateFood(slot, caster);
    case 35:
        AddTmpEffect(caster, 19, 0, 0, 0, -1);
        SpellEffect(caster, 35);
        return true;
    // The flag stays until CheckReflect uses it up on the next spell it turns back.
    case 36: caster->priv2 |= kPriv2Reflect; return true;
    // Succeeds as soon as the menu has been asked for; the change of body waits for
    // PolymorphChoice.
    case 56: ShowPolymorphMenu(slot, kPolymorphMenu); return true;
    case 57: Earthquake(caster); return true;
    default: {
        char text[64];
        snprintf(text, sizeof text, "MAGIC-ERROR: Unknown NonTarget spell %i, magic\n", n);
        console.Write(text);
        return false;
    }
    }
}
