#pragma once
// The character record, for players and NPCs alike: a fixed block of plain
// fields that every subsystem reads and writes directly. Relations to other
// objects are serials or table indices, never pointers.
#include <cstdint>

#include "core/coord.h"

class cSpell;  // a class-based spell, owned by the spell system
class cWorldItem;

constexpr int32_t kCharNameSize = 50;
constexpr int32_t kTrigWordSize = 31;
constexpr int32_t kCharDisableMsgSize = 256;
constexpr int32_t kGuildTitleSize = 21;
constexpr int32_t kSkillSlots = 53;
constexpr int32_t kUsedSkillSlots = 52;  // slots 0..51 are initialised
constexpr int32_t kTrackingCandidates = 20;
// No real light level: the next light check sends whatever it finds.
constexpr uint8_t kNoLightSent = 97;
// The likeness link of a creature while it is ridden.
constexpr int32_t kRiddenMount = -3;

// A millisecond deadline on the current time; 0 means not set.
struct cTimeout {
    uint32_t deadline;

    uint32_t SetSeconds(uint32_t seconds);
    void SetMillis(uint32_t ms);
    bool IsSet() const { return deadline != 0; }
    bool Expired() const;
    uint32_t SecondsLeft() const;
    bool Passed() const;
    void Clear() { deadline = 0; }
    void PinOverdue(uint32_t now);
};

class cCharacter {
public:
    // Fields in their fixed order. Only the position is built by the
    // allocation; Init gives every other field its default.
    int32_t index;            // own slot in the character table
    int16_t guildType;        // -1 none, 0..2
    uint8_t guildTraitor;
    int32_t race;
    int32_t doppelganger;     // serial of the hidden backup, -1 backup, -3 ridden, -4 shrunk pet
    uint8_t cloned;
    int32_t serial;           // 1..0x3FFFFFFF, -1 none
    int32_t qsfId;
    int32_t scriptNumber;
    int32_t multiSerial;
    uint8_t freeFlag;         // deleted; freed by the next purge
    char name[kCharNameSize];
    char trueName[kCharNameSize];
    char title[kCharNameSize];
    uint8_t unicodeSpeech;
    int32_t account;          // -1 for NPCs
    cCoord pos;
    int8_t dispZ;
    uint8_t dir;              // 0 N .. 7 NW
    uint8_t body1, body2;     // body graphic, high byte first
    uint16_t trueBody;
    uint8_t incognito;
    uint8_t polymorph;
    uint16_t skin;
    uint16_t trueSkin;
    int32_t creationDay;
    uint8_t priv;
    uint8_t priv2;
    uint8_t priv4;
    uint16_t viewDepth;
    uint8_t gmRegion;
    int32_t priv3[7];         // clearance words a..g
    uint8_t font;
    uint16_t sayColor;
    uint16_t emoteColor;
    uint8_t timesTamed;
    int16_t strength;
    int16_t strengthGain;
    int16_t strengthBonus;
    int16_t dexterity;
    int16_t dexterityGain;
    int16_t dexterityBonus;
    int16_t intelligence;
    int16_t intelligenceGain;
    int16_t intelligenceBonus;
    int32_t hp;
    int32_t stamina;
    int32_t mana;
    int32_t hiDamage;
    int32_t loDamage;
    uint16_t baseSkill[kSkillSlots];
    uint16_t skill[kSkillSlots];
    uint8_t skillLock[kSkillSlots];
    uint8_t npc;
    uint8_t shop;
    uint8_t jailCell;
    cTimeout jailTimer;
    int32_t ownSerial;
    int32_t robeSerial;
    int32_t karma;
    int32_t fame;
    int32_t kills;
    int32_t deaths;
    uint8_t dead;
    uint8_t fixedLight;
    uint8_t speech;
    int32_t weight;
    int16_t draggedWeight;
    int32_t att;
    int32_t def;
    uint8_t war;
    int32_t combatTarget;     // table index, -1 none
    int32_t attackerSerial;
    int32_t swingTargetSerial;
    uint32_t combatTimeout;
    uint32_t prevCombatTimeout;
    uint32_t hpRegenTime;
    uint32_t staminaRegenTime;
    uint32_t manaRegenTime;
    uint16_t speechPrompt;
    int32_t speechPromptItem;
    uint32_t swingTime;
    uint8_t wanderMode;
    uint8_t prevWanderMode;
    int32_t followTarget;
    int32_t fx1;
    int32_t fx2;
    int32_t fy1;
    int32_t fy2;
    int8_t fz1;
    int32_t spawnSerial;
    uint8_t hidden;
    uint32_t invisibleUntil;
    uint8_t defender;
    uint8_t onHorse;
    int32_t hunger;
    uint32_t hungerTime;
    int32_t lastUsedItem;
    int32_t pendingTargetItem;
    int32_t pendingTrigger;   // item trigger the next event run takes; not saved, 0 none
    int32_t targetTrigger;    // item trigger the open trigger cursor runs on its target; not saved
    int32_t npcAiType;
    int32_t currentCall;
    int32_t helpPageIndex;
    int32_t helpPageKind;
    int32_t currentCallQueue;  // the queue the current call was taken from (1 GM, 0 Counselor)
    uint8_t region;
    cTimeout skillTimer;
    cTimeout skillTimer2;
    int32_t craftMenu;
    int32_t makingSkill;      // skill of the make menu shown last; not saved
    uint8_t npcMoveState[2];
    cTimeout spiritSpeakTimer;
    int32_t spAttack;
    int32_t spaDelay;
    uint32_t spaTime;
    int32_t toTame;
    uint32_t lifetime;
    cTimeout trackingTimer;
    int32_t trackedSerial;
    int32_t trackingCandidates[kTrackingCandidates];
    int32_t advObj;
    int32_t poison;           // strength of the poison it deals
    int32_t poisoned;         // poison it suffers
    cTimeout poisonTickTime;
    cTimeout poisonMsgTime;
    cTimeout poisonEndTime;
    int16_t fleeAt;
    int16_t reattackAt;
    int32_t trigger;
    char trigWord[kTrigWordSize];
    uint32_t disabledUntil;
    char disableMsg[kCharDisableMsgSize];
    int32_t split;
    int32_t splitChance;
    uint8_t spellShield;
    int32_t traineeSerial;
    uint8_t skillTaught;
    uint8_t canTrain;
    int32_t guildToggle;
    char guildTitle[kGuildTitleSize];
    int32_t guildFealty;
    int32_t guildNumber;
    uint8_t notoriety;
    uint32_t murderDecayTime;
    int32_t criminalTime;
    int32_t casting;
    uint32_t castingEndTime;
    int32_t spellNumber;
    int32_t castingAction;
    int32_t castingAnimCounter;
    int32_t squelched;
    int32_t squelchTime;
    int32_t meditating;
    int32_t stealthSteps;
    int32_t walkValue;
    int32_t logoutTime;
    int32_t inactivityTime;
    int32_t holdGold;
    uint8_t walkCounter;
    cTimeout trackingRefresh;
    uint8_t tamed;
    uint8_t petCommand;
    uint32_t smokingEndTime;
    uint32_t smokePuffTime;
    uint32_t npcTalkPause;
    uint32_t guardCallPause;
    int32_t carve;
    int32_t tmpEffectLink[2];
    cTimeout beggingTimer;
    int32_t postingKind;
    int32_t questType;        // 255 marks an escort
    int32_t questDestRegion;
    int32_t questOrigRegion;
    int32_t questBountyReward;
    int32_t questBountyPostSerial;
    int32_t murdererSerial;
    int32_t moongateX;
    int32_t moongateY;
    int8_t moongateZ;
    uint8_t moongatePlane;
    int32_t spawnRegion;
    int32_t stableMaster;     // serial of the stable master, 0 not stabled
    uint8_t npcType;
    int32_t stablingTime;
    uint32_t creationClock;
    int32_t gmMoveEffect;
    uint8_t lightSent;        // last light level sent to its client; kNoLightSent none
    int16_t tithingPoints;
    uint8_t castingFlag;
    uint8_t castingSource;
    cSpell* castingSpell;
    uint8_t food;
    int32_t lastTargetSerial;  // serial of the last target reply, 0 ground; not saved
    cTimeout useDelay;        // no further double-click on an item before it passes
    uint8_t guarded;          // its pets defend it (the guard command); not saved
    int32_t partyInviter;     // serial of the leader whose party invitation waits, -1 none; not saved
    uint8_t reactiveArmour;   // non-zero while the reactive armour spell protects it; not saved
    int32_t trackingListed;   // candidates the last tracking scan listed; not saved
    uint32_t resurrectPause;  // clock of a healer's last resurrection offer; not saved
    uint8_t spellSource;      // where the pending older cast came from: 0 book, 1 scroll, 2 wand; not saved
    uint8_t castFroze;        // the cast in progress set the frozen bit; not saved

    // Identity.
    void Init(bool newSerial);
    void CopyFrom(const cCharacter& source);
    void SetSerialValue(int32_t newSerial) { serial = newSerial; }
    void SetSerial(int32_t newSerial);
    void SetIndex(int32_t newIndex) { index = newIndex; }
    int32_t GetIndex() const { return index; }
    // Parked beside its rider while ridden as a mount.
    bool IsRiddenMount() const { return doppelganger == kRiddenMount; }
    // Every deadline long overdue moved up to the clock's overdue lag, so
    // it stays reached however long nobody looks at the character.
    void PinOverdueDeadlines(uint32_t now);

    // Body, stored high byte first; an invalid body is stored as 0x0001.
    uint16_t GetBody() const { return static_cast<uint16_t>(body1 << 8 | body2); }
    void SetBody(uint16_t body);
    bool IsInvalidBody() const;

    // Account 0, or a Game Master unrestricted or inside the region he is
    // restricted to.
    bool HasGMRights() const;

    // Stats: the effective value is base + bonus, at least 0; it is the
    // maximum of hit points, stamina and mana respectively.
    int32_t GetStrength() const;
    int32_t GetDexterity() const;
    int32_t GetIntelligence() const;
    int16_t GetBaseStrength() const { return strength; }
    int16_t GetBaseDexterity() const { return dexterity; }
    int16_t GetBaseIntelligence() const { return intelligence; }
    void SetBaseStrength(int16_t value) { strength = value; }
    void SetBaseDexterity(int16_t value) { dexterity = value; }
    void SetBaseIntelligence(int16_t value) { intelligence = value; }
    int16_t GetStrengthGain() const { return strengthGain; }
    int16_t GetDexterityGain() const { return dexterityGain; }
    int16_t GetIntelligenceGain() const { return intelligenceGain; }
    void SetStrengthGain(int16_t value) { strengthGain = value; }
    void SetDexterityGain(int16_t value) { dexterityGain = value; }
    void SetIntelligenceGain(int16_t value) { intelligenceGain = value; }
    // Bonus changes, without limit.
    void ModifyStrength(int32_t amount);
    void ModifyDexterity(int32_t amount);
    void ModifyIntelligence(int32_t amount);
    // Base changes, kept within 1 .. the stat cap.
    void ChangeBaseStrength(int32_t amount);
    void ChangeBaseDexterity(int32_t amount);
    void ChangeBaseIntelligence(int32_t amount);
    // Every 1000 gain points past 1000 raise the base by one; true when raised.
    bool GainStrength(int32_t amount);
    bool GainDexterity(int32_t amount);
    bool GainIntelligence(int32_t amount);
    int32_t GetStatCap() const { return npc ? 20000 : 100; }

    // Vital values. The hit-point and stamina changes update the bars;
    // hit points reaching 0 from above is the character's death.
    int32_t GetHp() const { return hp; }
    void SetHp(int32_t value) { hp = value; }
    int32_t GetStamina() const { return stamina; }
    void SetStamina(int32_t value) { stamina = value; }
    void IncreaseHp(int32_t amount);
    void DecreaseHp(int32_t amount);
    void SetFullHp() { hp = GetStrength(); }
    void IncreaseStamina(int32_t amount);
    void DecreaseStamina(int32_t amount);
    void ChangeStamina(int32_t amount);
    void SetFullStamina() { stamina = GetDexterity(); }

    // Links kept in the owner and spawner tables and the multi map; values
    // below -1 refused.
    bool SetOwnSerial(int32_t newSerial);
    bool SetSpawnSerial(int32_t newSerial);
    bool SetMultiSerial(int32_t newSerial);

    // Targets, held as serials (the combat target as a table index); a
    // character that is gone reads as null.
    void SetAttacker(const cCharacter* attacker) { attackerSerial = attacker ? attacker->serial : -1; }
    cCharacter* GetAttacker() const;
    void SetFollowTarget(const cCharacter* target) { followTarget = target ? target->serial : -1; }
    void ClearFollowTarget() { followTarget = -1; }
    bool HasFollowTarget() const { return followTarget != -1; }
    cCharacter* GetFollowTarget() const;
    void SetSwingTarget(const cCharacter* target) { swingTargetSerial = target ? target->serial : -1; }
    void ClearSwingTarget() { swingTargetSerial = -1; }
    bool HasSwingTarget() const { return swingTargetSerial != -1; }
    cCharacter* GetSwingTarget() const;
    void SetCombatTarget(const cCharacter* target) { combatTarget = target ? target->index : -1; }
    void ClearCombatTarget() { combatTarget = -1; }
    bool HasCombatTarget() const { return combatTarget != -1; }
    cCharacter* GetCombatTarget() const;

    // Position: the grid follows; x and y below 1 become 1.
    void SetPosition(int32_t x, int32_t y, int32_t z);
    void MoveTo(int32_t x, int32_t y, int32_t z, bool leaveMulti);
    void MoveToCoord(const cCoord& to) { MoveTo(to.x, to.y, to.z, true); }
    // 4095 for null; -1 across planes (see cCoord::Distance).
    int32_t DistanceTo(const cCharacter* other) const;
    int32_t DistanceToItem(const cWorldItem* item) const;
    // The range test of cCoord::WithinDistance from this character's
    // position; false for null.
    bool WithinDistance(const cCharacter* other, int32_t range) const;
    bool WithinDistance(const cWorldItem* item, int32_t range) const;
    bool InGuardedRegion();

    // Body classes.
    bool IsHuman() const;
    bool IsMountable() const;
    bool IsAnimal() const;
    bool IsMonster() const;

    void SetNpcAiType(int32_t value) { npcAiType = value; }
    int32_t GetNpcAiType() const { return npcAiType; }
    bool IsEvilNpc() const { return npcAiType == 2; }
    bool IsGuard() const { return npcAiType == 4; }
    bool IsPlayerVendor() const { return npcAiType == 17; }
    // A creature called up by a spell of `caster`, which it never fights
    // while it lasts.
    bool IsSummonedBy(const cCharacter* caster) const {
        return caster != nullptr && (priv2 & 0x20) != 0 && ownSerial >= 0 && ownSerial == caster->serial;
    }

    // Skills.
    bool CheckSkill(int32_t skillNumber, int32_t low, int32_t high);
    uint32_t GetSkillSum() const;
    // Points this trainer can still teach the student.
    int32_t GetTrainAmount(const cCharacter* student, int32_t skillNumber, int32_t studentSum) const;

    // States and actions.
    void Unhide();
    void BreakConcentration(int32_t slot);
    void SetSwingTimer(int32_t divisor);
    void Attack(cCharacter* target);
    void BeginAttack(cCharacter* target);
    bool Resurrect();
    void ApplyPoison(int32_t slot, int32_t level);
    // The tick and end deadlines of the poison it suffers, from now.
    void StartPoisonDeadlines();
    void CurePoison(int32_t slot);
    cWorldItem* ShrinkPet();
    void PlayAction(uint16_t action) const;
    bool CanEat(const cWorldItem* item) const;
    void SetSpeechPrompt(uint16_t kind, const cWorldItem* item);
    cWorldItem* GetLastUsedItem() const;
    void SetViewDepth(uint16_t value) { viewDepth = value; }
    uint16_t GetViewDepth() const;

    // Casting. The frozen bit is shared with staff freezes, paralysis and
    // jail: a cast holds it only when it set it, and its end clears it only
    // then, so a freeze that comes during a cast outlasts the cast.
    void ClearSpell();
    void FreezeForCast();
    void Freeze();
    bool FrozenByOther() const { return (priv2 & 0x02) != 0 && castFroze == 0; }
    void InterruptSpell(int32_t slot);
    bool IsCasting() const { return castingFlag != 0; }
    void SetCastingSpell(cSpell* spell, uint8_t source) {
        castingSpell = spell;
        castingSource = source;
    }
    void BeginCasting();
    cSpell* GetCastingSpell() const { return castingSpell; }
    uint8_t GetCastingSource() const { return castingSource; }

    // Belongings. What a character wears is every item whose container serial
    // is its serial; what it carries lies in the backpack on layer 21. Walks
    // take a cursor the caller starts at 0.
    cWorldItem* NextEquippedItem(int32_t& cursor) const;
    cWorldItem* NextHeldItem(int32_t& cursor) const;  // layers 1 and 2
    cWorldItem* GetItemOnLayer(uint8_t layer) const;
    cWorldItem* GetBackpack() const { return GetItemOnLayer(21); }
    cWorldItem* GetWeapon() const;
    cWorldItem* GetShield() const;
    // 1 bow, 2 crossbow, 3 heavy crossbow, by the first held one; 0 none.
    int32_t GetBowType() const;
    bool HasItemInHands() const;
    cWorldItem* FindKeyFor(const cWorldItem* item) const;
    bool IsOwnerOf(const cWorldItem* item) const;
    bool IsWearing(const cWorldItem* item) const;
    cWorldItem* CreateBackpack();
    // The worn bank box (kind 1 with special banks: only one marked for
    // them), made when there is none.
    cWorldItem* GetBankBox(int32_t kind);
    // The same without making one.
    cWorldItem* FindBankBox(int32_t kind) const;
    // A template item into the backpack (a ghost: the container on layer 26).
    bool AddScriptItemToPack(int32_t number);

    // Goods and gold. Counts and takings in the backpack (colour and type -1
    // mean any); takings answer the part of the amount not taken.
    int32_t CountItems(int32_t id, int32_t color, int32_t type) const;
    int32_t DeleteAmount(int32_t amount, int32_t id, int32_t color, int32_t type);
    int32_t CountBankGold() const;
    int32_t DeleteBankGold(int32_t amount);
    // Large sums are paid from the bank box.
    bool PaysFromBank(int32_t amount) const;
    bool CanAfford(int32_t amount) const;
    void PayGold(int32_t amount);

    // Rules of what a character may take and keep on.
    bool CanMoveItem(const cWorldItem* item) const;
    void AddItemStatBonus(const cWorldItem* item);
    void RemoveItemStatBonus(const cWorldItem* item);
    // Takes off what the body may not wear or the character is too weak for.
    void CheckEquipmentStrength();
    void DeleteHeldItemsById(uint16_t id);

    // Light sources the character carries, in the light-source table.
    void AddGlowItem(const cWorldItem* item) const;
    void RemoveGlowItem(const cWorldItem* item) const;
    // Moves the item's light source along with the item.
    void UpdateGlow(const cWorldItem* item) const;

    // Connection and account.
    int32_t GetSocket() const;
    int32_t IsOnline() const;
    void MarkOnline() const;
    void MarkOffline() const;
};

// The item on the character's layer 21; null for a null character.
cWorldItem* GetBackpackOf(const cCharacter* character);

// Lets the accounts hand their per-account gifts to characters. Start-up calls it.
void InstallBelongingsEntries();
