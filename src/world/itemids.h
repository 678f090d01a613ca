#pragma once
// What an item is, told by its graphic id alone. Every test compares the id as
// a signed 16-bit value, so ids of 0x8000 and up belong to no class. Composite
// tests are the unions of the tests they are built from.
#include <cstdint>

bool IsCorpseId(uint16_t id);
bool IsTreeId(uint16_t id);
bool IsSpellScrollId(uint16_t id);
bool IsInstrumentId(uint16_t id);

// Weapons by swing animation and by the combat skill they train.
bool IsBladeId(uint16_t id);
bool IsAxeId(uint16_t id);
bool IsSwordsmanshipWeaponId(uint16_t id);
bool IsBluntWeaponId(uint16_t id);
bool IsTwoHandedBluntId(uint16_t id);
bool IsMacefightingWeaponId(uint16_t id);
bool IsDaggerId(uint16_t id);
bool IsFencingBladeId(uint16_t id);
bool IsOneHandedFencingId(uint16_t id);
bool IsSpearId(uint16_t id);
bool IsFencingWeaponId(uint16_t id);
bool IsBowId(uint16_t id);
bool IsHeavyCrossbowId(uint16_t id);
bool IsCrossbowId(uint16_t id);
bool IsArcheryWeaponId(uint16_t id);
bool IsStaffId(uint16_t id);
bool IsStunningBlowWeaponId(uint16_t id);
bool IsWeaponId(uint16_t id);

// Shields.
bool IsGuildShieldId(uint16_t id);
bool IsChaosShieldId(uint16_t id);
bool IsOrderShieldId(uint16_t id);
bool IsPlainShieldId(uint16_t id);
bool IsShieldId(uint16_t id);

// Crafting materials and tools of the trades.
bool IsLogId(uint16_t id);
bool IsShaftId(uint16_t id);
bool IsBoardId(uint16_t id);
bool IsFeatherId(uint16_t id);
bool IsCutLeatherId(uint16_t id);
bool IsHideId(uint16_t id);
bool IsForgeId(uint16_t id);
bool IsAnvilId(uint16_t id);
bool IsCookingPlaceId(uint16_t id);
bool IsCutClothId(uint16_t id);
bool IsClothId(uint16_t id);
bool IsBoltOfClothId(uint16_t id);
bool IsLockableChestId(uint16_t id);
bool IsWaterTileId(uint16_t id);
bool IsFishId(uint16_t id);

// Armour.
bool IsPlateArmourId(uint16_t id);
bool IsChainArmourId(uint16_t id);
bool IsRingArmourId(uint16_t id);
bool IsStuddedArmourId(uint16_t id);
bool IsLeatherArmourId(uint16_t id);
bool IsMetalArmourId(uint16_t id);
bool IsFemaleArmourId(uint16_t id);

bool IsSignId(uint16_t id);

// Crops and mills.
bool IsUnripeCottonId(uint16_t id);
bool IsRipeCottonId(uint16_t id);
bool IsUnripePlantId(uint16_t id);
bool IsRipeWheatId(uint16_t id);
bool IsUnripeCropId(uint16_t id);
bool IsFlourMillId(uint16_t id);
bool IsFullFlourMillId(uint16_t id);
