// Poisoning: a poison potion from the poisoner's pack applied to an item
// within reach; the item keeps the strongest poison it was given, and the
// potion leaves an empty bottle.
#include "core/globalstate.h"
#include "core/log.h"
#include "interact/reach.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/soundpackets.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kSkillPoisoning = 30;
constexpr int32_t kPotionType = 19;
constexpr int32_t kPoisonKind = 6;
constexpr int16_t kOwnerDepth = 50;
constexpr int32_t kUseRange = 2;
constexpr uint16_t kPoisonSound = 0x0247;
constexpr uint16_t kEmptyBottle = 0x0F0E;

constexpr const char* kCannotPoison = "You can't poison that item.";

bool InOwnPack(const cCharacter* ch, const cWorldItem* item) {
    const cWorldItem* pack = ch->GetBackpack();
    return pack != nullptr && pack->Contains(item);
}

// Null when the poisoner may treat the item: its own, or one within reach
// that nobody else carries; else the refusal.
const char* ItemRefusal(int32_t slot, const cCharacter* ch, cWorldItem* item) {
    if (ch->HasGMRights()) return nullptr;
    const cCharacter* owner = GetPackOwner(item, kOwnerDepth);
    if (owner != nullptr && owner != ch) return kCannotPoison;
    if (owner == nullptr) {
        if (const char* refusal = ItemReachRefusal(ch, item, kUseRange)) return refusal;
    }
    return BankReachRefusal(slot, item);
}

// The top of the skill window of a poison level; 0 for no level.
int32_t WindowTop(int32_t level) {
    switch (level) {
    case 1: return 500;
    case 2: return 651;
    case 3: return 1051;
    case 4: return 1401;
    default: return 0;
    }
}

}  // namespace

void cSkills::PoisoningTarget(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    cWorldItem* potion = FindItemBySerial(ch->lastTargetSerial);
    if (potion == nullptr) return;
    if (potion->type != kPotionType || potion->morey != kPoisonKind || !InOwnPack(ch, potion)) {
        SysMessage(slot, "That is not a valid poison!");
        return;
    }
    cWorldItem* item = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 7);
    if (item == nullptr) {
        SysMessage(slot, kCannotPoison);
        return;
    }
    if (const char* refusal = ItemRefusal(slot, ch, item)) {
        SysMessage(slot, refusal);
        return;
    }
    const int32_t level = potion->morez;
    const int32_t top = WindowTop(level);
    if (top == 0) {
        LOG('E', "switch reached default\n");
        return;
    }
    SoundEffect(ch, kPoisonSound);
    if (ch->CheckSkill(kSkillPoisoning, top - 500, top)) {
        if (level > item->poisoned) item->poisoned = level;
        SysMessage(slot, "You successfully poison that item.");
    } else {
        SysMessage(slot, "You fail to apply the poison.");
    }
    potion->ReduceAmount(1);
    itemManager->SpawnItem(ch, 1, "#", true, kEmptyBottle, 0, true);
}
