// The older spells cast on a container: trap, untrap, lock and unlock.
#include "core/random.h"
#include "magic/magic.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "world/chars.h"
#include "world/items.h"

namespace {

// Neither the trap nor the lock spell accepts this item, whatever its type.
constexpr uint16_t kBackpack = 0x0E75;

// Types 8 and 64 are what the lock spell makes of 1 and 63, so a container can be trapped locked
// or unlocked.
bool Trappable(const cWorldItem* item) {
    return item->type == 1 || item->type == 8 || item->type == 63 || item->type == 64;
}

}  // namespace

// True only when the item was changed. Caster and item are read without a null test, so both must
// exist.
bool cMagic::ItemSpell(int32_t slot, cCharacter* caster, int32_t n, cWorldItem* item) {
    const int32_t m = caster->skill[kSkillMageryNumber];
    switch (n) {
    case 13:
        if (!Trappable(item) || item->GetId() == kBackpack) {
            SysMessage(slot, "You cannot trap this!!!");
            return false;
        }
        // A moreb1 of 1 marks the trap. Magery 1000 stores 50 in moreb2 and 100 in moreb3, the
        // difficulty that untrap reads back.
        item->moreb1 = 1;
        item->moreb2 = static_cast<uint8_t>(m / 20);
        item->moreb3 = static_cast<uint8_t>(m / 10);
        ItemSoundEffect(item, 0x01F0);
        ItemSpellEffect(13, item);
        SysMessage(slot, "It's trapped!");
        return true;
    case 14: {
        if (!Trappable(item)) {
            SysMessage(slot, "This item cannot be trapped!");
            return false;
        }
        if (item->moreb1 != 1) {
            SysMessage(slot, "This item doesn't seem to be trapped!");
            return false;
        }
        const int32_t difficulty = static_cast<int8_t>(item->moreb3);
        // Magery 800 against a trap set at 600 gives 80 - 60 + 50 = 70, so rolls of 0 to 70
        // succeed.
        if (Random15() % 100 > m / 10 - difficulty + 50) {
            SysMessage(slot, "You miss to untrap this item!");
            return false;
        }
        // Clearing moreb1 lets the item be recognised as untrapped; a second attempt is refused
        // above.
        item->moreb1 = item->moreb2 = item->moreb3 = 0;
        ItemSoundEffect(item, 0x01F1);
        ItemSpellEffect(14, item);
        SysMessage(slot, "You successfully untrap this item!");
        return true;
    }
    case 19:
        if ((item->type != 1 && item->type != 63) || item->GetId() == kBackpack) {
            SysMessage(slot, "You cannot lock this!!!");
            return false;
        }
        // Type 1 becomes 8 and 63 becomes 64; unlock reverses exactly this.
        item->type = item->type == 1 ? 8 : 64;
        ItemSoundEffect(item, 0x0200);
        ItemSpellEffect(19, item);
        SysMessage(slot, "It's locked!");
        return true;
    case 23:
        if (item->type == 8 || item->type == 64) {
            // Locked to a key: only the key opens it.
            if (item->GetMore() != 0) return false;
            item->type = item->type == 8 ? 1 : 63;
            ItemSoundEffect(item, 0x01FF);
            ItemSpellEffect(23, item);
            SysMessage(slot, "You manage to pick the lock.");
            return true;
        }
        // Reached only for items that are not locked; the type merely selects the message.
        if (item->type == 1 || item->type == 63 || item->type == 65 || item->type == 87)
            SysMessage(slot, "That is not locked.");
        else
            SysMessage(slot, "That does not have a lock.");
        return false;
    default: return false;
    }
}
