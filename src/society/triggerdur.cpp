/*
 * Changes an item's hit points or its maximum for a trigger command and tells the player what came
 * of it. Both functions refuse an item without a maximum, roll the chance, add the amount, keep
 * the hit points within the maximum, send a message and take one item away when the changed value
 * is 0 or less. Texts set by the script in the run's context replace the built-in success and
 * failure messages.
 */
#include "society/triggerdur.h"

#include <cstdio>

#include "core/random.h"
#include "net/SndPkg.h"
#include "world/items.h"

namespace {

int32_t Chance(int32_t chance) { return chance <= 0 ? 100 : chance; }
// The roll is 1 to 100, so a chance of 25 passes on 1 to 25; Chance turns 0 or less into 100,
// which passes on each roll.
bool Rolled(int32_t chance) { return Random15() % 100 + 1 <= Chance(chance); }

// The format must hold exactly one %s, for the name; text beyond 639 characters is cut.
void Tell(const TriggerRun& run, const char* format, const char* name) {
    char text[640];
    snprintf(text, sizeof text, format, name);
    SysMessage(run.slot, text);
}

// One taken from the item; the run forgets it when that was the last.
void TakeOne(TriggerRun& run, cWorldItem* item) {
    // Read before ReduceAmount: when this was the last one, the item is not looked into again
    // below, only its address is compared.
    const bool last = item->amount <= 1;
    item->ReduceAmount(1);
    if (!last && !item->deleted) return;
    if (run.ctx.required == item) run.ctx.required = nullptr;
    if (run.ctx.need == item) run.ctx.need = nullptr;
    if (run.item == item) run.item = nullptr;
}

}  // namespace

void TriggerChangeDurability(TriggerRun& run, cWorldItem* item, const char* name, int32_t amount, int32_t chance) {
    if (item->maxHp <= 0) {
        Tell(run, "You can't repair %s !", name);
        return;
    }
    if (!Rolled(chance)) return;
    const int32_t old = item->hp;
    // At the maximum this is the only message: the clamp below leaves the hit points as they were,
    // so neither later branch speaks.
    if (old >= item->maxHp && amount > 0) Tell(run, "Your %s is already totally repaired!", name);
    // The sum is made in 64 bits, so a huge amount from a script cannot wrap round.
    item->hp = TriggerClamp32(static_cast<int64_t>(item->hp) + amount);
    if (item->hp > item->maxHp) item->hp = item->maxHp;
    if (item->hp > old) {
        if (run.ctx.successText[0] != 0) {
            SysMessage(run.slot, run.ctx.successText);
        } else {
            char text[640];
            // 30 hit points of 40 show as 75.0%; the cast to double keeps the division from
            // dropping the fraction.
            snprintf(text, sizeof text, "Your %s is now repaired! [%.1f%%]", name,
                     static_cast<double>(item->hp) / item->maxHp * 100.0);
            SysMessage(run.slot, text);
        }
    } else if (item->hp < old) {
        if (run.ctx.failureText[0] != 0)
            SysMessage(run.slot, run.ctx.failureText);
        else
            Tell(run, "Your %s appears to be more ruined than before!", name);
    }
    // Comes after the ruin message, so an item at 3 losing 5 gives both texts before one is taken.
    if (item->hp <= 0) {
        Tell(run, "Your %s was too old and it has been destroyed!", name);
        TakeOne(run, item);
    }
}

void TriggerChangeMaxDurability(TriggerRun& run, cWorldItem* item, const char* name, int32_t amount, int32_t chance,
                                const cMaxDurabilityTexts& texts) {
    if (item->maxHp <= 0) {
        Tell(run, texts.cannot, name);
        return;
    }
    if (!Rolled(chance)) return;
    item->maxHp = TriggerClamp32(static_cast<int64_t>(item->maxHp) + amount);
    // The hit points only follow the maximum down: 45 of 50 becomes 40 of 40 after a change of
    // -10, while a raised maximum leaves them alone.
    if (item->hp >= item->maxHp) item->hp = item->maxHp;
    // The sign of the amount picks the message, not the resulting change; an amount of 0 counts as
    // an increase.
    if (amount >= 0) {
        if (run.ctx.successText[0] != 0)
            SysMessage(run.slot, run.ctx.successText);
        else
            Tell(run, "You increased the maximum durability of your %s !", name);
    } else if (run.ctx.failureText[0] != 0) {
        SysMessage(run.slot, run.ctx.failureText);
    } else {
        Tell(run, texts.weakened, name);
    }
    if (item->maxHp <= 0) {
        Tell(run, texts.destroyed, name);
        TakeOne(run, item);
    }
}
