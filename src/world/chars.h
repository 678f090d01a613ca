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
};

class cCharacter {
public:
    // Fields in their fixed order. Only the position is built by the
    // allocation; Init gives every other field its default.
    int32_t index;            // own slot in the character table
    int16_t guildType;        // -1 none, 0..2
    uint8_t guildTraitor;
    int32_t race;
    int32_t doppelganger;     // serial of the hidden backup, -1 backup, -4 shrunk pet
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
    int32_t npcAiType;
    int32_t currentCall;
    int32_t helpPageIndex;
    int32_t helpPageKind;
    uint8_t region;
    cTimeout skillTimer;
    cTimeout skillTimer2;
    int32_t craftMenu;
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
    uint8_t lightSent;
    int16_t tithingPoints;
    uint8_t castingFlag;
    uint8_t castingSource;
    cSpell* castingSpell;
    uint8_t food;

    // Identity.
    void Init(bool newSerial);
    void CopyFrom(const cCharacter& source);
    void SetSerialValue(int32_t newSerial) { serial = newSerial; }
    void SetSerial(int32_t newSerial);
    void SetIndex(int32_t newIndex) { index = newIndex; }
    int32_t GetIndex() const { return index; }

    // Body, stored high byte first; an invalid body is stored as 0x0001.
    uint16_t GetBody() const { return static_cast<uint16_t>(body1 << 8 | body2); }
    void SetBody(uint16_t body);
    bool IsInvalidBody() const;

    // Account 0, or a Game Master unrestricted or inside the region he is
    // restricted to.
    bool HasGMRights() const;

    // Stats: the effective value is base + bonus, at least 0.
    int32_t GetStrength() const;
    int32_t GetDexterity() const;
    int32_t GetIntelligence() const;
    int16_t GetBaseStrength() const { return strength; }
    int16_t GetBaseDexterity() const { return dexterity; }
    int16_t GetBaseIntelligence() const { return intelligence; }
    void SetBaseStrength(int16_t value) { strength = value; }
    void SetBaseDexterity(int16_t value) { dexterity = value; }
    void SetBaseIntelligence(int16_t value) { intelligence = value; }
    int32_t GetHp() const { return hp; }
    void SetHp(int32_t value) { hp = value; }
    int32_t GetStamina() const { return stamina; }
    void SetStamina(int32_t value) { stamina = value; }

    // Links kept in the owner and spawner tables; values below -1 refused.
    bool SetOwnSerial(int32_t newSerial);
    bool SetSpawnSerial(int32_t newSerial);

    // Targets and prompts as Init clears them.
    void SetAttacker(const cCharacter* attacker) { attackerSerial = attacker ? attacker->serial : -1; }
    void ClearCombatTarget() { combatTarget = -1; }
    void ClearSwingTarget() { swingTargetSerial = -1; }
    void ClearFollowTarget() { followTarget = -1; }
    void SetSpeechPrompt(uint16_t kind, const cWorldItem* item);
    void SetNpcAiType(int32_t value) { npcAiType = value; }
    int32_t GetNpcAiType() const { return npcAiType; }
};
