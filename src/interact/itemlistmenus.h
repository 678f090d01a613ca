#pragma once
// Item-list menus built in code or loaded from ".gmp" menu files, sent to any
// number of players at once, each answer routed back to its menu through one
// of 256 waiting slots (menu id 0xFF00 + the waiting slot) and handed to the
// menu's callback with the chosen entry's user data.
//
// A waiting slot belongs to the character it was sent to: another
// character's reply does not count, a connection that ends frees its slots,
// and one character holds at most four (a fifth send frees its oldest).
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kImEntriesMax = 40;
constexpr int32_t kImWaitingSlots = 256;
constexpr int32_t kImSlotsPerCharacter = 4;
constexpr uint16_t kImMenuIdBase = 0xFF00;

struct im_menu;
using im_callback = int (*)(im_menu* menu, int32_t slot, intptr_t userData);
// Loaded menus hand their number targets to this: the menu's name, the slot, the number.
using im_loadcallback = void (*)(const char* name, int32_t slot, int32_t number);

struct im_entry {
    int32_t model = 0;  // sent as 16 bits
    intptr_t userData = 0;
    std::string text;
};

struct im_menu {
    std::string title;
    im_callback callback = nullptr;
    im_entry entries[kImEntriesMax];
    int32_t count = 0;
    std::vector<uint8_t> packet;  // empty until built
    int32_t length = 0;
};

// Null when memory runs out.
im_menu* im_newmenu(const char* title, im_callback callback);
// 0; -1 no menu; -2 when 40 entries are there. The text is cut to 255 characters.
int im_addentry(im_menu* menu, int32_t model, intptr_t userData, const char* text);
// 0; -1 no menu; -3 no entries.
int im_build(im_menu* menu);
// 0; -1 no menu or no character on the slot; -4 not built; -5 all waiting slots busy.
int im_send(im_menu* menu, int32_t slot);
// A reply: 0 handled; -1 not a waiting menu of this slot's character.
int im_choice(int32_t slot, int32_t menuId, int32_t choice);
// 0; -1 no menu. Frees the menu and the waiting slots that hold it.
int im_deletemenu(im_menu* menu);
// 0 the whole file was read; the code of the first bad definition (-1 .. -16);
// 1 a bad character or token in the file; -1 no path; -2 the file cannot be opened.
int im_load(const char* path, im_loadcallback callback);
// The result of im_send; -66 when no loaded menu has that name (case matters).
int im_send_named(const char* name, int32_t slot);
// Frees every loaded menu and the waiting slots holding them; the list is empty after.
void im_clear();

// The waiting slots of the character on the connection are freed (the
// connection ends).
void im_connectionended(int32_t slot);
// Waiting slots in use (for the tests and the status).
int32_t im_busyslots();
