#pragma once
// The NPC AI step (cCharStuff::CheckAI, declared with the character manager).

// Points the NPC check's AI entry at the step. Start-up calls it.
void InstallNpcAiEntries();
