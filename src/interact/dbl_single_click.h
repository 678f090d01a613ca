#pragma once
// The double-click: the player's one gesture for "use". Characters open
// paperdolls, packs and mounts; items pass the gate checks (use delay,
// reach and sight, ownership, ghosts, triggers) and then act by their TYPE,
// or by their graphic where the TYPE has no use of its own.
#include <cstdint>

class cCharacter;
class cWorldItem;

// Packet 0x06 in the slot's row.
void DoubleClick(int32_t slot);
// The character branch; `paperdoll` is the flag the client sets when it asks
// for a paperdoll.
void DoubleClickChar(int32_t slot, int32_t serial, bool paperdoll);

// Packet 0x88: the paperdoll of the character to the slot.
void SendPaperdoll(int32_t slot, const cCharacter* character);

// The owners of the objects a double-click reaches and that come later.
// Actions a player asked for answer "That is not available yet." until their
// owner installs them; queries answer no; side effects do nothing.
struct cUseEntries {
    // SendScriptGump itself; kept for callers that still go through the table.
    void (*sendScriptGump)(int32_t slot, int32_t number, cWorldItem* item);
    // Fixtures used by graphic: the archery butte, the training dummy at
    // rest and a house or boat deed (its MOREX).
    void (*archeryButte)(int32_t slot, cWorldItem* butte);
    void (*trainingDummy)(int32_t slot);
    void (*placeHouseStart)(int32_t slot, int32_t deed);
    void (*decipher)(cWorldItem* map, int32_t slot);
    void (*snoop)(int32_t slot, cCharacter* user, cWorldItem* container);
    void (*enterBoat)(int32_t slot, cCharacter* user, cWorldItem* plank);
    void (*redeedHouse)(int32_t slot, cWorldItem* item);

    void Reset();
};

extern cUseEntries useEntries;
