// Dropping the item on the cursor: on the ground, onto a character (which
// is also how things are given), or into and onto items.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "interact/dbl_single_click.h"
#include "interact/dragdrop.h"
#include "interact/reach.h"
#include "magic/magic.h"
#include "magic/spellmanager.h"
#include "map/lineofsight.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/packetbuilder.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "net/tradewindows.h"
#include "server/bankgold.h"
#include "server/lighttime.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "skills/skilllevel.h"
#include "society/boardquests.h"
#include "society/guildstones.h"
#include "society/trade.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/weight.h"
#include "world/worldhooks.h"

// The single definition behind the extern in the header. The object at the end of this file calls
// Reset on it during static initialization; because that object is defined later in the same file,
// this one is already constructed by then.
cDropEntries dropEntries;

namespace {

// The refusal helpers below hand back such texts by pointer, and null stands for "no objection". A
// caller can therefore test the result and print it in one step.
constexpr const char* kTooFar = "That is too far away.";
constexpr const char* kCantSee = "You can't see that.";
constexpr const char* kNotWanted = "It doesn't appear to want the item";

// The distance a hand reaches, as for picking up.
constexpr int32_t kDropRange = 3;
// Passed as the depth argument wherever a pack owner or an outermost container is looked up, so
// both questions are asked with the same limit.
constexpr int16_t kOwnerDepth = 50;
// Graphics from this value upward are kept out of packs and containers. The test is >=, so 0x4000
// itself already counts.
constexpr uint16_t kFirstMultiId = 0x4000;
constexpr uint16_t kStrongboxId = 0x0E80;
constexpr uint16_t kRecallScrollId = 0x1F4C;
constexpr uint16_t kRuneId = 0x1F14;
constexpr uint16_t kEmptyBottleId = 0x0F0E;
constexpr int32_t kRuneBookRunes = 16;
constexpr int32_t kPackAnimalLimit = 1600;
// Stops the count in CountDirectlyInside should a container's chain of contents not come to an
// end.
constexpr int32_t kCountLimit = 66666;
// The upper end of the hunger scale as feeding uses it: a creature at 6 refuses food, and one at 5
// eats and ends at 6.
constexpr int32_t kFullHunger = 6;

// Looks the character up anew from the slot and logs when there is none. The handlers call it for
// themselves and must test for null, because they are declared in the header and can be entered
// without going through DropItem.
cCharacter* UserOf(int32_t slot) {
    cCharacter* user = cClient(slot).CurrChar();
    if (user == nullptr) LOG('C', "invalid char index <%i>\n", cClient(slot).CurrcharIndex());
    return user;
}

bool IsPackAnimal(const cCharacter* c) { return c->GetBody() == 0x0123 || c->GetBody() == 0x0124; }
// Bit 0 of state marks an item as hanging on a cursor, but not on whose. DropItem therefore also
// compares with HeldItem before it accepts a drop.
bool IsHeld(const cWorldItem* item) { return (item->state & 0x01) != 0; }
// Container serials below 0x40000000 are character serials, so a positive one in that range means
// the item is on a character. -1 (the ground) fails the first test, and serials from 0x40000000 up
// are items.
bool IsWornBy(const cWorldItem* item) { return item->contSerial > 0 && item->contSerial < 0x40000000; }

// Onto the ground where the user stands.
void AtFeet(const cCharacter* user, cWorldItem* item) {
    // The container link is cut before the item is moved, so that the coordinates are taken as a
    // place in the world. The plane is set separately because MoveTo receives x, y and z alone.
    item->SetContSerial(-1);
    item->pos.plane = user->pos.plane;
    item->MoveTo(user->pos.x, user->pos.y, user->pos.z);
    item->Refresh();
}

// The reach of a drop for players: the hand goes as far as for picking up,
// in sight; staff reach everything.
const char* PointRefusal(const cCharacter* user, const cCoord& point) {
    // Returns before distance, height and sight are looked at, so a staff member's drop is not
    // bound by any of the three.
    if (user->HasGMRights()) return nullptr;
    if (!user->pos.WithinDistance(point, kDropRange)) return kTooFar;
    // Height has its own limits, with different constants for above and below the user's z. A
    // point right beside the user in x and y is still too far when it lies a storey away.
    if (point.z > user->pos.z + kReachAbove || point.z < user->pos.z - kReachBelow) return kTooFar;
    if (!SightWalk(user->pos, point, nullptr)) return kCantSee;
    return nullptr;
}

const char* CharRefusal(const cCharacter* user, const cCharacter* target) {
    // The user's own character is let through without a sight walk, which a drop on oneself does
    // not need.
    if (user == target || user->HasGMRights()) return nullptr;
    return PointRefusal(user, target->pos);
}

// The target item takes what is dropped into or onto it, so it must be
// open to the user as its contents would be.
const char* TargetItemRefusal(int32_t slot, const cCharacter* user, cWorldItem* target) {
    if (user->HasGMRights()) return nullptr;
    // The checks run from special to general and the first objection wins, so the player reads the
    // most telling reason: bank access, then the lock, then a secured chest, and only then plain
    // reach.
    if (const char* refusal = BankReachRefusal(slot, target)) return refusal;
    if (target->type == 8 || target->type == 64) return "This item is locked.";
    if (SecuredAgainst(user, target)) return "That is a secured chest!";
    if (const char* refusal = ItemReachRefusal(user, target, kDropRange)) return refusal;
    const int32_t distance = itemdistDeluxe(user, target);
    // A negative distance is treated like one that is too great; without the first half of the
    // test it would pass as closer than 0.
    if (distance < 0 || distance > kDropRange) return kTooFar;
    // For a target inside somebody else's pack, the place that matters is where the carrier
    // stands, so the carrier has to be in reach and in sight as well. A target lying in the world
    // has no carrier and passes here.
    const cCharacter* carrier = GetPackOwner(target, kOwnerDepth);
    if (carrier != nullptr && carrier != user) return CharRefusal(user, carrier);
    return nullptr;
}

int32_t CountDirectlyInside(const cWorldItem* container) {
    // Counts the direct contents without opening nested bags: a bag with 20 things in it counts as
    // 1. NextInside advances the cursor, which has to start at 0.
    int32_t count = 0;
    int32_t cursor = 0;
    while (count < kCountLimit && container->NextInside(cursor) != nullptr) ++count;
    return count;
}

int32_t WholeStones(cWorldItem* item) {
    // The callee also reports a count through its second argument. It is dropped here, since the
    // item limit goes by CountDirectlyInside instead.
    int32_t count = 0;
    return static_cast<int32_t>(Weight.CalcContainerWeightAndCount(item, count));
}

// Accepts null, so that the result of GetBackpack can be passed straight in; no pack is the same
// as an empty one.
bool HoldsAnything(const cWorldItem* container) {
    int32_t cursor = 0;
    return container != nullptr && container->NextInside(cursor) != nullptr;
}

void DeleteNow(cWorldItem* item) {
    // The deleted flag makes a second call harmless. Several handlers delete the item themselves
    // and still return Consumed, upon which DropItem calls this again for the same item.
    if (item->deleted == 0 && itemManager != nullptr) itemManager->DeleteItem(item);
}

// The container limits, skipped for staff characters: true, with the user
// told why, when the drop does not fit.
bool RefusedByLimits(int32_t slot, const cCharacter* user, cWorldItem* item, cWorldItem* target) {
    // Either of the priv bits 0x01 and 0x80 lifts the limits on number and weight together.
    if ((user->priv & 0x01) != 0 || (user->priv & 0x80) != 0) return false;
    const char* format = nullptr;
    int32_t limit = 0;
    bool weighed = true;
    // The order of the branches matters: a bank box or strongbox of type 1 would also match the
    // general container branch below, and would then get the wrong limit and be weighed.
    if (target->morex == 1 && target->type == 1) {
        format = "Bankbox`s have a limit of %i items.";
        limit = srvParms.BANKBOXLIMIT;
        weighed = false;
    } else if (target->GetId() == kStrongboxId && target->type == 1) {
        format = "Strongbox`s have a limit of %i items.";
        limit = srvParms.STRONGBOXLIMIT;
        weighed = false;
    } else if ((target->movable & 0x04) != 0 && target->type == 1) {
        format = "Lockeddown containers have a limit of %i items.";
        limit = srvParms.SECURECONTLIMIT;
    } else if (target->IsContainerType() && (target->movable & 0x04) == 0) {
        format = "This container has a limit of %i items.";
        limit = srvParms.CONTAINERLIMIT;
    }
    char text[128];
    // The limit is the number that may lie inside after the drop. With a limit of 125, a container
    // holding 124 takes one more and one holding 125 refuses. A target that fits none of the
    // branches has no format and is not counted, though it is still weighed.
    if (format != nullptr && CountDirectlyInside(target) >= limit) {
        snprintf(text, sizeof text, format, limit);
        SysMessage(slot, text);
        return true;
    }
    // Bank boxes and strongboxes are limited by number alone.
    if (!weighed) return false;
    // Both weights are turned into whole stones before they are added, and reaching the limit
    // already refuses: with a limit of 400, 390 and 9 fit while 390 and 10 do not.
    if (WholeStones(target) + WholeStones(item) >= srvParms.CONTAINERWEIGHT) {
        snprintf(text, sizeof text, "This container has a weight limit of %i stones.", srvParms.CONTAINERWEIGHT);
        SysMessage(slot, text);
        return true;
    }
    return false;
}

std::optional<DropOutcome> DropOnSpellbook(int32_t slot, cCharacter* user, cWorldItem* scroll, cWorldItem* book) {
    bool fits = false;
    // The school of the book: 0 for type 9, 1 for type 35, 2 for the remaining type, which is 36
    // when called from DropOnSpecialItem. It is compared with the spell's own school further down
    // and also selects the book that is opened.
    int32_t kind = 0;
    switch (book->type) {
    case 9: fits = scroll->type == 37 || IsSpellScrollId(scroll->GetId()); break;
    case 35:
        fits = scroll->type == 38;
        kind = 1;
        break;
    default:
        fits = scroll->type == 39;
        kind = 2;
        break;
    }
    if (!fits) {
        SysMessage(slot, "You can't place this in your spellbook!");
        return DropOutcome::Refused;
    }
    const cWorldItem* pack = user->GetBackpack();
    // The book has to be worn by the user or lie in the user's backpack. Being able to reach it is
    // not enough, so a book on the ground takes no scrolls.
    if (!user->IsWearing(book) && (pack == nullptr || !pack->Contains(book))) {
        SysMessage(slot, "You cannot place spells in other peoples spellbooks.");
        return DropOutcome::Refused;
    }
    // The spell number is stored in the scroll's more value. The exception is a scroll accepted
    // for a type 9 book by its graphic: it is not of type 37, and its number is derived from the
    // graphic.
    int32_t number = static_cast<int32_t>(scroll->GetMore());
    if (book->type == 9 && scroll->type != 37) number = cMagic::SpellFromScroll(scroll->GetId());
    // A scroll of another school's spell would be used up without a trace
    // in this book.
    if (BookKindOf(number) != kind) {
        SysMessage(slot, "You can't place this in your spellbook!");
        return DropOutcome::Refused;
    }
    const cSpell* spell = SpellManager != nullptr ? SpellManager->FindSpell(number) : nullptr;
    if (spell == nullptr) {
        SysMessage(slot, "This spell is not implemented, please contact shard admin!");
        return DropOutcome::Refused;
    }
    // Tested before anything is changed, so a duplicate scroll goes back to the player and is not
    // used up.
    if (spell->IsInSpellbook(book)) {
        SysMessage(slot, "You already have that spell!");
        return DropOutcome::Refused;
    }
    spell->AddToSpellbook(book);
    // The book is opened after the spell has been added, so the window shows the new entry. The
    // scroll itself is deleted by DropItem because of the Consumed answer.
    SpellManager->OpenSpellbook(user, book, kind);
    return DropOutcome::Consumed;
}

std::optional<DropOutcome> DropOnRuneBook(int32_t slot, const cDropRequest& drop, cWorldItem* item,
                                          cWorldItem* book) {
    if (item->GetId() == kRecallScrollId) {
        // Charges: the scrolls are used up.
        if (book->morey + item->amount > book->morez) {
            SysMessage(slot, "Rune Book already is at max charges");
            return DropOutcome::Refused;
        }
        book->morey += item->amount;
        RemoveItemFromView(item, true);
        return DropOutcome::Consumed;
    }
    // Other items are not for this handler. The empty answer sends them back to PlaceInContainer,
    // where the ordinary limits and placing rules decide.
    if (item->type != 50) return std::nullopt;
    // A rune keeps its marked place in the three more coordinates; all three at zero means that
    // none was stored.
    if (item->morex == 0 && item->morey == 0 && item->morez == 0) {
        SysMessage(slot, "That rune is not marked");
        return DropOutcome::Refused;
    }
    // Counted by graphic before adding: the sixteenth rune still goes in, the seventeenth is
    // refused.
    if (book->CountItems(kRuneId, -1, -1) >= kRuneBookRunes) {
        SysMessage(slot, "Rune Book Full");
        return DropOutcome::Refused;
    }
    book->AddItem(item, drop.x, drop.y, true);
    SysMessage(slot, "Dropped rune into runebook");
    return DropOutcome::Placed;
}

}  // namespace

// ---- The drop packet ----

void DropItem(int32_t slot) {
    // Checks that the connection holds the item, sends the drop to the ground, character or
    // container handlers, and settles the result in one place. Refused puts the item back, Placed
    // releases it, and Consumed releases and deletes it. A handler must therefore answer Refused
    // only while the item can still go back.
    cClient client(slot);
    if (!client.IsBound()) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    const uint8_t* row = buffer[s].Data();
    cDropRequest drop;
    // Row layout: the item serial in bytes 1 to 4, x in 5 and 6, y in 7 and 8, z in 9, the target
    // in 10 to 13, high byte first. The casts restore the sign: FF FF for x becomes -1, which
    // OnCharacter looks for.
    drop.item = static_cast<int32_t>(ReadU32BE(row + 1));
    drop.x = static_cast<int16_t>(row[5] << 8 | row[6]);
    drop.y = static_cast<int16_t>(row[7] << 8 | row[8]);
    drop.z = static_cast<int8_t>(row[9]);
    drop.target = static_cast<int32_t>(ReadU32BE(row + 10));

    cWorldItem* item = FindItemBySerial(drop.item);
    if (item == nullptr) return;
    // Only the item this connection holds can be dropped; another's stays
    // where it hangs.
    const bool mine = IsHeld(item) && HeldItem(slot) == item;
    // Clients of dimension 3 can send this combination of -1, -1 and target 0. It is answered as a
    // refused drop before target 0 could be looked up as a character.
    if (mine && clietndimension[s] == 3 && drop.x == -1 && drop.y == -1 && drop.target == 0) {
        RefuseAndBounce(slot, item);
        item->Refresh();
        return;
    }
    if (!mine) {
        RejectDrop(slot);
        // The reject goes out in either case, but the message appears only when the connection was
        // marked as dragging. Clearing the mark keeps a repeated packet from printing it again.
        if (client.IsDragging()) {
            client.ClearDragging();
            client.SysMessage("you can't drop things you havn't grabbed");
        }
        return;
    }

    cCharacter* user = UserOf(slot);
    DropOutcome outcome = DropOutcome::Refused;
    // A held item has no container, so a contSerial other than -1 means that it already lies
    // somewhere and must not be placed a second time.
    if (user == nullptr || item->contSerial != -1 || !user->CanMoveItem(item)) {
        outcome = DropOutcome::Refused;
    } else if (drop.target < 0x40000000) {
        outcome = DropOnGroundOrChar(slot, drop, item);
    } else if (cWorldItem* target = FindItemBySerial(drop.target)) {
        outcome = DropInContainer(slot, drop, item, target);
        // The light moves from the user to whoever carries the target container. The deleted test
        // matters because a pile merge can use up the item, and Consumed items are left out
        // altogether.
        if (outcome == DropOutcome::Placed && item->deleted == 0 && item->glow > 0) {
            user->RemoveGlowItem(item);
            if (cCharacter* owner = GetPackOwner(target, kOwnerDepth)) {
                owner->AddGlowItem(item);
                owner->UpdateGlow(item);
            }
        }
    }

    if (outcome == DropOutcome::Refused) {
        // The item is back in its old place before clients are told to remove and redraw it, so
        // that the redraw shows it there.
        RefuseAndBounce(slot, item);
        RemoveItemFromView(item, true);
        item->Refresh();
        return;
    }
    // The bit on the item and the serial in the slot describe the same hold and have to be cleared
    // together; DropItem requires both before it accepts a drop.
    item->state = static_cast<uint8_t>(item->state & ~0x01);
    heldSerial[s] = -1;
    ItemDropSound(slot, item->GetId());
    // The dragged weight is zeroed before the recalculation, and the status window follows last,
    // so that it shows the new total.
    user->draggedWeight = 0;
    Weight.CalcCharWeight(user);
    StatusWindow(slot, user, 1);
    // Eaten, poured, paid or used up: nothing of it stays in the world.
    if (outcome == DropOutcome::Consumed) DeleteNow(item);
}

// ---- On the ground or a character ----

DropOutcome DropOnGroundOrChar(int32_t slot, const cDropRequest& drop, cWorldItem* item) {
    cCharacter* user = UserOf(slot);
    if (user == nullptr) return DropOutcome::Refused;
    // Stands before the split between ground and character, so a guild shield is destroyed
    // wherever it is let go here, and no reach is asked.
    if (IsGuildShieldId(item->GetId())) {
        if (guildManager != nullptr) guildManager->DestroyShield(user, item);
        return DropOutcome::Consumed;
    }
    if (drop.OnCharacter()) return DropOnCharacter(slot, drop, item);

    // The packet names no plane, so the drop lands on the one the user stands on.
    const cCoord point(drop.x, drop.y, drop.z, user->pos.plane);
    if (const char* refusal = PointRefusal(user, point)) {
        SysMessage(slot, refusal);
        return DropOutcome::Refused;
    }
    item->SetContSerial(-1);
    item->pos.plane = user->pos.plane;
    item->MoveTo(drop.x, drop.y, drop.z);
    if (item->glow > 0) {
        // An item on the ground gives off its own light, so the user stops carrying it.
        user->RemoveGlowItem(item);
        user->UpdateGlow(item);
    }
    RemoveItemFromView(item, true);
    item->Refresh();
    // Links the item to the multi found at its new place. This is tried only while the user has a
    // multi serial that still resolves and the lookup hook is installed.
    if (user->multiSerial > 0 && FindItemBySerial(user->multiSerial) != nullptr && worldHooks.findMultiAt != nullptr) {
        if (const cWorldItem* multi = worldHooks.findMultiAt(item->pos)) item->SetMultiSerial(multi->serial);
    }
    return DropOutcome::Placed;
}

DropOutcome DropOnCharacter(int32_t slot, const cDropRequest& drop, cWorldItem* item) {
    cCharacter* user = UserOf(slot);
    cCharacter* target = FindCharBySerial(drop.target);
    if (user == nullptr || target == nullptr) return DropOutcome::Refused;
    if (const char* refusal = CharRefusal(user, target)) {
        SysMessage(slot, refusal);
        return DropOutcome::Refused;
    }
    // Dropping on oneself is split off before the NPC and trade branches, so no trade window can
    // be opened with oneself.
    if (target == user) return DropOnSelf(slot, drop, item);

    if (target->npc) {
        // Bodies other than 0x0190 and 0x0191 are treated as creatures to feed or shrink. The rest
        // go through the chain below, where an empty answer passes the item on to the next role: a
        // guard who is also the trainer can still be paid.
        if (target->GetBody() != 0x0190 && target->GetBody() != 0x0191) return GiveToCreature(slot, drop, item, target);
        if (target->IsGuard())
            if (auto outcome = GiveToGuard(slot, drop, item, target)) return *outcome;
        if (target->npcAiType == 5)
            if (auto outcome = GiveToBeggar(slot, drop, item, target)) return *outcome;
        if (target->npcAiType == 8)
            if (auto outcome = GiveToBanker(slot, drop, item, target)) return *outcome;
        if (user->traineeSerial == target->serial)
            if (auto outcome = PayTrainer(slot, drop, item, target)) return *outcome;
        NpcTalk(slot, target, "Thank thee kindly, but I have done nothing to warrant a gift.", false);
        return DropOutcome::Refused;
    }

    // Players, and staff facing someone online, go through a trade window. What remains is staff
    // giving to a player who is offline and could not answer a trade.
    if (!user->HasGMRights() || target->IsOnline()) {
        cWorldItem* tradeBox = StartTrade(slot, target);
        if (tradeBox == nullptr) return DropOutcome::Refused;
        // The item is inside the trade box, at a fixed spot, before TradeOfferChanged is called,
        // so the offer is looked at with the item in it.
        item->SetContSerial(tradeBox->serial);
        item->pos.x = 30;
        item->pos.y = 30;
        item->pos.z = 9;
        RemoveItemFromView(item, true);
        item->Refresh();
        TradeOfferChanged(tradeBox);
        return DropOutcome::Placed;
    }
    // Staff hand things to players who are away straight into their pack.
    if (cWorldItem* pack = target->GetBackpack()) {
        pack->AddItem(item, -1, -1, true);
        // The receiver's weight has to be renewed here; DropItem recalculates the user alone.
        Weight.CalcCharWeight(target);
    } else if (cWorldItem* own = user->GetBackpack()) {
        own->AddItem(item, -1, -1, true);
    } else {
        AtFeet(user, item);
    }
    return DropOutcome::Placed;
}

DropOutcome DropOnSelf(int32_t slot, const cDropRequest&, cWorldItem* item) {
    cCharacter* user = UserOf(slot);
    if (user == nullptr) return DropOutcome::Refused;
    if (item->GetId() >= kFirstMultiId) {
        SysMessage(slot, "Hey, putting houses in your pack crashes your back and client !");
        // Answers Placed although the pack did not take it: the item now lies at the user's feet,
        // and Refused would send it back to where it was picked up.
        AtFeet(user, item);
        return DropOutcome::Placed;
    }
    if (item->glow > 0) {
        user->AddGlowItem(item);
        user->UpdateGlow(item);
    }
    if (cWorldItem* pack = user->GetBackpack())
        pack->AddItem(item, -1, -1, true);
    else
        AtFeet(user, item);
    return DropOutcome::Placed;
}

DropOutcome GiveToCreature(int32_t slot, const cDropRequest&, cWorldItem* item, cCharacter* creature) {
    cCharacter* user = UserOf(slot);
    if (user == nullptr) return DropOutcome::Refused;
    // A type 19 item with morey 12 shrinks the user's own pet. The conditions are tested before
    // ShrinkPet, so a refusal leaves both the pet and the potion as they were.
    if (creature->ownSerial == user->serial && item->type == 19) {
        if (item->morey != 12) {
            SysMessage(slot, kNotWanted);
            return DropOutcome::Refused;
        }
        if (creature->lifetime != 0) {
            SysMessage(slot, "You can't shrink summoned pets!");
            return DropOutcome::Refused;
        }
        // Pack animals must be empty first, since their load would otherwise go along with the
        // shrunken pet.
        if (IsPackAnimal(creature) && HoldsAnything(creature->GetBackpack())) {
            SysMessage(slot, "You have to empty the pets backpack before you can shrink it!");
            return DropOutcome::Refused;
        }
        // No figurine made: the pet stays and so does the potion.
        return creature->ShrinkPet() != nullptr ? DropOutcome::Consumed : DropOutcome::Refused;
    }
    if (creature->hunger >= kFullHunger || item->type != 14 || !creature->CanEat(item)) {
        SysMessage(slot, kNotWanted);
        return DropOutcome::Refused;
    }
    SoundEffect(user, static_cast<uint16_t>(0x3A + RandomInt(0, 2)));
    // Poison in the food takes hold only when it is stronger than what the creature already
    // suffers: food of 2 works on a creature at 1, but not on one at 2.
    if (item->poisoned > creature->poisoned) {
        SoundEffect(creature, 0x246);
        creature->ApplyPoison(slot, item->poisoned);
    }
    creature->emoteColor = 0x0026;
    char food[kItemNameBufferSize];
    item->GetName(food, sizeof food);
    // Sized for both names at full length plus 32 bytes for the fixed words; snprintf would cut
    // anything longer.
    char text[kItemNameBufferSize + kCharNameSize + 32];
    snprintf(text, sizeof text, "* You see %s eating %s *", creature->name, food);
    NpcEmoteAll(creature, text, 1);
    creature->hunger = std::clamp(creature->hunger + 1, 0, kFullHunger);
    return DropOutcome::Consumed;
}

std::optional<DropOutcome> GiveToGuard(int32_t slot, const cDropRequest&, cWorldItem* item, cCharacter* guard) {
    cCharacter* user = UserOf(slot);
    // A head is recognized by its name text and its victim through ownSerial. When the text, the
    // victim or an open bounty is missing, the answer is empty and the guard is treated like any
    // other NPC.
    if (user == nullptr || strstr(item->name, "the head of") == nullptr) return std::nullopt;
    cCharacter* victim = FindCharBySerial(item->ownSerial);
    if (victim == nullptr || victim->questBountyReward <= 0) return std::nullopt;
    // A player who brings in their own head gets no gold and the bounty stays open, yet the head
    // is consumed all the same.
    if (victim == user) {
        NpcTalk(slot, guard,
                "You can not claim that prize scoundrel. You are lucky I don't strike you down where you stand!",
                false);
    } else {
        // Copied before the bounty is deleted, so that the payment, the sound and the spoken sum
        // agree.
        const int32_t reward = victim->questBountyReward;
        AddGold(slot, user, reward);
        GoldSound(slot, reward);
        char text[kCharNameSize + 128];
        snprintf(text, sizeof text,
                 "Excellent work! You have brought us the head of %s. Here is your reward of %d gold coins.",
                 victim->name, reward);
        NpcTalk(slot, guard, text, false);
        // A bounty paid must be gone, or the next head pays it again.
        BountyDelete(victim->serial);
        user->karma = BoundedKarma(int64_t{user->karma} + 100);
    }
    DeleteNow(item);
    return DropOutcome::Consumed;
}

std::optional<DropOutcome> GiveToBeggar(int32_t slot, const cDropRequest&, cWorldItem* item, cCharacter* beggar) {
    cCharacter* user = UserOf(slot);
    if (user == nullptr) return std::nullopt;
    char text[kCharNameSize + 64];
    // Anything but gold is refused outright, not passed on, so for a beggar the chain in
    // DropOnCharacter ends here.
    if (item->GetId() != kGoldId) {
        snprintf(text, sizeof text, "Sorry %s i can only use gold", user->name);
        NpcTalk(slot, beggar, text, false);
        return DropOutcome::Refused;
    }
    snprintf(text, sizeof text, "Thank you %s for the %i gold!", user->name, static_cast<int32_t>(item->amount));
    NpcTalk(slot, beggar, text, false);
    // Two fixed steps, not a rate: 1 to 100 gold gives 10 karma, and 101 gold or more gives 50.
    // The sum is formed in 64 bits before BoundedKarma limits it.
    if (item->amount <= 100) {
        user->karma = BoundedKarma(int64_t{user->karma} + 10);
        SysMessage(slot, "You have gained a little karma!");
    } else {
        user->karma = BoundedKarma(int64_t{user->karma} + 50);
        SysMessage(slot, "You have gained some karma!");
    }
    DeleteNow(item);
    return DropOutcome::Consumed;
}

std::optional<DropOutcome> GiveToBanker(int32_t slot, const cDropRequest&, cWorldItem* item, cCharacter* banker) {
    cCharacter* user = UserOf(slot);
    if (user == nullptr || item->GetId() != kGoldId) return std::nullopt;
    cWorldItem* box = user->GetBankBox(1);
    // Refused and not empty: the gold was meant for the banker, so it goes back without the line
    // about undeserved gifts.
    if (box == nullptr) return DropOutcome::Refused;
    char text[kCharNameSize + 64];
    // The amount is put into the text before AddItem, which can merge the pile into another.
    snprintf(text, sizeof text, "%s you have deposited %i gold.", user->name, static_cast<int32_t>(item->amount));
    NpcTalk(slot, banker, text, false);
    box->AddItem(item, -1, -1, true);
    StatusWindow(slot, user, 1);
    return DropOutcome::Placed;
}

std::optional<DropOutcome> PayTrainer(int32_t slot, const cDropRequest&, cWorldItem* item, cCharacter* trainer) {
    cCharacter* user = UserOf(slot);
    if (user == nullptr) return std::nullopt;
    if (item->GetId() != kGoldId) {
        NpcTalk(slot, trainer, "I am sorry, but I can only accept gold.", false);
        return DropOutcome::Refused;
    }
    NpcTalk(slot, trainer, "I thank thee for thy payment. That should give thee a good start on thy way. Farewell!",
            false);
    const int32_t skill = trainer->skillTaught;
    const bool offered = skill < kSkillSlots;
    // The price is how much the trainer can still teach this user. A skillTaught outside the skill
    // table offers nothing and costs 0, which also keeps the index into baseSkill in range.
    int32_t amount = offered ? trainer->GetTrainAmount(user, skill, static_cast<int32_t>(user->GetSkillSum())) : 0;
    DropOutcome outcome = DropOutcome::Consumed;
    // One coin buys one point of base skill. For a price of 300, a pile of 500 shrinks to 200 and
    // goes back, whereas a pile of 120 is used up and teaches 120.
    if (item->amount > amount) {
        // The change goes back with the pile.
        item->amount = static_cast<uint16_t>(item->amount - amount);
        // Refused here does not mean that nothing was bought. It is the way to have DropItem
        // return the remaining coins, while the skill is still raised below.
        outcome = DropOutcome::Refused;
    } else {
        amount = item->amount;
        DeleteNow(item);
    }
    if (offered) {
        user->baseSkill[skill] = static_cast<uint16_t>(user->baseSkill[skill] + amount);
        cSkills::UpdateSkillLevel(user, skill);
        UpdateSkill(slot, skill);
    }
    // Ends the lesson on both sides, so that a second pile is not taken as payment again.
    user->traineeSerial = -1;
    trainer->skillTaught = 0xFF;
    return outcome;
}

// ---- Into and onto items ----

namespace {
// Declared ahead so that DropInContainer can wrap it; the unnamed namespaces in this file are one
// and the same, so the definition below matches.
DropOutcome PlaceInContainer(int32_t slot, const cDropRequest& drop, cWorldItem* item, cWorldItem* target);
}  // namespace

DropOutcome DropInContainer(int32_t slot, const cDropRequest& drop, cWorldItem* item, cWorldItem* target) {
    // Whatever lands in a trade half, however deep, changes the offer.
    cWorldItem* half = TradeHalfOf(target);
    const DropOutcome outcome = PlaceInContainer(slot, drop, item, target);
    if (outcome != DropOutcome::Refused && half != nullptr) TradeOfferChanged(half);
    return outcome;
}

namespace {

DropOutcome PlaceInContainer(int32_t slot, const cDropRequest& drop, cWorldItem* item, cWorldItem* target) {
    cCharacter* user = UserOf(slot);
    if (user == nullptr) return DropOutcome::Refused;
    // Refused, unlike in DropOnSelf: a multi aimed at a container goes back to where it was taken
    // from.
    if (item->GetId() >= kFirstMultiId) {
        SysMessage(slot, "Hey, putting houses in your pack crashes your back and client!");
        return DropOutcome::Refused;
    }
    // What hangs on a cursor lies nowhere: no drop goes into or onto it.
    const cWorldItem* outermost = GetOutermostContainer(target, kOwnerDepth);
    // The outermost test also catches a bag dropped into itself by a detour: for a pouch inside
    // the held bag, the outermost container is that bag, which is held. Without it the bag would
    // end up inside its own contents.
    if (target == item || IsHeld(target) || outermost == nullptr || IsHeld(outermost)) return DropOutcome::Refused;
    if (const char* refusal = TargetItemRefusal(slot, user, target)) {
        SysMessage(slot, refusal);
        return DropOutcome::Refused;
    }

    // A half whose partner is gone takes nothing more.
    if (const cWorldItem* half = TradeHalfOf(target); half != nullptr && half->contSerial == user->serial)
        if (FindItemBySerial(static_cast<int32_t>(half->GetMoreB())) == nullptr) return DropOutcome::Refused;

    if (srvParms.USESPECIALBANK != 0 && target->type == 1 && target->morex == 1 && target->morey == kSpecialBankMark) {
        if (item->GetId() != kGoldId) {
            SysMessage(slot, "You can only put golds in this bank box!");
            // Other items fall to the ground here and count as Placed, so they do not go back to
            // their old place.
            AtFeet(user, item);
            return DropOutcome::Placed;
        }
        GoldSound(slot, 2);
    }

    // No owner means that the target lies in the world or in a container there, where the reach
    // tests above have already decided. Otherwise the owner has to be the user or an NPC belonging
    // to the user; staff skip this.
    cCharacter* owner = GetPackOwner(target, kOwnerDepth);
    if (owner != nullptr && owner != user && !user->HasGMRights()) {
        if (!owner->npc || owner->ownSerial != user->serial) {
            SysMessage(slot, "This aint your backpack!");
            return DropOutcome::Refused;
        }
        if (owner->IsPlayerVendor()) {
            user->SetSpeechPrompt(1, item);
            SysMessage(slot, "Set a price for this item.");
        } else if (IsPackAnimal(owner)) {
            // The load and the weight on the cursor may reach the limit together: 1500 and 100
            // pass, 1500 and 101 are refused.
            if (WholeStones(owner->GetBackpack()) + user->draggedWeight > kPackAnimalLimit) {
                SysMessage(slot, "That would be too heavy for your packhorse!");
                return DropOutcome::Refused;
            }
        }
    }

    // Asked before the limits, because these targets swallow the item or keep a count of their
    // own. An empty answer lets the drop go on as an ordinary one.
    if (auto outcome = DropOnSpecialItem(slot, drop, user, item, target)) return *outcome;
    if (RefusedByLimits(slot, user, item, target)) return DropOutcome::Refused;

    if (target->IsContainerType()) {
        target->AddItem(item, drop.x, drop.y, true);
    } else if (IsWornBy(target)) {
        // Beside a worn item is on the wearer without a layer.
        return DropOutcome::Refused;
    } else if (!target->PileItem(item)) {
        // The items did not merge, so the dropped one is laid beside the target: same container,
        // plane and spot. For a target on the ground the container copied is -1.
        item->SetContSerial(target->contSerial);
        item->pos.plane = target->pos.plane;
        item->MoveTo(target->pos.x, target->pos.y, target->pos.z);
        item->Refresh();
    }
    return DropOutcome::Placed;
}

}  // namespace

std::optional<DropOutcome> DropOnSpecialItem(int32_t slot, const cDropRequest& drop, cCharacter* user,
                                             cWorldItem* item, cWorldItem* target) {
    switch (target->type) {
    case 9:
    case 35:
    case 36: return DropOnSpellbook(slot, user, item, target);
    case 70: return DropOnRuneBook(slot, drop, item, target);
    case 87:
        DeleteNow(item);
        SysMessage(slot, "As you let go of the item it disappears.");
        return DropOutcome::Consumed;
    case 327:
    case 372:
        // A potion the keg does not accept is not refused here. The empty answer lets it be laid
        // beside the keg under the ordinary rules.
        if (PourPotionIntoKeg(target->type == 372, user, target, item)) return DropOutcome::Consumed;
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool PourPotionIntoKeg(bool privateKeg, cCharacter* user, cWorldItem* keg, cWorldItem* potion) {
    if (user == nullptr || keg == nullptr || potion == nullptr) return false;
    // Tests that change nothing come first, so false means that keg and potion are untouched. The
    // potion kind has to be within 1 to 13.
    if (potion->type != 19 || potion->morey < 1 || potion->morey > 13) return false;
    // A private keg serves its owner alone, empty or not.
    if (privateKeg && keg->morex != 0 && keg->morex != user->serial) return false;
    const uint32_t level = keg->GetMore();
    const uint32_t amount = potion->amount;
    // The keg holds at most 99: level 90 takes 9 potions, but not 10. Testing level and amount by
    // themselves first also keeps the unsigned sum from wrapping round to a small number.
    if (level > 99 || amount > 99 || level + amount >= 100) return false;
    // Potions of different kinds do not mix: once the keg holds something, both morey and morez
    // have to match.
    if (level != 0 && (keg->morey != potion->morey || keg->morez != potion->morez)) return false;
    if (user->IsOnline()) SoundEffect(user, 0x2D6);
    // The first pour into an empty keg sets its owner and its kind. Later pours leave them alone,
    // so a keg emptied and filled again belongs to whoever filled it last.
    if (level == 0) {
        keg->morex = user->serial;
        keg->morey = potion->morey;
        keg->morez = potion->morez;
    }
    // The amount was copied above, so the potion can go before the keg is updated.
    DeleteNow(potion);
    keg->SetMore(level + amount);
    // Adds 80 for each potion to the present weight, so a pile of 5 adds 400.
    keg->weight = keg->GetWeight() + 80 * static_cast<int32_t>(amount);
    // One bottle back, whatever the pile.
    if (itemManager != nullptr) itemManager->SpawnItem(user, 1, nullptr, false, kEmptyBottleId, 0, true);
    return true;
}

// ---- Entries of later work ----

void cDropEntries::Reset() {
}

namespace {
// Its constructor runs before main and puts dropEntries in its starting state without a call from
// elsewhere.
struct DropEntriesAtStart {
    DropEntriesAtStart() { dropEntries.Reset(); }
} dropEntriesAtStart;
}  // namespace
