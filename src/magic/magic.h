#pragma once
// The older, table-driven spell system: the cast start from a spellbook,
// scroll or wand, and the services every older spell shares (mana,
// reagents, reflection, resistance, magic damage and poison, the fizzle,
// region permission, cast and after effects, sounds and effect tables).
// One stateless instance is made with the other managers; the functions are
// called as cMagic::Name.
#include <cstdint>

class cCharacter;
class cWorldItem;
struct cCoord;
struct TargetContext;

// Reagents in the order of the missing-reagents message.
enum ReagentSlot : int32_t {
    kReagentAsh,
    kReagentDrake,
    kReagentGarlic,
    kReagentGinseng,
    kReagentMoss,
    kReagentPearl,
    kReagentShade,
    kReagentSilk,
    kReagentCount
};

struct MissingReagents {
    bool missing[kReagentCount] = {};
};

// The box an area spell reaches.
struct SpellArea {
    int32_t x1, x2, y1, y2, z1, z2;
};

// Skill numbers the older spells test.
constexpr int32_t kSkillParrying = 5;
constexpr int32_t kSkillEvalInt = 16;
constexpr int32_t kSkillMageryNumber = 25;
constexpr int32_t kSkillMagicResist = 26;
// Spell number of the fizzle row in the effect tables.
constexpr int32_t kFizzleSpell = 99;

class cMagic {
public:
    // Starts a cast from the source in `currenspelltype` of the slot; true
    // only for a scroll cast that passed every check.
    static bool SelectSpell(int32_t slot, cCharacter* character, int32_t spell);

    static bool CheckMana(cCharacter* character, int32_t spell);
    static bool SubtractSpellMana(cCharacter* character, int32_t spell);
    static bool SubtractMana(cCharacter* character, int32_t amount);
    static bool CheckReagents(cCharacter* character, int32_t spell);
    // Sends the list of missing reagents; false (nothing sent) when none is.
    static bool ReportMissingReagents(cCharacter* character, const MissingReagents& reagents);
    static void ConsumeReagents(cCharacter* character, int32_t spell);

    // The character the spell hits: the caster when the target reflects.
    static cCharacter* CheckReflect(cCharacter* caster, cCharacter* target);
    static bool CheckResist(cCharacter* caster, cCharacter* target, int32_t circle);
    static bool CheckResistNoCaster(cCharacter* target, int32_t circle);
    static void MagicDamage(cCharacter* target, int32_t amount);
    static void ApplyPoison(cCharacter* target, int32_t level);
    static void Fizzle(int32_t slot);
    // False without the slot's character.
    static bool TargetArea(int32_t slot, SpellArea& area);
    static void TrapExplode(cCharacter* character, cWorldItem* container);
    static bool DodgeCannon(cCharacter* character, int32_t strength);
    // Target 87: opens the spellbook that was clicked.
    static void OpenSpellbookTarget(int32_t slot);

    // Sounds and effects by spell number; spells without a row show nothing.
    static void PlaySpellSound(cCharacter* character, int32_t spell);
    static void SpellEffect(cCharacter* character, int32_t spell);
    static void CastEffect(int32_t spell, cCharacter* character);
    static void SpellAfterEffect(int32_t spell, cCharacter* character);
    static void SpellMovingEffect(cCharacter* source, cCharacter* target, int32_t spell);
    static void ItemSpellEffect(int32_t spell, cWorldItem* item);
    static void EffectAtLocation(cCharacter* character, int32_t spell, int32_t x, int32_t y, int32_t z);

    // Spells that take effect at once, without a cast: monsters' attack
    // spells, weapons' spells and the NPC self spells. With useMana false
    // the caster pays nothing; the item effects never cost mana.
    static void MagicArrowEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void ClumsyEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void FeeblemindEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void WeakenEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void HarmEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void FireballEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void CurseEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void MindBlastEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void ParalyzeEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void ExplosionEffect(cCharacter* caster, cCharacter* target, bool useMana);
    static void LightningEffect(cCharacter* caster, cCharacter* target);
    static void EnergyBoltEffect(cCharacter* caster, cCharacter* target);
    static void FlamestrikeEffect(cCharacter* caster, cCharacter* target);
    static void ItemLightningEffect(cCharacter* caster, cCharacter* target);
    static void ItemFlamestrikeEffect(cCharacter* caster, cCharacter* target);
    // Burns the given percent of the target's hit points; never reflected
    // or resisted.
    static void PercentFireEffect(cCharacter* caster, cCharacter* target, int32_t percent);
    static void NpcHeal(cCharacter* npc);
    static void NpcCure(cCharacter* npc);
    // Unmakes a summoned target.
    static void NpcDispel(cCharacter* npc, cCharacter* target);

    // The end of a cast: the delay over, the spell waits for its target
    // (cursor 100) or is applied at once. CastSpell applies the pending
    // spell of the slot's character to the target reply in the slot's
    // buffer; true when the spell took effect. Mana and reagents are spent
    // before the target is looked at.
    static void AfterCastDelay(int32_t slot, cCharacter* character);
    static bool CastSpell(int32_t slot, int32_t serial);
    // Target 100.
    static void SpellTarget(const TargetContext& target);
    static bool RequiresTarget(int32_t spell);
    static bool IsCharacterTarget(int32_t spell);
    static bool IsLocationTarget(int32_t spell);
    static bool IsHarmful(int32_t spell);
    static bool IsFieldSpell(int32_t spell);
    // -1 for a graphic that is no scroll.
    static int32_t SpellFromScroll(uint16_t id);
    static void SayMantra(cCharacter* character, int32_t spell);
    static void SpellAction(int32_t slot, int32_t spell);
    // The effect of a character spell once its checks passed; false when
    // refused.
    static bool CharacterSpell(int32_t slot, cCharacter* caster, cCharacter* target, int32_t spell);
    // The effect of a location spell at the point once the branch's checks
    // passed; false when refused.
    static bool LocationSpell(int32_t slot, cCharacter* caster, int32_t spell, const cCoord& at, bool privileged);
    // The effect of a spell without a target; false when nothing was made.
    static bool NoTargetSpell(int32_t slot, cCharacter* caster, int32_t spell);
    // The polymorph menu of polymorph.scp, and a choice (1-based) of it.
    static void ShowPolymorphMenu(int32_t slot, int32_t number);
    static void PolymorphChoice(int32_t slot, int32_t number, int32_t choice);
    // Trap, untrap, lock and unlock on the item; false when refused.
    static bool ItemSpell(int32_t slot, cCharacter* caster, int32_t spell, cWorldItem* item);
    // Recall, Mark and Gate Travel on the rune of the reply, or on the item
    // of `serial` when that is not negative; false when refused.
    static bool TravelSpell(int32_t slot, cCharacter* caster, int32_t spell, bool privileged, int32_t serial);
    // Targets 38, 39, 43 and 44 of the staff commands.
    static void RecallTarget(int32_t slot);
    static void MarkTarget(int32_t slot);
    static void GateTarget(int32_t slot);
    static void HealTarget(int32_t slot);
    // The cannon deed: its cursor (target 171) and the cannon built there.
    static void UseCannonDeed(int32_t slot, cWorldItem* deed);
    static void CreateItemAtTarget(int32_t slot);

    // Field pieces on the character's tile, and one piece's effect.
    static void CheckFieldEffects(uint32_t now, cCharacter* character);
    static void ApplyFieldEffect(cCharacter* character, cWorldItem* item);
    // The creature of a summoning spell by body (0 the summon list); null
    // when none was made.
    static cCharacter* SummonCreature(int32_t slot, int32_t body, const char* name, uint16_t colour, int32_t x,
                                      int32_t y, int32_t z, int32_t spell);
};

// Carries a player standing on a moongate, with the pets following it, to
// the other end; false when the player has not moved since its last gate.
bool MoongateStep(cCharacter* character);

extern cMagic* Magic;

// A pair of moongates from the character's position to the rune's, under
// the next gate number (0..99, wrapping).
void OpenMoongates(cCharacter* caster, const cWorldItem* rune);
int32_t NextGateNumber();
void SetNextGateNumber(int32_t number);

// The menu number of the polymorph spell.
constexpr int32_t kPolymorphMenu = 0x2004;
// A value of polymorph.scp: hexadecimal digits without prefix, other
// characters shifting in nothing, a leading '-' negating.
int32_t ReadPolymorphHex(const char* text);

// The axis a field lies along: 0 along x, 1 along y.
int32_t fielddir(const cCharacter* caster, int32_t x, int32_t y, int32_t z);

// The region permission byte of the spell where the point lies.
bool IsSpellallowed(int32_t spell, const cCoord& position);

// The double-click, the world records, the timed effects and the packets
// reach the magic code through their entries. Start-up calls it.
void InstallMagicEntries();
