// Where the layers below reach the spells: the world record's broken cast
// and what a class-based cast takes, the timed effects' after-effects, the 3D
// lightning image and the spellbook target.
#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "gm/targeting.h"
#include "interact/menus.h"
#include "magic/effecttables.h"
#include "magic/magic.h"
#include "magic/spellmanager.h"
#include "magic/spellrecord.h"
#include "net/entries.h"
#include "net/effects.h"
#include "net/neighbours.h"
#include "server/TmpEff.h"
#include "server/checks.h"
#include "server/lighttime.h"
#include "world/chars.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kSpellbookTarget = 87;
constexpr int32_t kSpellTarget = 100;
constexpr int32_t kClassSpellTarget = 101;
constexpr int32_t kCannonDeedTarget = 171;

// Leaves the lightning spell's static image in the particle buffer; the
// bolt sender sends it.
void FillBoltParticles(int32_t spell, cCharacter* character) {
    const SpellEffectDesc* row = StaticEffectRow(spell);
    if (row == nullptr || character == nullptr) return;
    FillParticleAtChar(character, CharParticleOf(*row));
    particleEffects.buffer[46] = static_cast<uint8_t>(row->layers);
}

}  // namespace

void InstallMagicEntries() {
    worldHooks.fizzle = &cMagic::Fizzle;
    worldHooks.spellCastDelay = [](const cSpell* spell, uint8_t source) -> int32_t { return spell->DelayFrom(source); };
    worldHooks.spellCastAction = [](const cSpell* spell) -> int32_t { return spell->action; };
    tmpEffectEntries.spellAfterEffect = [](cCharacter* character, int32_t spell) {
        cMagic::SpellAfterEffect(spell, character);
    };
    packetNeighbours.spellEffect = FillBoltParticles;
    SetTargetCallback(kSpellbookTarget, [](const TargetContext& target) { cMagic::OpenSpellbookTarget(target.slot); });
    SetTargetCallback(kSpellTarget, &cMagic::SpellTarget);
    SetTargetCallback(kClassSpellTarget, [](const TargetContext& target) {
        if (SpellManager != nullptr) SpellManager->SpellTarget(target);
    });
    SetTargetCallback(kCannonDeedTarget, [](const TargetContext& target) { cMagic::CreateItemAtTarget(target.slot); });
    // The periodic pass ends a cast by the flag its start set, whichever
    // system the client's requests go to.
    checkEntries.afterCastDelay = [](cCharacter* character) {
        if (character->casting != 0)
            cMagic::AfterCastDelay(character->GetSocket(), character);
        else if (character->IsCasting() && SpellManager != nullptr)
            SpellManager->AfterCastDelay(character);
    };
    laterEntries.startCasting = [](cCharacter* character, int32_t spell, int32_t source) {
        if (SpellManager != nullptr)
            SpellManager->StartCasting(character, static_cast<int16_t>(spell), static_cast<uint8_t>(source));
    };
    checkEntries.checkFieldEffects = [](cCharacter* character) { cMagic::CheckFieldEffects(servertime, character); };
    worldHooks.applyFieldEffect = &cMagic::ApplyFieldEffect;
    menuEntries.polymorphChoice = &cMagic::PolymorphChoice;
    SetTargetCallback(38, [](const TargetContext& target) { cMagic::RecallTarget(target.slot); });
    SetTargetCallback(39, [](const TargetContext& target) { cMagic::MarkTarget(target.slot); });
    SetTargetCallback(43, [](const TargetContext& target) { cMagic::GateTarget(target.slot); });
    SetTargetCallback(44, [](const TargetContext& target) { cMagic::HealTarget(target.slot); });
    worldHooks.moongateStep = [](cCharacter* character) { MoongateStep(character); };
}
