// Key lines of a saved item: only the values that differ from a freshly
// initialised item, always in the same order, so that an untouched item
// costs three lines and reads back as the defaults.
#include <cstring>

#include "core/clock.h"
#include "core/globalstate.h"
#include "world/items.h"
#include "world/worldtext.h"

namespace {

void Number(std::string& out, const char* key, int32_t value) { AppendKeyNumber(out, key, value); }

// Stored texts never carry a line end into the file.
void Text(std::string& out, const char* key, const char* value) { AppendKeyText(out, key, value); }

// Both values must have the same type, or T cannot be deduced. The value is widened from its own
// type, so an unsigned 16-bit 65535 is written as 65535; fields that need the signed form go
// through Signed16 or Signed8 instead.
template <typename T>
void IfDiffers(std::string& out, const char* key, T value, T defaultValue) {
    if (value != defaultValue) Number(out, key, static_cast<int32_t>(value));
}

// Writes the upper half of the range as negative numbers: colour 0x83EA (33770) becomes -31766.
// Casting back to 16 bits restores the same bits.
int32_t Signed16(uint16_t v) { return static_cast<int16_t>(v); }
int32_t Signed8(uint8_t v) { return static_cast<int8_t>(v); }

}  // namespace

// The item d supplies the defaults and must hold what a reader starts from, because a key left out
// stands for d's value. NAME and ID are written without a comparison, so they appear even on an
// untouched item.
void AppendItemFieldKeys(const cWorldItem& it, const cWorldItem& d, std::string& out) {
    Text(out, "NAME", it.name);
    Number(out, "ID", Signed16(it.GetId()));
    // The names are compared by content, since comparing the character arrays directly would
    // compare addresses.
    if (strcmp(it.name2, d.name2) != 0) Text(out, "NAME2", it.name2);
    IfDiffers(out, "X", it.pos.x, d.pos.x);
    IfDiffers(out, "Y", it.pos.y, d.pos.y);
    IfDiffers(out, "Z", it.pos.z, d.pos.z);
    if (it.GetColor() != d.GetColor()) Number(out, "COLOR", Signed16(it.GetColor()));
    if (it.layer != d.layer) Number(out, "LAYER", Signed8(it.layer));
    IfDiffers(out, "ITEMHAND", it.hand, d.hand);
    IfDiffers(out, "TYPE", it.type, d.type);
    IfDiffers(out, "TYPE2", it.type2, d.type2);
    if (it.offSpell != d.offSpell) Number(out, "OFFSPELL", Signed8(it.offSpell));
    // The four bytes are written as one signed number, so 0xFFFFFFFF appears as -1 and casts back
    // to the same bits.
    if (it.GetMore() != d.GetMore()) Number(out, "MORE", static_cast<int32_t>(it.GetMore()));
    if (it.GetMoreB() != d.GetMoreB()) Number(out, "MORE2", static_cast<int32_t>(it.GetMoreB()));
    IfDiffers(out, "MOREX", it.morex, d.morex);
    IfDiffers(out, "MOREY", it.morey, d.morey);
    IfDiffers(out, "MOREZ", it.morez, d.morez);
    IfDiffers(out, "AMOUNT", it.amount, d.amount);
    if (it.pileable != d.pileable) Number(out, "PILEABLE", Signed8(it.pileable));
    if (it.doorFlag != d.doorFlag) Number(out, "DOORFLAG", Signed8(it.doorFlag));
    if (it.dyeable != d.dyeable) Number(out, "DYEABLE", Signed8(it.dyeable));
    // Zero means no deadline, so nothing is written for it. Otherwise the distance from now is
    // stored, as an absolute clock value would mean nothing under another clock. The unsigned
    // subtraction survives a wrap: a deadline of 500 at clock 4294967000 gives 796. An overdue
    // deadline comes out negative.
    if (it.decayTime != 0) Number(out, "DECAYTIME", static_cast<int32_t>(it.decayTime - servertime));
    if (it.corpse != d.corpse) Number(out, "CORPSE", Signed8(it.corpse));
    IfDiffers(out, "ATT", it.att, d.att);
    IfDiffers(out, "DEF", it.def, d.def);
    IfDiffers(out, "HIDAMAGE", it.hiDamage, d.hiDamage);
    IfDiffers(out, "LODAMAGE", it.loDamage, d.loDamage);
    IfDiffers(out, "RACEHATE", it.raceHate, d.raceHate);
    IfDiffers(out, "ST", it.st, d.st);
    IfDiffers(out, "TIME_UNUSED", it.timeUnused, d.timeUnused);
    IfDiffers(out, "WEIGHT", it.weight, d.weight);
    IfDiffers(out, "HP", it.hp, d.hp);
    IfDiffers(out, "MAXHP", it.maxHp, d.maxHp);
    IfDiffers(out, "RANK", it.rank, d.rank);
    IfDiffers(out, "ST2", it.st2, d.st2);
    IfDiffers(out, "DX", it.dx, d.dx);
    IfDiffers(out, "DX2", it.dx2, d.dx2);
    IfDiffers(out, "IN", it.in, d.in);
    IfDiffers(out, "IN2", it.in2, d.in2);
    IfDiffers(out, "TRIGON", it.trigOn, d.trigOn);
    IfDiffers(out, "SPD", it.spd, d.spd);
    IfDiffers(out, "POISONED", it.poisoned, d.poisoned);
    IfDiffers(out, "WIPE", it.wipe, d.wipe);
    IfDiffers(out, "MOVABLE", it.movable, d.movable);
    IfDiffers(out, "VISIBLE", it.visible, d.visible);
    IfDiffers(out, "DIR", it.dir, d.dir);
    IfDiffers(out, "PRIV", it.priv, d.priv);
    IfDiffers(out, "VALUE", it.value, d.value);
    IfDiffers(out, "RESTOCK", it.restock, d.restock);
    IfDiffers(out, "TRIGGER", it.trigger, d.trigger);
    IfDiffers(out, "TRIGTYPE", it.trigType, d.trigType);
    IfDiffers(out, "USES", it.uses, d.uses);
    IfDiffers(out, "GOOD", it.good, d.good);
    IfDiffers(out, "SECUREIT", it.secureIt, d.secureIt);
    IfDiffers(out, "GLOW", it.glow, d.glow);
    if (it.glowColor != d.glowColor) Number(out, "GLOWBC", Signed16(it.glowColor));
    if (it.glowType != d.glowType) Number(out, "GLOWTYPE", Signed8(it.glowType));
    if (it.desc[0] != '\0') Text(out, "DESC", it.desc);
    IfDiffers(out, "LOCKDOWNMAX", it.lockDownMax, d.lockDownMax);
    IfDiffers(out, "SECUREMAX", it.secureMax, d.secureMax);
}

// SERIAL comes first, then the shared field keys, then maker, links and timers. The links are
// written as plain serials, so a reader has to resolve them to objects itself.
void AppendItemBlockKeys(const cWorldItem& it, const cWorldItem& d, std::string& out) {
    Number(out, "SERIAL", it.serial);
    AppendItemFieldKeys(it, d, out);
    if (it.creator[0] != '\0') Text(out, "CREATOR", it.creator);
    IfDiffers(out, "SK_MADE", it.madeWithSkill, d.madeWithSkill);
    IfDiffers(out, "QSF", it.qsfId, d.qsfId);
    IfDiffers(out, "CONT", it.contSerial, d.contSerial);
    IfDiffers(out, "OWNER", it.ownSerial, d.ownSerial);
    // Tested against -1, the value for no spawner, and not against d.
    if (it.spawnSerial != -1) Number(out, "SPAWN", it.spawnSerial);
    if (it.disabledUntil != d.disabledUntil) {
        // The clock is read once, so the test and the subtraction use the same moment. A later
        // second reading could pass the deadline and make the unsigned difference huge.
        const uint32_t now = servertime;
        // Whole seconds, rounded down, unlike DECAYTIME, which is not divided: 2500 left is
        // written as 2, and 999 or a deadline already reached as 0.
        const uint32_t left = TimeReached(now, it.disabledUntil) ? 0u : (it.disabledUntil - now) / 1000u;
        Number(out, "DISABLED", static_cast<int32_t>(left));
    }
    IfDiffers(out, "SPAWNREGION", it.spawnRegion, d.spawnRegion);
}
