// Drinking a potion: its effect by kind and strength, then the common end
// (the gulp, the drinking action, the empty bottle and one potion less).
#include "interact/potions.h"

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/TmpEff.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"

namespace {

constexpr int32_t kHealingSkill = 17;
constexpr uint16_t kHallucinationPotionId = 0x1841;
constexpr uint16_t kHallucinationBottleId = 0x183D;
constexpr int16_t kStatBonusSeconds = 120;

// The messages and draws of one drinker; nothing for a drinker without a
// connection.
struct Drinker {
    cCharacter* character;
    // Negative means no connection, so each method below tests it before sending.
    int32_t slot;

    void Tell(const char* text) const {
        if (slot >= 0) SysMessage(slot, text);
    }
    void DrawSelf() const {
        if (slot >= 0) DrawChar(slot, character, true);
    }
    void Bar(int32_t kind) const {
        if (slot >= 0) UpdateStatBar(character, kind);
    }
};

// Checks the strength before a case touches the drinker: the valid range is 1 to `highest`, so
// agility with strength 0 or 3 is logged and refused. A true result makes Drink return false,
// which leaves the potion in the pile. `kind` serves only the log line.
bool Fallout(int32_t kind, int32_t strength, int32_t highest) {
    if (strength >= 1 && strength <= highest) return false;
    LOG('E', "Fallout of switch in usepotion() %i, value %i", kind, strength);
    return true;
}

void Sparkle(const cCharacter* c) { StaticEffect(c, 0x373A, 0, 15); }
void Glow(const cCharacter* c) { StaticEffect(c, 0x376A, 9, 6); }

// Poison weaker than the potion is always cured, and poison of equal level is cured on rolls 1 to
// 80. Against stronger poison the chance shrinks with the gap: strength 1 cures level 2 on rolls
// up to 40, level 3 up to 20 and level 4 up to 5. Any pair without an entry is not cured.
bool Cures(int32_t poison, int32_t strength, int32_t r) {
    if (poison < strength) return true;
    if (poison == strength) return r < 81;
    switch (strength) {
    case 1: return (poison == 2 && r < 41) || (poison == 3 && r < 21) || (poison == 4 && r < 6);
    case 2: return (poison == 3 && r < 41) || (poison == 4 && r < 21);
    case 3: return poison == 4 && r < 61;
    default: return false;
    }
}

// Effects on the character; false when the potion is not drunk.
bool Drink(const Drinker& d, cWorldItem* potion) {
    cCharacter* c = d.character;
    // The kinds that check their strength do so before their first effect, so a refused potion
    // leaves the drinker unchanged.
    const int32_t strength = potion->morez;
    switch (potion->morey) {
    case kPotionAgility: {
        if (Fallout(1, strength, 2)) return false;
        Sparkle(c);
        // Strength 1 gives 6 to 15 and strength 2 gives 11 to 30, so the cast to a byte below
        // loses nothing.
        const int32_t bonus = strength == 1 ? RandomInt(1, 10) + 5 : RandomInt(1, 20) + 10;
        d.Tell(strength == 1 ? "You feel more agile!" : "You feel much more agile!");
        AddTmpEffect(c, 6, static_cast<uint8_t>(bonus), 0, 0, kStatBonusSeconds);
        SoundEffect(c, 0x1E7);
        d.Bar(2);
        return true;
    }
    case kPotionCure:
        if (Fallout(2, strength, 3)) return false;
        // The cure is rolled only for a poisoned drinker. All three outcomes return true, so the
        // potion is used up even when it does nothing.
        if (c->poisoned <= 0) {
            d.Tell("The potion had no effect.");
        } else if (!Cures(c->poisoned, strength, RandomInt(1, 100))) {
            d.Tell("The potion was not able to cure this poison.");
        } else {
            c->poisoned = 0;
            c->poisonEndTime.Clear();
            Sparkle(c);
            SoundEffect(c, 0x1E0);
            d.Tell("The poison was cured.");
        }
        d.DrawSelf();
        return true;
    case kPotionHeal: {
        if (Fallout(4, strength, 3)) return false;
        // The divisions drop their remainder. A skill value of 500 gives 11 to 15, 26 to 35 and 33
        // to 52 points for the three strengths, as 500 / 40 counts as 12.
        const int32_t healing = c->skill[kHealingSkill];
        if (strength == 1) {
            c->IncreaseHp(RandomInt(1, 5) + healing / 100 + 5);
            d.Tell("You feel better!");
        } else if (strength == 2) {
            c->IncreaseHp(RandomInt(1, 10) + healing / 50 + 15);
            d.Tell("You feel more healty!");
        } else {
            c->IncreaseHp(RandomInt(1, 20) + healing / 40 + 20);
            d.Tell("You feel much more healthy!");
        }
        Glow(c);
        SoundEffect(c, 0x1F2);
        return true;
    }
    case kPotionNightSight: {
        Glow(c);
        // MoreB counts thousandths of the variable part: settings of 2 and 10 with MoreB 500 give
        // 120 + 300 = 420 seconds.
        const int32_t seconds = timeLightParms.INLORPOTIONFIXEDTIME * 60 +
                                static_cast<int32_t>(potion->GetMoreB() * 0.001 * timeLightParms.INLORPOTIONVARTIME * 60);
        // 32767 is the largest int16_t; a longer time would not survive the cast.
        AddTmpEffect(c, 2, 0, 0, 0, static_cast<int16_t>(seconds > 32767 ? 32767 : seconds));
        SoundEffect(c, 0x1E3);
        return true;
    }
    case kPotionPoison:
        // The cap is written to the potion itself, so the rest of the pile keeps it.
        if (potion->morez > 4) potion->morez = 4;
        // Only a stronger poison takes hold. A drinker at level 3 is unchanged by a level 2
        // potion, which is used up all the same.
        if (c->poisoned < potion->morez) {
            c->ApplyPoison(d.slot, potion->morez);
            SoundEffect(c, 0x246);
            d.Tell("You poisoned yourself! *sigh*");
        }
        return true;
    case kPotionRefresh:
        if (Fallout(7, strength, 2)) return false;
        if (strength == 1) {
            c->IncreaseStamina(RandomInt(1, 10) + 20);
            d.Tell("You feel more energetic!");
        } else {
            c->IncreaseStamina(RandomInt(1, 30) + 40);
            d.Tell("You feel much more energetic!");
        }
        Glow(c);
        SoundEffect(c, 0x1F2);
        return true;
    case kPotionStrength: {
        if (Fallout(8, strength, 2)) return false;
        Sparkle(c);
        const int32_t bonus = strength == 1 ? RandomInt(1, 10) + 5 : RandomInt(1, 20) + 10;
        d.Tell(strength == 1 ? "You feel more strong!" : "You feel much more strong!");
        AddTmpEffect(c, 8, static_cast<uint8_t>(bonus), 0, 0, kStatBonusSeconds);
        SoundEffect(c, 0x1EE);
        return true;
    }
    case kPotionMana: {
        if (Fallout(9, strength, 2)) return false;
        // With strength 2, `morex` 1000 and 30 mana the sum is 20 + 30 + 20 = 70; an intelligence
        // of 60 then caps it at 60.
        const int32_t mana = strength == 1 ? potion->morex / 100 + c->mana + 10 : potion->morex / 50 + c->mana + 20;
        const int32_t cap = c->GetIntelligence();
        c->mana = mana > cap ? cap : mana;
        d.Bar(1);
        Glow(c);
        SoundEffect(c, 0x1E7);
        return true;
    }
    default: LOG('E', "Fallout of switch in usepotion() morey= %i", potion->morey); return false;
    }
}

// The gulp and the drinking action of a human on foot.
void Gulp(cCharacter* c) {
    SoundEffect(c, 0x30);
    const uint16_t body = c->GetBody();
    // Body 0x190 passes, with high byte 1 and low byte 0x90 above 0x5A, while 0xC8 fails on its
    // zero high byte. The sound above is played for every body.
    if ((body >> 8) != 0 && (body & 0xFF) > 0x5A && !c->onHorse) c->PlayAction(0x22);
}

void EmptyBottle(cCharacter* c, uint16_t id, int32_t kind) {
    // When no bottle can be made the drinker simply gets none; the callers still take the potion.
    cWorldItem* bottle = itemManager != nullptr ? itemManager->SpawnItem(c, 1, "#", true, id, 0, true) : nullptr;
    if (bottle == nullptr) return;
    bottle->pileable = 1;
    if (kind != 0) {
        bottle->morey = kind;
        bottle->Refresh();
    }
}

void ArmExplosion(const Drinker& d, cWorldItem* potion) {
    cCharacter* c = d.character;
    if (c->InGuardedRegion()) {
        d.Tell(" You cant use that in town!");
        return;
    }
    // The cursor request below carries no serial, so the potion is noted on the slot first.
    // Nothing here reduces the pile.
    if (d.slot >= 0) SetAddIdSerial(d.slot, potion->serial);
    d.Tell("Now would be a good time to throw it!");
    AddTmpEffect(c, 16, 0, 1, 3, 0);
    AddTmpEffect(c, 16, 0, 2, 2, 0);
    AddTmpEffect(c, 16, 0, 3, 1, 0);
    AddItemTmpEffect(c, potion, 17, 4, 0, 0);
    if (d.slot >= 0) TargetCursor(d.slot, 207, "*throw*");
}

void Hallucinate(const Drinker& d, cWorldItem* potion) {
    // LSD is indexed by slot, so a negative slot must leave before the cast turns it into a huge
    // index.
    if (potion->GetId() != kHallucinationPotionId || d.slot < 0) return;
    const uint32_t s = static_cast<uint32_t>(d.slot);
    if (LSD[s] == 1) {
        d.Tell("no,no,no,cant you get enough ?");
        return;
    }
    cCharacter* c = d.character;
    // The value lies between 61 and 180 and so fits the byte.
    AddTmpEffect(c, 20, static_cast<uint8_t>(60 + RandomInt(1, 120)), 0, 0, 0);
    Glow(c);
    SoundEffectToSocket(d.slot, 0x00, 0xF8);
    Gulp(c);
    // This kind leaves a different bottle, marked with its kind, so it finishes here and not
    // through the common end in usepotion.
    EmptyBottle(c, kHallucinationBottleId, kPotionHallucination);
    potion->ReduceAmount(1);
}

}  // namespace

void usepotion(cCharacter* character, cWorldItem* potion) {
    if (character == nullptr || potion == nullptr) return;
    const Drinker d{character, character->GetSocket()};
    // These three kinds return early and never reach the common end below.
    switch (potion->morey) {
    case kPotionExplosion: ArmExplosion(d, potion); return;
    case kPotionHallucination: Hallucinate(d, potion); return;
    case kPotionShrink: d.Tell("You can't shrink yourself!"); return;
    default: break;
    }
    if (!Drink(d, potion)) return;
    Gulp(character);
    EmptyBottle(character, kEmptyBottleId, 0);
    // Taken last, since the effects above still read the potion's fields.
    potion->ReduceAmount(1);
}
