/*
 * Turns a spell number into a spell object and carries out its effect. A static table gives each
 * listed number a name, a target mask and a kind of work; MakeSpell looks up the row and wraps it
 * in a cClassSpell, whose doEffect branches on the work. For many spells that is a message with
 * the class name, sometimes followed by a particle effect on the caster. Food, the stone wall and
 * the fire field do more and create items in the world.
 */
#include "magic/spellclasses.h"

#include <string>

#include "core/globalstate.h"
#include "core/coord.h"
#include "core/random.h"
#include "magic/magic.h"
#include "magic/spellmanager.h"
#include "map/heights.h"
#include "net/SndPkg.h"
#include "net/particles.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {

using W = eSpellWork;
constexpr W kM = W::Message;
constexpr W kP = W::MessageAndParticle;

// The columns are number, name, target mask and work. Numbers must be unique, because the search
// stops at the first match. They leave gaps, from 65 to 100 and from 117 to 200, for which no row
// is found. The name is shown to the caster, so changing one changes the message.
const cSpellClassInfo kClasses[] = {
    {1, "cClumsySpell", 1, kM},           {2, "cCreateFoodSpell", 0, W::CreateFood},
    {3, "cFeeblemindSpell", 1, kM},       {4, "cHealSpell", 1, kM},
    {5, "cMagicArrowSpell", 1, kM},       {6, "cNightsightSpell", 1, kM},
    {7, "cReactiveArmorSpell", 0, kP},    {8, "cWeakenSpell", 1, kM},
    {9, "cAgilitySpell", 1, kM},          {10, "cCunningSpell", 1, kM},
    {11, "cCureSpell", 1, kM},            {12, "cHarmSpell", 1, kM},
    {13, "cMagicTrapSpell", 2, kM},       {14, "cMagicUntrapSpell", 2, kM},
    {15, "cProtectionSpell", 0, kP},      {16, "cStrengthSpell", 1, kM},
    {17, "cBlessSpell", 1, kM},           {18, "cFireballSpell", 1, kM},
    {19, "cMagicLockSpell", 2, kM},       {20, "cPoisonSpell", 1, kM},
    {21, "cTelekinesisSpell", 2, kM},     {22, "cTeleportSpell", 4, kM},
    {23, "cUnlockSpell", 2, kM},          {24, "cWallOfStoneSpell", 7, W::StoneWall},
    {25, "cArchCureSpell", 7, kM},        {26, "cArchProtectionSpell", 7, kM},
    {27, "cCurseSpell", 1, kM},           {28, "cFireFieldSpell", 7, W::FireField},
    {29, "cGreaterHealSpell", 1, kM},     {30, "cLightningSpell", 1, kM},
    {31, "cManaDrainSpell", 1, kM},       {32, "cRecallSpell", 2, kM},
    {33, "cBladeSpiritSpell", 7, kM},     {34, "cDispelFieldSpell", 3, kM},
    {35, "cIncognitoSpell", 0, kP},       {36, "cMagicReflectSpell", 0, kP},
    {37, "cMindBlastSpell", 1, kM},       {38, "cParalyzeSpell", 1, kM},
    {39, "cPoisonFieldSpell", 7, kM},     {40, "cSummonCreatureSpell", 0, kP},
    {41, "cDispelSpell", 3, kM},          {42, "cEnergyBoltSpell", 1, kM},
    {43, "cExplosionSpell", 1, kM},       {44, "cInvisibilitySpell", 1, kM},
    {45, "cMarkSpell", 2, kM},            {46, "cMassCurseSpell", 7, kM},
    {47, "cParalyzeFieldSpell", 7, kM},   {48, "cRevealSpell", 7, kM},
    {49, "cChainLightningSpell", 7, kM},  {50, "cEnergyFieldSpell", 7, kM},
    {51, "cFlamestrikeSpell", 1, kM},     {52, "cGateTravelSpell", 2, kM},
    {53, "cManaVampireSpell", 1, kM},     {54, "cMassDispelSpell", 7, kM},
    {55, "cMeteorSwarmSpell", 7, kM},     {56, "cPolymorphSpell", 0, kP},
    {57, "cEarthquakeSpell", 0, kP},      {58, "cEnergyVortexSpell", 4, kM},
    {59, "cResurrectionSpell", 1, kM},    {60, "cAirElementalSpell", 0, kP},
    {61, "cEarthElementalSpell", 0, kP},  {62, "cWaterElementalSpell", 0, kP},
    {63, "cFireElementalSpell", 0, kP},   {64, "cSummonDaemonSpell", 0, kP},
    {101, "cAnimateDeadSpell", 2, kM},    {102, "cBloodOathSpell", 1, kM},
    {103, "cCorpseSkinSpell", 1, kM},     {104, "cCurseWeaponSpell", 0, kP},
    {105, "cEvilOmenSpell", 1, kM},       {106, "cHorrificBeastSpell", 0, kP},
    {107, "cLichFormSpell", 0, kP},       {108, "cMindRotSpell", 1, kM},
    {109, "cPainSpikeSpell", 1, kM},      {110, "cPoisonStrikeSpell", 1, kM},
    {111, "cStrangleSpell", 1, kM},       {112, "cSummonFamiliarSpell", 0, kP},
    {113, "cVampiricEmbraceSpell", 0, kM}, {114, "cVengefulSpiritSpell", 1, kM},
    {115, "cWitherSpell", 0, kP},         {116, "cWraithFormSpell", 0, kP},
    {201, "cCleanseByFireSpell", 1, kM},  {202, "cCloseWoundsSpell", 1, kM},
    {203, "cConsecrateWeaponSpell", 0, kP}, {204, "cDispelEvilSpell", 0, kP},
    {205, "cDivineFurySpell", 0, kP},     {206, "cEnemyOfOneSpell", 0, kP},
    {207, "cHolyLightSpell", 0, kP},      {208, "cNobleSacrificeSpell", 0, kP},
    {209, "cRemoveCurseSpell", 1, kM},    {210, "cSacredJourneySpell", 0, kM},
};

constexpr uint16_t kFoodId = 0x09D3;
constexpr int32_t kFoodType = 14;
constexpr uint8_t kMagicFood = 0x80;
constexpr uint16_t kStoneWallId = 0x0080;
constexpr uint16_t kFieldAlongYId = 0x3996;
constexpr uint16_t kFieldAlongXId = 0x398C;
constexpr uint8_t kDecaysAndDispellable = 0x01 | 0x04;
constexpr uint8_t kNotMovable = 2;

// Casters without a connection have a negative slot and get no message.
void Tell(const cCharacter* caster, const std::string& text) {
    const int32_t slot = caster->GetSocket();
    if (slot >= 0) SysMessage(slot, text.c_str());
}

}  // namespace

// The pointer leads into the static table, so it stays valid for the life of the program and must
// not be deleted. A number without a row gives null.
const cSpellClassInfo* SpellClassOf(int32_t number) {
    for (const cSpellClassInfo& info : kClasses)
        if (info.number == number) return &info;
    return nullptr;
}

cClassSpell::cClassSpell(const cSpellClassInfo& info) : cSpell(info.number), info_(info) {
    // Set after the base constructor has run, so the table's mask replaces whatever that left
    // there.
    targetMask = info.targetMask;
    // Chivalry spells get action 0 in place of the base value.
    if (BookKindOf(info.number) == kChivalryBook) action = 0;
}

// The targeted character and item are ignored: the effects fall on the caster or, for the two
// walls, on the location.
void cClassSpell::doEffect(cCharacter* caster, cCharacter*, cWorldItem*, const cCoord* location) {
    if (caster == nullptr) return;
    switch (info_.work) {
    case W::Message: Tell(caster, std::string(info_.name) + "::doEffect()"); return;
    case W::MessageAndParticle:
        Tell(caster, std::string(info_.name) + "::doEffect()");
        particleEffects.SpellEffect(number, caster, caster, nullptr, caster->GetSocket());
        return;
    case W::CreateFood: CreateFood(caster); return;
    case W::StoneWall:
        // Without a location there is no place to build, and the spell ends without a message.
        if (location != nullptr) Wall(caster, *location, false);
        return;
    case W::FireField:
        if (location != nullptr) Wall(caster, *location, true);
        return;
    }
}

void cClassSpell::CreateFood(cCharacter* caster) const {
    const int32_t slot = caster->GetSocket();
    Tell(caster, std::string(info_.name) + "::doEffect()");
    cWorldItem* food =
        itemManager != nullptr ? itemManager->SpawnItemUpdateStatus(slot, caster, 1, "#", true, kFoodId, 0, true, true)
                               : nullptr;
    // When the food cannot be created, the message and the particles still go out and just this
    // step is left out.
    if (food != nullptr) {
        food->type = kFoodType;
        // Added with an or, so food flags the item already has are kept.
        food->foodKinds |= kMagicFood;
        food->Refresh();
    }
    particleEffects.SpellEffect(number, caster, caster, nullptr, slot);
}

// Three stones across the line from the caster, or five fire pieces; a
// stone does not go where someone stands, fire does.
void cClassSpell::Wall(cCharacter* caster, const cCoord& location, bool field) const {
    const int32_t slot = caster->GetSocket();
    // Worked out once from the caster's position and the target, so all the pieces lie on one
    // line.
    const bool alongY = cSpellManager::FieldAlongY(caster->pos, location);
    // The loop runs from minus this to plus this, the target tile included: 1 gives three pieces
    // and 2 gives five.
    const int32_t reach = field ? 2 : 1;
    for (int32_t offset = -reach; offset <= reach; ++offset) {
        // A fresh copy on each pass, so offsets are counted from the target and do not add up. A
        // fire field along y at 100 covers 98 to 102.
        cCoord at = location;
        if (alongY) at.y = static_cast<uint16_t>(at.y + offset);
        else at.x = static_cast<uint16_t>(at.x + offset);
        // Tested tile by tile: a blocked one leaves a gap and the rest of the wall still goes up.
        if (field ? PositionBlocked(at) : PositionOccupied(at)) continue;
        // Fire has a separate graphic for each direction, while stone looks the same in both.
        const uint16_t id = !field ? kStoneWallId : alongY ? kFieldAlongYId : kFieldAlongXId;
        cWorldItem* piece = itemManager != nullptr ? itemManager->SpawnItem(caster, 1, "#", false, id, 0, false) : nullptr;
        if (piece == nullptr) continue;
        piece->priv |= kDecaysAndDispellable;
        if (field) {
            // Fire lasts longer with skill: at 1000 it is 500 seconds, which adds 500004 to the
            // server time; at 0 it is nearly gone at once.
            const uint32_t seconds = caster->skill[kSkillMageryNumber] / 2u;
            piece->decayTime = servertime + seconds * 1000u + 4u;
        } else {
            // Stones stand between 10 and 11 seconds, each with its own random part, so they need
            // not vanish at the same moment.
            piece->decayTime = servertime + 10000u + static_cast<uint32_t>(RandomInt(0, 999));
        }
        piece->pos.plane = at.plane;
        piece->MoveToCoord(at);
        piece->movable = kNotMovable;
        // Comes after the move and the settings, so the piece is shown in its final place and
        // state.
        piece->Refresh();
        // Sits inside the loop, so each placed piece gets its own effect and a skipped tile gets
        // none.
        particleEffects.SpellEffect(number, caster, nullptr, piece, slot);
    }
}

// The object is created with new, and the caller has to see to its deletion. It is never null: a
// number without a row gets a plain cSpell.
cSpell* MakeSpell(int32_t number) {
    const cSpellClassInfo* info = SpellClassOf(number);
    if (info != nullptr) return new cClassSpell(*info);
    // Keeps the low eight bits: 90 stays 90, while 300 becomes 44. The table is not searched again
    // with the shortened number, so that 44 is still a plain cSpell.
    return new cSpell(number & 0xFF);
}
