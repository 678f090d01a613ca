#pragma once
// The rune book: up to 16 recall runes inside one item. Its gump (type 7)
// shows the charges, an index of the runes and a page per two runes with
// buttons to make one the default, drop it out, or travel to it by a
// charge, a gate or a recall spell.
#include <cstdint>

class cWorldItem;

// Book fields: MOREX the default rune (0 none), MOREY charges left, MOREZ
// the most charges; above this a GM book.
constexpr int32_t kGmBookCharges = 1000;
constexpr int32_t kRuneBookType = 7;

// The gump of the book (the slot's runebookg names it) with serial 1.
void SendRuneBookGump(int32_t slot, int32_t type, cWorldItem* book);

// Whether the slot's character may still act on the book: staff always; a
// player when it lies in the player's backpack, or elsewhere within the
// double-click's reach and in no one else's hands.
bool RuneBookStillUsable(int32_t slot, cWorldItem* book);

// What the pressed button of the book's gump does.
void HandleRuneBookReply(int32_t slot, int32_t button, cWorldItem* book);
