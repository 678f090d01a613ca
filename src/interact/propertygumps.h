#pragma once
// The staff's property gumps: every field of one item (gump type 1) or one
// character (gump type 2) with a button that asks for a new value through
// the text-entry dialog. Nothing is stored: the lines are made from the
// object each time they are asked for.
#include <cstdint>
#include <string>

// Line n (from 1) of the gump's layout or texts for the object the serial
// names; "}" past the last line and for a serial that names nothing.
std::string PropertyGumpLayoutLine(int32_t n, int32_t serial);
std::string PropertyGumpTextLine(int32_t n, int32_t serial);

// Sends the property gump of the item or character the serial names, with
// that serial; nothing when it names nothing.
void SendPropertyGump(int32_t slot, int32_t serial);
