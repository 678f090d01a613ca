/*
 * Writes a character record as text key lines and reads such lines back into a record.
 * AppendCharKeys() compares the record with a default one and appends keys in a fixed order,
 * mostly just the values that differ. ReadCharKey() takes one key and value, tries the numbered
 * skill keys, then looks the key up in a table of handlers grouped by first letter. Many handlers
 * store a narrowed number; others go through the character's setters, so that serial tables and
 * derived fields follow the loaded value. Deadlines are stored as seconds left and turned back
 * into server time on reading. A few handlers use what an earlier key stored, so the writer's
 * order matters to them.
 */
#include "world/charkeys.h"

#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"
#include "world/worldtext.h"

namespace {

// Sizes the key name table and bounds both the writing loop and the skill numbers accepted on
// reading, so the two sides stay in step.
constexpr int32_t kSavedSkills = 52;  // skills 0..51

// Reinterprets the byte as signed, so a stored 255 is written as -1. The reader's cast back to
// uint8_t turns -1 into 255 again.
int32_t S8(uint8_t v) { return static_cast<int8_t>(v); }
int32_t S16(uint16_t v) { return static_cast<int16_t>(v); }

void Num(std::string& out, const char* key, int64_t v) { AppendKeyNumber(out, key, v); }

// Widens to 64 bits before writing, so signed fields and unsigned 32-bit fields both keep their
// value.
template <typename T>
void IfDiffers(std::string& out, const char* key, T value, T def) {
    if (value != def) Num(out, key, static_cast<int64_t>(value));
}

// The comparison uses the raw bytes and just the written number is signed; a value equal to the
// default leaves no line at all.
void IfDiffers8(std::string& out, const char* key, uint8_t value, uint8_t def) {
    if (value != def) Num(out, key, S8(value));
}

void IfDiffers16(std::string& out, const char* key, uint16_t value, uint16_t def) {
    if (value != def) Num(out, key, S16(value));
}

// Both texts must be terminated strings, since strcmp reads up to the terminator.
void TextIfDiffers(std::string& out, const char* key, const char* value, const char* def) {
    if (strcmp(value, def) != 0) AppendKeyText(out, key, value);
}

// Whole seconds from now until a deadline; 0 when passed or unset.
int64_t SecondsLeft(uint32_t deadline) {
    // Read once, so the test and the subtraction below use the same moment and the unsigned
    // difference cannot wrap between them.
    const uint32_t now = servertime;
    if (deadline == 0 || TimeReached(now, deadline)) return 0;
    // Rounds down: 1999 ms left gives 1, and 999 ms left gives 0 although the deadline has not
    // passed yet.
    return (deadline - now) / 1000u;
}

// "SKILL0" .. "SKILL51" and "SKL0" .. "SKL51", made once.
struct SkillKeyNames {
    // Eight bytes hold the longest name exactly: "SKILL51" is seven characters plus the
    // terminator. Three-digit skill numbers would need wider rows here.
    char skill[kSavedSkills][8];
    char lock[kSavedSkills][8];
    SkillKeyNames() {
        for (int32_t s = 0; s < kSavedSkills; ++s) {
            std::string a = "SKILL";
            std::string b = "SKL";
            AppendNumber(a, s);
            AppendNumber(b, s);
            // The extra byte copies the terminator along with the text.
            memcpy(skill[s], a.c_str(), a.size() + 1);
            memcpy(lock[s], b.c_str(), b.size() + 1);
        }
    }
};
// Built during static initialisation, so saving many characters does not format these names again
// for each one.
const SkillKeyNames kSkillKeys;

}  // namespace

// Appends to out without clearing it, so several blocks can share one string. The record d
// supplies the defaults and should match what a character holds before its keys are read, because
// an omitted key leaves that value in place.
void AppendCharKeys(const cCharacter& c, const cCharacter& d, std::string& out) {
    Num(out, "SERIAL", c.serial);
    // While incognito, the name field holds the disguise, so the true name is the one that is
    // saved.
    AppendKeyText(out, "NAME", c.incognito ? c.trueName : c.name);
    AppendKeyText(out, "TITLE", c.title);
    // A negative account means that no account is attached; the creation day is then left out as
    // well.
    if (c.account >= 0) {
        Num(out, "ACCOUNT", c.account);
        Num(out, "CREATIONDAY", c.creationDay);
    }
    IfDiffers(out, "GMMOVEEFF", c.gmMoveEffect, d.gmMoveEffect);
    Num(out, "GUILDTYPE", c.guildType);
    out.append(c.guildTraitor ? "GUILDTRAITOR YES\n" : "GUILDTRAITOR NO\n");
    IfDiffers(out, "QSF", c.qsfId, d.qsfId);
    IfDiffers(out, "X", c.pos.x, d.pos.x);
    IfDiffers(out, "Y", c.pos.y, d.pos.y);
    IfDiffers(out, "Z", c.pos.z, d.pos.z);
    IfDiffers(out, "DISPZ", c.dispZ, d.dispZ);
    // JAILCELL has to come before OLDX, OLDY and OLDZ: their handlers store into the cell that the
    // character's jailCell names at that moment.
    if (c.jailCell != d.jailCell) {
        Num(out, "JAILCELL", c.jailCell);
        const cCoord& was = jails[c.jailCell].formerPosition;
        Num(out, "OLDX", was.x);
        Num(out, "OLDY", was.y);
        Num(out, "OLDZ", was.z);
    }
    IfDiffers(out, "DIR", c.dir, d.dir);
    IfDiffers(out, "RACE", c.race, d.race);
    // A disguise or a polymorph is not saved as the body: the true body goes out under BODY
    // instead. A true body of 0 writes no line, so the reader's starting body stands.
    if (c.incognito || c.polymorph) {
        if (c.trueBody != 0) Num(out, "BODY", S16(c.trueBody));
    } else if (c.GetBody() != d.GetBody()) {
        Num(out, "BODY", S16(c.GetBody()));
    }
    if (c.trueBody != 0) Num(out, "XBODY", S16(c.trueBody));
    // Here incognito alone selects the true skin; a polymorphed character saves its current one.
    // Skins are tested against 0 and not against the default record.
    const uint16_t skin = c.incognito ? c.trueSkin : c.skin;
    if (skin != 0) Num(out, "SKIN", skin);
    if (c.trueSkin != 0) Num(out, "XSKIN", c.trueSkin);
    IfDiffers(out, "PRIV", c.priv, d.priv);
    IfDiffers(out, "PRIV4", c.priv4, d.priv4);
    // The order of the suffixes follows the index into priv3, and the reader maps "a" to element 0
    // up to "g" for element 6.
    static const char* const kClearanceKeys[7] = {"PRIV3a", "PRIV3b", "PRIV3c", "PRIV3d",
                                                  "PRIV3e", "PRIV3f", "PRIV3g"};
    for (int w = 0; w < 7; ++w) IfDiffers(out, kClearanceKeys[w], c.priv3[w], d.priv3[w]);
    IfDiffers(out, "STABLEMASTER", c.stableMaster, d.stableMaster);
    IfDiffers8(out, "NPCTYPE", c.npcType, d.npcType);
    IfDiffers(out, "TIME_UNUSED", c.stablingTime, d.stablingTime);
    // A cast's hold on the frozen bit ends with the cast; a world saved
    // mid-cast must not load the caster frozen for good.
    const uint8_t priv2 = c.castFroze != 0 ? static_cast<uint8_t>(c.priv2 & ~0x02) : c.priv2;
    // For example, priv2 of 0x0A held by a cast is written as 8. After Freeze() has taken the hold
    // over, castFroze is 0 and the full 10 is written.
    IfDiffers(out, "PRIV2", priv2, d.priv2);
    IfDiffers(out, "FONT", c.font, d.font);
    IfDiffers(out, "SAY", c.sayColor, d.sayColor);
    IfDiffers16(out, "EMOTE", c.emoteColor, d.emoteColor);
    IfDiffers(out, "STRENGTH", c.strength, d.strength);
    IfDiffers(out, "STRENGTH2", c.strengthGain, d.strengthGain);
    IfDiffers(out, "DEXTERITY", c.dexterity, d.dexterity);
    IfDiffers(out, "DEXTERITY2", c.dexterityGain, d.dexterityGain);
    IfDiffers(out, "INTELLIGENCE", c.intelligence, d.intelligence);
    IfDiffers(out, "INTELLIGENCE2", c.intelligenceGain, d.intelligenceGain);
    IfDiffers(out, "HITPOINTS", c.hp, d.hp);
    IfDiffers(out, "SPAWNREGION", c.spawnRegion, d.spawnRegion);
    IfDiffers(out, "STAMINA", c.stamina, d.stamina);
    IfDiffers(out, "MANA", c.mana, d.mana);
    IfDiffers8(out, "NPC", c.npc, d.npc);
    IfDiffers(out, "HOLDGOLD", c.holdGold, d.holdGold);
    IfDiffers(out, "SCRIPTNUM", c.scriptNumber, d.scriptNumber);
    IfDiffers8(out, "SHOP", c.shop, d.shop);
    IfDiffers(out, "OWN", c.ownSerial, d.ownSerial);
    IfDiffers(out, "ROBE", c.robeSerial, d.robeSerial);
    IfDiffers(out, "KARMA", c.karma, d.karma);
    IfDiffers(out, "FAME", c.fame, d.fame);
    IfDiffers(out, "KILLS", c.kills, d.kills);
    IfDiffers(out, "DEATHS", c.deaths, d.deaths);
    // A bare marker: the handler ignores the value and sets the flag, so a living character must
    // have no such line.
    if (c.dead) out.append("DEAD 1\n");
    IfDiffers(out, "FIXEDLIGHT", c.fixedLight, d.fixedLight);
    IfDiffers8(out, "SPEECH", c.speech, d.speech);
    IfDiffers(out, "TRIGGER", c.trigger, d.trigger);
    TextIfDiffers(out, "TRIGWORD", c.trigWord, d.trigWord);
    TextIfDiffers(out, "DISABLEMSG", c.disableMsg, d.disableMsg);
    if (c.cloned) out.append("CLONED\n");
    for (int32_t s = 0; s < kSavedSkills; ++s) {
        if (c.baseSkill[s] != d.baseSkill[s]) Num(out, kSkillKeys.skill[s], c.baseSkill[s]);
        if (c.skillLock[s] != d.skillLock[s]) Num(out, kSkillKeys.lock[s], c.skillLock[s]);
    }
    // One of the two keys is written in either case, because neither handler looks at a value: the
    // key itself carries the state.
    out.append(c.canTrain ? "CANTRAIN\n" : "NOTRAIN\n");
    IfDiffers(out, "TAMEDAMOUNT", c.timesTamed, d.timesTamed);
    IfDiffers(out, "ATT", c.att, d.att);
    IfDiffers(out, "DEF", c.def, d.def);
    IfDiffers(out, "LODAMAGE", c.loDamage, d.loDamage);
    IfDiffers(out, "HIDAMAGE", c.hiDamage, d.hiDamage);
    IfDiffers8(out, "WAR", c.war, d.war);
    IfDiffers8(out, "NPCWANDER", c.wanderMode, d.wanderMode);
    IfDiffers8(out, "OLDNPCWANDER", c.prevWanderMode, d.prevWanderMode);
    IfDiffers(out, "CARVE", c.carve, d.carve);
    IfDiffers(out, "FX1", c.fx1, d.fx1);
    IfDiffers(out, "FY1", c.fy1, d.fy1);
    IfDiffers(out, "FZ1", c.fz1, d.fz1);
    IfDiffers(out, "FX2", c.fx2, d.fx2);
    IfDiffers(out, "FY2", c.fy2, d.fy2);
    IfDiffers(out, "SPAWN", c.spawnSerial, d.spawnSerial);
    IfDiffers8(out, "HIDDEN", c.hidden, d.hidden);
    IfDiffers(out, "HUNGER", c.hunger, d.hunger);
    IfDiffers(out, "NPCAITYPE", c.npcAiType, d.npcAiType);
    IfDiffers(out, "SPATTACK", c.spAttack, d.spAttack);
    IfDiffers(out, "SPADELAY", c.spaDelay, d.spaDelay);
    IfDiffers(out, "TOTAME", c.toTame, d.toTame);
    // Server time means nothing after a restart, so the remaining seconds are saved. An expired
    // lifetime is written as 0 and comes back as a deadline at the load time, which keeps it due.
    if (c.lifetime != d.lifetime) Num(out, "SUMMONREMAININGSECONDS", SecondsLeft(c.lifetime));
    IfDiffers(out, "ADVOBJ", c.advObj, d.advObj);
    IfDiffers(out, "POISON", c.poison, d.poison);
    IfDiffers(out, "POISONED", c.poisoned, d.poisoned);
    IfDiffers(out, "FLEEAT", c.fleeAt, d.fleeAt);
    IfDiffers(out, "REATTACKAT", c.reattackAt, d.reattackAt);
    IfDiffers(out, "SPLIT", c.split, d.split);
    IfDiffers(out, "SPLITCHANCE", c.splitChance, d.splitChance);
    IfDiffers(out, "GUILDTOGGLE", c.guildToggle, d.guildToggle);
    IfDiffers(out, "GUILDNUMBER", c.guildNumber, d.guildNumber);
    TextIfDiffers(out, "GUILDTITLE", c.guildTitle, d.guildTitle);
    IfDiffers(out, "GUILDFEALTY", c.guildFealty, d.guildFealty);
    IfDiffers(out, "QUESTTYPE", c.questType, d.questType);
    IfDiffers(out, "QUESTDESTREGION", c.questDestRegion, d.questDestRegion);
    IfDiffers(out, "QUESTORIGREGION", c.questOrigRegion, d.questOrigRegion);
    IfDiffers(out, "QUESTBOUNTYPOSTSERIAL", c.questBountyPostSerial, d.questBountyPostSerial);
    IfDiffers(out, "QUESTBOUNTYREWARD", c.questBountyReward, d.questBountyReward);
    // Unlike the lifetime above, a jail timer with less than a second left is dropped, and the
    // character loads with no JAILTIMER line.
    const int64_t jailLeft = SecondsLeft(c.jailTimer.deadline);
    if (jailLeft != 0) Num(out, "JAILTIMER", jailLeft);
    IfDiffers(out, "GMRESTRICT", c.gmRegion, d.gmRegion);
    IfDiffers(out, "DOPPELGAENGERSERIAL", c.doppelganger, d.doppelganger);
    IfDiffers8(out, "FOOD", c.food, d.food);
    // A target that can no longer be found by serial is not saved, so a loaded character does not
    // follow a serial that was already gone.
    if (c.followTarget != -1 && FindCharBySerial(c.followTarget) != nullptr) Num(out, "FOLLOW", c.followTarget);
}

// ---- reading ----------------------------------------------------------------

namespace {

using KeyHandler = void (*)(cCharacter* c, const char* v);

// One row of the reading table. Handlers are plain function pointers, so the lambdas in the table
// must not capture anything.
struct KeyEntry {
    const char* key;
    KeyHandler handle;
};

int32_t N(const char* v) { return ReadItemNumber(v); }

// The size must be that of the destination field; the callers pass sizeof of the member array so
// that an overlong value is bounded.
void CopyText(char* field, size_t size, const char* value) { CopyBounded(field, size, value); }

// Gives the character its saved serial and files it for lookup. On refusal the record keeps the
// serial it had, and neither the table nor the counter is touched.
void ReadSerial(cCharacter* c, const char* v) {
    const int32_t serial = N(v);
    // A serial outside the characters' range is refused here, so it can
    // neither be looked up nor push the counter into the items' range; the
    // loader deletes a character left without a serial.
    if (serial < 1 || serial > kLastCharSerial) {
        LOG('E', "character serial %i is outside the characters' range, not loaded", serial);
        return;
    }
    // Finding the character itself is not a conflict: a repeated SERIAL line simply takes it out
    // of its bucket and files it again.
    const cCharacter* holder = FindCharBySerial(serial);
    if (holder != nullptr && holder != c) {
        LOG('E', "character serial %i is taken by another character, not loaded", serial);
        return;
    }
    // SetSerial() adds to the new bucket but does not leave the old one. The removal has to come
    // first, while c->serial still names the old bucket.
    if (c->serial >= 0) SerialBucketRemoveChar(BucketOf(charsp, c->serial), c);
    charManager->UpdateNextSerial(serial);
    c->SetSerial(serial);
}

// Accepts days from 0 up to today. A negative or future day becomes today, so the character's age
// does not come out negative.
void ReadCreationDay(cCharacter* c, const char* v) {
    const int32_t day = N(v);
    const int32_t today = GetDayNumber();
    if (day < 0 || day > today) {
        c->creationDay = today;
        ConsolePrintf(console, "%s: Converted old (invalid) CREATEDAY value to new one (today)\n", c->name);
    } else {
        c->creationDay = day;
    }
}

// Also marks the cell as taken, so that a jailed character's cell is in use again after loading.
void ReadJailCell(cCharacter* c, const char* v) {
    c->jailCell = static_cast<uint8_t>(N(v));
    CARRAY_AT(jails, c->jailCell).occupied = 1;
}

void ReadSpawnRegion(cCharacter* c, const char* v) {
    const int32_t n = N(v);
    // The region keeps its number only if the hook exists and accepts it; otherwise the character
    // ends up with region 0.
    const bool known = worldHooks.spawnRegionAddOne != nullptr && worldHooks.spawnRegionAddOne(n);
    c->spawnRegion = known ? n : 0;
}

void ReadSpawn(cCharacter* c, const char* v) {
    const int32_t serial = N(v);
    // The setter refuses values below -1 and changes nothing in that case, so the field is put to
    // "none" here.
    if (!c->SetSpawnSerial(serial)) {
        LOG('E', "Invalid Spawn serial:%i NPC-serial:%i name:%s, reset spawn value to -1\n", serial, c->serial,
            c->name);
        c->spawnSerial = -1;
    }
}

// Serves both OWN and OWNER. SetOwnSerial() compares the owner with the character's own serial to
// derive the tamed flag, so SERIAL should be read before it, as the writer arranges.
void ReadOwner(cCharacter* c, const char* v) { c->SetOwnSerial(N(v)); }

// Builds a row whose handler narrows the number to the field's type without a range check. With
// uint16_t, for instance, -1 is stored as 65535. Fields with limits, links or side effects need a
// handler of their own.
#define INT_KEY(KEY, FIELD, TYPE) {KEY, [](cCharacter* c, const char* v) { c->FIELD = static_cast<TYPE>(N(v)); }}

// The rows need no sorting, since LetterIndex groups them. If a key appeared twice, the earlier
// row would win.
const KeyEntry kCharKeys[] = {
    {"ACCOUNT", [](cCharacter* c, const char* v) { c->account = N(v); }},
    INT_KEY("ADVOBJ", advObj, int32_t),
    INT_KEY("ATT", att, int32_t),
    {"BODY", [](cCharacter* c, const char* v) { c->SetBody(static_cast<uint16_t>(N(v))); }},
    {"CANTRAIN", [](cCharacter* c, const char*) { c->canTrain = 1; }},
    INT_KEY("CARVE", carve, int32_t),
    {"CLONED", [](cCharacter* c, const char*) { c->cloned = 1; }},
    {"CREATIONDAY", ReadCreationDay},
    {"DEAD", [](cCharacter* c, const char*) { c->dead = 1; }},
    INT_KEY("DEATHS", deaths, int32_t),
    INT_KEY("DEF", def, int32_t),
    {"DEXTERITY", [](cCharacter* c, const char* v) { c->SetBaseDexterity(static_cast<int16_t>(N(v))); }},
    INT_KEY("DEXTERITY2", dexterityGain, int16_t),
    INT_KEY("DIR", dir, uint8_t),
    {"DISABLED", [](cCharacter* c, const char* v) { c->disabledUntil = servertime + static_cast<uint32_t>(N(v)) * 1000u; }},
    {"DISABLEMSG", [](cCharacter* c, const char* v) { CopyText(c->disableMsg, sizeof c->disableMsg, v); }},
    INT_KEY("DISPZ", dispZ, int8_t),
    INT_KEY("DOPPELGAENGERSERIAL", doppelganger, int32_t),
    INT_KEY("EMOTE", emoteColor, uint16_t),
    INT_KEY("FIXEDLIGHT", fixedLight, uint8_t),
    INT_KEY("FLEEAT", fleeAt, int16_t),
    INT_KEY("FOLLOW", followTarget, int32_t),
    INT_KEY("FONT", font, uint8_t),
    INT_KEY("FOOD", food, uint8_t),
    INT_KEY("FX1", fx1, int32_t),
    INT_KEY("FX2", fx2, int32_t),
    INT_KEY("FY1", fy1, int32_t),
    INT_KEY("FY2", fy2, int32_t),
    INT_KEY("FZ1", fz1, int8_t),
    INT_KEY("GMMOVEEFF", gmMoveEffect, int32_t),
    INT_KEY("GMRESTRICT", gmRegion, uint8_t),
    INT_KEY("GUILDFEALTY", guildFealty, int32_t),
    INT_KEY("GUILDNUMBER", guildNumber, int32_t),
    {"GUILDTITLE", [](cCharacter* c, const char* v) { CopyText(c->guildTitle, sizeof c->guildTitle, v); }},
    INT_KEY("GUILDTOGGLE", guildToggle, int32_t),
    {"GUILDTRAITOR", [](cCharacter* c, const char* v) { c->guildTraitor = strcmp(v, "YES") == 0 ? 1 : 0; }},
    {"GUILDTYPE",
     [](cCharacter* c, const char* v) {
         const int32_t t = N(v);
         // Guild types run from -1 to 2; a number outside that range is read as -1, the value
         // Init() sets.
         c->guildType = static_cast<int16_t>(t < -1 || t > 2 ? -1 : t);
     }},
    {"HIDDEN", [](cCharacter* c, const char* v) { c->hidden = static_cast<uint8_t>(N(v)); }},
    {"HITPOINTS", [](cCharacter* c, const char* v) { c->SetHp(N(v)); }},
    INT_KEY("HOLDGOLD", holdGold, int32_t),
    {"HUNGER",
     [](cCharacter* c, const char* v) {
         const int32_t h = N(v);
         // Hunger is held within 0 to 6: a saved 9 becomes 6 and a saved -2 becomes 0.
         c->hunger = h < 0 ? 0 : (h > 6 ? 6 : h);
     }},
    {"INTELLIGENCE", [](cCharacter* c, const char* v) { c->SetBaseIntelligence(static_cast<int16_t>(N(v))); }},
    INT_KEY("INTELLIGENCE2", intelligenceGain, int16_t),
    {"JAILCELL", ReadJailCell},
    {"JAILTIMER", [](cCharacter* c, const char* v) { c->jailTimer.SetSeconds(static_cast<uint32_t>(N(v))); }},
    INT_KEY("KILLS", kills, int32_t),
    INT_KEY("MANA", mana, int32_t),
    INT_KEY("NPC", npc, uint8_t),
    {"NPCAITYPE", [](cCharacter* c, const char* v) { c->SetNpcAiType(N(v)); }},
    INT_KEY("NPCTYPE", npcType, uint8_t),
    INT_KEY("NPCWANDER", wanderMode, uint8_t),
    {"NOTRAIN", [](cCharacter* c, const char*) { c->canTrain = 0; }},
    {"OLDNPCWANDER", [](cCharacter* c, const char* v) { c->prevWanderMode = static_cast<uint8_t>(N(v)); }},
    {"OLDX", [](cCharacter* c, const char* v) { CARRAY_AT(jails, c->jailCell).formerPosition.x = static_cast<uint16_t>(N(v)); }},
    {"OLDY", [](cCharacter* c, const char* v) { CARRAY_AT(jails, c->jailCell).formerPosition.y = static_cast<uint16_t>(N(v)); }},
    {"OLDZ", [](cCharacter* c, const char* v) { CARRAY_AT(jails, c->jailCell).formerPosition.z = static_cast<int8_t>(N(v)); }},
    {"OWN", ReadOwner},
    {"OWNER", ReadOwner},
    INT_KEY("POISONED", poisoned, int32_t),
    INT_KEY("PRIV", priv, uint8_t),
    INT_KEY("PRIV2", priv2, uint8_t),
    INT_KEY("PRIV3a", priv3[0], int32_t),
    INT_KEY("PRIV3b", priv3[1], int32_t),
    INT_KEY("PRIV3c", priv3[2], int32_t),
    INT_KEY("PRIV3d", priv3[3], int32_t),
    INT_KEY("PRIV3e", priv3[4], int32_t),
    INT_KEY("PRIV3f", priv3[5], int32_t),
    INT_KEY("PRIV3g", priv3[6], int32_t),
    INT_KEY("PRIV4", priv4, uint8_t),
    INT_KEY("QSF", qsfId, int32_t),
    INT_KEY("QUESTBOUNTYPOSTSERIAL", questBountyPostSerial, int32_t),
    INT_KEY("QUESTBOUNTYREWARD", questBountyReward, int32_t),
    INT_KEY("QUESTDESTREGION", questDestRegion, int32_t),
    INT_KEY("QUESTORIGREGION", questOrigRegion, int32_t),
    INT_KEY("QUESTTYPE", questType, int32_t),
    INT_KEY("RACE", race, int32_t),
    INT_KEY("REATTACKAT", reattackAt, int16_t),
    INT_KEY("ROBE", robeSerial, int32_t),
    INT_KEY("SAY", sayColor, uint16_t),
    INT_KEY("SCRIPTNUM", scriptNumber, int32_t),
    {"SERIAL", ReadSerial},
    INT_KEY("SHOP", shop, uint8_t),
    INT_KEY("SKIN", skin, uint16_t),
    INT_KEY("SPADELAY", spaDelay, int32_t),
    INT_KEY("SPATTACK", spAttack, int32_t),
    {"SPAWN", ReadSpawn},
    {"SPAWNREGION", ReadSpawnRegion},
    INT_KEY("SPEECH", speech, uint8_t),
    INT_KEY("SPLIT", split, int32_t),
    INT_KEY("SPLITCHANCE", splitChance, int32_t),
    INT_KEY("STABLEMASTER", stableMaster, int32_t),
    {"STAMINA", [](cCharacter* c, const char* v) { c->SetStamina(N(v)); }},
    {"STRENGTH", [](cCharacter* c, const char* v) { c->SetBaseStrength(static_cast<int16_t>(N(v))); }},
    INT_KEY("STRENGTH2", strengthGain, int16_t),
    {"SUMMONREMAININGSECONDS", [](cCharacter* c, const char* v) { c->lifetime = servertime + static_cast<uint32_t>(N(v)) * 1000u; }},
    INT_KEY("TAMEDAMOUNT", timesTamed, uint8_t),
    INT_KEY("TIME_UNUSED", stablingTime, int32_t),
    INT_KEY("TOTAME", toTame, int32_t),
    INT_KEY("TRIGGER", trigger, int32_t),
    {"TRIGWORD", [](cCharacter* c, const char* v) { CopyText(c->trigWord, sizeof c->trigWord, v); }},
    INT_KEY("WAR", war, uint8_t),
    INT_KEY("X", pos.x, uint16_t),
    INT_KEY("XBODY", trueBody, uint16_t),
    INT_KEY("XSKIN", trueSkin, uint16_t),
    INT_KEY("Y", pos.y, uint16_t),
    {"Z",
     [](cCharacter* c, const char* v) {
         c->pos.z = static_cast<int8_t>(N(v));
         // The display height follows the real one by default. A DISPZ line therefore has to come
         // after Z to have an effect, which is the order the writer uses.
         c->dispZ = c->pos.z;
     }},
};

#undef INT_KEY

// The entries grouped by the first letter of their key.
struct LetterIndex {
    // The entries of letter l lie in order[first[l]] up to, but not including, order[first[l +
    // 1]]. The 257th element gives byte 255 an end as well.
    uint16_t first[257];
    uint16_t order[sizeof kCharKeys / sizeof kCharKeys[0]];
    LetterIndex() {
        // A counting sort: count the keys per first byte, sum the counts into start positions,
        // then place each row number. The three keys in A, for example, give first['A'] = 0 and
        // first['B'] = 3.
        uint16_t count[256] = {};
        for (const KeyEntry& e : kCharKeys) ++count[static_cast<unsigned char>(e.key[0])];
        first[0] = 0;
        for (int c = 0; c < 256; ++c) first[c + 1] = static_cast<uint16_t>(first[c] + count[c]);
        // The placing loop advances these copies, so that first keeps the starts needed for
        // lookup.
        uint16_t next[256];
        for (int c = 0; c < 256; ++c) next[c] = first[c];
        uint16_t i = 0;
        for (const KeyEntry& e : kCharKeys) order[next[static_cast<unsigned char>(e.key[0])]++] = i++;
    }
};

// Handles SKILLn and SKLn. True means that the token is used up, even if its number is bad and
// nothing was stored; false lets the caller search the table.
bool ReadSkillKey(cCharacter* c, const char* token, const char* v) {
    const char* digits;
    bool lock;
    if (strncmp(token, "SKILL", 5) == 0) {
        digits = token + 5;
        lock = false;
    } else if (strncmp(token, "SKL", 3) == 0) {
        digits = token + 3;
        lock = true;
    } else {
        return false;
    }
    // Without a digit after the prefix this is not a numbered skill key, so the table gets its
    // turn.
    if (*digits < '0' || *digits > '9') return false;
    int32_t n = 0;
    for (const char* p = digits; *p != 0; ++p) {
        // The limit on n also prevents overflow: the largest value that can still be extended is
        // 1000, which gives at most 10009, and the next digit ends the loop.
        if (*p < '0' || *p > '9' || n > 1000) return true;  // not a skill number: ignored
        n = n * 10 + (*p - '0');
    }
    // Skill numbers from 52 on are swallowed without a store, which keeps the writes below inside
    // the saved range.
    if (n >= kSavedSkills) return true;
    if (lock) {
        c->skillLock[n] = static_cast<uint8_t>(N(v));
    } else {
        c->baseSkill[n] = static_cast<uint16_t>(N(v));
        // The working skill value depends on the base, so it is refreshed at once, through the
        // hook if there is one and otherwise as a plain copy.
        if (worldHooks.updateSkillLevel != nullptr)
            worldHooks.updateSkillLevel(c, n);
        else
            c->skill[n] = c->baseSkill[n];
    }
    return true;
}

}  // namespace

// Keys are matched exactly, including upper and lower case. A null character, a null token or an
// empty token counts as unknown.
bool ReadCharKey(cCharacter* c, const char* token, const char* value) {
    if (c == nullptr || token == nullptr || token[0] == 0) return false;
    // Handlers may rely on a non-null value; GUILDTRAITOR, for one, passes it straight to strcmp.
    if (value == nullptr) value = "";
    // Built on the first call that gets this far and then shared by later calls.
    static const LetterIndex index;
    // SERIAL, SKIN, SPAWN and the other S keys come back as false from here and go on to the
    // table.
    if (token[0] == 'S' && ReadSkillKey(c, token, value)) return true;
    // The cast keeps bytes above 127 from becoming negative indexes.
    const unsigned char l = static_cast<unsigned char>(token[0]);
    // For a byte that starts no key both bounds are equal, so the loop does not run.
    for (uint16_t k = index.first[l]; k < index.first[l + 1]; ++k) {
        const KeyEntry& entry = kCharKeys[index.order[k]];
        if (strcmp(entry.key, token) == 0) {
            entry.handle(c, value);
            return true;
        }
    }
    return false;
}
