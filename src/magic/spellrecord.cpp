/*
 * Holds what one spell needs and takes: its place in a spellbook, its reagents, mana and tithing,
 * and the regions that allow it. A cast first goes through CheckRequirements, which changes
 * nothing, and then ConsumeRequirements, which takes the costs without checking them again. The
 * cast source picks the cost and decides whether book and reagents matter at all. Checks and
 * consumers must honour the same exemptions, or a caster would pay for something never checked.
 */
#include "magic/spellrecord.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/statuspackets.h"
#include "world/chars.h"
#include "world/items.h"

namespace {

// Bounds the item walks in FindSpellbook, so a list that never ends cannot hang them.
constexpr int32_t kWalkLimit = 66665;
constexpr int32_t kReagentType = 40;
constexpr int32_t kMaxReagentAmount = 127;
// Waives tithing points as well as mana.
constexpr uint8_t kPriv2NoMana = 0x10;
constexpr uint8_t kPriv2NoReagents = 0x80;
constexpr int32_t kManaBar = 1;

// Item types of the spellbooks, indexed by book kind, so the order must follow kMageryBook,
// kNecromancyBook and kChivalryBook.
constexpr int32_t kBookTypes[] = {9, 35, 36};

void Tell(const cCharacter* caster, const char* text) {
    // A negative slot means no connection, and the text is dropped.
    const int32_t slot = caster->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

// The book value holding the spell's bit and the bit's place; false for a
// number in no book.
bool BitOf(int32_t number, bool& inMore2, uint32_t& bit) {
    inMore2 = false;
    // Spell 1 is bit 0 and spell 32 bit 31 of the first value; spell 33 starts again at bit 0 of
    // the second. Spells 101 and 201 also use bit 0 of the first value, so the bit means nothing
    // until the book's type is known. On false, bit is left unset.
    if (number >= 1 && number <= 32) bit = static_cast<uint32_t>(number - 1);
    else if (number >= 33 && number <= 64) {
        inMore2 = true;
        bit = static_cast<uint32_t>(number - 33);
    } else if (number >= 101 && number <= 116) bit = static_cast<uint32_t>(number - 101);
    else if (number >= 201 && number <= 210) bit = static_cast<uint32_t>(number - 201);
    else return false;
    return true;
}

bool AllowedAt(int32_t number, int32_t x, int32_t y) {
    // Only the low byte of the number indexes the region's table, and the place is judged by x and
    // y alone.
    return region[FindRegion(x, y)].spellsAllowed[static_cast<uint8_t>(number)] != 0;
}

}  // namespace

int32_t BookKindOf(int32_t number) {
    if (number >= 1 && number <= 64) return kMageryBook;
    if (number >= 101 && number <= 116) return kNecromancyBook;
    if (number >= 201 && number <= 210) return kChivalryBook;
    // Covers the gaps too, such as 65 to 100; callers must test for it before indexing kBookTypes.
    return -1;
}

cWorldItem* FindSpellbook(const cCharacter* character, int32_t kind) {
    // An unknown kind has no book: looking for type 0 would find any plain item.
    if (character == nullptr || kind < kMageryBook || kind > kChivalryBook) return nullptr;
    const int32_t type = kBookTypes[kind];
    int32_t cursor = 0;
    for (int32_t n = 0; n < kWalkLimit; ++n) {
        cWorldItem* item = character->NextEquippedItem(cursor);
        if (item == nullptr) break;
        if (item->type == type) return item;
    }
    const cWorldItem* pack = character->GetBackpack();
    if (pack == nullptr) return nullptr;
    // The pack is a separate list, so its walk starts over.
    cursor = 0;
    for (int32_t n = 0; n < kWalkLimit; ++n) {
        cWorldItem* item = pack->NextInside(cursor);
        if (item == nullptr) break;
        if (item->type == type) return item;
    }
    return nullptr;
}

// Keeps the low eight bits of the number, so 300 becomes 44. The defaults hold for keys the script
// leaves out: a delay of 10 is one second, and the skill range is 0 to 1000.
cSpell::cSpell(int32_t n)
    : number(static_cast<uint8_t>(n)),
      mana{0, 0, 0},
      tithing{0, 0, 0},
      delay{10, 10, 10},
      loSkill{0, 0, 0},
      hiSkill{1000, 1000, 1000},
      targetMask(0),
      action(10),
      reagentAmounts("noname"),
      reagentIds("noname"),
      mantra{},
      targetPrompt{},
      reflectable(0),
      disabled(0),
      runic(0) {}

cSpell::~cSpell() = default;

// Fallback for a plain cSpell; cClassSpell overrides it.
void cSpell::doEffect(cCharacter* caster, cCharacter*, cWorldItem*, const cCoord*) {
    if (caster != nullptr) Tell(caster, "cSpell::doEffect()");
}

void cSpell::AddReagent(int32_t amount, int32_t id) {
    // Without the cut, 200 would turn into -56 in the signed byte.
    if (amount > kMaxReagentAmount) {
        LOG('W', "spells.scp: REAG amount %i of spell %i is above %i and was cut\n", static_cast<int>(amount),
            static_cast<int>(number), static_cast<int>(kMaxReagentAmount));
        amount = kMaxReagentAmount;
    }
    // Amounts and ids are parallel lists: entry r of one belongs to entry r of the other, so both
    // must grow together.
    reagentAmounts.push_back(static_cast<int8_t>(amount));
    reagentIds.push_back(static_cast<uint16_t>(id));
}

bool cSpell::IsInSpellbook(const cWorldItem* book) const {
    const int32_t kind = BookKindOf(number);
    // The type is compared before any bit is read, since spells 1, 101 and 201 share a bit and the
    // wrong book would seem to hold the spell.
    if (book == nullptr || kind < 0 || book->type != kBookTypes[kind]) return false;
    bool inMore2 = false;
    uint32_t bit = 0;
    if (!BitOf(number, inMore2, bit)) return false;
    const uint32_t value = inMore2 ? book->GetMoreB() : book->GetMore();
    return (value >> bit & 1u) != 0;
}

void cSpell::AddToSpellbook(cWorldItem* book) const {
    const int32_t kind = BookKindOf(number);
    // A book of another type is left unchanged, without any report.
    if (book == nullptr || kind < 0 || book->type != kBookTypes[kind]) return;
    bool inMore2 = false;
    uint32_t bit = 0;
    if (!BitOf(number, inMore2, bit)) return;
    // The bit is OR-ed in, so adding a spell twice changes nothing. The unsigned 1u keeps the
    // shift valid up to bit 31.
    if (inMore2) book->SetMoreB(book->GetMoreB() | 1u << bit);
    else book->SetMore(book->GetMore() | 1u << bit);
}

bool cSpell::CheckRequirements(cCharacter* caster, const cCoord* location, uint8_t source) const {
    // The spellbook check comes first and also rejects unknown sources, for which the cost lookups
    // further on would give 0.
    return CheckSpellbook(caster, source) && CheckReagents(caster, source) && CheckMana(caster, source) &&
           CheckTithing(caster, source) && CheckRegion(caster, location);
}

void cSpell::ConsumeRequirements(cCharacter* caster, uint8_t source) const {
    ConsumeReagents(caster, source);
    ConsumeMana(caster, source);
    ConsumeTithing(caster, source);
}

bool cSpell::CheckSpellbook(cCharacter* caster, uint8_t source) const {
    if (caster == nullptr) return false;
    if (source == kCastFromScroll || source == kCastFromWand) return true;
    // An unknown source is refused without a message, as is a number that belongs to no book.
    if (source != kCastFromBook) return false;
    const int32_t kind = BookKindOf(number);
    if (kind < 0) return false;
    // Only the first book found is examined; a spell held just in a second book of that kind does
    // not count. With no book at all, IsInSpellbook gets null and answers false.
    if (IsInSpellbook(FindSpellbook(caster, kind))) return true;
    Tell(caster, "You don't have that spell");
    return false;
}

bool cSpell::CheckReagents(cCharacter* caster, uint8_t source) const {
    if (caster == nullptr) return false;
    if ((caster->priv2 & kPriv2NoReagents) != 0 || source == kCastFromScroll || source == kCastFromWand) return true;
    // A spell without reagents skips the loop and passes.
    for (uint32_t r = 0; r < reagentIds.size(); ++r) {
        if (caster->CountItems(reagentIds[r], -1, kReagentType) < reagentAmounts[r]) {
            Tell(caster, "You lack some reagents for this spell");
            return false;
        }
    }
    return true;
}

bool cSpell::CheckMana(cCharacter* caster, uint8_t source) const {
    if (caster == nullptr) return false;
    // Scrolls and wands are not exempt as they are for reagents; they have their own cost entry,
    // which may be 0.
    if ((caster->priv2 & kPriv2NoMana) != 0 || caster->mana >= ManaFrom(source)) return true;
    char text[96];
    snprintf(text, sizeof text, "You need at least %d mana to cast this spell!", static_cast<int>(ManaFrom(source)));
    Tell(caster, text);
    return false;
}

bool cSpell::CheckTithing(cCharacter* caster, uint8_t source) const {
    if (caster == nullptr) return false;
    if ((caster->priv2 & kPriv2NoMana) != 0 || caster->tithingPoints >= TithingFrom(source)) return true;
    char text[96];
    snprintf(text, sizeof text, "You need at least %d tithing points to cast this spell!",
             static_cast<int>(TithingFrom(source)));
    Tell(caster, text);
    return false;
}

bool cSpell::CheckRegion(cCharacter* caster, const cCoord* location) const {
    if (caster == nullptr) return false;
    // Both the caster's spot and the target's must allow the spell. Without a location, the
    // caster's spot decides alone.
    if (AllowedAt(number, caster->pos.x, caster->pos.y) &&
        (location == nullptr || AllowedAt(number, location->x, location->y)))
        return true;
    Tell(caster, "You can't cast this spell here");
    return false;
}

void cSpell::ConsumeReagents(cCharacter* caster, uint8_t source) const {
    if (caster == nullptr) return;
    // Must stay the same condition as in CheckReagents.
    if ((caster->priv2 & kPriv2NoReagents) != 0 || source == kCastFromScroll || source == kCastFromWand) return;
    for (uint32_t r = 0; r < reagentIds.size(); ++r)
        caster->DeleteAmount(reagentAmounts[r], reagentIds[r], -1, kReagentType);
}

void cSpell::ConsumeMana(cCharacter* caster, uint8_t source) const {
    if (caster == nullptr || (caster->priv2 & kPriv2NoMana) != 0) return;
    const int32_t cost = ManaFrom(source);
    // A free cast also skips the status update.
    if (cost == 0) return;
    // Never below nothing, and the client is shown what is left.
    caster->mana = cost > caster->mana ? 0 : caster->mana - cost;
    UpdateStatBar(caster, kManaBar);
}

void cSpell::ConsumeTithing(cCharacter* caster, uint8_t source) const {
    if (caster == nullptr || (caster->priv2 & kPriv2NoMana) != 0) return;
    const int32_t cost = TithingFrom(source);
    // Stops at zero like mana: a cost of 10 with 4 points leaves 0. No status update is sent here.
    caster->tithingPoints = static_cast<int16_t>(cost > caster->tithingPoints ? 0 : caster->tithingPoints - cost);
}
