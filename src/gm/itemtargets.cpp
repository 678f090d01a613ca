/*
 * Carries out what a replier does to a targeted item, character or spot: dyeing, using, carving,
 * moving contents, identifying, loading a cannon, throwing and making things glow. The aim comes
 * in the TargetContext, while colours, serials and other earlier arguments wait in per-slot
 * globals. Shared helpers test reach and possession, tell the slot about a failed reach, and run
 * before the handlers that use them change anything. BladeTarget sorts its aim by model and passes
 * corpses to Carve, which chooses between human, animal and scripted results. Emptying a container
 * takes two cursors, with the source serial kept in addx between them.
 */
#include "gm/itemtargets.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/globalstate.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "interact/reach.h"
#include "interact/speech.h"
#include "map/lineofsight.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "server/TmpEff.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "skills/skills.h"
#include "society/npctriggers.h"
#include "society/triggers.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/pointer.h"
#include "world/weight.h"
#include "world/worldhooks.h"

// Holds function pointers into higher layers. Either may be null, so the callers below test
// spellName and lumberjackTarget before use.
cItemTargetEntries itemTargetEntries;

namespace {

constexpr const char* kTooFar = "That is too far away.";
constexpr const char* kNotContainer = "That is not a valid container!";
constexpr int32_t kItemSerialBase = 0x40000000;
constexpr int16_t kOwnerDepth = 50;
// Bounds the walks over contents and script lines, so that a chain without an end cannot hang the
// server.
constexpr int32_t kWalkLimit = 66665;
constexpr int32_t kUseRange = 2;
constexpr int32_t kThrowRange = 18;
// A pile of steaks never wraps the 16-bit amount.
constexpr int32_t kSteakPile = 64000;
constexpr uint8_t kLightSourceDir = 29;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }
bool NoLocation(const TargetReply& r) { return r.x == 0xFFFF || r.y == 0xFFFF; }
bool IsStaff(const cCharacter* c) { return c->HasGMRights(); }

// The double-click's reach for a targeted item; null when reached.
const char* ItemRefusal(const TargetContext& t, cWorldItem* item, int32_t range) {
    // Staff skip both reach rules, so a handler that must also hold them to a distance needs a
    // test of its own, as Carve and CannonTarget have.
    if (IsStaff(t.replier)) return nullptr;
    const char* refusal = ItemReachRefusal(t.replier, item, range);
    if (refusal == nullptr) refusal = BankReachRefusal(t.slot, item);
    return refusal;
}

// Reached, else the slot is told why.
bool ReachesItem(const TargetContext& t, cWorldItem* item, int32_t range = kUseRange) {
    const char* refusal = ItemRefusal(t, item, range);
    if (refusal == nullptr) return true;
    SysMessage(t.slot, refusal);
    return false;
}

// Something another character carries or wears is not acted on.
bool CarriedByAnother(const TargetContext& t, cWorldItem* item) {
    if (IsStaff(t.replier) || item->contSerial == -1) return false;
    // A null owner means that no character holds the item, for example when it lies in a chest on
    // the ground. That passes here, whereas HeldByOther treats it as a refusal.
    const cCharacter* owner = GetPackOwner(item, kOwnerDepth);
    return owner != nullptr && owner != t.replier;
}

// A point near the replier on its plane and in its sight.
bool ReachesPoint(const TargetContext& t, const cCoord& where, int32_t range) {
    if (IsStaff(t.replier)) return true;
    // Range is tested before sight, and both failures give the same message.
    if (where.WithinDistance(t.replier->pos, range) && LineOfSight(t.slot, t.replier->pos, where, 0)) return true;
    SysMessage(t.slot, kTooFar);
    return false;
}

bool ReachesChar(const TargetContext& t, const cCharacter* other) { return ReachesPoint(t, other->pos, kUseRange); }

// The outermost owner of an item inside something, 50 levels up.
bool HeldByOther(const TargetContext& t, cWorldItem* item) {
    if (item->contSerial == -1) return false;
    // Strict: when no owner is found the result is also true, so an item in a chest on the ground
    // counts as held by another. Staff get no exemption. An item lying loose on the ground has
    // already passed.
    return GetPackOwner(item, kOwnerDepth) != t.replier;
}

// Onto the ground at a spot, on the spot's plane.
void PutAt(cWorldItem* item, const cCoord& where) {
    // The item leaves its container first, and the plane is set separately because MoveTo takes
    // only x, y and z. Nothing is sent here; callers refresh the item when they are done with it.
    item->SetContSerial(-1);
    item->pos.plane = where.plane;
    item->MoveTo(where.x, where.y, where.z);
}

void MakeSteaks(const TargetContext& t, cWorldItem* fish) {
    // A fish in a pack has a position inside the pack: the cutter is heard.
    if (fish->contSerial == -1)
        ItemSoundEffect(fish, 0x0050);
    else
        SoundEffect(t.replier, 0x0050);
    // Four steaks for each fish, and an amount of 0 counts as one fish. 20000 fish make 80000
    // steaks, which the loop hands out as piles of 64000 and 16000.
    int32_t steaks = fish->amount > 1 ? fish->amount * 4 : 4;
    while (steaks > 0) {
        const int32_t pile = steaks > kSteakPile ? kSteakPile : steaks;
        cWorldItem* made = itemManager->SpawnItem(t.replier, pile, "#", true, 0x097A, 0, true);
        if (made == nullptr) break;
        made->pileable = 1;
        steaks -= pile;
    }
    itemManager->DeleteItem(fish);
}

// Only the bodies 0x00CF, which gives wool, and 0x00DF, which is refused, are handled. Other
// characters get no answer.
void Shear(const TargetContext& t, cCharacter* sheep) {
    const uint16_t body = sheep->GetBody();
    if (body == 0x00DF) {
        SysMessage(t.slot, "This sheep doesn't have enough wool.");
    } else if (body == 0x00CF) {
        cWorldItem* wool = itemManager->SpawnItem(t.replier, 1, "#", true, 0x0DF8, 0, true);
        if (wool != nullptr) wool->pileable = 1;
        AddTmpEffectPair(t.replier, sheep, 36, 0, 0, 0, 0);
        SysMessage(t.slot, "You shear the sheep and get some unspun wool.");
    }
}

// One row of the animal table: a function that tells how many pieces a body gives, and the item
// and message to use when that is more than zero.
struct Yield {
    int8_t (*count)(int16_t body);
    const char* name;
    uint16_t id;
    const char* text;
};
constexpr Yield kYields[] = {
    {GetCreatureCarveFeathers, "feather", 0x1BD1, "You pluck the bird and get some feathers."},
    {GetCreatureCarveRibs, "raw rib", 0x09F1, "You carve away some meat."},
    {GetCreatureCarveHides, "hide", 0x1078, "You skin the corpse and get the hides."},
    {GetCreatureCarveHides2, "hide", 0x1078, "You skin the corpse and get the hides."},
    {GetCreatureCarveWool, "unspun wool", 0x0DF8, "You skin the corpse and get some unspun wool."},
    {GetCreatureCarveBird, "raw bird", 0x09B9, "You carve away some raw bird."},
};

void CarveAnimal(const TargetContext& t, const cWorldItem* corpse) {
    // The amount of a corpse item holds the body of the creature that died, not a count.
    const int16_t body = static_cast<int16_t>(corpse->amount);
    for (const Yield& y : kYields) {
        const int8_t n = y.count(body);
        // A body may match several rows, so a bird can give both feathers and meat; rows without a
        // yield are passed over in silence.
        if (n <= 0) continue;
        if (itemManager->SpawnItem(t.replier, n, y.name, true, y.id, 0, true) == nullptr) break;
        SysMessage(t.slot, y.text);
    }
    // Done once after all rows rather than after each item.
    Weight.CalcCharWeight(t.replier);
}

void CarveBySection(const TargetContext& t, cWorldItem* corpse) {
    cScript* script = scriptSlots[SLOT_CARVE];
    if (script == nullptr) return;
    // The numbers are read first: making an item reads the item scripts.
    std::vector<int32_t> numbers;
    script->Open();
    if (script->FindNumberedSection("CARVE", corpse->carve)) {
        for (int32_t n = 0; n < kWalkLimit; ++n) {
            script->ReadTokenValue();
            // The section ends at its closing brace or at the end of the script, whichever comes
            // first. Lines other than ADDITEM are skipped.
            if (scriptToken[0] == '}' || strcmp(scriptToken, "EOF") == 0) break;
            if (strcmp(scriptToken, "ADDITEM") == 0) numbers.push_back(ReadItemNumber(scriptValue));
        }
    }
    script->Close();
    for (const int32_t number : numbers) {
        cWorldItem* item = itemManager->SpawnScriptItem(t.slot, number, true);
        if (item == nullptr) continue;
        // The result goes into the corpse, not to the carver as in CarveAnimal.
        item->SetContSerial(corpse->serial);
        // Picks a spot inside the corpse's window: x runs from 20 to 69 and y from 85 to 159.
        item->pos.x = static_cast<uint16_t>(20 + Random15() % 50);
        item->pos.y = static_cast<uint16_t>(85 + Random15() % 75);
        item->pos.z = 9;
        item->layer = 0;
        item->Refresh();
    }
}

struct Part {
    const char* format;
    uint16_t id;
};
constexpr Part kHumanParts[] = {
    {"the head of %s", 0x1DA0},     {"the heart of %s", 0x1CED},     {"the body of %s", 0x1DAD},
    {"the left arm of %s", 0x1DA1}, {"the right arm of %s", 0x1DA2}, {"the left leg of %s", 0x1DA3},
    {"the right leg of %s", 0x1DA4},
};

void CarveHuman(const TargetContext& t, cWorldItem* corpse) {
    // Widened to 64 bits so that the subtraction cannot overflow before BoundedKarma limits the
    // result.
    t.replier->karma = BoundedKarma(int64_t{t.replier->karma} - 100);
    SysMessage(t.slot, "You lost some karma!");
    MakeCriminal(t.replier);
    for (const Part& p : kHumanParts) {
        char name[kItemNameSize];
        // name2 of the corpse supplies the name in each part; the text is cut to fit
        // kItemNameSize.
        snprintf(name, sizeof name, p.format, corpse->name2);
        cWorldItem* part = itemManager->SpawnItem(t.replier, 1, name, false, p.id, 0, false);
        if (part == nullptr) break;
        // The parts go into the corpse first so that the walk below picks them up with the
        // belongings and drops everything in the same way.
        part->SetContSerial(corpse->serial);
        part->SetRandPosInCont(corpse);
        part->layer = 1;
        part->att = 5;
        part->SetOwnSerial(corpse->ownSerial);
    }
    // Collected before anything moves, because PutAt takes items out of the very contents that the
    // cursor is stepping through.
    std::vector<cWorldItem*> inside;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kWalkLimit; ++n) {
        cWorldItem* item = corpse->NextInside(cursor);
        if (item == nullptr) break;
        inside.push_back(item);
    }
    for (cWorldItem* item : inside) {
        PutAt(item, corpse->pos);
        // On the ground the items start to age, so each gets a decay time before it is shown.
        item->SetDecayTime();
        item->Refresh();
    }
    // Comes last, when the collected contents already lie on the ground and no longer belong to
    // the corpse.
    itemManager->DeleteItem(corpse);
}

void Carve(const TargetContext& t, cWorldItem* corpse) {
    if (corpse == nullptr) return;
    const int32_t distance = itemdistDeluxe(t.replier, corpse);
    // A negative distance is refused like one above 1. This applies to staff too, whom ReachesItem
    // lets through.
    if (distance < 0 || distance > 1) {
        SysMessage(t.slot, kTooFar);
        return;
    }
    if (!ReachesItem(t, corpse, 1)) return;
    t.replier->PlayAction(0x20);
    // more1 marks a corpse as already carved. It is set before any yield is made, so a second
    // attempt finds nothing.
    if (corpse->more1 != 0) {
        SysMessage(t.slot, "You carve the corpse but find nothing usefull.");
        return;
    }
    corpse->more1 = 1;
    cWorldItem* blood = itemManager->SpawnItem(t.replier, 1, "#", false, 0x122A, 0, false);
    if (blood == nullptr) return;
    PutAt(blood, corpse->pos);
    blood->movable = 2;
    blood->SetDecayTime();
    blood->Refresh();
    // A morey other than 0 selects the human parts. Otherwise a negative carve takes the yields
    // from the body tables, and a carve of 3, for instance, reads section CARVE 3 of the script.
    if (corpse->morey != 0) {
        CarveHuman(t, corpse);
    } else if (corpse->carve < 0) {
        CarveAnimal(t, corpse);
    } else {
        CarveBySection(t, corpse);
    }
}

// Serials below 0x40000000 belong to characters and are turned away before the lookup. Of the
// items, only those of type 1 are accepted as containers.
cWorldItem* ContainerOf(int32_t serial) {
    if (serial < kItemSerialBase) return nullptr;
    cWorldItem* item = FindItemBySerial(serial);
    return item != nullptr && item->type == 1 ? item : nullptr;
}

}  // namespace

void cTargets::DyeTarget(const TargetContext& t) {
    const uint32_t s = S(t.slot);
    // Both bytes at 0xFF mean that no colour was given and the dye window should ask for one.
    const bool window = addid1[s] == 0xFF && addid2[s] == 0xFF;
    uint16_t colour = static_cast<uint16_t>(addid1[s] << 8 | addid2[s]);
    if (t.item != nullptr) {
        if (window) {
            SendDyeWindow(t.slot, t.item->serial, t.item->GetId());
        } else {
            // Without dyeall, anything outside 2 to 1001 becomes 0x03E9, which is 1001 itself.
            // With dyeall the number is kept, but a colour with either of the two top bits set is
            // still not applied to an item.
            if (dyeall[s] == 0 && (colour < 2 || colour > 1001)) colour = 0x03E9;
            if ((colour & 0xC000) == 0) t.item->SetColor(colour);
        }
        t.item->Refresh();
        return;
    }
    cCharacter* c = t.character;
    if (c == nullptr) return;
    if (window) {
        SendDyeWindow(t.slot, c->serial, 0x2106);
        return;
    }
    const uint16_t body = c->GetBody();
    // Bodies 0x0190 to 0x0193 take their skin with bit 0x8000 set, so 0x03EA turns into 0x83EA.
    if (colour < 0x8000 && body >= 0x0190 && body <= 0x0193) colour = static_cast<uint16_t>(colour + 0x8000);
    // Bit 0x4000 on a body from 0x0190 to 0x03E1 turns into the fixed value 0xF000. A bare 0x8000,
    // which is what colour 0 becomes on the bodies above, leaves the skin unchanged.
    if ((colour & 0x4000) != 0 && body >= 0x0190 && body <= 0x03E1)
        colour = 0xF000;
    else if (colour == 0x8000)
        return;
    // Both fields change together, so the current skin and trueSkin do not disagree afterwards.
    c->skin = colour;
    c->trueSkin = colour;
    DrawGamePlayer(c);
}

void UseTarget(const TargetContext& t) {
    if (t.item != nullptr) {
        if (!ReachesItem(t, t.item) || CarriedByAnother(t, t.item)) return;
        Triggerwitem(t.slot, t.item, 0);
    } else if (t.character != nullptr) {
        if (!ReachesChar(t, t.character)) return;
        TriggerNpc(t.slot, t.character, 0);
    } else {
        // With neither an item nor a character, the trigger still runs, with a null item.
        Triggerwitem(t.slot, nullptr, 0);
    }
}

void cTargets::DyeTubTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    // Reach is tested before the dyeable flag, so a distant item gives the reach message and not
    // the one about cloth.
    if (item != nullptr && !ReachesItem(t, item)) return;
    if (item == nullptr || item->dyeable != 1) {
        SysMessage(t.slot, "You can only dye cloth with this.");
        return;
    }
    // Cloth must lie loose on the ground or be carried by the replier; staff are held to this as
    // well.
    if (HeldByOther(t, item)) {
        SysMessage(t.slot, "That is not yours!!");
        return;
    }
    const uint32_t s = S(t.slot);
    item->SetColor(static_cast<uint16_t>(addid1[s] << 8 | addid2[s]));
    item->Refresh();
    SoundEffect(t.replier, 0x23E);
}

void EmptyContainerTarget(const TargetContext& t) {
    const cWorldItem* source = ContainerOf(t.reply.serial);
    if (source == nullptr) {
        SysMessage(t.slot, kNotContainer);
        return;
    }
    // The serial is kept, not a pointer, since the item may be deleted before the second cursor is
    // answered. FillContainerTarget reads it back, so addx of this slot must not change in
    // between.
    addx[S(t.slot)] = source->serial;
    TargetCursor(t.slot, 72, "Select container to fill:");
}

void FillContainerTarget(const TargetContext& t) {
    cWorldItem* destination = ContainerOf(t.reply.serial);
    const int32_t sourceSerial = addx[S(t.slot)];
    cWorldItem* source = FindItemBySerial(sourceSerial);
    // Into itself or into what it holds would make a containment cycle.
    if (destination == nullptr || destination->serial == sourceSerial ||
        (source != nullptr && source->Contains(destination))) {
        SysMessage(t.slot, kNotContainer);
        return;
    }
    // The source has vanished since the first cursor; nothing is left to move and no message is
    // sent.
    if (source == nullptr) return;
    // The list is complete before the first move, because AddItem changes the contents that
    // NextInside walks.
    std::vector<cWorldItem*> moving;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kWalkLimit; ++n) {
        cWorldItem* item = source->NextInside(cursor);
        if (item == nullptr) break;
        moving.push_back(item);
    }
    for (cWorldItem* item : moving) destination->AddItem(item, -1, -1, true);
}

void cTargets::IdentifyTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr) return;
    if (!ReachesItem(t, item) || CarriedByAnother(t, item)) return;
    char text[kItemNameBufferSize + 64];
    // Bit 0x04 of movable suppresses the name line; the part about magic below still follows.
    if ((item->movable & 0x04) == 0) {
        // A name2 other than "#" is the item's real name. Copying it into name makes the
        // identification last, and GetName below already works with it.
        if (strcmp(item->name2, "#") != 0) CopyBounded(item->name, sizeof item->name, item->name2);
        char name[kItemNameBufferSize];
        item->GetName(name, sizeof name);
        snprintf(text, sizeof text, "You found that this item appears to be called: %s", name);
        SysMessage(t.slot, text);
    }
    if (item->type == 15) {
        const char* spell = nullptr;
        // Spells are numbered from 0 in groups of eight: morex 3 and morey 2 give (3 - 1) * 8 + 2
        // - 1 = 17. The entry may return null, in which case the name is left blank.
        if (itemTargetEntries.spellName != nullptr)
            spell = itemTargetEntries.spellName((item->morex - 1) * 8 + item->morey - 1);
        snprintf(text, sizeof text, "It is enchanted with the spell %s, and has %d charges remaining.",
                 spell != nullptr ? spell : "", static_cast<int>(item->morez));
        SysMessage(t.slot, text);
    } else if (item->type == 404) {
        // Type 404 keeps its charges in morex, while type 15 above keeps them in morez.
        snprintf(text, sizeof text, "It is enchanted with item identification, and has %d charges remaining.",
                 static_cast<int>(item->morex));
        SysMessage(t.slot, text);
    } else {
        SysMessage(t.slot, "This item has no hidden magical properties.");
    }
}

void ToolTarget(const TargetContext& t) {
    // Trees go on to the lumberjack entry; everything else is treated as a blade's target, so the
    // kindling branch of BladeTarget is not reached from here.
    if (!IsTreeId(t.reply.model)) {
        cTargets::BladeTarget(t);
        return;
    }
    if (!ReachesPoint(t, t.location, kUseRange)) return;
    // Chopping lives with the skills, above this layer.
    if (itemTargetEntries.lumberjackTarget != nullptr) itemTargetEntries.lumberjackTarget(t);
}

void cTargets::BladeTarget(const TargetContext& t) {
    const uint16_t model = t.reply.model;
    // Trees, logs and boards are recognised by model before the serial is looked at, so trees that
    // are part of the map and have no serial work too.
    if (IsTreeId(model)) {
        if (!ReachesPoint(t, t.location, kUseRange)) return;
        // A rider needs a different animation from someone on foot.
        t.replier->PlayAction(t.replier->onHorse ? 0x1D : 0x0D);
        SoundEffect(t.replier, 0x13E);
        cWorldItem* kindling = itemManager->SpawnItem(t.replier, 1, "#", false, 0x0DE1, 0, false);
        if (kindling == nullptr) return;
        kindling->pileable = 1;
        // The kindling lands at the replier's feet, not at the tree.
        PutAt(kindling, t.replier->pos);
        kindling->Refresh();
        SysMessage(t.slot, "You hack at the tree and produce some kindling.");
        return;
    }
    if (IsLogId(model) || IsBoardId(model)) {
        if (t.item != nullptr && (!ReachesItem(t, t.item) || CarriedByAnother(t, t.item))) return;
        cSkills::BowcraftWithBlade(t.slot);
        return;
    }
    // Serials from 1 to 0x3FFFFFFF are characters. Serial 0, the ground or a static, and item
    // serials take the branch that goes by model.
    const bool charSerial = t.reply.serial >= 1 && t.reply.serial < kItemSerialBase;
    if (!charSerial) {
        // The model comes from the client: the item itself must be what it names.
        if (IsCorpseId(model)) {
            if (t.item != nullptr && IsCorpseId(t.item->GetId())) Carve(t, t.item);
        } else if (IsFishId(model)) {
            if (t.item == nullptr || !IsFishId(t.item->GetId())) return;
            if (!ReachesItem(t, t.item) || CarriedByAnother(t, t.item)) return;
            MakeSteaks(t, t.item);
        } else {
            SysMessage(t.slot, "You can't think of a way to use your blade on that.");
        }
        return;
    }
    if (t.character == nullptr || !ReachesChar(t, t.character)) return;
    Shear(t, t.character);
}

void cTargets::CannonTarget(const TargetContext& t) {
    cWorldItem* cannon = t.item;
    if (cannon == nullptr) return;
    if (!ReachesItem(t, cannon) || CarriedByAnother(t, cannon)) return;
    const uint32_t s = S(t.slot);
    // The object chosen earlier must match the cannon's stored more value, unless addid1 is 0xFF,
    // which skips the comparison. A mismatch ends without a message.
    if (static_cast<int32_t>(cannon->GetMore()) != GetAddIdSerial(t.slot) && addid1[s] != 0xFF) return;
    // morez 0 means unloaded. The range test also holds staff, who pass the reach check above from
    // anywhere.
    if (cannon->morez == 0 && InRangeOfItem(t.slot, cannon, kUseRange)) {
        // Loading turns the cannon into a type 15 item with one charge. By the sum in
        // IdentifyTarget, morex 8 and morey 10 select spell (8 - 1) * 8 + 10 - 1 = 65.
        cannon->type = 15;
        cannon->morex = 8;
        cannon->morey = 10;
        cannon->morez = 1;
        SysMessage(t.slot, "You load the cannon.");
    } else if (cannon->more1 == 0) {
        SysMessage(t.slot, "That doesn't work in cannon.");
    } else {
        SysMessage(t.slot, "That object doesn't fit into cannon.");
    }
}

void cTargets::TriggerItemTarget(const TargetContext& t) {
    if (t.item == nullptr) return;
    if (!ReachesItem(t, t.item) || CarriedByAnother(t, t.item)) return;
    // Stored before the call, so that it is in place while the trigger runs. The last argument is
    // 1 here and 0 in UseTarget.
    t.replier->pendingTrigger = t.trigger;
    Triggerwitem(t.slot, t.item, 1);
}

void ThrowItemTarget(const TargetContext& t) {
    if (NoLocation(t.reply)) return;
    // Staff may throw beyond 18 tiles, but the line of sight below applies to them too.
    if (!IsStaff(t.replier) && !t.location.WithinDistance(t.replier->pos, kThrowRange)) {
        SysMessage(t.slot, kTooFar);
        return;
    }
    if (!LineOfSight(t.slot, t.replier->pos, t.location, 0x0E)) {
        SysMessage(t.slot, "You cannot throw the potion there!");
        return;
    }
    // The potion is found again through the serial left in the slot's id bytes. If it is gone by
    // now, the throw ends quietly.
    cWorldItem* potion = FindItemBySerial(GetAddIdSerial(t.slot));
    if (potion == nullptr) return;
    // Moved before the effect is sent, because the effect flies towards the potion and needs it at
    // its landing place. The refresh comes after both.
    PutAt(potion, t.location);
    potion->movable = 2;
    MovingEffectToItem(t.replier, potion, 0x0F, 0x0D, 0x11, 0, 0);
    potion->Refresh();
}

void cTargets::UnglowTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr) {
        SysMessage(t.slot, "no item found");
        return;
    }
    if (HeldByOther(t, item)) {
        SysMessage(t.slot, "you can't unglow items in other perons packs or hands");
        return;
    }
    // A glow of -1 ends without a message. A glow of 0, or a serial whose light item no longer
    // exists, is reported as not glowing.
    if (item->glow == -1) return;
    cWorldItem* glower = item->glow != 0 ? FindItemBySerial(item->glow) : nullptr;
    if (glower == nullptr) {
        SysMessage(t.slot, "that object doesnt glow!\n");
        return;
    }
    // Puts back the colour that GlowTarget saved, then deletes the separate light item before the
    // link to it is cleared.
    item->SetColor(item->glowColor);
    itemManager->DeleteItem(glower);
    item->glow = 0;
    item->Refresh();
    DrawChar(t.slot, t.replier, false);
    t.replier->RemoveGlowItem(item);
}

void cTargets::GlowTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr) {
        SysMessage(t.slot, "Item not found.");
        return;
    }
    if (HeldByOther(t, item)) {
        SysMessage(t.slot, "you can't create glowing items in other persons packs or hands");
        return;
    }
    if (item->glow != 0) {
        SysMessage(t.slot, "that object already glows!\n");
        return;
    }
    // Saved before it is overwritten below, since UnglowTarget restores the colour from this
    // field.
    item->glowColor = item->GetColor();
    item->SetColor(0x0099);
    // The light comes from a second, hidden item that is placed with the glowing one. Its serial
    // in item->glow is the only link by which UnglowTarget finds it.
    cWorldItem* glower =
        itemManager->SpawnItemUpdateStatus(t.slot, t.replier, 1, "glower", false, 0x1647, 0, false, true);
    if (glower == nullptr) return;
    glower->dir = kLightSourceDir;
    glower->visible = 0;
    // Taken out of the map regions before its position is overwritten directly below.
    if (mapRegions != nullptr) mapRegions->RemoveItem(glower);
    glower->layer = item->layer;
    // An item with a layer is worn, so its light sits at the replier's position and 4 higher. z
    // has 8 bits and is capped: 125 + 4 = 129 would wrap and becomes 127.
    if (item->layer != 0) {
        glower->pos = t.replier->pos;
        glower->pos.z = static_cast<int8_t>(t.replier->pos.z + 4 > 127 ? 127 : t.replier->pos.z + 4);
    } else {
        glower->pos = item->pos;
    }
    glower->priv = 0;
    item->glow = glower->serial;
    item->Refresh();
    glower->Refresh();
    DrawChar(t.slot, t.replier, false);
}
