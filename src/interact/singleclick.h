#pragma once
// The single click: the name of what the player clicked, with the labels an
// item shows over its head (amounts, maker, charges, kegs, vendor prices,
// spellbooks, checks, corpses, locked-down items and container contents).
#include <cstdint>

class cWorldItem;

// Packet 0x09 (and the pop-up request's click): the name of the object of
// that serial, told only to what the slot's client may see.
void singleclick(int32_t slot, int32_t serial);
