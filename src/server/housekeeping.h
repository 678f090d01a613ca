#pragma once
// Service routines that act on many items at once.
#include <cstdint>

class cCharacter;

// Deletes every item the character wears on the layer.
void DeleteLayerItems(cCharacter* character, uint8_t layer);
class cWorldItem;

// Sends an item anew to the clients concerned: on the ground to those within
// 18 tiles, worn to those who see the wearer, in a container to every
// playing client (the sender's own view rules apply). An item that names
// itself as its container is put on the ground first.
void SendItemToAllClients(const cWorldItem* item);

// Makes `cWorldItem::Refresh` send through SendItemToAllClients. Start-up calls it.
void InstallRefreshHook();

// Deletes every item whose container serial names neither a character nor
// an item (their contents go with them), pass after pass until a pass finds
// none; logs the total. Answers the number of items it deleted.
int32_t CollectGarbage();
// Start-up: houses and the worn hair, beard, pack, mount, bank box and the
// other fixed layers become immovable.
void FixHouseAndWornMovability();
// Every item of the world to the slot, by the item packet's own rules.
void SendAllItems(int32_t slot);
// The slot character's chosen teleport effect where he stands.
void PlayGmMoveEffect(int32_t slot);

// The GM menu's and the who-list's entries reach these. Start-up calls it.
void InstallHousekeepingEntries();
