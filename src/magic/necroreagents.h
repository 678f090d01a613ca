#pragma once
// The two necromancy reagents players make themselves: blood drawn with a
// dagger into an empty vial (from oneself, another player or a corpse) and
// bone powder ground with a mortar.
#include <cstdint>

class cWorldItem;
struct TargetContext;

constexpr uint16_t kEmptyVialId = 0x0E24;  // 3620

// The reply of the vial's cursor: the targeted character or corpse gives
// blood into the vial the player double-clicked.
void NecroTakeBlood(const TargetContext& target);
// Turns `item` into a reagent in the slot character's backpack; `id`, not
// the item's own id, picks the kind: bones 0x1B11..0x1B1C give bone powder,
// 3620 (a filled vial) gives blood.
void NecroMakeReagent(int32_t slot, cWorldItem* item, uint16_t id);

// Points the vial's cursor here. Start-up calls it.
void InstallNecroReagentTargets();
