/*
 * Turns a double-click packet into an action on a character or an item. The serial decides the
 * path: characters get a ride, a pack, a dismount or a paperdoll, while items pass a chain of
 * refusals (use delay, reach, ownership, trade, corpse, secured chest, ghost, worn by another)
 * before anything happens. An item that survives fires its trigger, gets a target cursor or is
 * used by its TYPE, and a TYPE with no use of its own goes on to the graphic. The order of the
 * refusals matters, because some steps have side effects such as arming the delay or marking a
 * criminal. Some uses go through the shared entry table useEntries, which is filled during static
 * initialization.
 */
#include "interact/dbl_single_click.h"

#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "interact/books.h"
#include "interact/menus.h"
#include "interact/potions.h"
#include "interact/reach.h"
#include "interact/runebook.h"
#include "interact/scriptgumps.h"
#include "interact/usebygraphic.h"
#include "magic/magic.h"
#include "magic/spellmanager.h"
#include "net/SndPkg.h"
#include "net/dispatch.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/entries.h"
#include "net/itempackets.h"
#include "net/packetbuilder.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "net/tradewindows.h"
#include "server/doors.h"
#include "server/mounts.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "society/boats.h"
#include "society/guildstones.h"
#include "society/houseregister.h"
#include "society/houses.h"
#include "society/parties.h"
#include "society/triggers.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"

// Defined ahead of the start-up object at the end, since objects in one source file are
// constructed in the order they are defined and that object fills this table.
cUseEntries useEntries;

namespace {

constexpr const char* kNotAvailable = "That is not available yet.";
// Limit passed to the searches that climb from an item through its containers to the outermost one
// or to the owner.
constexpr int16_t kPackDepth = 50;
// One command byte, four serial bytes, sixty title bytes and one last byte: 1 + 4 + 60 + 1 = 66.
constexpr uint32_t kPaperdollSize = 66;
constexpr uint32_t kPaperdollTitle = 60;

const uint8_t* Row(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data(); }

// High byte first, as the client expects: 0x139D is written as 0x13, 0x9D. Bits above the low
// sixteen are dropped.
void Put16(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}

// The builder takes the command byte on its own, so the data starts at image + 1 and is one byte
// shorter than the packet. The length must therefore be at least 1.
void SendFixed(int32_t slot, const uint8_t* image, uint16_t length) {
    packetBuilder.StartPacketConstruction(image[0], length);
    packetBuilder.AddPacketData(image + 1, static_cast<uint16_t>(length - 1));
    packetBuilder.finishpacket(slot);
}

// The format must hold exactly one integer conversion. Text longer than 127 characters is cut.
void Say(int32_t slot, const char* format, int32_t value) {
    char text[128];
    snprintf(text, sizeof text, format, value);
    SysMessage(slot, text);
}

// These three tests split contSerial into ranges that do not overlap: zero or less is the ground,
// 1 to 0x3FFFFFFF a character, 0x40000000 and up another item. Exactly one of them holds for an
// item.
bool OnGround(const cWorldItem* item) { return item->contSerial <= 0; }
bool InsideItem(const cWorldItem* item) { return item->contSerial >= 0x40000000; }
bool OnCharacter(const cWorldItem* item) { return item->contSerial > 0 && item->contSerial < 0x40000000; }

// Directly in the backpack or in the hand of layer 1.
bool InPackOrHand(const cCharacter* user, const cWorldItem* pack, const cWorldItem* item) {
    // The layer test alone would not do, because an item keeps its layer when it is taken off; it
    // has to be worn as well.
    return pack->ContainsDirectly(item) || (user->IsWearing(item) && item->layer == 1);
}

// Every live item of the world in turn.
template <typename Visit>
void ForEachItem(Visit visit) {
    if (itemManager == nullptr) return;
    // The count is read once, so items appended while the visits run are not visited. Entries may
    // be null or deleted, hence the test in the loop.
    const int32_t count = itemManager->GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        cWorldItem* item = itemManager->GetItem(i);
        if (item != nullptr && item->deleted == 0 && item->serial >= 0x40000000) visit(item);
    }
}

// Toggles each item of the lift type between two states kept in morez, moving it 17 up or down.
// With low 1 and high 2, an item at z 5 with morez 1 goes to z 22 and morez 2, and the next pull
// brings it back. Items are judged one by one, so lifts in opposite states swap places.
void HeightSwitch(int32_t liftType, int32_t low, int32_t high) {
    ForEachItem([&](cWorldItem* item) {
        if (item->type != liftType) return;
        if (item->morez == low) {
            item->morez = high;
            item->pos.z = static_cast<int8_t>(item->pos.z + 17);
        } else if (item->morez == high) {
            item->morez = low;
            item->pos.z = static_cast<int8_t>(item->pos.z - 17);
        } else {
            // A lift in neither state is left alone and not redrawn.
            return;
        }
        item->Refresh();
    });
}

// Toggles the items whose key equals the lever's morex, morey, morez. A shown item carries the key
// in those same fields; a hidden one carries it in its three moreb bytes, with morex, morey and
// morez at zero.
void HideAndShow(const cWorldItem* lever) {
    const int32_t cx = lever->morex, cy = lever->morey, cz = lever->morez;
    // A switch of 0, 0, 0 would match nearly every item.
    if (cx == 0 && cy == 0 && cz == 0) return;
    ForEachItem([&](cWorldItem* item) {
        // The bytes are read as signed so that a negative key survives the round trip: -5 is
        // stored as 0xFB and comes back as -5.
        const int32_t b1 = static_cast<int8_t>(item->moreb1), b2 = static_cast<int8_t>(item->moreb2),
                      b3 = static_cast<int8_t>(item->moreb3);
        const bool hiddenMatch = b1 == cx && b2 == cy && b3 == cz;
        // The lever itself carries the key in the same fields, so without this exclusion it would
        // hide itself on the first pull.
        const bool shownMatch = item != lever && item->morex == cx && item->morey == cy && item->morez == cz;
        if (!hiddenMatch && !shownMatch) return;
        // Three zeros mark the hidden state, so the key is copied back and the item shown. The
        // moreb bytes keep their values, so a shown item may match both ways; this test, not the
        // kind of match, picks the direction.
        if (item->morex == 0 && item->morey == 0 && item->morez == 0) {
            item->morex = b1;
            item->morey = b2;
            item->morez = b3;
            item->visible = 0;
        } else {
            // The key has to be saved in the bytes before the fields are zeroed, or the lever
            // could not find the item again.
            item->moreb1 = static_cast<uint8_t>(item->morex);
            item->moreb2 = static_cast<uint8_t>(item->morey);
            item->moreb3 = static_cast<uint8_t>(item->morez);
            item->morex = item->morey = item->morez = 0;
            item->visible = 2;
        }
        item->Refresh();
    });
}

// Goes from the plain cases to the doubtful ones: a container on the ground nearby or worn by the
// user, then one nested in such a container, then one in somebody's pack. What is left after the
// last test is another character's container, which counts as snooping.
void ContainerRules(int32_t slot, cCharacter* user, cWorldItem* item) {
    if ((OnGround(item) && InRangeOfItem(slot, item, 2)) || user->IsWearing(item)) {
        OpenContainer(slot, item);
        return;
    }
    if (InsideItem(item)) {
        // Distance is measured to the outermost container, as that is the one with a place in the
        // world or on a body.
        cWorldItem* outer = GetOutermostContainer(item, kPackDepth);
        if (outer == nullptr) return;
        if (user->IsWearing(outer) || (OnGround(outer) && InRangeOfItem(slot, outer, 2))) {
            OpenContainer(slot, item);
            return;
        }
    }
    cCharacter* owner = GetPackOwner(item, kPackDepth);
    // Being near the owner is enough, and so is being near the item; the refusal needs both to
    // fail.
    if (!(owner != nullptr && CharInRange(user, owner, 2)) && !InRangeOfItem(slot, item, 2)) {
        SysMessage(slot, "You are too far away!");
        return;
    }
    // No snooping is involved when nobody owns the pack, when it is the user's own, when the user
    // has one of the 0x81 privilege bits, or when the carrier is a player vendor or belongs to the
    // user.
    if (owner == nullptr || owner == user || (user->priv & 0x81) != 0 || owner->IsPlayerVendor() ||
        owner->ownSerial == user->serial) {
        OpenContainer(slot, item);
        return;
    }
    useEntries.snoop(slot, user, item);
}

// Packet 0x90 and the plain 0x56.
void SendMap(int32_t slot, const cWorldItem* map, uint16_t size) {
    // The map's two corners lie packed in its more and moreb values, two 16-bit halves each, and
    // follow the serial and the gump number 0x139D. The size is sent twice, as width and height,
    // so the map is square.
    uint8_t detail[19] = {0x90};
    WriteU32BE(static_cast<uint32_t>(map->serial), detail + 1);
    Put16(detail + 5, 0x139D);
    Put16(detail + 7, map->GetMoreHigh());
    Put16(detail + 9, map->GetMoreLow());
    Put16(detail + 11, map->GetMoreBHigh());
    Put16(detail + 13, map->GetMoreBLow());
    Put16(detail + 15, size);
    Put16(detail + 17, size);
    SendFixed(slot, detail, sizeof detail);
    // Must follow the 0x90, since it refers to the map just shown by serial. Bytes 6 to 10 stay
    // zero.
    uint8_t plot[11] = {0x56};
    WriteU32BE(static_cast<uint32_t>(map->serial), plot + 1);
    plot[5] = 5;
    SendFixed(slot, plot, sizeof plot);
}

// Shows the map at 256 by 256 and then pins the spot held in morex, morey, scaled from world to
// map coordinates.
void TreasureMap(int32_t slot, const cWorldItem* map) {
    SendMap(slot, map, 256);
    const int32_t x1 = map->GetMoreHigh(), y1 = map->GetMoreLow(), x2 = map->GetMoreBHigh(), y2 = map->GetMoreBLow();
    // A map without width or height would divide by zero below. The map itself has already gone
    // out by then; just the pin is left off.
    if (x2 == x1 || y2 == y1) {
        LOG('W', "Bad script on treasure map");
        return;
    }
    uint8_t pin[11] = {0x56};
    WriteU32BE(static_cast<uint32_t>(map->serial), pin + 1);
    pin[5] = 1;
    // Multiplying before dividing keeps the precision of the integer division: with corners 1000
    // and 1400 and a spot at 1100, 100 * 256 / 400 gives 64, whereas 100 / 400 first would give 0.
    Put16(pin + 7, static_cast<uint32_t>((map->morex - x1) * 256 / (x2 - x1)));
    Put16(pin + 9, static_cast<uint32_t>((map->morey - y1) * 256 / (y2 - y1)));
    SendFixed(slot, pin, sizeof pin);
}

// The owner and the friends of the house a door is locked to pass it as a
// key holder does; the lock names the house by its serial, so this holds
// while the door stands open beside the property too.
bool LetsThrough(const cCharacter* user, const cWorldItem* door) {
    // A lock value of zero names no house, so the lookup is skipped.
    if (door->GetMore() == 0) return false;
    const cWorldItem* house = FindItemBySerial(static_cast<int32_t>(door->GetMore()));
    // The same field may hold a key number, so the item found must also have an id from 0x4000 up
    // to count as a house.
    if (house == nullptr || house->GetId() < 0x4000) return false;
    return user->IsOwnerOf(house) || GetHouseListKind(house, user->serial) == 1;
}

// Opens for whoever LetsThrough accepts or for a matching key. The door's own TYPE is not changed,
// so it stays locked for the next user.
void LockedDoor(int32_t slot, cCharacter* user, cWorldItem* door) {
    cWorldItem* pack = user->GetBackpack();
    if (pack == nullptr) {
        SysMessage(slot, "This door is locked.");
        return;
    }
    // Tested first; when it holds, the key loop below ends before its first pass.
    bool opens = LetsThrough(user, door);
    // Only keys lying directly in the backpack open it.
    int32_t cursor = 0;
    for (cWorldItem* key = pack->NextInside(cursor); key != nullptr && !opens; key = pack->NextInside(cursor))
        opens = key->type == 7 && key->GetMore() == door->GetMore();
    if (!opens) {
        SysMessage(slot, "This door is locked.");
        return;
    }
    SysMessage(slot, "You quickly unlock, use, and then relock the door.");
    // DoubleClick has already armed the use delay; clearing it lets the user act again at once
    // after the door.
    user->useDelay.Clear();
    UseDoor(slot, door);
}

void Eat(int32_t slot, cCharacter* user, cWorldItem* food) {
    // Food with this bit, the one VendorDeed reports as locked down, is refused without a message.
    if ((food->movable & 0x04) != 0) return;
    if (!user->CanEat(food) || food->GetId() == 0x0F36) {
        SysMessage(slot, "You can't eat this!");
        return;
    }
    // Besides refusing a full eater, this keeps hunger at 5 or less for the six-entry table below.
    if (user->hunger >= 6) {
        SysMessage(slot, "You are simply too full to eat any more!");
        return;
    }
    SoundEffect(user, static_cast<uint16_t>(0x3A + RandomInt(0, 2)));
    static const char* const kFeelings[] = {
        "You eat the food, but are still extremely hungry.", "You eat the food, but are still extremely hungry.",
        "After eating the food, you feel much less hungry.",  "You eat the food, and begin to feel more satiated.",
        "You feel quite full after consuming the food.",      "You are nearly stuffed, but manage to eat the food.",
    };
    // Negative hunger is read as 0, so the index runs from 0 to 5.
    SysMessage(slot, kFeelings[user->hunger < 0 ? 0 : user->hunger]);
    // Weaker or equal poison does not replace what the eater already suffers from. This is done
    // before the food is reduced, as the last piece may be gone afterwards.
    if (food->poisoned != 0 && food->poisoned > user->poisoned) {
        SysMessage(slot, "You have been poisoned!");
        SoundEffect(user, 0x246);
        user->ApplyPoison(slot, food->poisoned);
    }
    food->ReduceAmount(1);
    // Hunger counts fullness: it rises by one per meal and is kept within 0 to 6.
    user->hunger = user->hunger + 1 < 0 ? 0 : (user->hunger + 1 > 6 ? 6 : user->hunger + 1);
}

// Here morez holds the charges, morex the circle and morey the spell within it. A wand with no
// charges left does nothing.
void Wand(int32_t slot, cCharacter* user, cWorldItem* wand) {
    cWorldItem* pack = user->GetBackpack();
    if (pack == nullptr) return;
    if (!InPackOrHand(user, pack, wand)) {
        SysMessage(slot, "If you wish to use this, it must be equipped or in your backpack.");
        return;
    }
    if (wand->morez <= 0) return;
    --wand->morez;
    currenspelltype[static_cast<uint32_t>(slot)] = 2;
    // Eight spells to a circle: morex 3 and morey 5 give (3 - 1) * 8 + 5 = 21. The spell type is
    // set beforehand so that it is in place while the spell is selected.
    const bool started = cMagic::SelectSpell(slot, user, (wand->morex - 1) * 8 + wand->morey);
    // When the last charge has started a spell, the item falls back to the TYPE kept in type2 and
    // loses its spell data, so it is no longer used as a wand.
    if (started && wand->morez == 0) {
        wand->type = wand->type2;
        wand->morex = wand->morey = 0;
        wand->offSpell = 0;
    }
}

void Scroll(int32_t slot, cCharacter* user, cWorldItem* scroll) {
    cWorldItem* pack = user->GetBackpack();
    if ((scroll->movable & 0x04) != 0 || pack == nullptr) return;
    if (!pack->Contains(scroll)) {
        SysMessage(slot, "The scroll must be in your backpack to envoke its magic.");
        return;
    }
    currenspelltype[static_cast<uint32_t>(slot)] = 1;
    // The scroll is used up only when the spell could be started; a refused selection leaves it in
    // the pack.
    if (cMagic::SelectSpell(slot, user, static_cast<int16_t>(scroll->GetMoreLow()))) scroll->ReduceAmount(1);
}

void CrystalBall(int32_t slot, cCharacter* user, cWorldItem* ball) {
    static const char* const kFortunes[] = {
        "Seek out the mystic llama herder.",
        "Wherever you go, there you are.",
        "Quick! Lord Vantrel is giving away gold at the castle!",
        "Grisholm is watching you every move.",
        "The message appears to be too cloudy to make anything out of it.",
        "You have just lost five strength.. not!",
        "You're really playing a game you know",
        "You will be successful in all you do.",
        "You are a person of culture.",
        "Give me a break! How much good fortune do you expect!",
    };
    // The bounds 0 and 9 belong to the ten lines above; adding or removing a fortune means
    // changing them too.
    ItemMessage(slot, ball, kFortunes[RandomInt(0, 9)], 0);
    SoundEffect(user, 0x1EC);
}

// Unlike the casting wands, this one keeps its charges in morex.
void Fireworks(int32_t slot, cCharacter* user, cWorldItem* wand) {
    if (wand->morex == 0) {
        SysMessage(slot, "That is out of charges.");
        return;
    }
    --wand->morex;
    Say(slot, "Your wand now has %i charges left", wand->morex);
    static const uint16_t kBursts[] = {0x373A, 0x374A, 0x375A, 0x376A, 0x377A};
    int32_t rockets = 0;
    int32_t bound = 1;
    do {
        // The remainder of 11 less 5 spreads the burst over -5 to 5 tiles around the user, on each
        // axis separately.
        const int32_t x = user->pos.x + Random15() % 11 - 5;
        const int32_t y = user->pos.y + Random15() % 11 - 5;
        const int8_t z = static_cast<int8_t>(user->pos.z + 10);
        MovingEffectToPoint(user, x, y, z, 0x36, 0xE4, 17, 0, static_cast<uint8_t>(Random15() % 2));
        const uint16_t burst = kBursts[RandomInt(0, 4)];
        // The burst graphic goes out as two bytes: 0x373A becomes 0x37 and 0x3A.
        LocationEffect(x, y, z, static_cast<uint8_t>(burst >> 8), static_cast<uint8_t>(burst), 9, 0, 0);
        ++rockets;
        // The bound is drawn anew after each rocket, so the loop fires one to four: it ends after
        // the first rocket when the draw is 1, and at the latest after the fourth, as the bound
        // never exceeds 4.
        bound = Random15() % 4 + 1;
    } while (rockets < bound);
}

// Needs a house at the user's position and a key for it. The deed is deleted after the vendor
// exists, so a failed creation leaves the player the deed.
void VendorDeed(int32_t slot, cCharacter* user, cWorldItem* deed) {
    if ((deed->movable & 0x04) != 0) {
        SysMessage(slot, "That item is locked down.");
        return;
    }
    cWorldItem* house = laterEntries.findHouseAt(user->pos);
    if (house == nullptr || user->FindKeyFor(house) == nullptr) {
        SysMessage(slot, "You must be close to a house and have a key in your pack to place that.");
        return;
    }
    cCharacter* vendor = cCharStuff::AddNPCAtCoord(slot, 2117, user->pos);
    if (vendor == nullptr) {
        LOG('E', "npc-script couldnt find vendor !");
        return;
    }
    vendor->SetNpcAiType(17);
    vendor->hidden = 0;
    vendor->priv |= 0x04;
    vendor->dir = user->dir;
    vendor->wanderMode = 0;
    vendor->notoriety = 0x04;
    // Ties the vendor to the user; the same field later lets ContainerRules open its containers
    // for the owner without snooping.
    vendor->SetOwnSerial(user->serial);
    vendor->tamed = 0;
    itemManager->DeleteItem(deed);
    DrawGamePlayer(vendor);
    char text[160];
    snprintf(text, sizeof text, "Hello sir! My name is %s and i will be working for you.", vendor->name);
    NpcTalk(slot, vendor, text, false);
}

// A creature stored in a deed or a figurine comes back beside the user.
cCharacter* StoredCreature(int32_t serial, int32_t storedAs) {
    cCharacter* creature = FindCharBySerial(serial);
    // The mark must agree as well as the serial: -2 for a deed, -4 for a figurine. A creature that
    // is already out in the world has its mark cleared, so an old serial cannot pull it back.
    return creature != nullptr && creature->doppelganger == storedAs ? creature : nullptr;
}

void NpcDeed(int32_t slot, cCharacter* user, cWorldItem* deed) {
    // A morey of 1 means the deed holds an NPC. Anything else is an empty deed, which asks for one
    // to put in.
    if (deed->morey != 1) {
        TargetCursor(slot, 302, "select NPC to put into deed");
        return;
    }
    cCharacter* npc = StoredCreature(deed->morex, -2);
    if (npc == nullptr) return;
    npc->doppelganger = 0;
    npc->priv &= static_cast<uint8_t>(~0x04);
    npc->SetPosition(user->pos.x + 1, user->pos.y + 1, user->pos.z);
    npc->Unhide();
    deed->morey = 0;
    // The graphic for the emptied deed was kept in morez. The deed is not used up, and with morey
    // at 0 the next use asks for an NPC again.
    deed->SetId(static_cast<uint16_t>(deed->morez));
    deed->Refresh();
}

void Figurine(cCharacter* user, cWorldItem* figurine) {
    cCharacter* pet = StoredCreature(figurine->morex, -4);
    if (pet == nullptr) return;
    pet->doppelganger = 0;
    // The pet is assigned to whoever uses the figurine, not to an earlier owner.
    pet->SetOwnSerial(user->serial);
    pet->SetPosition(user->pos.x + 1, user->pos.y + 1, user->pos.z);
    DrawGamePlayer(pet);
    figurine->ReduceAmount(1);
}

void IdentificationWand(int32_t slot, cCharacter* user, cWorldItem* wand) {
    cWorldItem* pack = user->GetBackpack();
    if (pack == nullptr) return;
    if (!InPackOrHand(user, pack, wand)) {
        SysMessage(slot, "If you wish to use this, it must be equipped or in your backpack.");
        return;
    }
    if (wand->morex == 0) {
        SysMessage(slot, "That is out of charges.");
        return;
    }
    // The charge is taken when the cursor comes up, before anything has been chosen.
    --wand->morex;
    Say(slot, "Your wand now has %i charges left", wand->morex);
    TargetCursor(slot, 75, "What do you wish to identify?");
}

void BankCheck(int32_t slot, cCharacter* user, cWorldItem* check) {
    cWorldItem* box = user->GetBankBox(1);
    // The check must lie directly in the box; one inside a bag in the box has the bag's serial as
    // its container and is refused.
    if (box == nullptr || check->contSerial != box->serial) {
        SysMessage(slot, "Check must be in the bank box to be used!");
        return;
    }
    cWorldItem* gold = itemManager->SpawnBankGold(user, check->morex);
    if (gold != nullptr) gold->Refresh();
    SoundEffect(user, 0x37);
    itemManager->DeleteItem(check);
}

void Spellbook(int32_t slot, cCharacter* user, cWorldItem* book, int32_t kind) {
    cWorldItem* pack = user->GetBackpack();
    // A book held in layer 1 can be opened even by a character without a backpack, so the pack is
    // tested only for a book that is not worn.
    const bool worn = user->IsWearing(book) && book->layer == 1;
    if (!worn && (pack == nullptr || !pack->Contains(book))) {
        SysMessage(slot, "To open the spellbook, it needs to be equipped or in your backpack");
        return;
    }
    if (SpellManager != nullptr) SpellManager->OpenSpellbook(user, book, kind);
}

void ChangeBody(int32_t slot, cCharacter* user, uint16_t body) {
    (void)slot;
    user->SetBody(body);  // an invalid body is stored as 0x0001
    DrawGamePlayer(user);
}

void GuildItem(int32_t slot, cCharacter* user, cWorldItem* item) {
    const uint16_t id = item->GetId();
    if (id == 0x14F0 || id == 0x1869) {
        if (guildManager != nullptr) guildManager->PlaceStone(slot, user, item);
    } else if (id == 0x0ED5) {
        if (guildManager != nullptr) guildManager->ShowMenu(slot, 1);
    } else {
        char text[160];
        snprintf(text, sizeof text, "Unhandled guild item type named: %s with ID of: %X", item->name, id);
        console.Write(text);
    }
}

// The TYPE switch; a TYPE without a use goes to the graphic.
void UseByType(int32_t slot, cCharacter* user, cWorldItem* item) {
    switch (item->type) {
    case 1:
    case 63:
        // The trap goes off first and does not stop the opening; the container rules are applied
        // afterwards in either case.
        if (item->moreb1 != 0) cMagic::TrapExplode(user, item);
        ContainerRules(slot, user, item);
        // Clearing the delay that DoubleClick armed lets the player open one container after
        // another without waiting. The other branches that clear it do so to the same effect.
        user->useDelay.Clear();
        return;
    case 65:
    case 66:
        ContainerRules(slot, user, item);
        user->useDelay.Clear();
        return;
    // The first lever moves items of TYPE 3 between states 1 and 2, the second those of TYPE 5
    // between 3 and 4, so the two kinds never move each other's lifts.
    case 2: HeightSwitch(3, 1, 2); return;
    case 4: HeightSwitch(5, 3, 4); return;
    case 6: TargetCursor(slot, 2, "Select teleport target."); return;
    case 7:
        // The key's lock value is kept for the slot before the cursor goes out, so that it is at
        // hand when the target comes back.
        SetAddIdSerial(slot, static_cast<int32_t>(item->GetMore()));
        TargetCursor(slot, 11, "Select item to use the key on.");
        return;
    case 8:
    case 64:
        // A locked container still springs its trap, though it does not open.
        if (item->moreb1 != 0) cMagic::TrapExplode(user, item);
        SysMessage(slot, "This item is locked.");
        user->useDelay.Clear();
        return;
    case 9:
    case 35:
    case 36:
        Spellbook(slot, user, item, item->type == 9 ? 0 : (item->type == 35 ? 1 : 2));
        user->useDelay.Clear();
        return;
    // The map side grows by 134 for each step of morez: 0 gives 134, 1 gives 268, 2 gives 402.
    case 10: SendMap(slot, item, static_cast<uint16_t>((item->morez + 1) * 134)); return;
    case 11:
        if (bookManager != nullptr && (item->morex == 666 || item->morex == 999))
            bookManager->OpenWritableBook(slot, item, item->morex == 666 ? 1 : 0);
        else if (bookManager != nullptr)
            bookManager->OpenScriptBook(slot, item);
        user->useDelay.Clear();
        return;
    case 12:
        UseDoor(slot, item);
        user->useDelay.Clear();
        return;
    case 13: LockedDoor(slot, user, item); return;
    case 14:
        user->useDelay.Clear();
        Eat(slot, user, item);
        return;
    case 15: Wand(slot, user, item); return;
    case 16:
        if (user->dead)
            SendScriptGump(slot, 7, item);
        else
            SysMessage(slot, "You are already living!");
        return;
    case 18: CrystalBall(slot, user, item); return;
    case 19: usepotion(user, item); return;
    case 37:
    case 38:
    case 39: Scroll(slot, user, item); return;
    case 50: {
        // All three coordinates at zero mean an unmarked rune, which cannot be named.
        if (item->morex == 0 && item->morey == 0 && item->morez == 0) {
            SysMessage(slot, "That rune is not yet marked!");
            return;
        }
        cWorldItem* pack = user->GetBackpack();
        if (pack != nullptr && pack->Contains(item)) {
            user->SetSpeechPrompt(4, item);
            SysMessage(slot, "Enter new rune name.");
        } else {
            SysMessage(slot, "The rune needs to be in your backpack!");
        }
        return;
    }
    case 70:
        // Remembers which runebook the slot has open before its gump is sent.
        runebookg[static_cast<uint32_t>(slot)] = item->serial;
        SendRuneBookGump(slot, kRuneBookType, item);
        return;
    case 100: HideAndShow(item); return;
    case 101:
        // TYPE 101 and 102 are the two halves of a toggle: the first use gives the body in morex,
        // the next restores the user's true body, and the item swaps its TYPE each time.
        ChangeBody(slot, user, static_cast<uint16_t>(item->morex));
        item->type = 102;
        return;
    case 102:
        ChangeBody(slot, user, user->trueBody);
        item->type = 101;
        return;
    case 103:
        // The item is given up only if something was spawned from the list.
        if (SpawnFromItemList(slot, item->morex)) itemManager->DeleteItem(item);
        return;
    case 104: user->MoveTo(item->morex, item->morey, item->morez, true); return;
    case 105:
        SoundEffect(user, static_cast<uint16_t>(0x30 + RandomInt(0, 1)));
        item->ReduceAmount(1);
        SysMessage(slot, "Gulp !");
        return;
    case 117:
        // With any other type2 this leaves the switch and the item is used by its graphic.
        if (item->type2 != 3) break;
        if (!InRangeOfItem(slot, item, 3)) {
            SysMessage(slot, "You cant reach that!");
            return;
        }
        // Only the low byte of the graphic is compared, so 0x3ED5 counts as 0xD5.
        switch (item->GetId() & 0xFF) {
        case 0x84:
        case 0xD5:
        case 0xD4:
        case 0x89: useEntries.enterBoat(slot, user, item); return;
        default: SysMessage(slot, "That is locked."); return;
        }
    case 181: Fireworks(slot, user, item); return;
    case 185:
        // The duration in morex is in seconds and the server clock in milliseconds: 30 gives an
        // end 30000 ahead of now.
        user->smokingEndTime = servertime + static_cast<uint32_t>(item->morex) * 1000u;
        itemManager->DeleteItem(item);
        return;
    case 186:
        user->SetSpeechPrompt(5, item);
        SysMessage(slot, "Enter your new name.");
        itemManager->DeleteItem(item);
        return;
    case 202: GuildItem(slot, user, item); return;
    case 203:
        if (!user->IsOwnerOf(item) && !laterEntries.isOwnerAccount(item, user) && !user->HasGMRights()) {
            SysMessage(slot, "You can not use that.");
            return;
        }
        SetAddIdSerial(slot, item->serial);
        SendScriptGump(slot, item->morex, item);
        return;
    case 217: VendorDeed(slot, user, item); return;
    case 220: useEntries.redeedHouse(slot, item); return;
    case 222: TargetCursor(slot, 78, "Select a location in your new home!"); return;
    case 300: SysMessage(slot, "...just an empty map"); return;
    case 301: useEntries.decipher(item, slot); return;
    case 302: TreasureMap(slot, item); return;
    case 307: NpcDeed(slot, user, item); return;
    case 308: Figurine(user, item); return;
    case 327:
    case 372: FillBottlesFromKeg(item->type == 372, user, item); return;
    case 401: {
        // While time remains the ball just reports it; once the timer has run out, the next use
        // consumes one.
        const uint32_t left = user->jailTimer.SecondsLeft();
        if (left > 0) {
            char text[96];
            snprintf(text, sizeof text, "You have %i seconds left in the jail", static_cast<int32_t>(left));
            ItemMessage(slot, item, text, 0);
        } else {
            SysMessage(slot, "Crystall ball shatters..");
            item->ReduceAmount(1);
        }
        return;
    }
    case 402:
        PlaySoundEffect(user, 0x1EC);
        Say(slot, "Your karma is %i", user->karma);
        Say(slot, "Your fame is %i", user->fame);
        Say(slot, "Your Kill count is %i ", user->kills);
        Say(slot, "You died %i times.", user->deaths);
        StaticEffect(user, 0x372A, 9, 6);
        SysMessage(slot, "*The crystal ball seems to have vanished*");
        item->ReduceAmount(1);
        return;
    case 404: IdentificationWand(slot, user, item); return;
    case 405: BankCheck(slot, user, item); return;
    default: break;
    }
    // Reached by the TYPEs not listed and by a TYPE 117 without the plank's type2.
    UseByGraphic(slot, user, item);
}

// Tested before anything else for an NPC, so a body listed here is ridden and never reaches the
// pack animal or paperdoll branches of DoubleClickChar.
bool IsMountBody(uint16_t body) {
    if ((body >= 114 && body <= 122) || (body >= 177 && body <= 179) || (body >= 218 && body <= 220) ||
        (body >= 791 && body <= 794))
        return true;
    switch (body) {
    case 132: case 144: case 170: case 171: case 187: case 188: case 190: case 200: case 204: case 210:
    case 226: case 228: case 799: return true;
    default: return false;
    }
}

// A pack animal's or vendor's backpack, for the user within reach.
void OpenCarriedPack(int32_t slot, cCharacter* user, cCharacter* carrier) {
    cWorldItem* pack = carrier->GetBackpack();
    if (pack == nullptr) {
        char text[80];
        snprintf(text, sizeof text, "Pack animal %i has no backpack!\n", carrier->serial);
        console.Write(text);
        return;
    }
    // GMs may open the pack from any distance; others must stand within two tiles.
    if (!user->HasGMRights() && !user->WithinDistance(carrier, 2)) {
        SysMessage(slot, "You are too far away!");
        return;
    }
    OpenContainer(slot, pack);
}

void NotAvailable(int32_t slot) { SysMessage(slot, kNotAvailable); }

}  // namespace

void SendPaperdoll(int32_t slot, const cCharacter* character) {
    uint8_t p[kPaperdollSize] = {0x88};
    WriteU32BE(static_cast<uint32_t>(character->serial), p + 1);
    const char* title = laterEntries.complexTitle(character);
    // At most sixty bytes are copied. A shorter title is padded by the zeroed array; one of full
    // length has no zero inside its field, but byte 65 behind it is zero.
    if (title != nullptr) memcpy(p + 5, title, strnlen(title, kPaperdollTitle));
    p[65] = 0;
    SendFixed(slot, p, sizeof p);
}

// Tries its cases in order: mounts, other NPCs without a human body, player vendors, then the
// user's own dismount, and the paperdoll for whoever is left. No use delay applies to clicks on
// characters.
void DoubleClickChar(int32_t slot, int32_t serial, bool paperdoll) {
    cCharacter* target = FindCharBySerial(serial);
    if (target == nullptr) return;
    cCharacter* user = charManager ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (user == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    const uint16_t body = target->GetBody();
    if (target->npc && IsMountBody(body)) {
        // A creature carrying this mark ignores the click, with no message.
        if (target->doppelganger == -3) return;
        if (!user->WithinDistance(target, 1) && !user->HasGMRights()) {
            SysMessage(slot, "You need to get closer.");
        } else if (user->polymorph) {
            SysMessage(slot, "You cannot ride anything under polymorph effect.");
        } else if (user->dead) {
            SysMessage(slot, "You are dead and cannot do that.");
        } else if (target->war) {
            SysMessage(slot, "Your pet is in battle right now!");
        } else {
            MountCreature(slot, target);
        }
        return;
    }
    // Bodies 0x0190 to 0x0193 go on to the vendor test and the paperdoll. Among the rest, 291 and
    // 292 are pack animals, opened for their owner or a GM.
    if (target->npc && !(body >= 0x0190 && body <= 0x0193)) {
        if (body == 291 || body == 292) {
            if (target->ownSerial == user->serial || user->HasGMRights())
                OpenCarriedPack(slot, user, target);
            else
                SysMessage(slot, "That is not your beast of burden!");
        } else {
            SysMessage(slot, "You cannot open monsters paperdolls.");
        }
        return;
    }
    if (target->IsPlayerVendor()) {
        NpcTalk(slot, target, "Take a look at my goods.", false);
        if (target->GetBackpack() != nullptr) OpenCarriedPack(slot, user, target);
        return;
    }
    // A double-click on oneself tries to dismount first, and a result of 0 ends the click there. A
    // request made for the paperdoll skips this, so a rider can still open it.
    if (target == user && !paperdoll && unmounthorse(slot) == 0) return;
    SendPaperdoll(slot, target);
}

void DoubleClick(int32_t slot) {
    const uint8_t* p = Row(slot);
    // The top bit of the serial asks for the paperdoll and is masked off: 0x80000123 means the
    // paperdoll of 0x123.
    const bool paperdoll = (p[1] & 0x80) != 0;
    const int32_t serial = static_cast<int32_t>(ReadU32BE(p + 1) & 0x7FFFFFFF);
    if (serial >= 1 && serial <= 0x3FFFFFFF) {
        DoubleClickChar(slot, serial, paperdoll);
        return;
    }
    cCharacter* user = charManager ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (user == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    const bool gm = user->HasGMRights();
    if (!gm && !user->useDelay.Passed()) {
        SysMessage(slot, "You must wait to perform another action.");
        return;
    }
    // Armed before the item is looked up and checked, so a refused use costs the wait as well. The
    // branches that should not cost it clear it again. A negative setting counts as 0.
    user->useDelay.SetSeconds(static_cast<uint32_t>(srvParms.OBJECTDELAY > 0 ? srvParms.OBJECTDELAY : 0));
    cWorldItem* item = FindItemBySerial(serial);
    if (item == nullptr) return;
    user->lastUsedItem = serial;

    if (!gm) {
        const uint16_t id = item->GetId();
        const bool butte = id == 0x100A || id == 0x100B;
        // A plank keeps its own, longer reach and its own refusal.
        const bool plank = item->type == 117 && item->type2 == 3;
        // The last argument is set just for a butte or a plank lying on the ground, which are used
        // from further off than the usual two tiles.
        const char* refusal = ItemReachRefusal(user, item, 2, (butte || plank) && OnGround(item));
        // A worn bank box is reached only where the banker showed it.
        if (refusal == nullptr) refusal = BankReachRefusal(slot, item);
        if (refusal != nullptr) {
            SysMessage(slot, refusal);
            return;
        }
    }
    // Things in another character's pack are ignored without a message. TYPE 1 containers pass, so
    // that ContainerRules can decide between opening and snooping. This and the next test hold for
    // GMs too.
    if (InsideItem(item) && item->type != 1) {
        cCharacter* owner = GetPackOwner(item, kPackDepth);
        if (owner != nullptr && owner != user) return;
    }
    if (OnCharacter(item)) {
        cCharacter* wearer = FindCharBySerial(item->contSerial);
        // Of what others wear, only layer 15 and TYPE 1 containers get past this point; the layer
        // test further down still applies to them.
        if (wearer != nullptr && wearer != user && item->layer != 15 && item->type != 1) return;
    }
    // An offer stays as both parties last saw it: its bags may be looked
    // into, nothing in it is used until the trade ends.
    if (TradeHalfHolding(item) != nullptr && !(item->type == 1 && item->trigger <= 0)) {
        SysMessage(slot, "You cannot use that while it is offered in a trade.");
        return;
    }
    // Does not refuse the use: opening another's corpse reveals a hidden user and may make a
    // criminal of them, and the click then carries on.
    if (item->corpse == 1 && !user->IsOwnerOf(item) && !gm) {
        if (user->hidden & 0x01) {
            user->hidden = 0;
            DrawGamePlayer(user);
        }
        // Only a user with notoriety bit 0x04 can turn criminal here, and only over a corpse whose
        // more2 is 1. A guild relation to the owner prevents it, as does a shared party if the
        // owner has the 0x04 bit in priv4. An owner who cannot be found counts as not allied.
        if ((user->notoriety & 0x04) != 0 && item->more2 == 1) {
            const cCharacter* owner = FindCharBySerial(item->ownSerial);
            const bool allied = owner != nullptr && ((guildManager != nullptr && guildManager->GuildRelation(user, owner) != 0) ||
                                                     ((owner->priv4 & 0x04) != 0 && SameParty(user, owner)));
            if (!allied) MakeCriminal(user);
        }
    }
    if (SecuredAgainst(user, item)) {
        SysMessage(slot, "That is a secured chest!");
        return;
    }
    // Ghosts keep two uses: TYPE 16, whose gump is meant for the dead, and TYPE 104, which moves
    // the user.
    if (user->dead && item->type != 16 && item->type != 104) {
        SysMessage(slot, "You may not do that as a ghost.");
        return;
    }
    bool skipTriggers = false;
    // A layer counts only while somebody wears the item: a spellbook in the pack
    // or a ring on the floor keeps its layer and is used like anything else.
    if (!gm && item->layer != 0 && OnCharacter(item) && !user->IsWearing(item)) {
        // With ROGUE at 1, a container worn on layer 21 stays open to snooping. Its trigger and
        // the graphic's target cursor are skipped, so looking into someone's pack does not set
        // them off.
        if (item->layer == 21 && srvParms.ROGUE == 1) {
            skipTriggers = true;
        } else {
            SysMessage(slot, "You cannot use items equipped by other players.");
            return;
        }
    }
    if (!skipTriggers && slot >= 0) {
        // An item with a trigger never reaches its ordinary use: it fires, or the user is told why
        // it does not.
        if (item->trigger > 0) {
            if (item->trigType != 0) {
                SysMessage(slot, "You are not close enough to use that.");
            } else if (item->disabledUntil == 0 || TimeReached(servertime, item->disabledUntil)) {
                Triggerwitem(slot, item, 1);
            } else if (item->disableMsg != nullptr && item->disableMsg[0] != 0) {
                SysMessage(slot, item->disableMsg);
            } else {
                SysMessage(slot, "That doesnt seem to work right now.");
            }
            return;
        }
        if (IsEnvokeItem(item->GetId())) {
            TargetCursor(slot, 24, "What will you use this on?");
            return;
        }
    }
    UseByType(slot, user, item);
}

// Fills the table that the uses above call through. The lambdas bridge entries with differing
// parameters to the one plain refusal; note that decipher takes the item before the slot.
void cUseEntries::Reset() {
    sendScriptGump = SendScriptGump;
    archeryButte = [](int32_t slot, cWorldItem*) { NotAvailable(slot); };
    trainingDummy = [](int32_t slot) { NotAvailable(slot); };
    placeHouseStart = PlaceHouseStart;
    decipher = [](cWorldItem*, int32_t slot) { NotAvailable(slot); };
    snoop = [](int32_t slot, cCharacter*, cWorldItem*) { NotAvailable(slot); };
    enterBoat = EnterBoat;
    redeedHouse = RedeedHouse;
}

namespace {
// Its constructor runs before main, so the entries are in place before the first packet is
// handled.
struct UseEntriesAtStart {
    UseEntriesAtStart() { useEntries.Reset(); }
} useEntriesAtStart;
}  // namespace
