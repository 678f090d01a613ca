#pragma once
// How clients learn about items: an item on the ground (0x1A), in a container
// (0x25), an opened container with its contents (0x24 and 0x3C), a corpse's
// clothing (0x89), a worn item (0x2E), and objects leaving the view (0x1D).
// The senders also decide what a viewer may see at all.
#include <cstdint>

class cCharacter;
class cWorldItem;

// Contents lists stop here: one 0x3C of this many lines (5 + 19 each) still
// fits the builder's 34000 bytes.
constexpr int32_t kMaxContentLines = 1789;
// Every container walk stops after this many items.
constexpr int32_t kItemLoopLimit = 66665;
// Largest position of an item inside an opened container.
constexpr uint16_t kContainerMaxX = 150;
constexpr uint16_t kContainerMaxY = 140;
// What a deleted item's notice reaches with the near flag.
constexpr int32_t kDeleteNoticeRange = 20;

// Gump id of the open-container packet for a container graphic.
uint16_t ContainerGump(const cWorldItem* container);

// One item to the slot's client, if the viewer may see it: 0x1A on the
// ground, 0x25 inside a container; a corpse brings its clothing.
void SendItem(int32_t slot, cWorldItem* item);
// 0x25 when the outermost container is in view; the viewer's weight is
// recomputed in any case.
void SendItemInContainer(int32_t slot, cWorldItem* item);
// 0x24 and the contents as 0x3C; contained positions are clamped in the record.
void OpenContainer(int32_t slot, cWorldItem* container);
// 0x89 with the layered items of a corpse, then 0x3C with the same items.
void SendCorpseClothing(int32_t slot, cWorldItem* corpse);
// 0x2E; a 3D client sees the mount graphic 0x3ECF as 0x3EBD.
void SendWornItem(int32_t slot, const cWorldItem* item);
// 0x1D for a character; with onlyIfInView only when the slot's character sees it.
void SendDeleteChar(int32_t slot, const cCharacter* character, bool onlyIfInView);
// 0x1D for a character to every client in visual range (inRange) or every playing one.
void RemoveCharFromView(const cCharacter* character, bool inRange);
// 0x1D for an item to every playing client; with nearOnly to those at most
// 20 tiles from it.
void RemoveItemFromView(const cWorldItem* item, bool nearOnly);
// 0x1D for an item to one slot; with nearOnly only below 20 tiles, or when
// the distance cannot be measured.
void SendDeleteItem(int32_t slot, const cWorldItem* item, bool nearOnly);
// A ground item as 0x1A with another colour and position (the hallucination view).
void SendHallucinationItem(int32_t slot, cWorldItem* item, uint8_t colourHigh, uint8_t colourLow, int32_t x,
                           int32_t y, int8_t z);

// Deleted items and characters leave the clients' view: installs the object
// store's hooks. Start-up calls it.
void InstallItemPacketHooks();
