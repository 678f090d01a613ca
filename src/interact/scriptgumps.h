#pragma once
// Gumps the operators write in "gumps.scp": section "GUMPMENU n" holds the
// layout (a first line "type N" names the gump type the reply comes back
// with), section "GUMPTEXT n" the texts. Also the container gump packet.
#include <cstdint>
#include <string>

class cWorldItem;

// The gump type of a section without a "type " line.
constexpr int32_t kScriptGumpType = 18;

// Sends script gump `number` to the slot; the item (may be null) is the
// house sign whose house the decay line reports on. Nothing is sent when
// either section is missing.
void SendScriptGump(int32_t slot, int32_t number, cWorldItem* item);

// The decay percentage a house sign's gump shows: the house named by the
// item's MORE, its unused time against HOUSEDECAY_SECS; -1 without an item,
// a house or the setting.
int64_t HouseDecayPercent(const cWorldItem* item);

// Packet 0x24: opens container gump high * 256 + low for `serial`.
void SendContainerGump(int32_t slot, int32_t serial, uint8_t high, uint8_t low);
