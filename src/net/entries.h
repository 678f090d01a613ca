#pragma once
// Calls the packet dispatcher and the message senders make into parts of the
// server that come later. Each owner installs its function at start-up;
// until then the entry logs the call with its slot at 'M' and does nothing
// (queries answer their neutral value).
#include <cstdint>

class cCharacter;
class cWorldItem;
struct cCoord;

struct cLaterEntries {
    // Movement and drawing.
    void (*walkChar)(cCharacter* character, uint8_t direction, uint8_t sequence);
    void (*updateCharInRange)(cCharacter* character);
    void (*drawGamePlayer)(cCharacter* character);
    void (*sendWornItems)(int32_t slot, const cCharacter* character);
    void (*playRegionMusic)(int32_t slot);
    // Speech.
    void (*decodeKeywordSpeech)(int32_t slot);
    void (*handleSpeech)(int32_t slot, const char* text);
    // Login and relay.
    void (*accountLogin)(int32_t slot);
    void (*gameLogin)(int32_t slot);
    // Status windows.
    void (*statusWindow)(int32_t slot, cCharacter* character, int32_t flag);
    void (*sendSkillList)(int32_t slot);
    // Replies and menus.
    void (*multitarget)(int32_t slot);
    void (*sendPopupMenu)(int32_t slot);
    // Class-based spells.
    void (*startCasting)(cCharacter* character, int32_t spell, int32_t source);
    // Character drawing: the character shown hidden to one slot, as it leaves the world.
    void (*drawCharWithHiddenFlag)(int32_t slot, const cCharacter* character);
    // The carried weight recomputed (the weight rules; tests count calls).
    void (*calcCharWeight)(cCharacter* character);
    // Parties: a member leaves the world (no party: nothing to do).
    void (*partyMemberLogout)(cCharacter* character);
    // Houses, answering "no house" until they exist: the house covering a
    // position, a key to it in the character's pack (the belongings' key
    // search), whether the owner plays
    // on the character's account, the character's entry on the house's
    // register (0 none, 1 friend, 2 banned).
    cWorldItem* (*findHouseAt)(const cCoord& where);
    cWorldItem* (*findKeyFor)(const cCharacter* character, const cWorldItem* house);
    bool (*isOwnerAccount)(const cWorldItem* house, const cCharacter* character);
    int32_t (*getHouseListKind)(const cWorldItem* house, const cCharacter* character);
    // Queries.
    const char* (*complexTitle)(const cCharacter* character);  // "" until titles exist
    bool (*isGuarded)(const cCharacter* character);             // false until pets guard

    // Every entry back to its logging default.
    void Reset();
};

extern cLaterEntries laterEntries;
