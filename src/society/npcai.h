#pragma once
// The NPC AI step (cCharStuff::CheckAI, declared with the character manager).

// Points the NPC check's AI entry and the pass's restock at this code.
// Start-up calls it.
void InstallNpcAiEntries();
