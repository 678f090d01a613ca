#pragma once
// What the status, effect and drawing packets ask of the subsystems above
// the network code: skills, combat, magic, guilds and notoriety. Each owner
// installs its function at start-up. Unset, the packets use what the record
// already holds: the stored effective skill, armour 0, no guild relation,
// the stored notoriety byte, and no lightning image for 3D clients.
#include <cstdint>

class cCharacter;

struct cPacketNeighbours {
    // Recomputes a skill's effective value from its base and the statistics.
    void (*updateSkillLevel)(cCharacter* character, int32_t skill) = nullptr;
    // Armour value at a hit location (0 overall).
    int32_t (*calcDefense)(const cCharacter* character, int32_t location) = nullptr;
    // 1 allied or same guild, 2 at war, 0 none.
    int32_t (*guildRelation)(const cCharacter* viewer, const cCharacter* other) = nullptr;
    // Recomputes the notoriety byte.
    void (*updateNotoriety)(cCharacter* character) = nullptr;
    // Plays a spell's effect on a character; for the lightning spell it
    // leaves its particle image in the particle buffer.
    void (*spellEffect)(int32_t spell, cCharacter* character) = nullptr;
};

extern cPacketNeighbours packetNeighbours;
