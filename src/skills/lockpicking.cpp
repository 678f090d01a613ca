// Lockpicking: a lockpick from the picker's pack on a locked container or
// door within reach; a lock made for a key cannot be picked, and a failed
// try may break the pick.
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "interact/reach.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/soundpackets.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kSkillLockpicking = 24;
constexpr uint16_t kFirstLockpick = 0x14FB;
constexpr uint16_t kLastLockpick = 0x14FE;
constexpr uint8_t kLockedDown = 0x04;
constexpr int16_t kOwnerDepth = 50;
constexpr int32_t kUseRange = 2;
constexpr uint16_t kUnlockSound = 0x0241;

bool IsLockpick(const cWorldItem* item) { return item->GetId() >= kFirstLockpick && item->GetId() <= kLastLockpick; }

// The unlocked form of a locked type; 0 for a type that is no lock.
int32_t UnlockedType(int32_t type) {
    switch (type) {
    case 8: return 1;
    case 13: return 12;
    case 64: return 63;
    default: return 0;
    }
}

// Null when the picker reaches the lock, else the refusal. A lock someone
// else carries is reached only next to its carrier.
const char* LockRefusal(int32_t slot, const cCharacter* ch, cWorldItem* lock) {
    if (ch->HasGMRights()) return nullptr;
    if (const char* refusal = ItemReachRefusal(ch, lock, kUseRange)) return refusal;
    const cCharacter* owner = GetPackOwner(lock, kOwnerDepth);
    if (owner != nullptr && owner != ch && !CharInRange(ch, owner, kUseRange)) return "That is too far away.";
    return BankReachRefusal(slot, lock);
}

}  // namespace

void cSkills::LockpickingTarget(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    cWorldItem* lock = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (lock == nullptr || (lock->movable & kLockedDown) != 0) return;
    cWorldItem* pick = ch->GetLastUsedItem();
    if (pick == nullptr || !IsLockpick(pick)) return;
    const cWorldItem* pack = ch->GetBackpack();
    if (pack == nullptr || !pack->Contains(pick)) return;
    if (const char* refusal = LockRefusal(slot, ch, lock)) {
        SysMessage(slot, refusal);
        return;
    }
    if (lock->type == 1 || lock->type == 12 || lock->type == 63) {
        SysMessage(slot, "That is not locked.");
        return;
    }
    const int32_t unlocked = UnlockedType(lock->type);
    if (unlocked == 0) return;
    if (lock->GetMore() != 0) {
        SysMessage(slot, "That cannot be unlocked without a key.");
        return;
    }
    if (ch->CheckSkill(kSkillLockpicking, 0, 1000)) {
        lock->type = unlocked;
        ItemSoundEffect(lock, kUnlockSound);
        SysMessage(slot, "You manage to pick the lock.");
    } else if (Random15() % 100 > 50) {
        SysMessage(slot, "You broke your lockpick!");
        pick->ReduceAmount(1);
    } else {
        SysMessage(slot, "You fail to open the lock.");
    }
}
