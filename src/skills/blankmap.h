#pragma once
// Blank maps a cartographer draws on: id 5357 of TYPE 300, directly in the
// backpack.
#include <cstdint>

class cCharacter;

constexpr uint16_t kBlankMapId = 5357;
constexpr int32_t kBlankMapType = 300;

bool HasEmptyMap(const cCharacter* character);
// Deletes the first blank map of the backpack; false, logged, when there is
// none to delete.
bool DelEmptyMap(const cCharacter* character);
