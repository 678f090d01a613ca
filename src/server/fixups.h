#pragma once
// Start-up passes over the freshly loaded world: the links the world files
// do not store (follow targets, worn-item bonuses, town houses, crop growth,
// multis, glowing items) are rebuilt, and dangerous values (objects that
// point at themselves, negative serials, pets of a vanished stable master)
// are corrected. Each runs once, before the first client connects.

// Follow targets again, then per item its good value, the bonuses of what a
// character carries, town houses and the growth of unripe crops.
void RunPostLoadPasses();
// The boat a character stands on, the multi a ground item lies in.
void RelinkMultis();
// Glowing items a character carries, registered with him.
void RelinkGlowItems();
void CheckWorldIntegrity();
