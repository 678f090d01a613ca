#pragma once
// Calls the object store makes into the subsystems above it: telling clients
// that an object is gone, spawn-region counts and timed effects. Each owning
// subsystem installs its function at start-up; while one is not installed,
// the store has nobody to tell (no clients, no spawn regions, no effect
// queue).
#include <cstdint>

#include "core/coord.h"

class cWorldItem;
class cCharacter;
class cSpell;

struct cWorldHooks {
    // Delete-object notice to the clients (all, or only those near it).
    void (*removeItemFromView)(const cWorldItem* item, bool nearbyOnly) = nullptr;
    void (*removeCharFromView)(const cCharacter* character, bool nearbyOnly) = nullptr;
    // One object made by spawn region `region` is gone.
    void (*spawnRegionRemoveOne)(int32_t region) = nullptr;
    // Timed effects: expire those aimed at a character; keep room for n entries.
    void (*expireEffectsFor)(const cCharacter* character) = nullptr;
    bool (*reserveEffects)(int32_t n) = nullptr;
    bool (*growEffects)(int32_t n) = nullptr;

    // Item and character rules. Unset: nothing is sent, and a question gets
    // its neutral answer (false, null, the price unchanged, region 255).
    // The item anew to every client that sees it.
    void (*sendItemToAllClients)(const cWorldItem* item) = nullptr;
    // Price of an item from its base value (quality, trade goods).
    int32_t (*calcItemValue)(const cWorldItem* item, int32_t value) = nullptr;
    // Regional trade rate; side 0 the vendor sells, 1 the vendor buys.
    int32_t (*calcRegionGoodValue)(int32_t region, const cWorldItem* item, int32_t price, int32_t side) = nullptr;
    bool (*isDoor)(uint16_t id) = nullptr;
    // The boat covering a position.
    cWorldItem* (*findBoatAt)(const cCoord& pos) = nullptr;
    // Hit-point (0), mana (1) or stamina (2) bar.
    void (*updateStatBar)(const cCharacter* character, int32_t kind) = nullptr;
    void (*handleDeath)(cCharacter* character) = nullptr;
    void (*drawGamePlayer)(const cCharacter* character) = nullptr;
    void (*drawChar)(int32_t slot, const cCharacter* character, int32_t flag) = nullptr;
    void (*teleportRedraw)(cCharacter* character, const cCoord& oldPos, int32_t flag) = nullptr;
    // A character made anew has come into the world: the clients that can
    // see it are to draw it.
    void (*charEntersWorld)(const cCharacter* character) = nullptr;
    // Sound 0x54 at a character to every client in range.
    void (*soundEffect)(const cCharacter* character, uint16_t sound) = nullptr;
    void (*sysMessage)(int32_t slot, const char* text) = nullptr;
    void (*addTmpEffect)(cCharacter* character, int32_t effect, uint8_t p1, uint8_t p2, uint8_t p3,
                         int32_t source) = nullptr;
    void (*adjustFame)(cCharacter* character, int32_t value) = nullptr;
    void (*toggleWarMode)(cCharacter* character) = nullptr;
    void (*beginAttack)(cCharacter* attacker, cCharacter* target) = nullptr;
    // Skill check with gain; unset, every check fails.
    bool (*checkSkill)(cCharacter* character, int32_t skill, int16_t low, int16_t high) = nullptr;
    void (*fizzle)(int32_t slot) = nullptr;
    // What a spell takes to cast from a source: delay in tenths of a second,
    // and its action number.
    int32_t (*spellCastDelay)(const cSpell* spell, uint8_t source) = nullptr;
    int32_t (*spellCastAction)(const cSpell* spell) = nullptr;

    // Messages, music, light and effects for a player (the senders).
    void (*sysMessageColored)(int32_t slot, uint16_t colour, const char* text) = nullptr;
    void (*playRegionMusic)(int32_t slot) = nullptr;
    void (*sendLightLevel)(int32_t slot) = nullptr;
    void (*staticEffect)(const cCharacter* character, uint16_t effect, uint8_t speed, uint8_t loop) = nullptr;
    // Moving a character with the clients' redraw; while unset, the move
    // only files the character at its new place.
    void (*moveCharToCoord)(cCharacter* character, const cCoord& to) = nullptr;

    // The world files. Unset, each is the neutral answer: no spawn region
    // (false), no effects to switch, nobody to tell, no multi.
    // A loaded object belongs to spawn region `region`: false when no such
    // region exists, else its count is raised by one.
    bool (*spawnRegionAddOne)(int32_t region) = nullptr;
    // Take back / re-apply every running timed effect around a save.
    void (*tmpEffectsOffAll)() = nullptr;
    void (*tmpEffectsOnAll)() = nullptr;
    void (*updateNotoriety)(cCharacter* character) = nullptr;
    // The multi covering a position, or null.
    cWorldItem* (*findMultiAt)(const cCoord& where) = nullptr;
    bool (*itemVisibleToSocket)(int32_t slot, const cWorldItem* item) = nullptr;
    void (*sendItem)(int32_t slot, cWorldItem* item) = nullptr;
    // Speech to every playing client except `excludedSlot`.
    void (*sendBroadcast)(const char* text, int32_t excludedSlot) = nullptr;
    // Effective value of a skill from its base value and the stats; unset,
    // the base value itself.
    void (*updateSkillLevel)(cCharacter* character, int32_t skill) = nullptr;

    // Item creation and belongings. Unset: nothing is sent or run, and a
    // townhouse deed's record cannot be read.
    // The worn-item packet of one item to one slot.
    void (*sendWornItem)(int32_t slot, const cWorldItem* item) = nullptr;
    // The sound of an item of this id being dropped, to one slot.
    void (*itemDropSound)(int32_t slot, uint16_t id) = nullptr;
    // The item trigger interpreter; mode 1 is an item taken off or stepped on.
    void (*triggerwitem)(int32_t slot, cWorldItem* item, int32_t mode) = nullptr;
    // Reads the townhouse record a deed names; false when it cannot.
    bool (*loadTownhouse)(cWorldItem* deed) = nullptr;

    // Walking, walk-on items and NPC steps. Unset: nothing is sent, and a
    // question gets its neutral answer (none, 0, false).
    void (*itemSoundEffect)(const cWorldItem* item, uint16_t sound) = nullptr;
    // Opens or closes a door; slot -1 sends no messages.
    void (*useDoor)(int32_t slot, cWorldItem* door) = nullptr;
    void (*moongateStep)(cCharacter* character) = nullptr;
    void (*applyFieldEffect)(cCharacter* character, cWorldItem* item) = nullptr;
    // Houses: the one covering a position, a character's entry on its
    // register (0 none, 1 friend, 2 banned), tents, and a visit by the owner.
    cWorldItem* (*findHouseAt)(const cCoord& pos) = nullptr;
    int32_t (*getHouseListKind)(const cWorldItem* house, int32_t serial) = nullptr;
    bool (*isTentMulti)(uint16_t id) = nullptr;
    void (*refreshHouse)(int32_t slot, cCharacter* character, cWorldItem* house) = nullptr;
    void (*msgBoardQuestEscortArrive)(cCharacter* npc, int32_t slot) = nullptr;
    // Combat skill of the equipped weapon (31 archery); unset, none.
    int32_t (*getCombatSkill)(const cCharacter* character) = nullptr;
    void (*updateGlow)(cCharacter* character, cWorldItem* light) = nullptr;
    // Item creation from the item scripts: loose (placed by the caller), or
    // worn by / put on the character.
    cWorldItem* (*createScriptItemLoose)(int32_t number) = nullptr;
    cWorldItem* (*createScriptItemOn)(cCharacter* character, int32_t number) = nullptr;
    cWorldItem* (*createBackpack)(cCharacter* character) = nullptr;

    // NPC creation from the NPC scripts. Unset: no NPC is made (null).
    // NPC template `number` at x, y, z, made without a connection.
    cCharacter* (*addNpcAtXYZ)(int32_t number, int16_t x, int16_t y, int8_t z) = nullptr;

    // NPC creation. Unset: no escort quest can be made (false).
    // Makes the NPC an escort quest with a destination and a board post.
    bool (*msgBoardQuestEscortCreate)(cCharacter* npc) = nullptr;
};

extern cWorldHooks worldHooks;
