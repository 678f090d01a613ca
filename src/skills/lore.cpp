// The knowledge skills: what a player learns of an item or a character by
// taste and item identification, arms lore, evaluating intelligence,
// anatomy, animal lore and forensics. Each answer grows step by step, every
// step behind a check of its own; staff read the raw figures of arms lore
// and forensics at once.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "gm/itemtargets.h"
#include "gm/targeting.h"
#include "interact/reach.h"
#include "net/SndPkg.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"

namespace {

// Each target reply follows one pattern: refuse what is missing or too far off, roll the skill,
// then turn a stored number into words. Items pass through WithinReach and characters through
// CloseEnough before any roll. TellName and TellCreator carry the steps that taste and item
// identification share, while Above and ByTens pick phrases from the tables. Nearly everything is
// only read; the exception is TellName, which can write an item's real name over its shown one.
// InstallLoreTargets binds the replies to their target numbers.
constexpr int32_t kAnatomy = 1;
constexpr int32_t kAnimalLore = 2;
constexpr int32_t kItemId = 3;
constexpr int32_t kArmsLore = 4;
constexpr int32_t kEvaluatingIntel = 16;
constexpr int32_t kForensics = 19;
constexpr int32_t kTasteId = 36;
constexpr int32_t kUseRange = 2;      // as far as a double-click reaches
constexpr int32_t kLookRange = 10;    // characters are judged nearer than this
constexpr int16_t kOwnerDepth = 50;
// Longer text is cut to fit, leaving at most 511 characters and the terminator.
constexpr int32_t kTextSize = 512;

// Row order carries meaning: eight names for each circle, so row 11 is circle 2, position 4,
// "Harm". Rows 64 to 69 lie past the eight circles and are reached only through SpellNameOfRow.
constexpr const char* kSpellNames[] = {
    "Clumsy",          "Create Food",      "Feeblemind",     "Heal",
    "Magic Arrow",     "Night Sight",      "Reactive Armor", "Weaken",
    "Agility",         "Cunning",          "Cure",           "Harm",
    "Magic Trap",      "Magic Untrap",     "Protection",     "Strength",
    "Bless",           "Fireball",         "Magic Lock",     "Poison",
    "Telekinesis",     "Teleport",         "Unlock",         "Wall Of Stone",
    "Arch Cure",       "Arch Protection",  "Curse",          "Fire Field",
    "Greater Heal",    "Lightning",        "Mana Drain",     "Recall",
    "Blade Spirits",   "Dispel Field",     "Incognito",      "Magic Reflection",
    "Mind Blast",      "Paralyze",         "Poison Field",   "Summon Creature",
    "Dispel",          "Energy Bolt",      "Explosion",      "Invisibility",
    "Mark",            "Mass Curse",       "Paralyze Field", "Reveal",
    "Chain Lightning", "Energy Field",     "Flame Strike",   "Gate Travel",
    "Mana Vampire",    "Mass Dispel",      "Meteor Swarm",   "Polymorph",
    "Earthquake",      "Energy Vortex",    "Resurrection",   "Summon Air Elemental",
    "Summon Daemon",   "Summon Earth Elemental", "Summon Fire Elemental", "Summon Water Elemental",
    "Random",          "Necro1",           "Necro2",         "Necro3",
    "Necro4",          "Necro5",
};
constexpr int32_t kSpellNameCount = static_cast<int32_t>(sizeof kSpellNames / sizeof kSpellNames[0]);
// Adding or dropping a name breaks the build here, a reminder that every later row would shift.
static_assert(kSpellNameCount == 70);

struct Band {
    // The bound is exclusive, so a value equal to it falls to the next band.
    double above;
    const char* phrase;
};

constexpr Band kConditions[] = {
    {0.9, "is brand new."},
    {0.8, "is almost new."},
    {0.7, "is barely used, with a few nicks and scrapes."},
    {0.6, "is in fairly good condition."},
    {0.5, "suffered some wear and tear."},
    {0.4, "is well used."},
    {0.3, "is rather battered."},
    {0.2, "is somewhat badly damaged."},
    {0.1, "is flimsy and not trustworthy."},
};

struct Step {
    // Exclusive like the bound in Band, and the tables of steps must fall in the same way.
    int32_t above;
    const char* phrase;
};

// The first phrase whose bound the value exceeds, else the last word.
const char* Above(const Step* steps, size_t count, int32_t value, const char* otherwise) {
    // With a rising table the lowest bound would match first and hide the rest.
    for (size_t i = 0; i < count; ++i)
        if (value > steps[i].above) return steps[i].phrase;
    return otherwise;
}

// Compared with the average of low and high damage: 22 is "a superior weapon", 21 only "quite a
// lot of damage". Each phrase opens with a space because it is appended to a report.
constexpr Step kDamage[] = {
    {26, " Would be extraordinarily deadly."},
    {21, " Would be a superior weapon."},
    {16, " Would inflict quite a lot of damage and pain."},
    {11, " Would probably hurt your opponent a fair amount."},
    {6, " Would do some damage."},
    {3, " Would do minimal damage."},
};
// A speed of 25 still counts as slow; 15 or less gets the closing words passed in by the caller.
constexpr Step kSpeed[] = {
    {35, " And is very fast."},
    {25, " And is fast."},
    {15, " And is slow."},
};
// A defence of 1 or 2 gets the last phrase here, and 0 gets the caller's words.
constexpr Step kProtection[] = {
    {12, " Is superbly crafted to provide maximum protection."},
    {10, " Offers excellent protection."},
    {8, " Is a superior defense against attack."},
    {6, " Serves as a sturdy protection."},
    {4, " Offers some protection against blows."},
    {2, " Provides very little protection."},
    {0, " Provides almost no protection."},
};

// Indexed by rank - 1, so ranks 1 to 10 use the ten entries; the caller must check the range
// first.
constexpr const char* kQuality[] = {
    "It seems an item with no quality!",     "It seems an item very below standard quality!",
    "It seems an item below standard quality!", "It seems a weak quality item!",
    "It seems a standard quality item!",     "It seems a nice quality item!",
    "It seems a good quality item!",         "It seems a great quality item!",
    "It seems a beautiful quality item!",    "It seems a perfect quality item!",
};

// Phrases of a stat by tens: up to 10 the first, above 90 the last.
const char* ByTens(const char* const (&phrases)[10], int32_t value) {
    // 10 gives the first phrase, 11 the second, 90 the ninth and 91 the tenth. Zero and negative
    // values also get the first. The parameter type accepts only arrays of exactly ten phrases.
    for (int32_t i = 0; i < 9; ++i)
        if (value <= (i + 1) * 10) return phrases[i];
    return phrases[9];
}

// Each phrase closes the sentence with its own full stop, unlike the strength and dexterity
// phrases, which AnatomyTarget joins with "and" before adding one.
constexpr const char* kIntelligence[10] = {
    "slightly less intelligent than a rock.",
    "fairly stupid.",
    "not the brightest.",
    "about average.",
    "moderately intelligent.",
    "very intelligent.",
    "extraordinarily intelligent.",
    "like a formidable intellect, well beyond the ordinary.",
    "like a definite genius.",
    "superhumanly intelligent in a manner you cannot comprehend.",
};
// These complete "That person looks ..." and are followed by more text, so they carry no full
// stop.
constexpr const char* kStrength[10] = {
    "rather feeble",          "somewhat weak",      "to be of normal strength",
    "somewhat strong",        "very strong",        "extremely strong",
    "extraordinarily strong", "as strong as an ox", "like one of the strongest people you have ever seen",
    "superhumanly strong",
};
constexpr const char* kDexterity[10] = {
    "very clumsy",           "somewhat uncoordinated",          "moderately dexterous",
    "somewhat agile",        "very agile",                      "extremely agile",
    "extraordinarily agile", "like they move like quicksilver", "like one of the fastest people you have ever seen",
    "superhumanly agile",
};

// The attribute lets the compiler check arguments against the format: parameter 2 is the format,
// and its arguments start at 3. It sits on a separate declaration because GCC does not take it in
// this position on a definition.
void Tell(int32_t slot, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Tell(int32_t slot, const char* format, ...) {
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    // Item and player names come in as arguments, so a percent sign in a name is not read as part
    // of the format.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SysMessage(slot, text);
}

// Returned as a string of its own, since the buffer ends with this call.
std::string NameOf(const cWorldItem* item) {
    char name[kItemNameBufferSize];
    item->GetName(name, sizeof name);
    return name;
}

bool HumanBody(const cCharacter* c) {
    const uint16_t body = c->GetBody();
    return body == 0x0190 || body == 0x0191;
}

// What a double-click would reach, and nothing another character carries;
// "That is too far away." otherwise. Staff reach everything.
bool WithinReach(const TargetContext& t, cWorldItem* item) {
    // The replier is used without a null test, so callers must have one.
    const cCharacter* user = t.replier;
    if (user->HasGMRights()) return true;
    const char* refusal = ItemReachRefusal(user, item, kUseRange);
    if (refusal == nullptr) refusal = BankReachRefusal(t.slot, item);
    // The carrier is looked up only when neither reach test has refused. An item with no carrier,
    // or carried by the user, passes; one carried by anybody else does not.
    const cCharacter* carrier = refusal == nullptr ? GetPackOwner(item, kOwnerDepth) : nullptr;
    if (refusal == nullptr && (carrier == nullptr || carrier == user)) return true;
    // The refusal text from the reach helpers is not shown; every cause gets this one sentence.
    SysMessage(t.slot, "That is too far away.");
    return false;
}

// Nearer than the look range on the same plane.
bool CloseEnough(const cCharacter* a, const cCharacter* b) {
    const int32_t d = a->DistanceTo(b);
    // A negative distance fails as well, and that is how another plane is turned away. 9 is near
    // enough, 10 is not.
    return d >= 0 && d < kLookRange;
}

// The creator line of the identification skills.
void TellCreator(int32_t slot, cCharacter* user, int32_t skill, const cWorldItem* item) {
    // A failed roll is answered differently from an unsigned item, so a skilled user learns that
    // no creator is recorded.
    if (!user->CheckSkill(skill, 250, 500)) {
        SysMessage(slot, "You can't know its creator!");
        return;
    }
    if (item->creator[0] == '\0') {
        SysMessage(slot, "You don't know its creator!");
        return;
    }
    const int32_t made = item->madeWithSkill;
    if (made == 0) {
        Tell(slot, "It is made by %s", item->creator);
        return;
    }
    // The skill is stored one higher than its number, with either sign, so that 0 can mean none
    // recorded: 8 and -8 both give skill 7.
    const int32_t maker = made > 0 ? made - 1 : -made - 1;
    Tell(slot, "It is %s by %s", cSkills::GetMadeWord(maker), item->creator);
}

// The name step shared by both identification skills; false when the
// attempt ends before it.
bool TellName(int32_t slot, cCharacter* user, int32_t skill, cWorldItem* item, const char* forensicsHint) {
    if (!user->CheckSkill(skill, 0, 250)) {
        SysMessage(slot, "You can't quite tell what this item is...");
        return false;
    }
    // Corpses are turned away after the first roll, and returning false ends the caller's whole
    // attempt.
    if (item->corpse != 0) {
        SysMessage(slot, forensicsHint);
        return false;
    }
    // The real name is copied into the item itself, so the identification lasts beyond this
    // answer. An empty name2 or a lone "#" is not copied. A failed roll here does not end the
    // attempt; the name as it stands is told instead.
    if (user->CheckSkill(skill, 250, 500) && item->name2[0] != '\0' && strcmp(item->name2, "#") != 0)
        snprintf(item->name, sizeof item->name, "%s", item->name2);
    Tell(slot, "You found that this item appears to be called: %s", NameOf(item).c_str());
    return true;
}

// Both identification skills pass over such an item without a message; arms lore and forensics do
// not ask.
bool LockedDown(const cWorldItem* item) { return (item->movable & 0x04) != 0; }

}  // namespace

const char* cSkills::SpellName(int32_t circle, int32_t slotInCircle) {
    if (circle < 1 || circle > 8 || slotInCircle < 1 || slotInCircle > 8) return "";
    // Circle 2, position 4 gives row 1*8+4-1 = 11, "Harm". Anything outside 1 to 8 has already
    // returned an empty string, so a caller can print the result without a null test.
    return SpellNameOfRow((circle - 1) * 8 + slotInCircle - 1);
}

const char* cSkills::SpellNameOfRow(int32_t row) {
    // Takes the whole table, including the six rows that SpellName cannot reach.
    if (row < 0 || row >= kSpellNameCount) return "";
    return kSpellNames[row];
}

void cSkills::TasteIdTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr || LockedDown(item) || !WithinReach(t, item)) return;
    // The type is tested before any roll, so a wrong target costs no skill check.
    if (item->type != 19 && item->type != 14) {
        SysMessage(t.slot, "You cant taste that!");
        return;
    }
    cCharacter* user = t.replier;
    if (!TellName(t.slot, user, kTasteId, item,
                  "You have to use your forensics evalutation skill to know more on this corpse."))
        return;
    // Failing here ends the attempt without a word, and the creator step is skipped with it.
    if (!user->CheckSkill(kTasteId, 250, 500)) return;
    // Either sign is enough: a positive poisoned value, or exactly this combination of the three
    // more fields.
    const bool poison = item->poisoned > 0 || (item->morex == 4 && item->morey == 6 && item->morez == 1);
    SysMessage(t.slot, poison ? "This item is poisoned!" : "This item shows no poison.");
    TellCreator(t.slot, user, kTasteId, item);
}

void cSkills::ItemIdTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr || LockedDown(item) || !WithinReach(t, item)) return;
    cCharacter* user = t.replier;
    if (!TellName(t.slot, user, kItemId, item,
                  "You have to use your forensics evaluation skill to know more on this corpse."))
        return;
    // Its outcome does not matter to what follows; the search for magic goes on even if the
    // creator stays unknown.
    TellCreator(t.slot, user, kItemId, item);
    if (!user->CheckSkill(kItemId, 250, 500)) {
        SysMessage(t.slot, "You can't tell if it is magical or not.");
        return;
    }
    // The type InscribeChoice in inscription.cpp gives an engraved item.
    if (item->type != 15) {
        SysMessage(t.slot, "This item has no hidden magical properties.");
        return;
    }
    // The windows climb with each answer: 250 to 500 to notice magic, 500 to 1000 to name the
    // spell, 750 to 1100 to count the charges.
    if (!user->CheckSkill(kItemId, 500, 1000)) {
        SysMessage(t.slot, "This item is enchanted with a spell, but you cannot determine which");
        return;
    }
    // morex is the circle and morey the position, as InscribeChoice stores them; values outside 1
    // to 8 come back as an empty name.
    const char* spell = SpellName(item->morex, item->morey);
    if (user->CheckSkill(kItemId, 750, 1100))
        Tell(t.slot, "It is enchanted with the spell %s, and has %d charges remaining.", spell,
             static_cast<int>(item->morez));
    else
        Tell(t.slot, "It is enchanted with the spell %s, but you cannot determine how many charges remain.", spell);
}

void cSkills::ArmsLoreTarget(const TargetContext& t) {
    cWorldItem* item = t.item;
    if (item == nullptr || !WithinReach(t, item)) return;
    const bool ranked = item->rank >= 1 && item->rank <= 9;
    // Damage, defence or a rank from 1 to 9 makes an item worth judging. Defence on a pileable
    // item does not count, and neither does a rank of 10 on its own.
    if ((item->def == 0 || item->pileable != 0) && item->loDamage == 0 && item->hiDamage == 0 && !ranked) {
        SysMessage(t.slot, "That does not appear to be a weapon.");
        return;
    }
    cCharacter* user = t.replier;
    // Staff leave here with the raw numbers before any skill is rolled.
    if (user->HasGMRights()) {
        Tell(t.slot, "Attack [%i] Defense [%i] Lodamage [%i] Hidamage [%i]", static_cast<int>(item->att),
             static_cast<int>(item->def), static_cast<int>(item->loDamage), static_cast<int>(item->hiDamage));
        return;
    }
    if (!user->CheckSkill(kArmsLore, 0, 250)) {
        SysMessage(t.slot, "You are not certain...");
        return;
    }
    std::string report;
    // Without a maximum the ratio below would divide by zero. Only the condition is skipped;
    // damage, protection and quality can still be told.
    if (item->maxHp == 0) {
        SysMessage(t.slot, " Sorry this is a old item and it doesn't have maximum hp");
    } else {
        // 42 of 50 hit points give 0.84, which reads "is almost new. [84.0 %]".
        const double r = static_cast<double>(item->hp) / static_cast<double>(item->maxHp);
        // Stays in place when no band matches, at a ratio of 0.1 or less.
        const char* phrase = "is falling apart.";
        for (const Band& band : kConditions) {
            if (r > band.above) {
                phrase = band.phrase;
                break;
            }
        }
        char percent[64];
        snprintf(percent, sizeof percent, " [%.1f %%]", r * 100.0);
        report = std::string("This item ") + phrase + percent;
    }
    if (user->CheckSkill(kArmsLore, 250, 510)) {
        // High damage decides whether the item is judged as weapon or as armour; a weapon's
        // defence is not mentioned.
        if (item->hiDamage != 0) {
            // Whole-number average: damage of 9 to 16 gives 25/2 = 12, "a fair amount".
            const int32_t d = (item->loDamage + item->hiDamage) / 2;
            report += Above(kDamage, std::size(kDamage), d, " Might scratch your opponent slightly.");
            // Speed is a third step with a harder roll, and only weapons reach it.
            if (user->CheckSkill(kArmsLore, 500, 1000))
                report += Above(kSpeed, std::size(kSpeed), item->spd, " And is very slow.");
        } else {
            report += Above(kProtection, std::size(kProtection), item->def, " Offers no defense against attackers.");
        }
    }
    // Nothing learnt of an item without maximum hit points: no empty line.
    if (!report.empty()) SysMessage(t.slot, report.c_str());
    // The skill roll stands last, so it is made only when the rank is in range and the rank system
    // is on. The range also keeps the index into kQuality within 0 to 9.
    if (item->rank >= 1 && item->rank <= 10 && srvParms.RANKSYSTEM != 0 && user->CheckSkill(kArmsLore, 250, 500))
        SysMessage(t.slot, kQuality[item->rank - 1]);
}

void cSkills::EvaluateIntTarget(const TargetContext& t) {
    cCharacter* other = t.character;
    cCharacter* user = t.replier;
    if (other == nullptr || user == nullptr) return;
    if (!CloseEnough(user, other)) {
        SysMessage(t.slot, "You need to be closer to find out");
        return;
    }
    if (!user->CheckSkill(kEvaluatingIntel, 0, 1000)) {
        SysMessage(t.slot, "You are not certain..");
        return;
    }
    const int32_t intelligence = other->GetIntelligence();
    // A score of zero marks something that is not alive. This comes after the roll, so a failed
    // check does not reveal it.
    if (intelligence == 0) {
        SysMessage(t.slot, "That does not appear to be a living being.");
        return;
    }
    Tell(t.slot, "That person looks %s", ByTens(kIntelligence, intelligence));
}

void cSkills::AnatomyTarget(const TargetContext& t) {
    cCharacter* other = t.character;
    cCharacter* user = t.replier;
    if (other == nullptr || user == nullptr) return;
    if (!CloseEnough(user, other)) {
        SysMessage(t.slot, "You need to be closer to find out more about them");
        return;
    }
    if (!user->CheckSkill(kAnatomy, 0, 1000)) {
        SysMessage(t.slot, "You are not certain..");
        return;
    }
    const int32_t strength = other->GetStrength();
    const int32_t dexterity = other->GetDexterity();
    // Both must be zero: a body with strength but no dexterity is still described.
    if (strength == 0 && dexterity == 0) {
        SysMessage(t.slot, "That does not appear to be a living being.");
        return;
    }
    Tell(t.slot, "That person looks %s and %s.", ByTens(kStrength, strength), ByTens(kDexterity, dexterity));
}

void cSkills::AnimalLoreTarget(const TargetContext& t) {
    cCharacter* other = t.character;
    cCharacter* user = t.replier;
    // A negative doppelganger value ends the attempt without a message.
    if (other == nullptr || user == nullptr || other->doppelganger < 0) return;
    if (!CloseEnough(user, other)) {
        SysMessage(t.slot, "You need to be closer to find out more about them");
        return;
    }
    // Either bit is enough. The test comes before the one for human bodies, so such characters get
    // this answer in whatever shape they wear.
    if ((other->priv & 0x01) != 0 || (other->priv & 0x80) != 0) {
        SysMessage(t.slot, "Little is known of these robed gods.");
        return;
    }
    // Refused before the roll, so no skill check is spent on a human.
    if (HumanBody(other)) {
        SysMessage(t.slot, "The human race should use dvorak!");
        return;
    }
    if (!user->CheckSkill(kAnimalLore, 0, 1000)) {
        SysMessage(t.slot, "You can not think of anything relevant at this time.");
        return;
    }
    char text[kTextSize];
    // Taming is shown in whole points, 455 as 45; the other figures appear as stored.
    snprintf(text, sizeof text, "Attack [%i] Defense [%i] Taming [%i] Hit Points [%i]", static_cast<int>(other->att),
             static_cast<int>(other->def), static_cast<int>(other->toTame / 10), static_cast<int>(other->GetHp()));
    // Given as an emote of the creature, unlike the other lore answers, which are system messages.
    NpcEmote(t.slot, other, text, false);
}

void cSkills::ForensicsTarget(const TargetContext& t) {
    cWorldItem* corpse = t.item;
    if (corpse == nullptr) {
        SysMessage(t.slot, "That does not appear to be a corpse.");
        return;
    }
    // Reach is settled before the corpse test, so a distant item gets the distance message
    // whatever it is. Null has to be caught above, since WithinReach passes the item on.
    if (!WithinReach(t, corpse)) return;
    if (corpse->corpse == 0) {
        SysMessage(t.slot, "That does not appear to be a corpse.");
        return;
    }
    cCharacter* user = t.replier;
    // Unsigned, so that a clock that wrapped since the death still counts up.
    const uint32_t age = (servertime - corpse->timeOfDeath) / 1000u;
    const std::string name = NameOf(corpse);
    if (user->HasGMRights()) {
        // Staff get the exact age and the killer's name without a roll.
        Tell(t.slot, "The %s is %i seconds old and the killer was %s.", name.c_str(), static_cast<int>(age),
             corpse->killerName);
        return;
    }
    if (!user->CheckSkill(kForensics, 0, 500)) {
        SysMessage(t.slot, "You are not certain about the corpse.");
        return;
    }
    // Up to 60 seconds is "few", up to 180 "many"; from 181 on it is "many many".
    const char* howOld = age <= 60 ? "few" : age <= 180 ? "many" : "many many";
    Tell(t.slot, "The %s is %s seconds old.", name.c_str(), howOld);
    // An empty killer name gets the same answer as a failed roll, so the player cannot tell the
    // two apart.
    if (user->CheckSkill(kForensics, 500, 1000) && corpse->killerName[0] != '\0')
        Tell(t.slot, "The killer was %s.", corpse->killerName);
    else
        SysMessage(t.slot, "You can't say who was the killer.");
}

// Each number has to match the one used where that skill's cursor is raised.
void InstallLoreTargets() {
    SetTargetCallback(29, cSkills::ArmsLoreTarget);
    SetTargetCallback(37, cSkills::AnatomyTarget);
    SetTargetCallback(40, cSkills::ItemIdTarget);
    SetTargetCallback(41, cSkills::EvaluateIntTarget);
    SetTargetCallback(70, cSkills::TasteIdTarget);
    SetTargetCallback(153, cSkills::AnimalLoreTarget);
    SetTargetCallback(154, cSkills::ForensicsTarget);
    // Lends the spell table to the item target code through a function pointer, by row rather than
    // by circle and position.
    itemTargetEntries.spellName = &cSkills::SpellNameOfRow;
}
