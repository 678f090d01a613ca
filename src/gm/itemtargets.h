#pragma once
// The target replies that finish the use of one object on another: dyeing,
// identifying, glowing, emptying a container into another, throwing a
// potion, loading a cannon, the uses of a blade and of a tool, and the
// targets that start scripted triggers. Players act only on what they reach.
#include <cstdint>

#include "gm/targeting.h"

class cCharacter;

// The cursors' other callbacks are members of cTargets (targeting.h).
void UseTarget(const TargetContext& t);             // 24
void EmptyContainerTarget(const TargetContext& t);  // 71
void FillContainerTarget(const TargetContext& t);   // 72
void ToolTarget(const TargetContext& t);            // 76
void ThrowItemTarget(const TargetContext& t);       // 207

// Calls into skills and scripts built elsewhere. Unset, an action answers
// "That is not available yet." and changes nothing; the spell name is empty.
struct cItemTargetEntries {
    void (*lumberjackTarget)(const TargetContext& t) = nullptr;
    // Name of a row of the older spell table, or null.
    const char* (*spellName)(int32_t row) = nullptr;
};

extern cItemTargetEntries itemTargetEntries;
