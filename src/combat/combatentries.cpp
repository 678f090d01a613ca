// Where the layers below reach combat: the periodic pass steps every
// character's fight, and the status window asks for the armour.
#include "combat/combat.h"
#include "core/globalstate.h"
#include "net/neighbours.h"
#include "server/checks.h"

void InstallCombatEntries() {
    checkEntries.doCombat = [](cCharacter* character) { cCombat::DoCombat(character, servertime); };
    checkEntries.finishSwing = [](cCharacter* character) { cCombat::FinishSwing(character, servertime); };
    // The whole armour wears nothing.
    packetNeighbours.calcDefense = [](const cCharacter* character, int32_t location) {
        return cCombat::CalcDefense(const_cast<cCharacter*>(character), location);
    };
}
