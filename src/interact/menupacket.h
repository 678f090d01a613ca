#pragma once
// The client's item-list menu: 0x7C out (a title and entries, each a model
// picture and a text), 0x7D back with the menu id and the chosen entry.
// Every menu goes out through this one sender, which remembers its id and
// entry count for the connection; a reply counts only for a menu that
// connection was sent, with a choice of 0 (cancelled) up to its count.
#include <cstdint>
#include <string>
#include <vector>

// The one-byte length fields of the title and the texts.
constexpr size_t kMenuTextMax = 255;
// Entries one menu holds at most: script menus, and those with models of their own.
constexpr uint32_t kMenuEntriesMax = 254;
constexpr uint32_t kMenuModelEntriesMax = 250;

struct MenuEntry {
    uint16_t model = 0;
    std::string text;
};

// Sends the menu to the slot's character. The title and texts are cut to
// 255 characters; the entries stop at `maxEntries` or where the packet
// would no longer fit the packet builder. Answers the number of entries
// sent, -1 when nothing went out (no character on the slot).
int32_t SendMenu(int32_t slot, uint16_t id, const std::string& title, const std::vector<MenuEntry>& entries,
                 uint32_t maxEntries = kMenuEntriesMax);

// A menu packet built elsewhere (bytes 3..6 already hold the receiver's
// serial): sent as it is and remembered by its id and entry count. False
// when the image is no well-formed menu or nothing went out.
bool SendMenuImage(int32_t slot, const uint8_t* image, uint32_t length);

void RememberMenu(int32_t slot, uint16_t id, int32_t count);
// True when the connection was sent menu `id` and `choice` lies in 0..its
// count; that menu is then forgotten.
bool AcceptMenuReply(int32_t slot, uint16_t id, uint16_t choice);
