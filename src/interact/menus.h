#pragma once
// The scripted menus: GM menus ("GMMENU %i" of menus.scp; GM menu 1 also
// answers the client's help request) and item menus ("ITEMMENU %i" of
// items.scp or the custom item script). Every entry carries a command line
// (keyword, blank, value) from a table of 22 menu commands; the reply
// handler finds the chosen entry in the script again and runs its command.
// The same reply handler serves every other menu of the client's menu
// packet, told apart by the menu id: guildstone, item-list, potion, make,
// polymorph and tracking menus.
#include <cstdint>
#include <string>

class cWorldItem;

constexpr int32_t kMenuCommandCount = 22;
constexpr int32_t kNoMenuCommand = 99;

// Nothing is sent when the section does not exist.
void SendGMMenu(int32_t slot, int32_t number);
void SendItemMenu(int32_t slot, int32_t number);

// The 0x7D in the slot's row, accepted for a menu this connection was sent.
void HandleMenuChoice(int32_t slot);

// 0..21, or 99 for any other keyword (exact upper-case text).
int32_t MenuCommandIndex(const char* keyword);
// The keyword of a number, "INVALID" for any other; `out` holds `size` bytes.
void MenuCommandName(int32_t number, char* out, size_t size);
// Runs one command line. Keyword and value count in upper case, except the
// address of a WEBLINK, whose case is kept.
void DoMenuCommand(int32_t slot, const std::string& keyword, const std::string& value);

// A BATCH command left a batch to run for the connection.
bool MenuBatchPending(int32_t slot);
// Runs the pending batch ("BATCH %i" of menus.scp) and clears it, also when
// the section does not exist.
void RunMenuBatch(int32_t slot);

// Makes the items of "ITEMLIST %i" in the slot character's backpack; false
// when the list does not exist.
bool SpawnFromItemList(int32_t slot, int32_t number);

// The work of other parts that the menus reach. Actions a player asked for
// answer "That is not available yet." until their owner installs them.
struct cMenuEntries {
    void (*mixPotion)(int32_t slot, int32_t kind, int32_t choice, cWorldItem* mortar);
    void (*polymorphChoice)(int32_t slot, int32_t baseId, int32_t choice);
    void (*trackingMenu)(int32_t slot, int32_t number);
    void (*createTrackingMenu)(int32_t slot, int32_t number);
    void (*makeItem)(int32_t slot, int32_t number, int32_t skill);
    void (*makeMenu)(int32_t slot, int32_t number, int32_t skill);
    void (*collectGarbage)(int32_t slot);

    void Reset();
};
extern cMenuEntries menuEntries;
