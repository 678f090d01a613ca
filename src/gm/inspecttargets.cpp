/*
 * Shows staff the fields of a targeted object or writes single fields of it. Arguments do not come
 * with the target reply: the setters read them from per-slot globals such as addx, addid1 and
 * commandtext, which must still hold the command's values when the reply arrives.
 * InstallInspectTargets binds the callbacks to their numbers, and ItemPropertyTarget serves many
 * numbers by switching on the one in the reply. Setters for characters that change their looks
 * redraw them with DrawGamePlayer, while item setters use Refresh where clients need the item
 * again.
 */
#include "gm/inspecttargets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "interact/propertygumps.h"
#include "interact/reach.h"
#include "map/mapS.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "net/statuspackets.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kItemSerialBase = 0x40000000;
constexpr int32_t kMaxPileAmount = 64000;
// Upper bound on the pieces SetiTarget handles from one command text.
constexpr int32_t kSetiPieceLimit = 66665;
constexpr size_t kNameMax = 49;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// Text beyond 1023 characters is cut. The arguments go straight into snprintf, so each must match
// its format as a plain C type; a std::string has to be passed through c_str().
template <typename... Args>
void Tell(int32_t slot, const char* format, Args... args) {
    char text[1024];
    snprintf(text, sizeof text, format, args...);
    SysMessage(slot, text);
}

// A serial as its four bytes, most significant first.
std::string SerialBytes(int32_t serial) {
    const uint32_t v = static_cast<uint32_t>(serial);
    char text[32];
    // Bytes are not zero-padded: 0x40000A01 gives [40 0 a 1].
    snprintf(text, sizeof text, "[%x %x %x %x]", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

// Shared by callback 28 and the SETI key MOVABLE, so both store a given 3 as 2. Other values keep
// their low byte.
uint8_t StoredMovable(int32_t value) { return value == 3 ? 2 : static_cast<uint8_t>(value); }

bool IsDyeVat(uint16_t id) { return id == 0x0E27 || id == 0x0EFF || id == 0x0FAB; }

// A name that fits NAME: at most 49 characters, no control character and no
// blank at either end.
bool NameFits(const char* text) {
    const size_t n = strlen(text);
    // The zero-length test must come first, since text[n - 1] would otherwise read before the
    // start of the string.
    if (n == 0 || n > kNameMax || text[0] == ' ' || text[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // Only ASCII control codes are refused; bytes from 0x80 upwards pass.
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

void UseDye(const TargetContext& t, cWorldItem* vat) {
    if (!IsDyeVat(vat->GetId())) {
        SysMessage(t.slot, "You can only use this item on a dye vat.");
        return;
    }
    // Players reach the vat as they would to double-click it.
    if (!t.replier->HasGMRights()) {
        // The bank rule is asked only when plain reach has no objection, so the player sees one
        // reason at most.
        const char* refusal = ItemReachRefusal(t.replier, vat, 2);
        if (refusal == nullptr) refusal = BankReachRefusal(t.slot, vat);
        if (refusal != nullptr) {
            SysMessage(t.slot, refusal);
            return;
        }
    }
    SendDyeWindow(t.slot, vat->serial, vat->GetId());
}

}  // namespace

void SetIdTarget(const TargetContext& t) {
    const uint32_t s = S(t.slot);
    // addx is the high byte and addy the low one: 14 and 39 give 14 * 256 + 39 = 3623, which is
    // 0x0E27.
    const uint16_t value = static_cast<uint16_t>(addx[s] * 256 + addy[s]);
    if (t.item != nullptr) {
        t.item->SetId(value);
        t.item->Refresh();
    } else if (t.character != nullptr) {
        t.character->SetBody(value);
        // trueBody is written along with the current body, so the two agree after the change.
        t.character->trueBody = value;
        DrawGamePlayer(t.character);
    }
}

void ItemPropertyTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr) return;
    const uint32_t s = S(t.slot);
    bool refresh = false;
    // Cases that set refresh send the item again after the switch. The others store their value
    // without a redraw.
    switch (t.reply.number) {
    case 10:
        item->SetMore(static_cast<uint32_t>(GetAddIdSerial(t.slot)));
        refresh = true;
        break;
    case 28:
        item->movable = StoredMovable(addx[s]);
        refresh = true;
        break;
    // Changes nothing on the item itself; it only opens the dye window if the item is a vat the
    // replier may reach.
    case 31: UseDye(t, item); break;
    case 63: item->morex = addx[s]; break;
    case 64: item->morey = addx[s]; break;
    case 65: item->morez = addx[s]; break;
    case 66:
        item->morex = addx[s];
        item->morey = addy[s];
        item->morez = addz2[s];
        break;
    // addid1 is the mode: 0 clears bit 0x01, 1 sets it, and 3 replaces the whole byte with addid2.
    // Any other mode leaves priv alone. With priv 0x05, mode 0 leaves 0x04. This is the bit that
    // ItemInfoTarget prints as Decay.
    case 89:
        if (addid1[s] == 0) item->priv = static_cast<uint8_t>(item->priv & ~0x01);
        else if (addid1[s] == 1) item->priv = static_cast<uint8_t>(item->priv | 0x01);
        else if (addid1[s] == 3) item->priv = addid2[s];
        break;
    case 90:
        item->SetMoreB(static_cast<uint32_t>(GetAddIdSerial(t.slot)));
        refresh = true;
        break;
    case 122: item->value = addx[s]; break;
    case 123: item->restock = addx[s]; break;
    case 129:
        if (addx[s] > kMaxPileAmount || addx[s] < 0) {
            SysMessage(t.slot, "No amounts over 64k in a pile!");
            return;
        }
        item->amount2 = static_cast<int16_t>(addx[s]);
        refresh = true;
        break;
    case 133:
        item->wipe = addid1[s];
        refresh = true;
        break;
    default: break;  // 111: nothing
    }
    if (refresh) item->Refresh();
}

void ItemInfoTarget(const TargetContext& t) {
    // Serial 0 means that no world object was hit, so the model in the reply and its tile record
    // are all there is to report.
    if (t.reply.serial == 0) {
        const uint16_t model = t.reply.model;
        Tell(t.slot, "Item [Static] ID [%x]", model);
        Tell(t.slot, "ID2 [%i], Height [%i]", model, SeekTile(model).height);
        return;
    }
    cWorldItem* i = t.item;
    // A serial that does not resolve to an item, such as a character's, ends here without a
    // message.
    if (i == nullptr) return;
    Tell(t.slot,
         "Item [Dynamic] Ser %s ID [%x] Name [%s] Name2 [%s] Color [%x] Cont %s Layer [%x] Type [%d] Magic [%x] "
         "More [%x %x %x %x] Position [%i %i %i] Amount [%i] Priv [%x]",
         SerialBytes(i->serial).c_str(), i->GetId(), i->name, i->name2, i->GetColor(),
         SerialBytes(i->contSerial).c_str(), i->layer, i->type, i->movable, i->more1, i->more2, i->more3, i->more4,
         i->pos.x, i->pos.y, i->pos.z, i->amount, i->priv);
    // Milliseconds become whole seconds, so 45500 left prints as 45. A decayTime of 0 means none
    // is set and must not enter the subtraction.
    const uint32_t decaySeconds = i->decayTime == 0 ? 0 : (i->decayTime - servertime) / 1000;
    Tell(t.slot,
         "STR [%d] HP/MAX [%d/%d] Damage [%d-%d] Defence [%d] Rank [%d] SecureIt [%d] MoreXYZ [%i %i %i] "
         "Poisoned [%i] RaceHate [%i] Weight [%d] Owner [%x] Creator [%s] MadeValue [%i] Value [%i] "
         "Decaytime[%i] Decay [%i] GoodType[%i] RandomValueRate[%i]",
         i->st, i->hp, i->maxHp, i->loDamage, i->hiDamage, i->def, i->rank, i->secureIt, i->morex, i->morey,
         i->morez, i->poisoned, i->raceHate, i->weight, static_cast<uint32_t>(i->ownSerial), i->creator,
         i->madeWithSkill, i->value, static_cast<int32_t>(decaySeconds), i->priv & 0x01, i->good, i->goodValue);
}

void CharInfoTarget(const TargetContext& t) {
    const cCharacter* c = t.character;
    if (c == nullptr) return;
    Tell(t.slot,
         "Ser %s ID [%x] Name [%s] Skin [%x] Account [%x] Priv [%x %x] Position [%i %i %i] CTimeout [%i] "
         "Fame [%i] Karma [%i] Deaths [%i] Kills [%i] NPCAI [%x] NPCWANDER [%d] WEIGHT [%.2f]",
         SerialBytes(c->serial).c_str(), c->GetBody(), c->name, c->skin, static_cast<uint32_t>(c->account),
         c->priv, c->priv2, c->pos.x, c->pos.y, c->pos.z, static_cast<int32_t>(c->swingTime), c->fame, c->karma,
         c->deaths, c->kills, static_cast<uint32_t>(c->npcAiType), c->wanderMode, static_cast<double>(c->weight));
    Tell(t.slot, "Other Info: Poisoned [%i] Poison [%i] Hunger [%i] Carve[%i]", c->poisoned, c->poison, c->hunger,
         c->carve);
    StatusWindow(t.slot, c, 1);
}

// An owner of -1 stands for no owner, so it clears tamed; any other serial marks the creature as
// tamed.
void SetCharOwnerTarget(int32_t slot, cCharacter* target) {
    const int32_t owner = GetAddIdSerial(slot);
    target->SetOwnSerial(owner);
    target->tamed = owner != -1 ? 1 : 0;
}

void SetItemOwnerTarget(int32_t slot, cWorldItem* target) {
    target->SetOwnSerial(GetAddIdSerial(slot));
    // With visible other than 1 the change of owner does not affect who sees the item, so nothing
    // is sent again from here.
    if (target->visible != 1) return;
    // Shown to the owner only: each staff view decides anew.
    for (int32_t other = 0; other < now; ++other)
        if (perm[S(other)] != 0) SendItem(other, target);
}

void SetOwnerTarget(const TargetContext& t) {
    if (t.character != nullptr) SetCharOwnerTarget(t.slot, t.character);
    else if (t.item != nullptr) SetItemOwnerTarget(t.slot, t.item);
}

void TileDataTarget(const TargetContext& t) {
    // 0xFFFF in either coordinate means the reply carries no location; nothing is dumped then.
    if (t.reply.x == 0xFFFF || t.reply.y == 0xFFFF) return;
    const uint16_t model = t.reply.model;
    // Model 0 means that no static was picked, so the land tile at the location is read from the
    // map instead. Any other model is looked up directly in the tile table.
    if (model == 0) {
        uint16_t id = 0xFFFF;
        int8_t z = 0;
        if (mapList != nullptr) mapList->LandCell(t.location, id, z);
        const cLandRecord& land = SeekLand(id);
        // The record's name field may be filled to its last byte without a terminator. The extra
        // zeroed byte ends the copy, so %s stays inside it; the branch for statics does the same.
        char name[sizeof land.name + 1] = {};
        memcpy(name, land.name, sizeof land.name);
        ConsolePrintf(console, "type: map-tile\n");
        ConsolePrintf(console, "tilenum: %i\n", id);
        ConsolePrintf(console, "Flags:%08x\n", land.flags);
        ConsolePrintf(console, "TextureId:%04x\n", land.texture);
        ConsolePrintf(console, "Name:%s\n", name);
    } else {
        const cTileRecord& tile = SeekTile(model);
        char name[sizeof tile.name + 1] = {};
        memcpy(name, tile.name, sizeof tile.name);
        ConsolePrintf(console, "type: static-tile\n");
        ConsolePrintf(console, "tilenum: %i\n", model);
        ConsolePrintf(console, "Flags:%08x\n", tile.flags);
        ConsolePrintf(console, "Weight:%x\n", tile.weight);
        ConsolePrintf(console, "Layer:%x\n", tile.quality);
        // Going through uint32_t first keeps a negative animation at eight hex digits where long
        // has 64 bits.
        ConsolePrintf(console, "Anim:%lx\n", static_cast<unsigned long>(static_cast<uint32_t>(tile.animation)));
        ConsolePrintf(console, "Unknown1:%x\n", tile.unknown1);
        ConsolePrintf(console, "Unknown2:%x\n", tile.unknown2);
        ConsolePrintf(console, "Unknown3:%x\n", tile.unknown3);
        ConsolePrintf(console, "Unknown4:%x\n", tile.unknown4);
        ConsolePrintf(console, "Height:%x\n", tile.height);
        ConsolePrintf(console, "Name:%s\n", name);
    }
    SysMessage(t.slot, "Item info has been dumped to the console.");
}

void SetVisibleTarget(const TargetContext& t) {
    // One value serves both kinds of target: it lands in hidden on a character and in visible on
    // an item. Only the low byte counts, so 257 acts as 1.
    const uint8_t value = static_cast<uint8_t>(addx[S(t.slot)] & 0xFF);
    if (t.character != nullptr) {
        t.character->hidden = value;
        DrawGamePlayer(t.character);
    } else if (t.item != nullptr) {
        t.item->visible = value;
        t.item->Refresh();
    }
}

void TweakTarget(const TargetContext& t) {
    // Ground and statics have no serial and therefore no properties to edit.
    if (t.reply.serial == 0) return;
    if (t.character != nullptr) SendPropertyGump(t.slot, t.character->serial);
    else if (t.item != nullptr) SendPropertyGump(t.slot, t.item->serial);
}

void SetDirTarget(const TargetContext& t) {
    // Only the low byte is kept, and it is stored without a check that it is a valid direction.
    const uint8_t value = static_cast<uint8_t>(addx[S(t.slot)] & 0xFF);
    if (t.character != nullptr) {
        t.character->dir = value;
        DrawGamePlayer(t.character);
    } else if (t.item != nullptr) {
        t.item->dir = value;
        t.item->Refresh();
    }
}

void ShowSkillsTarget(const TargetContext& t) {
    const cCharacter* c = t.character;
    if (c == nullptr) return;
    int32_t mode = addx[S(t.slot)];
    // Modes 0 and 1 show base skills, 2 and 3 effective ones; the odd modes also list skills below
    // 10. Anything out of range falls back to 0.
    if (mode < 0 || mode > 3) mode = 0;
    const bool effective = mode >= 2;
    const bool all = mode == 1 || mode == 3;
    std::string text = c->name;
    text += effective ? "'s skills:" : "'s baseskills:";
    const int32_t length = static_cast<int32_t>(strlen(c->name));
    // Pads the heading by 31 less the name length plus 11, with that sum capped at 23. A
    // three-letter name gets 31 - 14 = 17 blanks, and a long one still gets 8, so the count never
    // turns negative before the cast to size_t.
    text.append(static_cast<size_t>(31 - std::min(length + 11, 23)), ' ');
    int32_t sum = 0;
    const int32_t count = cSkills::TrainedSkills();
    for (int32_t skill = 0; skill < count; ++skill) {
        const int32_t value = effective ? c->skill[skill] : c->baseSkill[skill];
        // Skill values are in tenths: below 10 is less than one whole point.
        if (!all && value < 10) continue;
        char line[128];
        snprintf(line, sizeof line, "%s %i", cSkills::GetSkillName(skill), value / 10);
        char cell[40];
        // Pads or cuts each entry to exactly 30 characters, so that the entries stay in step in
        // the unbroken text.
        snprintf(cell, sizeof cell, "%-30.30s", line);
        text += cell;
        // Adds the whole points as printed, so fractions are lost per skill: 487 and 256 add 48 +
        // 25 = 73, not 74. Skills left out of the list do not count.
        sum += value / 10;
    }
    char tail[32];
    snprintf(tail, sizeof tail, "sum: %i  ", sum);
    text += tail;
    SendScrollWindow(t.slot, static_cast<uint32_t>(text.size()), text.c_str());
}

// Splits at the first equals sign and compares the key exactly: upper case only, and a blank
// before the key makes it unknown. A false return comes before any write, so the item keeps its
// old value.
bool SetiAssign(cWorldItem* item, const char* piece) {
    const char* equals = strchr(piece, '=');
    if (equals == nullptr) return false;
    const std::string key(piece, static_cast<size_t>(equals - piece));
    const char* text = equals + 1;
    const int32_t value = ParseDecimalText(text);
    if (key == "AMOUNT") {
        // Checked on the full 32-bit number, before the cast to 16 bits could wrap a large amount
        // into a plausible one.
        if (value < 1 || value > kMaxPileAmount) return false;
        item->amount = static_cast<uint16_t>(value);
    } else if (key == "DECAY") {
        // Same effect as callback 89 with modes 1 and 0: any value but 0 sets the bit.
        item->priv = static_cast<uint8_t>(value != 0 ? item->priv | 0x01 : item->priv & ~0x01);
    } else if (key == "ID") {
        item->SetId(static_cast<uint16_t>(value));
    } else if (key == "MOREX") {
        item->morex = value;
    } else if (key == "MOREY") {
        item->morey = value;
    } else if (key == "MOREZ") {
        item->morez = value;
    } else if (key == "MOVABLE") {
        item->movable = StoredMovable(value);
    } else if (key == "NAME") {
        // An unfit name is refused outright rather than shortened, and the old one stays.
        if (!NameFits(text)) return false;
        CopyBounded(item->name, sizeof item->name, text);
    } else if (key == "TYPE") {
        item->type = value;
    } else {
        return false;
    }
    return true;
}

void SetiTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr) return;
    char text[kCommandTextMax + 1];
    // Works on a copy, because the loop overwrites commas with terminators and commandtext should
    // stay whole.
    CopyBounded(text, sizeof text, commandtext[S(t.slot)]);
    int32_t pieces = 0;
    char* start = text;
    while (start != nullptr && pieces < kSetiPieceLimit) {
        char* comma = strchr(start, ',');
        if (comma != nullptr) *comma = '\0';
        // A bad piece is reported and skipped, while the pieces before and after it still take
        // effect. "MOREX=5,FOO=1,TYPE=15" sets morex and type and gives one error. A trailing
        // comma leaves an empty piece, which counts as malformed, and a NAME cannot contain a
        // comma.
        if (!SetiAssign(item, start)) SysMessage(t.slot, "Malformed seti command error");
        ++pieces;
        start = comma != nullptr ? comma + 1 : nullptr;
    }
    // Sent once after all pieces, so clients see only the final state.
    item->Refresh();
}

// Must run before a cursor with one of these numbers is answered. A new property number needs both
// an entry in this list and a case in ItemPropertyTarget.
void InstallInspectTargets() {
    SetTargetCallback(7, SetIdTarget);
    for (int32_t n : {10, 28, 31, 63, 64, 65, 66, 89, 90, 111, 122, 123, 129, 133})
        SetTargetCallback(n, ItemPropertyTarget);
    SetTargetCallback(12, ItemInfoTarget);
    SetTargetCallback(13, CharInfoTarget);
    SetTargetCallback(30, SetOwnerTarget);
    SetTargetCallback(46, TileDataTarget);
    SetTargetCallback(61, SetVisibleTarget);
    SetTargetCallback(62, TweakTarget);
    SetTargetCallback(88, SetDirTarget);
    SetTargetCallback(247, ShowSkillsTarget);
    SetTargetCallback(261, SetiTarget);
}
