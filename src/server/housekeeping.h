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
