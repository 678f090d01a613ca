/*
 * Keeps the queue of timed effects on characters and items: adding applies an effect at once and
 * stores when it ends, and CheckExpired later calls its Expire, which takes the change back or
 * starts a next stage. Effects hold serials, not pointers, so source and destination are looked up
 * again each time and may be gone. The queue owns its effects and deletes them on removal. Amounts
 * are limited before they are applied and kept in the effect, so the reversal takes back exactly
 * what was given. OffAll and OnAll lift and restore the lasting changes without ending anything.
 */
#include "server/TmpEff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/login.h"
#include "server/housekeeping.h"
#include "server/range.h"
#include "net/itempackets.h"
#include "net/lightpackets.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/doors.h"
#include "server/lighttime.h"
#include "server/mounts.h"
#include "server/notoriety.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/npctags.h"
#include "world/worldhooks.h"

cTmpEffects tmpEffects;
int32_t polymorphDuration = kPolymorphSeconds;
cTmpEffectEntries tmpEffectEntries;

namespace {

constexpr int32_t kSkillParrying = 5;
constexpr int32_t kSkillMagery = 25;
constexpr int32_t kAreaLimit = 66665;

// Without a character manager the capacity is 0, which makes Full() true, and no effect is
// accepted.
int32_t CharCapacity() { return charManager == nullptr ? 0 : charManager->GetCapacity(); }

int32_t Slot(const cCharacter* ch) { return ch == nullptr ? -1 : ch->GetSocket(); }

void Message(const cCharacter* ch, const char* text) {
    const int32_t slot = Slot(ch);
    if (slot >= 0) SysMessage(slot, text);
}

void Status(const cCharacter* ch) {
    const int32_t slot = Slot(ch);
    if (slot >= 0) StatusWindow(slot, ch, 1);
}

void SetValidBody(cCharacter* ch, uint16_t body) {
    ch->SetBody(body);
    // A body that the character code calls invalid is replaced by 0x0001, so no caller leaves a
    // character with an unusable graphic.
    if (ch->IsInvalidBody()) ch->SetBody(0x0001);
}

int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

void CapVitals(cCharacter* ch) {
    // Needed whenever a stat may have dropped, by a new curse or the end of a blessing. With
    // strength back from 120 to 100, 115 hit points become 100.
    ch->hp = std::min(ch->hp, ch->GetStrength());
    ch->stamina = std::min(ch->stamina, ch->GetDexterity());
    ch->mana = std::min(ch->mana, ch->GetIntelligence());
}

// Amount of a blessing that keeps the stat at or below its cap; never negative.
uint8_t BlessAmount(uint8_t wanted, int32_t stat, int32_t cap) {
    // At stat 245 with cap 250, a wanted 20 becomes 5. A stat already above its cap makes the
    // difference negative, which gives 0.
    return static_cast<uint8_t>(std::clamp<int32_t>(std::min<int32_t>(wanted, cap - stat), 0, 255));
}

uint8_t CurseAmount(uint8_t wanted, int32_t stat) {
    // A curse takes no more than the stat holds: a wanted 20 on a stat of 8 becomes 8, leaving 0.
    // A negative stat gives 0.
    return static_cast<uint8_t>(std::clamp<int32_t>(std::min<int32_t>(wanted, stat), 0, 255));
}

// Stat changes shared by adding, On/Off and the reversal. `sign` +1 applies
// the effect, -1 takes it back.
void ApplyStats(cCharacter* ch, const TmpEffect& e, int32_t sign) {
    // Numbers 3 to 5 and 12 lower stats, 6 to 8 and 11 raise them. For number 3 with more1 10,
    // sign +1 takes 10 from dexterity and sign -1 adds it again. The more fields must not change
    // between the two calls, or the stat stays shifted for good.
    switch (e.number) {
        case 3: ch->dexterity = S16(ch->dexterity - sign * e.more1); break;
        case 4: ch->intelligence = S16(ch->intelligence - sign * e.more1); break;
        case 5: ch->strength = S16(ch->strength - sign * e.more1); break;
        case 6: ch->dexterity = S16(ch->dexterity + sign * e.more1); break;
        case 7: ch->intelligence = S16(ch->intelligence + sign * e.more1); break;
        case 8: ch->strength = S16(ch->strength + sign * e.more1); break;
        case 11:
            ch->strength = S16(ch->strength + sign * e.more1);
            ch->dexterity = S16(ch->dexterity + sign * e.more2);
            ch->intelligence = S16(ch->intelligence + sign * e.more3);
            break;
        case 12:
            ch->strength = S16(ch->strength - sign * e.more1);
            ch->dexterity = S16(ch->dexterity - sign * e.more2);
            ch->intelligence = S16(ch->intelligence - sign * e.more3);
            break;
        default: break;
    }
}

void ParryingBy(cCharacter* ch, int32_t amount) {
    // Kept from going below 0, because baseSkill is stored unsigned and a negative value would
    // turn into a huge skill.
    const int32_t v = std::max<int32_t>(0, ch->baseSkill[kSkillParrying] + amount);
    ch->baseSkill[kSkillParrying] = static_cast<uint16_t>(v);
    if (worldHooks.updateSkillLevel != nullptr) worldHooks.updateSkillLevel(ch, kSkillParrying);
}

int32_t Magery(const cCharacter* ch) { return ch == nullptr ? 0 : ch->skill[kSkillMagery]; }

bool Replaces(uint8_t queued, uint8_t added) {
    // Polymorph (18) and incognito (19) replace each other because both keep the real body in
    // trueBody: starting one over the other would save the disguise as the real body.
    if ((queued == 18 && added == 19) || (queued == 19 && added == 18)) return true;
    if (queued != added) return false;
    // These numbers do not stack, so a second blessing of strength ends the first. A number left
    // out, such as 1, may be queued several times for one character.
    switch (added) {
        case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12: case 18: case 19: case 21: return true;
        default: return false;
    }
}

// For these numbers `destination` is an item serial. Walks that look up characters must skip them,
// and Add refuses them.
bool IsItemNumber(uint8_t n) { return n == 10 || n == 14 || n == 17 || n == 13 || n == 37 || n == 38; }

// Another paralysis on the same character takes over the frozen bit.
bool HandFrozenOn(const TmpEffect* ending) {
    // Only an effect with setFrozen 1 clears the bit when it ends. If a 10 second paralysis owns
    // the bit and a 20 second one was added later, the first hands ownership over at its end and
    // the character stays frozen until the second ends.
    for (int32_t i = 0; i < tmpEffects.Count(); ++i) {
        TmpEffect* other = tmpEffects.At(i);
        if (other != ending && other->number == 1 && other->destination == ending->destination &&
            other->setFrozen == 0) {
            other->setFrozen = 1;
            return true;
        }
    }
    return false;
}

// The hair and beard items a character wears.
void FindHair(const cCharacter* ch, cWorldItem*& hair, cWorldItem*& beard) {
    // Both results are set to null first, so a caller can tell a missing hair or beard from a
    // found one.
    hair = beard = nullptr;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kAreaLimit; ++n) {
        cWorldItem* item = ch->NextEquippedItem(cursor);
        if (item == nullptr) break;
        if (item->layer == 11) hair = item;
        if (item->layer == 16) beard = item;
    }
}

constexpr uint16_t kIncognitoSkins[] = {0x83EA, 0x8405, 0x83EF, 0x83F5, 0x841C, 0x83FB};
constexpr uint8_t kIncognitoHair[] = {0x3B, 0x3C, 0x3D, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A};
constexpr uint8_t kIncognitoBeard[] = {0x3E, 0x3F, 0x40, 0x41, 0x4B, 0x4C, 0x4D};
constexpr uint16_t kIncognitoColours[] = {0x044E, 0x0455, 0x045E, 0x0466, 0x046A, 0x0476, 0x0473, 0x047C};

// Disguises a hair item: its own graphic and colour wait in the MORE bytes.
void DisguiseHair(cWorldItem* item, const uint8_t* lows, int32_t count, uint16_t colour) {
    // The saved values must be taken before SetId and SetColor overwrite them. Only the low byte
    // of the graphic changes: 0x203B with low byte 0x4A becomes 0x204A.
    item->more1 = item->id1;
    item->more2 = item->id2;
    item->more3 = item->color1;
    item->more4 = item->color2;
    item->SetId(static_cast<uint16_t>(item->id1 << 8 | lows[Random15() % count]));
    if (colour < 0x044E || colour > 0x04AD) colour = 0x044E;
    item->SetColor(colour);
    item->recoloured = 1;  // marks the disguise for the ending
}

void RestoreHair(cWorldItem* item) {
    // The mark makes a second call harmless and leaves alone a beard that was never disguised,
    // whose MORE bytes hold no saved graphic.
    if (item == nullptr || item->recoloured == 0) return;
    item->SetId(static_cast<uint16_t>(item->more1 << 8 | item->more2));
    item->SetColor(static_cast<uint16_t>(item->more3 << 8 | item->more4));
    item->recoloured = 0;
    item->Refresh();
}

void StartIncognito(cCharacter* ch) {
    // A polymorph is undone first, so that trueBody below receives the real body and not the
    // polymorphed one.
    if (ch->polymorph) UndoPolymorph(ch);
    cWorldItem* hair = nullptr;
    cWorldItem* beard = nullptr;
    FindHair(ch, hair, beard);
    ch->trueBody = ch->GetBody();
    uint16_t body = 0x0190;
    // A character with a beard item keeps body 0x0190; without one, either body is picked with
    // even odds. The same choice decides which argument setRandomName gets.
    if (beard == nullptr && Random15() % 2 == 0) body = 0x0191;
    SetValidBody(ch, body);
    ch->trueSkin = ch->skin;
    ch->skin = kIncognitoSkins[Random15() % 6];
    // The real name has to be saved before setRandomName replaces it, since EndIncognito copies it
    // back.
    snprintf(ch->trueName, sizeof ch->trueName, "%s", ch->name);
    if (tmpEffectEntries.setRandomName != nullptr) tmpEffectEntries.setRandomName(ch, body == 0x0190 ? "1" : "2");
    uint16_t colour = 0x044E;
    if (hair != nullptr) {
        // The beard below reuses this colour, so both match. A character without hair gets the
        // default 0x044E for the beard.
        colour = kIncognitoColours[Random15() % 8];
        DisguiseHair(hair, kIncognitoHair, 10, colour);
    }
    if (beard != nullptr && body == 0x0190) DisguiseHair(beard, kIncognitoBeard, 7, colour);
    DrawGamePlayer(ch);
    SendWornItemsInRange(ch);
    ch->incognito = 1;
}

void StartPolymorph(cCharacter* ch, TmpEffect& e) {
    ch->criminalTime = SignedDeadline(e.expiry);
    if (ch->onHorse) UnmountHorse(ch);
    ch->trueBody = ch->GetBody();
    // The body number comes as high and low byte: 1 and 144 give 400. Above 993 the body is left
    // unchanged.
    const int32_t body = e.more1 * 256 + e.more2;
    if (body <= 993) {
        SetValidBody(ch, static_cast<uint16_t>(body));
        if (body >= 400 && (ch->skin & 0x4000) != 0 && (ch->skin & 0x8000) == 0) {
            ch->skin = 0xF000;
            ch->trueSkin = 0xF000;
        }
    }
    ch->polymorph = 1;
}

// Applies a new effect by its number; false when the number is unknown or
// the effect cannot start.
bool Start(TmpEffect& e, cCharacter* src, cCharacter* dest, int16_t duration) {
    // A duration of 0 or less means none was given, and cases that use it then fall back to their
    // own length. The magery used is the source's, not the target's: a skill of 1000 gives 10
    // seconds of paralysis but 100 seconds of a blessing.
    const int32_t given = duration > 0 ? duration : 0;
    const int32_t magery = Magery(src);
    int32_t seconds = 0;
    switch (e.number) {
        case 44:
        case 1: {
            // 44 is paralysis with a fixed 5 seconds. It is renumbered to 1, so On, Off and Expire
            // need no case for 44.
            const bool brief = e.number == 44;
            e.number = 1;
            e.dispellable = 1;
            // A cast's hold on the bit passes to the paralysis, which then
            // ends it.
            e.setFrozen = dest->FrozenByOther() ? 0 : 1;
            dest->Freeze();
            seconds = brief ? 5 : (given > 0 ? given : magery / 100);
            break;
        }
        case 2:
            e.dispellable = 1;
            dest->fixedLight = timeLightParms.WORLDBRIGHTLEVEL;
            if (Slot(dest) >= 0) SendLightLevel(Slot(dest));
            if (tmpEffectEntries.spellAfterEffect != nullptr) tmpEffectEntries.spellAfterEffect(dest, 6);
            seconds = given > 0 ? given : 10;
            break;
        case 45:
        case 3:
        case 4:
        case 5: {
            // 45 is the intelligence curse with a fixed 30 seconds, renumbered to 4 before the
            // stat is chosen and the amount applied.
            const bool brief = e.number == 45;
            if (brief) e.number = 4;
            e.dispellable = 1;
            const int32_t stat = e.number == 3 ? dest->dexterity : e.number == 4 ? dest->intelligence : dest->strength;
            // The limited amount is written back to more1, because the reversal reads it from
            // there. Keeping the wanted amount would give back more than was taken.
            e.more1 = CurseAmount(e.more1, stat);
            ApplyStats(dest, e, 1);
            CapVitals(dest);
            Status(dest);
            seconds = brief ? 30 : magery / 10;
            break;
        }
        case 6:
        case 7:
        case 8: {
            e.dispellable = 1;
            if (e.number == 6) e.more1 = BlessAmount(e.more1, dest->dexterity, 250);
            if (e.number == 7) e.more1 = BlessAmount(e.more1, dest->intelligence, 255);
            if (e.number == 8) e.more1 = BlessAmount(e.more1, dest->strength, 255);
            ApplyStats(dest, e, 1);
            Status(dest);
            seconds = (e.number != 7 && given > 0) ? given : magery / 10;
            break;
        }
        case 9: seconds = e.more2; break;
        case 11:
            e.dispellable = 1;
            // Each stat has its own limit, so one near its cap gains less while the others gain in
            // full. The three amounts are kept in more1 to more3.
            e.more1 = BlessAmount(e.more1, dest->strength, 255);
            e.more2 = BlessAmount(e.more2, dest->dexterity, 250);
            e.more3 = BlessAmount(e.more3, dest->intelligence, 255);
            ApplyStats(dest, e, 1);
            Status(dest);
            seconds = magery / 10;
            break;
        case 12:
            e.dispellable = 1;
            e.more1 = CurseAmount(e.more1, dest->strength);
            e.more2 = CurseAmount(e.more2, dest->dexterity);
            e.more3 = CurseAmount(e.more3, dest->intelligence);
            ApplyStats(dest, e, 1);
            CapVitals(dest);
            Status(dest);
            seconds = magery / 10;
            break;
        case 15:
            e.dispellable = 1;
            seconds = magery / 10;
            break;
        case 16: seconds = e.more2; break;
        case 18:
            // The expiry is set first because StartPolymorph copies it into the character.
            // Returning here skips the common SetExpiry below, which would replace it with 0
            // seconds.
            e.SetExpiry(polymorphDuration);
            StartPolymorph(dest, e);
            return true;
        case 19:
            StartIncognito(dest);
            seconds = 90;
            break;
        case 20: {
            const int32_t slot = Slot(src);
            // This effect needs a connected source. Failing here, before anything was changed,
            // lets Add drop the effect with nothing to undo.
            if (slot < 0) return false;
            SysMessage(slot, "Hmmm, tasty, LSD");
            LSD[slot] = 1;
            dest->SetFullHp();
            dest->mana = dest->GetIntelligence();
            DrawChar(slot, dest, true);
            seconds = 90;
            break;
        }
        case 21:
            e.dispellable = 1;
            ParryingBy(dest, e.more1);
            seconds = 12;
            break;
        case 33:
        case 34: seconds = e.more1; break;
        case 35:
            // The patient feels the healing, whoever applied the bandage.
            Message(dest, e.more2 == 0 ? "You start healing yourself..." : "You continue to heal...");
            seconds = e.more3;
            break;
        case 36:
            dest->SetBody(0x00DF);
            if (dest->IsInvalidBody()) dest->SetBody(0x0001);
            DrawGamePlayer(dest);
            seconds = 3600;
            break;
        case 39:
            seconds = e.more2;
            break;
        case 46:
            Message(src, "You feel it will take a few moments to secure your camp.");
            seconds = 30;
            break;
        case 47:
            if (tmpEffectEntries.startDoppelganger != nullptr) tmpEffectEntries.startDoppelganger(src, dest, e.more1);
            seconds = given;
            break;
        default: return false;
    }
    e.SetExpiry(seconds);
    return true;
}

TmpEffect* MakeFor(int32_t number) {
    // Numbers 36 and 39 need their own classes, because TmpEffect::Expire has no case for them and
    // would only log an error. The door, plant and mill effects are made in AddItemTmpEffect.
    switch (number) {
        case 36: return new (std::nothrow) ShearedSheepEffect();
        case 39: return new (std::nothrow) TamingEffect();
        default: return new (std::nothrow) TmpEffect();
    }
}

}  // namespace

void TmpEffect::SetExpiry(int32_t seconds) {
    // Negative seconds count as 0, which makes the effect due at the next check.
    expiry = servertime + static_cast<uint32_t>(std::max<int32_t>(seconds, 0)) * 1000u;
}

void TmpEffect::On(cCharacter* ch) {
    if (ch == nullptr) return;
    // Puts the lasting change back after Off, using the stored amounts. Nothing is limited again
    // and no message or packet is sent from here. Numbers without a case, such as 18 and 19, stay
    // as they are through both calls.
    switch (number) {
        case 1:
            if (setFrozen) ch->Freeze();
            break;
        case 2: ch->fixedLight = timeLightParms.WORLDBRIGHTLEVEL; break;
        case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12: ApplyStats(ch, *this, 1); break;
        case 21: ParryingBy(ch, more1); break;
        default: break;
    }
}

void TmpEffect::Off(cCharacter* ch) {
    if (ch == nullptr) return;
    switch (number) {
        case 1:
            // An effect that does not own the frozen bit leaves it alone, so it cannot free a
            // character held by something else.
            if (setFrozen) ch->priv2 = static_cast<uint8_t>(ch->priv2 & ~kFrozenBit);
            break;
        case 2: ch->fixedLight = kNoFixedLight; break;
        case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12: ApplyStats(ch, *this, -1); break;
        case 21: ParryingBy(ch, -static_cast<int32_t>(more1)); break;
        default: break;
    }
}

void TmpEffect::Revert() {
    cCharacter* ch = FindCharBySerial(destination);
    if (ch == nullptr) return;
    // Ends an effect early, when Add replaces it, without the messages and follow-up of Expire.
    // Every number that Replaces accepts needs a case here, or its change would stay on the
    // character after the effect is deleted.
    switch (number) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12:
            Off(ch);
            CapVitals(ch);
            break;
        case 18: UndoPolymorph(ch); break;
        case 19: EndIncognito(ch); break;
        case 21: ParryingBy(ch, -static_cast<int32_t>(more1)); break;
        default: LOG('E', "Fallout of switch"); break;
    }
    ch->CheckEquipmentStrength();
}

void TmpEffect::Reschedule(int32_t seconds) {
    if (tmpEffects.Full()) return;
    // The copy is a plain TmpEffect whatever class this one is, so overridden On, Off and Expire
    // do not carry over. This effect stays in the queue, and its owner still has to remove it.
    TmpEffect* copy = new (std::nothrow) TmpEffect();
    if (copy == nullptr) return;
    copy->source = source;
    copy->destination = destination;
    copy->number = number;
    copy->more1 = more1;
    copy->more2 = more2;
    copy->more3 = more3;
    copy->dispellable = dispellable;
    copy->setFrozen = setFrozen;
    copy->SetExpiry(seconds);
    tmpEffects.Push(copy);
}

void TmpEffect::Expire() {
    // Item effects come first because their destination must be looked up among the items. An item
    // that is gone ends the effect quietly, while a missing character is logged. The effect itself
    // is deleted by the caller after this returns.
    if (number == 10 || number == 14 || number == 17) {
        cWorldItem* item = FindItemBySerial(destination);
        cCharacter* src = FindCharBySerial(source);
        if (item == nullptr) return;
        if (number == 10) {
            if (tmpEffectEntries.createPotion != nullptr) tmpEffectEntries.createPotion(src, more1, more2, item);
        } else if (number == 14) {
            if (item->GetId() == 0x1071) item->SetId(0x1070);
            if (item->GetId() == 0x1075) item->SetId(0x1074);
            item->spawnTimer = 0;  // the swing time of a dummy
            item->Refresh();
        } else {
            ExplodePotion(src, item);
        }
        return;
    }
    cCharacter* ch = FindCharBySerial(destination);
    if (ch == nullptr) {
        LOG('E', "Error 0815 in TmpEffect::Expire, effn:%i dest:%i", number, destination);
        return;
    }
    char text[128];
    switch (number) {
        case 1:
            // If another paralysis takes the bit over, the character stays frozen, although the
            // message and the after-effect still follow for this one.
            if (setFrozen && !HandFrozenOn(this)) ch->priv2 = static_cast<uint8_t>(ch->priv2 & ~kFrozenBit);
            Message(ch, "You are no longer frozen.");
            if (tmpEffectEntries.spellAfterEffect != nullptr) tmpEffectEntries.spellAfterEffect(ch, 38);
            break;
        case 2:
            ch->fixedLight = kNoFixedLight;
            if (Slot(ch) >= 0) SendLightLevel(Slot(ch));
            break;
        case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12:
            // The reversal comes before CapVitals, which needs the final stats, and the status
            // window goes last so that it shows the capped values.
            ApplyStats(ch, *this, -1);
            CapVitals(ch);
            Status(ch);
            break;
        case 9:
            if (more1 == 0) {
                if (more2 != 0 && more2 != 255) {
                    snprintf(text, sizeof text, "*%s continues grinding.*", ch->name);
                    NpcEmoteAll(ch, text, 1);
                }
                SoundEffect(ch, 0x0242);
            }
            break;
        case 15:
            ch->reactiveArmour = 0;
            break;
        case 16:
            snprintf(text, sizeof text, "%i", more3);
            Message(ch, text);
            break;
        case 18: UndoPolymorph(ch); break;
        case 19: EndIncognito(ch); break;
        case 20: {
            const int32_t slot = Slot(ch);
            if (slot < 0) break;
            LSD[slot] = 0;
            SysMessage(slot, "LSD has worn off");
            // The effect ends with stamina and mana at 3 and a seventh of the hit points, by whole
            // division: 70 becomes 10, and 6 becomes 0.
            ch->stamina = 3;
            ch->mana = 3;
            ch->hp /= 7;
            DrawChar(slot, ch, true);
            SendAllItems(slot);
            cAreaCharIterator around(ch->pos);
            for (int32_t n = 0; n < kAreaLimit; ++n) {
                cCharacter* other = around.Next();
                if (other == nullptr) break;
                if (ch->WithinDistance(other, 14) && (other->npc || other->IsOnline())) DrawGamePlayer(other);
            }
            break;
        }
        case 21: ParryingBy(ch, -static_cast<int32_t>(more1)); break;
        case 33:
            Message(ch, "You have hidden yourself well.");
            // The flag is changed before the character is removed from view and redrawn, so the
            // drawing code meets the new state.
            ch->hidden = 1;
            RemoveCharFromView(ch, true);
            DrawGamePlayer(ch);
            break;
        case 34:
            Message(ch, "You are now visible.");
            ch->hidden = 0;
            DrawGamePlayer(ch);
            break;
        case 35:
            // A bandage works in two stages. With more1 10 and more2 0, the first expiry heals 10
            // and queues a second effect with more1 11 and more2 1, again lasting more3 seconds.
            // That one heals 11 and finishes because more2 is no longer 0.
            ch->IncreaseHp(more1);
            if (more2 != 0) {
                Message(ch, "You finished healing.");
            } else {
                tmpEffects.Add(source, destination, 35, static_cast<uint8_t>(more1 + 1), 1, more3, 0);
            }
            break;
        case 46: {
            Message(ch, "Your camp is now secure.");
            cAreaItemIterator around(ch->pos);
            for (int32_t n = 0; n < kAreaLimit; ++n) {
                cWorldItem* item = around.Next();
                if (item == nullptr) break;
                // Marks the items of type 45 within 2 tiles of the character as secured; the
                // character need not be at the place where the effect began.
                if (item->type == 45 && ch->WithinDistance(item, 2)) item->more1 = 1;
            }
            break;
        }
        case 47:
            if (tmpEffectEntries.endDoppelganger != nullptr) tmpEffectEntries.endDoppelganger(ch);
            break;
        default: LOG('E', "Fallout of switch (num = %i).", number); return;
    }
    ch->CheckEquipmentStrength();
}

void TamingEffect::Expire() {
    cCharacter* tamer = FindCharBySerial(source);
    cCharacter* animal = FindCharBySerial(destination);
    if (tamer == nullptr || animal == nullptr) return;
    // more1 counts the rounds left and more2 is the length of each in seconds. Starting with 3 and
    // 4, the effect expires after 4, 8 and 12 seconds with 3, 2 and 1 left, and the last expiry
    // calls for the result. If either side has vanished, the taming ends without one.
    if (more1 <= 1) {
        if (tmpEffectEntries.tamingResult != nullptr) tmpEffectEntries.tamingResult(tamer, animal);
        return;
    }
    AddTmpEffectPair(tamer, animal, 39, static_cast<uint8_t>(more1 - 1), more2, more3, 0);
}

void ShearedSheepEffect::On(cCharacter* ch) {
    if (ch != nullptr) SetValidBody(ch, 0x00DF);
}
void ShearedSheepEffect::Off(cCharacter* ch) {
    // The unshorn body is fixed at 0x00CF rather than saved, so this suits only animals that had
    // that body before the effect.
    if (ch != nullptr) SetValidBody(ch, 0x00CF);
}
void ShearedSheepEffect::Expire() {
    cCharacter* ch = FindCharBySerial(destination);
    if (ch == nullptr) {
        LOG('E', "Error 0815 in TmpEffect::Expire, effn:%i dest:%i", number, destination);
        return;
    }
    Off(ch);
    DrawGamePlayer(ch);
    ch->CheckEquipmentStrength();
}

void DoorCloseEffect::Expire() {
    cWorldItem* door = FindItemBySerial(destination);
    // A door whose flag was cleared meanwhile, or that no longer exists, needs no closing.
    if (door == nullptr || door->doorOpen == 0) return;
    if (DoorIsBlocked(door)) {
        // The flag must be cleared before queueing again. AddItemTmpEffect would otherwise take
        // its other branch, clear the flag and expire at once, and the blocked door would not be
        // tried again. Cleared, it is set anew and the next try comes 10 seconds later.
        door->doorOpen = 0;
        AddItemTmpEffect(FindCharBySerial(source), door, 13, 0, 0, 0);
        return;
    }
    UseDoor(-1, door);
}

namespace {
struct cPlantStep {
    uint16_t from, to;
    bool again;
};
// Each row leads from one graphic to the next, and `again` queues a further growth after the
// change. From 0x1449 the rows run through 0x1EBF, 0x1EBE, 0x0DAE and on to 0x0C5B, eleven steps,
// where growth rests because the row from 0x0C5A has `again` false. A row whose result has no row
// of its own would end in the warning below.
constexpr cPlantStep kPlantSteps[] = {
    {0x0C4F, 0x0C51, false}, {0x0C50, 0x0C52, false}, {0x0C51, 0x0C53, true},  {0x0C52, 0x0C54, true},
    {0x0C53, 0x0C4F, false}, {0x0C54, 0x0C50, false}, {0x0C55, 0x0C56, true},  {0x0C56, 0x0C57, true},
    {0x1EBE, 0x0DAE, true},  {0x0C57, 0x0C59, true},  {0x0C58, 0x0C5A, true},  {0x0C59, 0x0C58, true},
    {0x0C5A, 0x0C5B, false}, {0x0C5B, 0x1449, false}, {0x0DAE, 0x0DAF, true},  {0x0DAF, 0x0C55, true},
    {0x1449, 0x1EBF, true},  {0x1EBF, 0x1EBE, true},
};
}  // namespace

bool PlantGrowthEffect::Grow(cWorldItem* plant) {
    if (plant == nullptr) return false;
    const uint16_t id = plant->GetId();
    for (const cPlantStep& step : kPlantSteps) {
        if (step.from != id) continue;
        plant->SetId(step.to);
        plant->Refresh();
        if (step.again) AddItemTmpEffect(FindCharBySerial(source), plant, 37, 0, 0, 0);
        // Returning at the first match matters: going on would compare the rest with the old id
        // and serve no purpose.
        return true;
    }
    LOG('W', "unknown plant id <%x>", id);
    return false;
}

void PlantGrowthEffect::Expire() { Grow(FindItemBySerial(destination)); }

namespace {
bool MillGraphic(uint16_t id) { return id == 0x1920 || id == 0x1921 || id == 0x1925; }

cWorldItem* MillPartner(const cWorldItem* mill, uint8_t kind) {
    cCoord at = mill->pos;
    // The partner stands one tile further in x for the graphics in MillGraphic and one further in
    // y for the others. A mill at 100,50 showing 0x1921 has its partner at 101,50. All graphics
    // that kind 1 passes through must stay in that list, or the partner is not found when the
    // effect expires.
    if (MillGraphic(mill->GetId()))
        at.x = static_cast<uint16_t>(at.x + 1);
    else
        at.y = static_cast<uint16_t>(at.y + 1);
    cAreaItemIterator around(mill->pos);
    for (int32_t n = 0; n < kAreaLimit; ++n) {
        cWorldItem* item = around.Next();
        if (item == nullptr) break;
        // Only items lying in the world count; a container serial of -1 marks those.
        if (item->contSerial != -1 || item->pos.x != at.x || item->pos.y != at.y) continue;
        const uint16_t id = item->GetId();
        // The ids cover the partner at rest and turning, as the same search serves both the start
        // and the end.
        if (kind == 1 && (id == 0x1922 || id == 0x1923 || id == 0x1926)) return item;
        if (kind == 2 && (id == 0x192E || id == 0x192F || id == 0x1932)) return item;
    }
    return nullptr;
}
}  // namespace

void MillEffect::Expire() {
    cWorldItem* mill = FindItemBySerial(destination);
    if (mill == nullptr) return;
    cWorldItem* partner = MillPartner(mill, more1);
    if (partner == nullptr) return;
    // more2 is the stage. Stage 1 queues stage 2, which shows another mill graphic for 5 more
    // seconds, and the end of stage 2 puts both halves back to their resting graphics. A whole run
    // takes about 10 seconds.
    if (more2 == 1) {
        AddItemTmpEffect(FindCharBySerial(source), mill, 38, more1, 2, 0);
        return;
    }
    mill->SetId(more1 == 1 ? 0x1920 : 0x192C);
    partner->SetId(more1 == 1 ? 0x1923 : 0x192F);
    mill->Refresh();
    partner->Refresh();
}

// The queue.

cTmpEffects::~cTmpEffects() { Clear(); std::free(effects_); }

void cTmpEffects::Clear() {
    for (int32_t i = 0; i < count_; ++i) delete effects_[i];
    count_ = 0;
}

bool cTmpEffects::Reserve(int32_t entries) {
    if (entries < 1) entries = 1;
    if (entries <= size_) return true;
    // The array holds plain pointers, so realloc may move it without touching the effects. On
    // failure the old array stays valid and size_ is unchanged. The array is never made smaller
    // here.
    void* grown = std::realloc(effects_, static_cast<size_t>(entries) * sizeof(TmpEffect*));
    if (grown == nullptr) return false;
    effects_ = static_cast<TmpEffect**>(grown);
    size_ = entries;
    return true;
}

bool cTmpEffects::Grow(int32_t entries) { return Reserve(entries + 20000); }

// The limit follows the size of the character table, not the allocated size, which Push raises
// when needed.
bool cTmpEffects::Full() const { return count_ >= kEffectsPerCharSlot * CharCapacity(); }

void cTmpEffects::Push(TmpEffect* effect) {
    if (effect == nullptr) return;
    // Takes ownership even on failure: if the array cannot grow, the effect is deleted here. The
    // caller must not use the pointer afterwards.
    if (count_ >= size_ && !Reserve(size_ + 64)) {
        delete effect;
        return;
    }
    effects_[count_++] = effect;
}

void cTmpEffects::RemoveEffect(int32_t hint, const TmpEffect* effect) {
    // An expiry only appends, so the effect is normally still at its index.
    if (hint >= 0 && hint < count_ && effects_[hint] == effect) {
        Remove(hint);
        return;
    }
    for (int32_t j = 0; j < count_; ++j)
        if (effects_[j] == effect) {
            Remove(j);
            return;
        }
}

void cTmpEffects::Remove(int32_t index) {
    if (index < 0 || index >= count_) return;
    delete effects_[index];
    // The last effect fills the gap, so removal is quick but the order is not kept. A loop that
    // removes at i must look at i again before moving on.
    effects_[index] = effects_[count_ - 1];
    --count_;
}

bool cTmpEffects::Add(int32_t sourceSerial, int32_t destinationSerial, int32_t number, uint8_t more1, uint8_t more2,
                      uint8_t more3, int16_t duration) {
    cCharacter* src = FindCharBySerial(sourceSerial);
    cCharacter* dest = FindCharBySerial(destinationSerial);
    if (src == nullptr || dest == nullptr || Full()) return false;
    // Checked before the number is cut to a byte: 300 would otherwise become 44 and start a
    // paralysis.
    if (number < 0 || number > 255 || IsItemNumber(static_cast<uint8_t>(number))) {
        LOG('E', "Fallout of switch! Value (%d)", number);
        return false;
    }
    // The queue holds 44 as 1 and 45 as 4, so the search must compare with those. That way a brief
    // intelligence curse also replaces a longer one already running.
    const uint8_t stored = number == 44 ? 1 : number == 45 ? 4 : static_cast<uint8_t>(number);
    for (int32_t i = 0; i < count_;) {
        TmpEffect* queued = effects_[i];
        if (queued->destination == dest->serial && Replaces(queued->number, stored)) {
            // Old effects are reverted before the new one starts, so Start measures its limits on
            // the bare stats. With strength 245, of which 20 is an old blessing, a new 20 starts
            // from 225 and fits under 255.
            queued->Revert();
            Remove(i);
            continue;
        }
        ++i;
    }
    TmpEffect* e = MakeFor(number);
    if (e == nullptr) return false;
    e->number = static_cast<uint8_t>(number);
    e->source = src->serial;
    e->destination = dest->serial;
    e->more1 = more1;
    e->more2 = more2;
    e->more3 = more3;
    // Start applies the change to the character itself, so the effect is queued only once it
    // succeeded. Number 20 may fail merely for want of a connected source and is not logged.
    if (!Start(*e, src, dest, duration)) {
        if (number != 20) LOG('E', "Fallout of switch! Value (%d)", number);
        delete e;
        return false;
    }
    Push(e);
    dest->CheckEquipmentStrength();
    return true;
}

bool cTmpEffects::AddItem(cCharacter* source, cWorldItem* item, int32_t number, uint8_t more1, uint8_t more2) {
    if (source == nullptr || item == nullptr || Full()) return false;
    TmpEffect* e = nullptr;
    // The three numbers that take a plain TmpEffect on an item. Unlike the door, plant and mill
    // effects, these require a source character.
    if (number == 10 || number == 14 || number == 17) e = new (std::nothrow) TmpEffect();
    if (e == nullptr) {
        if (number != 10 && number != 14 && number != 17) LOG('E', "Fallout of switch");
        return false;
    }
    e->number = static_cast<uint8_t>(number);
    e->source = source->serial;
    e->destination = item->serial;
    if (number == 10) {
        e->more1 = more1;
        e->more2 = more2;
        e->SetExpiry(12);
    } else if (number == 14) {
        e->more2 = 0;
        e->SetExpiry(5);
    } else {
        e->more1 = more1;
        e->more2 = more2;
        item->morey = 13;
        e->SetExpiry(4);
    }
    Push(e);
    return true;
}

void cTmpEffects::CheckExpired() {
    for (int32_t i = 0; i < count_;) {
        TmpEffect* e = effects_[i];
        if (!TimeReached(servertime, e->expiry)) {
            ++i;
            continue;
        }
        // Expiry may append effects; this one is found again by its pointer.
        e->Expire();
        // The index is not advanced, because another effect now stands at i. Since count_ is read
        // afresh, an effect appended by Expire is also met in this walk, and it runs at once if it
        // is already due.
        RemoveEffect(i, e);
    }
}

void cTmpEffects::ExpireForChar(const cCharacter* character) {
    if (character == nullptr) return;
    const int32_t serial = character->serial;
    for (int32_t i = 0; i < count_;) {
        TmpEffect* e = effects_[i];
        // Ends everything aimed at this character ahead of its time, but not effects it only
        // caused. Follow-ups that land on the same character are met too, so a bandage or a taming
        // runs through its remaining stages within this call.
        if (e->destination != serial || IsItemNumber(e->number)) {
            ++i;
            continue;
        }
        e->Expire();
        RemoveEffect(i, e);
    }
}

void cTmpEffects::OffAll() {
    for (int32_t i = 0; i < count_; ++i) {
        // OffAll and OnAll belong in pairs: a second OffAll in a row would take the stat changes
        // away twice. The effects and their expiry times stay in the queue in between.
        if (IsItemNumber(effects_[i]->number)) continue;
        cCharacter* ch = FindCharBySerial(effects_[i]->destination);
        if (ch != nullptr) effects_[i]->Off(ch);
    }
}

void cTmpEffects::OnAll() {
    for (int32_t i = 0; i < count_; ++i) {
        if (IsItemNumber(effects_[i]->number)) continue;
        cCharacter* ch = FindCharBySerial(effects_[i]->destination);
        if (ch != nullptr) effects_[i]->On(ch);
    }
}

// Adding.

bool AddTmpEffect(cCharacter* ch, int32_t number, uint8_t more1, uint8_t more2, uint8_t more3, int16_t duration) {
    if (ch == nullptr) return false;
    return tmpEffects.Add(ch->serial, ch->serial, number, more1, more2, more3, duration);
}

bool AddTmpEffectPair(cCharacter* source, cCharacter* destination, int32_t number, uint8_t more1, uint8_t more2,
                      uint8_t more3, int16_t duration) {
    if (source == nullptr || destination == nullptr) return false;
    if (!tmpEffects.Add(source->serial, destination->serial, number, more1, more2, more3, duration)) return false;
    // Called only when the effect was accepted. TamingEffect::Expire comes back through here for
    // each further round, so the speech repeats with every round.
    if (number == 39 && tmpEffectEntries.tamingSpeech != nullptr) tmpEffectEntries.tamingSpeech(source, destination);
    return true;
}

bool AddItemTmpEffect(cCharacter* source, cWorldItem* item, int32_t number, uint8_t more1, uint8_t more2,
                      uint8_t more3) {
    if (item == nullptr) return false;
    if (number != 13 && number != 37 && number != 38) return tmpEffects.AddItem(source, item, number, more1, more2);
    if (tmpEffects.Full()) return false;
    TmpEffect* e = nullptr;
    if (number == 13) e = new (std::nothrow) DoorCloseEffect();
    if (number == 37) e = new (std::nothrow) PlantGrowthEffect();
    if (number == 38) e = new (std::nothrow) MillEffect();
    if (e == nullptr) return false;
    e->number = static_cast<uint8_t>(number);
    // -1 stands for no source. These three effects work without one, as their Expire only hands
    // the looked-up source on, null included.
    e->source = source == nullptr ? -1 : source->serial;
    e->destination = item->serial;
    e->more1 = more1;
    e->more2 = more2;
    e->more3 = more3;
    if (number == 13) {
        // The door flag works as a switch. If it is set, it is cleared and the new effect is due
        // at once, finding nothing to close. If it is clear, it is set and the door is closed
        // after 10 seconds.
        if (item->doorOpen) {
            item->doorOpen = 0;
            e->expiry = servertime;
        } else {
            item->doorOpen = 1;
            e->SetExpiry(10);
        }
    } else if (number == 37) {
        e->SetExpiry(3600);
        // Grow reads the source from the effect, so it may be called only after the fields above
        // are filled. Values 0 and 255 in more1 both mean no growth before the hour is up.
        if (more1 != 0 && more1 != 255) static_cast<PlantGrowthEffect*>(e)->Grow(item);
    } else {
        cWorldItem* partner = MillPartner(item, more1);
        if (partner == nullptr) {
            LOG('W', "incomplete mill!");
        } else {
            e->SetExpiry(5);
            // Stage 1 sets both halves turning; stage 2 changes only the mill, and the partner
            // keeps its turning graphic until MillEffect::Expire.
            if (more2 == 1) {
                item->SetId(more1 == 1 ? 0x1921 : 0x192D);
                partner->SetId(more1 == 1 ? 0x1926 : 0x1932);
                partner->Refresh();
            } else {
                item->SetId(more1 == 1 ? 0x1925 : 0x1931);
            }
            item->Refresh();
        }
    }
    tmpEffects.Push(e);
    return true;
}

bool AddItemTmpEffect(cWorldItem* item, int32_t number, uint8_t more1, uint8_t more2, uint8_t more3) {
    return AddItemTmpEffect(nullptr, item, number, more1, more2, more3);
}

void UndoPolymorph(cCharacter* ch) {
    // The flag makes a repeated call do nothing, so a polymorph that was undone by StartIncognito
    // can still expire without harm.
    if (ch == nullptr || !ch->polymorph) return;
    SetValidBody(ch, ch->trueBody);
    ch->CheckEquipmentStrength();
    ch->polymorph = 0;
    DrawGamePlayer(ch);
}

void EndIncognito(cCharacter* ch) {
    if (ch == nullptr || !ch->incognito) return;
    SetValidBody(ch, ch->trueBody);
    ch->CheckEquipmentStrength();
    ch->skin = ch->trueSkin;
    snprintf(ch->name, sizeof ch->name, "%s", ch->trueName);
    cWorldItem* hair = nullptr;
    cWorldItem* beard = nullptr;
    FindHair(ch, hair, beard);
    RestoreHair(hair);
    RestoreHair(beard);
    DrawGamePlayer(ch);
    if (Slot(ch) >= 0) {
        cAllClients all;
        // Worn items are sent separately to each client in range, because the hair and beard have
        // just changed their graphics back.
        for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
            if (CharInVisualRangeByIndex(viewer, ch->GetIndex())) SendWornItems(all.GetSlot(), ch);
    }
    ch->incognito = 0;
}

namespace {
void ExpireFor(const cCharacter* ch) { tmpEffects.ExpireForChar(ch); }
bool ReserveFor(int32_t n) { return tmpEffects.Reserve(n); }
bool GrowFor(int32_t n) { return tmpEffects.Grow(n); }
void AddFromStore(cCharacter* ch, int32_t number, uint8_t p1, uint8_t p2, uint8_t p3, int32_t source) {
    if (ch == nullptr) return;
    // Add refuses an effect without a source, so a source that is unset or no longer exists is
    // replaced by the character itself.
    cCharacter* src = source >= 0 ? FindCharBySerial(source) : nullptr;
    tmpEffects.Add(src != nullptr ? src->serial : ch->serial, ch->serial, number, p1, p2, p3, 0);
}
void OffAllHook() { tmpEffects.OffAll(); }
void OnAllHook() { tmpEffects.OnAll(); }
}  // namespace

void InstallTmpEffectHooks() {
    // Connects the world code to the queue through plain function pointers. It must run before
    // effects are loaded or characters removed through these hooks, and repeating it only sets the
    // same pointers again.
    worldHooks.expireEffectsFor = ExpireFor;
    worldHooks.reserveEffects = ReserveFor;
    worldHooks.growEffects = GrowFor;
    worldHooks.addTmpEffect = AddFromStore;
    worldHooks.tmpEffectsOffAll = OffAllHook;
    worldHooks.tmpEffectsOnAll = OnAllHook;
    tmpEffectEntries.setRandomName = SetRandomName;
    tmpEffectEntries.startDoppelganger = [](cCharacter* model, cCharacter* target, uint8_t factor) {
        cCharStuff::StartDoppelganger(model, target, factor);
    };
    tmpEffectEntries.endDoppelganger = [](cCharacter* ch) { cCharStuff::EndDoppelganger(ch); };
}
