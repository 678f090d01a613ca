#pragma once
// Start-up, loop and shutdown steps whose subsystems are not built yet. Each
// one succeeds and does nothing, so the server runs without them; the code
// that builds a subsystem replaces its call here.
#include <cstdint>

namespace pending {

// Post-load fix-ups.

// Spells. LoadSpells reports success.
bool LoadSpells();

}  // namespace pending
