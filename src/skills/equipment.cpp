// What a character's equipment means to combat and magic: the skill its
// held weapon calls for and the defence of the armour it wears.
#include <cctype>
#include <cstring>

#include "server/mounts.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"

namespace {

constexpr int32_t kSkillSwordsmanship = 40;
constexpr int32_t kSkillMacefighting = 41;
constexpr int32_t kSkillFencing = 42;
constexpr int32_t kSkillArchery = 31;
// Bounds the walk, so a chain of items that never ends cannot hang the server.
constexpr int32_t kHeldItemLimit = 66665;
constexpr int32_t kWornItemLimit = 66666;

// The first matching group wins. -1 means the item is no weapon, which lets the caller go on to
// the next held item.
int32_t WeaponSkill(uint16_t id) {
    if (IsSwordsmanshipWeaponId(id)) return kSkillSwordsmanship;
    if (IsMacefightingWeaponId(id)) return kSkillMacefighting;
    if (IsFencingWeaponId(id)) return kSkillFencing;
    if (IsArcheryWeaponId(id)) return kSkillArchery;
    return -1;
}

// Boots and masks guard nothing, whatever their defence says.
bool NamedBootOrMask(const cWorldItem* item) {
    char name[kItemNameBufferSize];
    item->GetName(name, sizeof name);
    // Lower case is made in the local copy, so "Boots" matches while the item keeps its name. The
    // unsigned cast is needed because tolower is undefined for negative char values.
    for (char* p = name; *p != 0; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return strstr(name, "boot") != nullptr || strstr(name, "mask") != nullptr;
}

}  // namespace

// A held item that is no weapon is passed over; the first weapon decides, and wrestling is the
// answer when none is found.
int32_t cSkills::GetCombatSkill(const cCharacter* character) {
    if (character == nullptr) return kSkillWrestling;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kHeldItemLimit; ++n) {
        const cWorldItem* item = character->NextHeldItem(cursor);
        if (item == nullptr) break;
        const int32_t skill = WeaponSkill(item->GetId());
        if (skill != -1) return skill;
    }
    return kSkillWrestling;
}

int32_t cSkills::ArmorSum(const cCharacter* character) {
    if (!IsHumanBody(character)) return 0;
    int32_t sum = 0;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kWornItemLimit; ++n) {
        const cWorldItem* item = character->NextEquippedItem(cursor);
        if (item == nullptr) break;
        // Layers 2 to 24 count, both ends included.
        if (item->layer < 2 || item->layer > 24) continue;
        const uint16_t id = item->GetId();
        // These add nothing: a plate piece of 20, a leather one of 8 and boots of 3 give 20.
        if (IsStuddedArmourId(id) || IsLeatherArmourId(id) || NamedBootOrMask(item)) continue;
        sum += item->def;
    }
    return sum;
}
