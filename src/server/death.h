#pragma once
// The one place where a character dies: who fought it stands down and pays
// or gains for the kill, a player turns into a ghost in a death shroud, a
// corpse takes the belongings, a dead NPC goes. Arenas rescue instead.
#include <cstdint>

class cCharacter;
class cWorldItem;

void HandleDeath(cCharacter* character);

// The object store and the periodic pass reach death through their hooks.
// Start-up calls it.
void InstallDeathHooks();
