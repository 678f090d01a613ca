#pragma once
// The skills object: what the server knows about skills as data (keywords,
// stat weights, advance redirects, made words, the reveal flag, and the
// chance of a gain by skill value), the skill check with its skill and stat
// gains, and the questions combat and magic ask about equipment. One
// instance, made with the other managers, reached through `Skills`; the
// functions are called as cSkills::Name and answer neutrally while there is
// no instance.
#include <array>
#include <cstdint>
#include <string>

#include "core/CArray.h"

class cCharacter;
class cWorldItem;
struct OreType;
struct TargetContext;

constexpr int32_t kSkillTableSlots = 58;   // 0..56 and an empty slot 57
constexpr int32_t kScriptedSkills = 57;    // sections "SKILL 0" .. "SKILL 56"
constexpr int32_t kAdvanceEntrySlots = 1000;
constexpr int32_t kMadeWordSize = 50;
constexpr int32_t kSkillStr = 52;          // stat pseudo-skills
constexpr int32_t kSkillDex = 53;
constexpr int32_t kSkillIntell = 54;
constexpr int32_t kSkillMagery = 25;
constexpr int32_t kSkillWrestling = 43;

// Stat weights of one skill, in percent of the stat.
struct cSkillStatWeights {
    int32_t strength = 0;
    int32_t dexterity = 0;
    int32_t intelligence = 0;
};

// One "SKILLPOINT" line: from base value `base` up, the gain chances.
struct AdvanceEntry {
    uint8_t skill = 0;
    int32_t base = 0;
    int32_t successGain = 0;
    int32_t failureGain = 0;
};

struct SkillInfo {
    cSkillStatWeights weights;
    int32_t advance = -1;     // skill whose entries it gains by; -1 its own
    int32_t firstEntry = 0;   // index of its first entry in the advance table
    std::array<char, kMadeWordSize> madeWord{};
    uint8_t reveal = 0;
};

using cAdvanceTable = CArray<AdvanceEntry, kAdvanceEntrySlots>;
using cSkillInfoTable = CArray<SkillInfo, kSkillTableSlots>;

class cSkills {
public:
    cSkills();

    cAdvanceTable qnadvance;
    cSkillInfoTable lliks;
    std::string keywords[kSkillTableSlots];
    int32_t loadedEntries = 0;  // entries of the advance table in use

    // Tables (skills.cpp).
    // The upper-case keyword of skill 0..56; empty for 57 and outside 0..57.
    static const char* GetSkillName(int32_t skill);
    // The word for what the skill makes ("made" for most); a number beyond
    // the table is reported and reads as skill 0's word.
    static const char* GetMadeWord(int32_t skill);
    // The made words of skills 0..51; the rest keep none. Start-up runs it
    // once, before the skill script is read.
    static void InitMadeWords();
    // Reads "skillsnew.scp" into fresh tables and puts them in place only
    // when the file is in the current format (the made words stay); false,
    // logged and on the console, when it is not.
    static bool LoadSkills();
    // The entry that applies to a skill at a base value: the last of the
    // skill's entries (or its redirect's) whose base is not above the value,
    // the first one below all of them.
    static AdvanceEntry FindAdvanceEntry(int32_t skill, int32_t value);
    static int32_t SuccessGainFor(int32_t skill, int32_t value);
    // The weights of a skill (scratch, all 0, outside the table).
    static cSkillStatWeights& Weights(int32_t skill);
    static bool Reveals(int32_t skill);
    // 49 trained skills, 52 with AOSMODE.
    static int32_t TrainedSkills();

    // Check and gains (skillcheck.cpp).
    // Decides a use between difficulty bounds low and high (tenths) and,
    // where the rules allow, tries to raise the skill.
    static bool CheckSkill(cCharacter* character, int32_t skill, int32_t low, int32_t high);
    // One gain attempt after a use; true when the base value rose.
    static bool AdvanceSkill(cCharacter* character, int32_t skill, bool success);
    // The stat gains a use of the skill may give.
    static void AdvanceStats(cCharacter* character, int32_t skill);
    // Recomputes the skill's effective value from its base value and the
    // current stats; a null character is ignored.
    static void UpdateSkillLevel(cCharacter* character, int32_t skill);

    // Make menus (makemenu.cpp).
    // Sends make menu n of "create.scp" with the entries the connection's
    // crafting state and the character's skill allow, and records what each
    // listed entry stands for; tells the player when nothing can be made.
    static void MakeMenu(int32_t slot, int32_t number, int32_t skill);

    // Making an item (makeitem.cpp).
    // One attempt at script item `number` with the figures of the chosen
    // entry in the connection's crafting state.
    static void MakeItem(int32_t slot, int32_t number, int32_t skill);
    // The rank of what the character makes, within the state's rank bounds.
    static int32_t CalcRank(int32_t slot, const cCharacter* character, int32_t skill);

    // Crafting targets (crafttargets.cpp): the clicked material of the
    // connection's target reply, recorded in its crafting state, opens the
    // craft's make menu.
    static void TailoringTarget(int32_t slot);
    static void FletchingTarget(int32_t slot);
    static void BowcraftWithBlade(int32_t slot);
    static void CarpentryTarget(int32_t slot);
    static void SmithTarget(int32_t slot);
    // At an anvil, the menu of an ore type when the pack holds at least
    // `needed` of the clicked ingots.
    static void OpenSmithMenu(int32_t slot, const cWorldItem* ingots, int32_t needed, int32_t menu,
                              const OreType* ore);
    static void TinkeringTarget(int32_t slot);
    // Two tinker parts into a third (tinkercombine.cpp).
    static void TinkerAxleTarget(int32_t slot);
    static void TinkerPartsTarget(int32_t slot);
    static void TinkerClockTarget(int32_t slot);

    // Smelting and repair (smelting.cpp).
    static void SmeltOreTarget(int32_t slot);
    static void SmeltOre(int32_t slot, cWorldItem* ore);
    static void SmeltItemTarget(int32_t slot);
    static void RepairTarget(int32_t slot);

    // Equipment (equipment.cpp).
    // The skill the held weapon calls for; WRESTLING without one.
    static int32_t GetCombatSkill(const cCharacter* character);
    // The defence of worn armour; 0 for a non-human body.
    static int32_t ArmorSum(const cCharacter* character);

    // Gathering (gathering.cpp).
    // The replies of the mining cursor and of an axe on a tree; a grave
    // mined becomes grave digging.
    static void MiningTarget(const TargetContext& t);
    static void LumberjackTarget(const TargetContext& t);
    static void GraveDig(int32_t slot);
    // Skill use (skilluse.cpp).
    // A skill chosen from the client's skill list: the common refusals and
    // the skill delay, then the skill's cursor or the skill itself.
    static void SkillUse(int32_t slot, int32_t skill);
    static void Hide(int32_t slot);
    static void Stealth(int32_t slot);
    static void Peacemaking(int32_t slot);
    static void SpiritSpeak(int32_t slot);
    static void Meditation(int32_t slot);
    // The first instrument lying directly in the backpack, or null.
    static cWorldItem* GetInstrument(int32_t slot);
    static void PlayInstrumentWell(int32_t slot, const cWorldItem* instrument);
    static void PlayInstrumentPoorly(int32_t slot, const cWorldItem* instrument);
    // A look into a container someone else carries.
    static void Snooping(int32_t slot, cCharacter* snooper, cWorldItem* container);

    // Tracking (tracking.cpp).
    // From 1000 up the menu "TRACKINGMENU n" of tracking.scp; below, the
    // choice of candidate n of the last list.
    static void TrackingMenu(int32_t slot, int32_t number);
    // The list of the kind's creatures near the tracker (4097 animals, 4098
    // creatures, 4099 players).
    static void CreateTrackingMenu(int32_t slot, int32_t kind);
    static void TrackSelect(int32_t slot, int32_t index);
    // Tells the tracker where the tracked creature is and points the arrow.
    static void TrackingDirection(cCharacter* tracker);
    // 0 next to the slot's character, 1 north, clockwise to 8 north-west.
    static int32_t TrackDirectionCode(int32_t slot, const cCharacter* character);

    // Cartography (cartography.cpp).
    static void CartographyMenu(int32_t slot);
    // The double-click on a treasure map.
    static void Decipher(cWorldItem* map, int32_t slot);

    // Stealing and begging (stealing.cpp, begging.cpp): the replies of the
    // stealing cursor (an item, a victim or a dip), of the dip itself, and
    // of the begging cursor.
    static void StealingTarget(int32_t slot);
    static void PickpocketDip(int32_t slot);
    static void BeggingTarget(int32_t slot);
    // Poisoning (poisoning.cpp): the potion is the reply before this one.
    static void PoisoningTarget(int32_t slot);
    // Lockpicking (lockpicking.cpp): with the lockpick used last.
    static void LockpickingTarget(int32_t slot);
    // Bandages (healing.cpp): the patient of the bandage cursor is brought
    // back, cured or healed.
    static void HealingTarget(const TargetContext& t);
    // Inscription (inscription.cpp): target 160 takes a blank scroll or an
    // item to engrave to the "InscribeMenu" menu, a recall rune to a
    // runebook; the menu's choice value 810..887 names circle and position.
    static void InscribeTarget(const TargetContext& t);
    static void InscribeChoice(int32_t slot, int32_t value);
    // The three checks of an engraving; how many passed.
    static int32_t InscribeCheck(int32_t slot, cCharacter* scribe, int32_t low, int32_t high);
    // Uses the spell's reagents and names the item; 0 when the spell cannot be engraved.
    static int32_t EngraveSpell(int32_t slot, cWorldItem* item, int32_t circle, int32_t position);
    // A runebook's charges by effective inscription and quality, 5 to 10.
    static int32_t RunebookCharges(int32_t inscription, int32_t quality);

    // Lore and identification (lore.cpp): what the skill tells of the
    // clicked item or character.
    static void TasteIdTarget(const TargetContext& t);
    static void ItemIdTarget(const TargetContext& t);
    static void ArmsLoreTarget(const TargetContext& t);
    static void EvaluateIntTarget(const TargetContext& t);
    static void AnatomyTarget(const TargetContext& t);
    static void AnimalLoreTarget(const TargetContext& t);
    static void ForensicsTarget(const TargetContext& t);
    // The spell of circle 1..8 and slot 1..8 in it; empty outside.
    static const char* SpellName(int32_t circle, int32_t slotInCircle);
    // Entry 0..69 of the spell name table; empty outside.
    static const char* SpellNameOfRow(int32_t row);
    // Alchemy (alchemy.cpp).
    // A strength chosen from a reagent's menu (0 cancels): the reagents
    // are ground and the mortar's potion effect starts.
    static void MixPotion(int32_t slot, int32_t kind, int32_t strength, cWorldItem* mortar);
    // The end of the grinding: the alchemy check, then the potion poured or
    // a bottle asked for.
    static void CreatePotion(cCharacter* character, int32_t kind, int32_t strength, cWorldItem* mortar);
    static void PotionBottleTarget(const TargetContext& t);
    // The ready potion of the mortar into the character's backpack.
    static void PourPotion(cCharacter* character, cWorldItem* mortar);

    // Processing materials (processing.cpp): the last used item worked on
    // the clicked one.
    static void SpinTarget(const TargetContext& t, int32_t product);  // 0 yarn, 1 thread
    static void LoomTarget(const TargetContext& t);
    static void CutMaterialTarget(const TargetContext& t);
    static void DoughTarget(const TargetContext& t);
    static void PizzaTarget(const TargetContext& t);
    static void MortarTarget(const TargetContext& t);
    // Taming (taming.cpp).
    // The skill value a taming of the creature needs now; above 1000 or not
    // above 0 it cannot be tamed.
    static int32_t TamingDifficulty(const cCharacter* creature);
    // The tamer's value against that difficulty.
    static int32_t TamerValue(const cCharacter* tamer, const cCharacter* creature);
    static void TamingTarget(const TargetContext& t);
    // One coaxing line, at every step of the taming effect.
    static void TamingSpeech(cCharacter* tamer, cCharacter* creature);
    // The end of the taming effect: the creature accepts its master or not.
    static void TamingResult(cCharacter* tamer, cCharacter* creature);

    // Enticement, provocation and detecting hidden (bardskills.cpp).
    static void Entice1Target(const TargetContext& t);
    static void Entice2Target(const TargetContext& t);
    static void Provoke1Target(const TargetContext& t);
    static void Provoke2Target(const TargetContext& t);
    static void DetectHiddenTarget(const TargetContext& t);
    // The difficulty of finding a hider of HIDING `hiding` at `distance`
    // tiles from the searched spot within a range of `range` tiles.
    static int32_t DetectDifficulty(int32_t hiding, double range, double distance);

    // Training furniture and ghosts (training.cpp).
    // The double-click on a training dummy at rest: the one the connection's
    // character used last.
    static void TrainingDummy(int32_t slot);
    static void ArcheryButte(int32_t slot, cWorldItem* butte);
    // A ghost's attack on its combat target.
    static void Persecute(int32_t slot, cCharacter* ghost);
};

extern cSkills* Skills;

// Writes the rank into a made item and, with RANKSYSTEM 1, scales its
// figures and tells the player the quality.
void ApplyItemRank(int32_t slot, cWorldItem* item, int32_t rank);
// The connection's crafting state back to its reset values.
void ResetItemMake(int32_t slot);

// Points the skill check, the effective value, the combat skill and the
// armour sum entries of the lower layers here. Start-up calls it.
void InstallSkillEntries();
// Points the make-menu and make-item entries of the script menus here.
// Start-up calls it.
void InstallCraftingEntries();
// Points the target numbers of the crafting, smelting and repair cursors
// here. Start-up calls it.
void InstallCraftingTargets();
// Points the skill list's requests, snooping, treasure maps, the tracking
// menu commands and the tracking pass here. Start-up calls it.
void InstallSkillUseEntries();
// Points the target numbers of the stealing, begging, poisoning and
// lockpicking cursors here. Start-up calls it.
void InstallRogueTargets();
// Points the bandage cursor here. Start-up calls it.
void InstallHealingTarget();
// Points the lore and identification cursors and the spell names of item
// identification here. Start-up calls it.
void InstallLoreTargets();

// One potion of the alchemy table; the key is kind * 10 + strength.
struct PotionRecipe {
    int32_t key;
    uint16_t reagent;
    const char* reagentName;
    int32_t amount;
    int32_t low, high;  // check bounds in tenths
    uint16_t potion;
    const char* potionName;
};
// Null for a key not in the table.
const PotionRecipe* FindPotionRecipe(int32_t key);
// True when the backpack held `amount` of the reagent (any colour) and they
// are used; the grinding emote at most once in 10 seconds.
bool ConsumePotionReagents(int32_t slot, uint16_t reagent, int32_t amount, const char* name);
// Raw food of the backpack cooked on the clicked fire or oven.
void CookInFire(const TargetContext& t, uint16_t cookedId, const char* name);

// Points the potion menu, the end of the grinding and the bottle cursor
// here. Start-up calls it.
void InstallAlchemyEntries();
// Points the spinning, weaving, cutting, cooking, dough, pizza and mortar
// cursors here. Start-up calls it.
void InstallProcessingTargets();
// Points the taming cursor and the taming effect's speech and result here.
// Start-up calls it.
void InstallTamingEntries();
// Points the enticement, provocation and detecting hidden cursors here.
// Start-up calls it.
void InstallBardTargets();
// Points the dummy and butte double-clicks and a ghost's attack here.
// Start-up calls it.
void InstallTrainingEntries();
// Points the inscription cursor here. Start-up calls it.
void InstallInscription();
