/*
 * Implements the state changes of a character: set-up, stats, position, combat, poison, casting
 * and its tie to a connection. Serial links are changed through setters that move the character
 * between lookup tables together with the field, and moves do the same with the map regions. Timed
 * states are kept as deadlines in server time and compared with the running clock. Effects outside
 * the record, such as redraws, messages and death handling, go through optional hooks that are
 * tested before each call, so the state still changes where no hook is installed.
 */
#include "world/chars.h"

#include "map/regions.h"
#include "core/worldtables.h"

#include <algorithm>
#include <cstring>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/serialmultimap.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "net/client.h"
#include "net/packetbuilder.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcinfo.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

// The sum is unsigned and may wrap with the clock. A deadline of 0 stands for "not set" in the
// tests below.
uint32_t cTimeout::SetSeconds(uint32_t seconds) {
    deadline = servertime + seconds * 1000u;
    return deadline;
}

void cTimeout::SetMillis(uint32_t ms) { deadline = servertime + ms; }

// An unset timer has not expired, whereas Passed() treats it as passed. Use this one to ask
// whether something that was started has run out, and Passed() to ask whether nothing stands in
// the way.
bool cTimeout::Expired() const { return deadline != 0 && TimeReached(servertime, deadline); }

uint32_t cTimeout::SecondsLeft() const {
    const uint32_t now = servertime;
    if (deadline == 0 || TimeReached(now, deadline)) return 0;
    // Rounds down, so 0 can also mean that less than a second is left; Passed() tells the two
    // apart.
    return (deadline - now) / 1000u;
}

bool cTimeout::Passed() const { return deadline == 0 || TimeReached(servertime, deadline); }

// The leading colons choose the global function; without them the member would hide it.
void cTimeout::PinOverdue(uint32_t now) { ::PinOverdue(deadline, now); }

// Hands the record's deadlines to the global PinOverdue(), grouped by type: raw unsigned, cTimeout
// and signed fields. A new deadline field has to be added to the list of its type to be covered.
void cCharacter::PinOverdueDeadlines(uint32_t now) {
    for (uint32_t* d : {&combatTimeout, &prevCombatTimeout, &hpRegenTime, &staminaRegenTime, &manaRegenTime,
                        &swingTime, &invisibleUntil, &hungerTime, &spaTime, &lifetime, &disabledUntil,
                        &murderDecayTime, &castingEndTime, &smokingEndTime, &smokePuffTime, &npcTalkPause,
                        &guardCallPause})
        ::PinOverdue(*d, now);
    for (cTimeout* t : {&jailTimer, &skillTimer, &skillTimer2, &spiritSpeakTimer, &trackingTimer, &poisonTickTime,
                        &poisonMsgTime, &poisonEndTime, &trackingRefresh, &beggingTimer, &useDelay})
        t->PinOverdue(now);
    for (int32_t* d : {&criminalTime, &squelchTime, &logoutTime}) ::PinOverdue(*d, now);
}

// Resets the record to a default character. With newSerial it takes the next serial and is filed
// under it; otherwise, or without a manager, the serial is -1 and the record is not filed.
void cCharacter::Init(bool newSerial) {
    // All zeros first, so no field keeps what the memory held before; then
    // every field whose default is not zero, in declaration order.
    const int32_t keptIndex = index;
    // Wiping the raw bytes requires that the class has no virtual functions and no members that
    // own memory. It also forgets links without removing them from the lookup tables, so a record
    // still filed there has to be taken out first. The index is the record's own place and is
    // carried across.
    memset(static_cast<void*>(this), 0, sizeof *this);
    index = keptIndex;

    if (newSerial && charManager != nullptr)
        SetSerial(charManager->NextSerial());
    else
        SetSerialValue(-1);
    guildType = -1;
    qsfId = -1;
    scriptNumber = -1;
    multiSerial = -1;
    partyInviter = -1;
    strcpy(name, "Mr. noname");
    strcpy(trueName, "Mr. noname");
    account = -1;
    pos = cCoord(100, 100, 0, 0);
    SetBody(0x0190);
    trueBody = 0x0190;
    creationDay = GetDayNumber();
    viewDepth = static_cast<uint16_t>(srvParms.DEFAULTGMVIEW);
    font = 3;
    sayColor = 0x1700;
    emoteColor = 0x0023;
    SetBaseStrength(50);
    SetBaseDexterity(50);
    intelligence = 50;
    SetHp(50);
    SetStamina(50);
    mana = 50;
    // Assigned directly and not through SetOwnSerial(): after the wipe the field holds 0, which
    // the setter would take for an old link to remove. The same goes for spawnSerial and
    // multiSerial.
    ownSerial = -1;
    robeSerial = -1;
    fixedLight = 255;
    // Zero would not mean "no target" here, because GetCombatTarget() accepts 0 as a valid index;
    // the links therefore need explicit clearing.
    ClearCombatTarget();
    SetAttacker(nullptr);
    ClearSwingTarget();
    SetSpeechPrompt(0, nullptr);
    ClearFollowTarget();
    fx1 = -1;
    fx2 = -1;
    fy1 = -1;
    fy2 = -1;
    spawnSerial = -1;
    hunger = 6;
    lastUsedItem = -1;
    pendingTargetItem = -1;
    pendingTrigger = 0;
    targetTrigger = 0;
    SetNpcAiType(0);
    currentCall = -1;
    helpPageIndex = -1;
    currentCallQueue = 0;
    region = 255;
    craftMenu = -1;
    makingSkill = -1;
    trackedSerial = -1;
    for (int32_t& candidate : trackingCandidates) candidate = -1;
    fleeAt = static_cast<int16_t>(srvParms.NPC_BASE_FLEEAT);
    reattackAt = static_cast<int16_t>(srvParms.NPC_BASE_REATTACKAT);
    canTrain = 1;
    guildFealty = -1;
    notoriety = 2;
    criminalTime = -1;
    stealthSteps = -1;
    carve = -1;
    creationClock = GetClock();
    resurrectPause = creationClock;
    lightSent = kNoLightSent;
    castingSpell = nullptr;
    food = srvParms.DEFAULTFOOD;
    for (int32_t s = 0; s < kUsedSkillSlots; ++s) {
        baseSkill[s] = 0;
        skill[s] = 0;
        skillLock[s] = 0;
    }
}

// Copying a record onto itself does nothing. The method files nothing in the serial tables, so
// that remains with the caller.
void cCharacter::CopyFrom(const cCharacter& source) {
    if (this != &source) *this = source;
}

// Only adds to the table. A character that already has a serial must be removed from its old
// bucket first, as ReadSerial() does. Negative serials are stored but not filed.
void cCharacter::SetSerial(int32_t newSerial) {
    serial = newSerial;
    if (newSerial >= 0) SerialBucketAddChar(BucketOf(charsp, newSerial), this, newSerial);
}

bool cCharacter::IsInvalidBody() const {
    const uint16_t b = GetBody();
    switch (b) {
        case 0:
        case 32:
        case 95:
        case 156:
        case 169:
        case 222:
        case 227:
        case 229:
        case 230:
        case 235:
        case 236:
            return true;
        default:
            return (b >= 191 && b <= 199) || (b >= 239 && b <= 256);
    }
}

// Stores the body as high and low byte, so 0x0190 becomes 0x01 and 0x90. The check comes after the
// store because IsInvalidBody() looks at the stored value; a refused body such as 195 is replaced
// by body 1.
void cCharacter::SetBody(uint16_t body) {
    body1 = static_cast<uint8_t>(body >> 8);
    body2 = static_cast<uint8_t>(body);
    if (IsInvalidBody()) {
        body1 = 0;
        body2 = 1;
    }
}

namespace {
// Adds in 32 bits, so two 16-bit values cannot overflow. A base of 50 with a bonus of -60 gives 0
// and not -10.
int32_t Effective(int16_t base, int16_t bonus) {
    const int32_t v = static_cast<int32_t>(base) + bonus;
    return v < 0 ? 0 : v;
}
}  // namespace

int32_t cCharacter::GetStrength() const { return Effective(strength, strengthBonus); }
int32_t cCharacter::GetDexterity() const { return Effective(dexterity, dexterityBonus); }
int32_t cCharacter::GetIntelligence() const { return Effective(intelligence, intelligenceBonus); }

namespace {

// Moves a character from the bucket of the old serial to that of the new one; -1 means no link and
// has no bucket. The removal must come before the assignment, since the old bucket is found from
// the old value. The character is filed by its index, not by its serial.
bool SetCharLink(int32_t& field, int32_t newSerial, SerialHashTable& table, int32_t index) {
    if (field != -1) SerialBucketRemove(BucketOf(table, field), index);
    field = newSerial;
    if (newSerial != -1) SerialBucketAdd(BucketOf(table, newSerial), index, newSerial);
    return true;
}

}  // namespace

// A value below -1, old or new, is refused before anything is changed.
bool cCharacter::SetOwnSerial(int32_t newSerial) {
    if (ownSerial < -1 || newSerial < -1) {
        LOG('E', "Invalid Ownserial:%i %i", ownSerial, newSerial);
        return false;
    }
    SetCharLink(ownSerial, newSerial, cownspsp, index);
    // The flag is derived from the link: clearing the owner or naming the character itself leaves
    // it untamed, and any other owner makes it tamed.
    tamed = (newSerial != -1 && newSerial != serial) ? 1 : 0;
    return true;
}

bool cCharacter::SetSpawnSerial(int32_t newSerial) {
    if (spawnSerial < -1 || newSerial < -1) {
        LOG('E', "Invalid Spawnserial:%i %i", newSerial, spawnSerial);
        return false;
    }
    return SetCharLink(spawnSerial, newSerial, cspawnsp, index);
}

void cCharacter::SetSpeechPrompt(uint16_t kind, const cWorldItem* item) {
    speechPrompt = kind;
    speechPromptItem = item != nullptr ? item->serial : -1;
}

// Account 0 has the rights everywhere. Others need bit 0x01 of priv, and a nonzero gmRegion limits
// them to that region.
bool cCharacter::HasGMRights() const {
    if (account == 0) return true;
    return (priv & 0x01) != 0 && (gmRegion == 0 || gmRegion == region);
}

// ---- Stats ----

namespace {

// Changes by script and command numbers are summed in 64 bits.
int16_t ClampBase(int64_t value, int32_t cap) {
    // A base stat does not fall below 1. With a cap of 100, for example, -5 gives 1 and 140 gives
    // 100.
    if (value <= 0) return 1;
    if (value > cap) return static_cast<int16_t>(cap);
    return static_cast<int16_t>(value);
}

}  // namespace

// The bonus itself is not limited, just the result in GetStrength(). Taking the same amount back
// later therefore restores the earlier bonus exactly.
void cCharacter::ModifyStrength(int32_t amount) { strengthBonus = static_cast<int16_t>(strengthBonus + amount); }
void cCharacter::ModifyDexterity(int32_t amount) { dexterityBonus = static_cast<int16_t>(dexterityBonus + amount); }
void cCharacter::ModifyIntelligence(int32_t amount) {
    intelligenceBonus = static_cast<int16_t>(intelligenceBonus + amount);
}

void cCharacter::ChangeBaseStrength(int32_t amount) {
    strength = ClampBase(static_cast<int64_t>(strength) + amount, GetStatCap());
}
void cCharacter::ChangeBaseDexterity(int32_t amount) {
    dexterity = ClampBase(static_cast<int64_t>(dexterity) + amount, GetStatCap());
}
void cCharacter::ChangeBaseIntelligence(int32_t amount) {
    intelligence = ClampBase(static_cast<int64_t>(intelligence) + amount, GetStatCap());
}

// Collects progress and turns it into a point once it exceeds 1000: 995 plus 5 is not enough,
// while 995 plus 10 adds a point and leaves 5. One call gives at most one point and carries the
// rest over. True is returned even if the cap kept the stat unchanged.
bool cCharacter::GainStrength(int32_t amount) {
    strengthGain = static_cast<int16_t>(strengthGain + amount);
    if (strengthGain <= 1000) return false;
    strengthGain = static_cast<int16_t>(strengthGain - 1000);
    strength = ClampBase(strength + 1, GetStatCap());
    return true;
}

bool cCharacter::GainDexterity(int32_t amount) {
    dexterityGain = static_cast<int16_t>(dexterityGain + amount);
    if (dexterityGain <= 1000) return false;
    dexterityGain = static_cast<int16_t>(dexterityGain - 1000);
    dexterity = ClampBase(dexterity + 1, GetStatCap());
    return true;
}

bool cCharacter::GainIntelligence(int32_t amount) {
    intelligenceGain = static_cast<int16_t>(intelligenceGain + amount);
    if (intelligenceGain <= 1000) return false;
    intelligenceGain = static_cast<int16_t>(intelligenceGain - 1000);
    ChangeBaseIntelligence(1);
    return true;
}

// ---- Vital values ----

namespace {
void StatBar(const cCharacter* c, int32_t kind) {
    if (worldHooks.updateStatBar != nullptr) worldHooks.updateStatBar(c, kind);
}
}  // namespace

// The current strength is the ceiling, so hit points already above it drop to it even for an
// amount of 0. There is no lower limit and no death check here; losses belong in DecreaseHp().
void cCharacter::IncreaseHp(int32_t amount) {
    hp = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(hp) + amount, GetStrength()));
    StatBar(this, 0);
}

// Stops at 0: 30 hit points less 45 leave 0 and call the death handler. The old value is kept to
// detect that step, and the status bar is updated before the handler runs.
void cCharacter::DecreaseHp(int32_t amount) {
    const int32_t before = hp;
    hp = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(hp) - amount, 0));
    StatBar(this, 0);
    // Only the step onto 0 is a death; a character already at 0 (dying, or
    // a ghost) does not die again.
    if (before > 0 && hp == 0 && worldHooks.handleDeath != nullptr) worldHooks.handleDeath(this);
}

void cCharacter::IncreaseStamina(int32_t amount) {
    stamina = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(stamina) + amount, GetDexterity()));
    StatBar(this, 2);
}

void cCharacter::DecreaseStamina(int32_t amount) {
    stamina = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(stamina) - amount, 0));
    StatBar(this, 2);
}

// Picks the direction from the sign, so each way keeps its own limit. An amount of 0 takes the
// decreasing path and still updates the status bar.
void cCharacter::ChangeStamina(int32_t amount) {
    if (amount == INT32_MIN)
        DecreaseStamina(INT32_MAX);  // the negation has no 32-bit value; nothing is left either way
    else if (amount <= 0)
        DecreaseStamina(-amount);
    else
        IncreaseStamina(amount);
}

bool cCharacter::SetMultiSerial(int32_t newSerial) {
    if (newSerial < -1 || serial < -1) {
        LOG('E', "Invalid Multiserial:%i %i\n", newSerial, serial);
        return false;
    }
    // The pair is stored under the multi's serial together with this character's serial. The old
    // pair has to go before the field is overwritten, and the character's serial must not change
    // while it is on a multi.
    if (multiSerial != -1) multichars.Remove(multiSerial, serial);
    multiSerial = newSerial;
    if (newSerial != -1) multichars.Add(newSerial, serial);
    return true;
}

// ---- Targets ----

cCharacter* cCharacter::GetAttacker() const { return FindCharBySerial(attackerSerial); }
// The link is kept as a serial and looked up on each call, so no pointer to a removed character is
// held.
cCharacter* cCharacter::GetFollowTarget() const { return FindCharBySerial(followTarget); }
cCharacter* cCharacter::GetSwingTarget() const { return FindCharBySerial(swingTargetSerial); }

// Unlike the other targets, this one is an index into the character array. It needs a range check,
// and a record marked as free counts as no target.
cCharacter* cCharacter::GetCombatTarget() const {
    if (combatTarget < 0 || charManager == nullptr || combatTarget >= charManager->GetCharCount()) return nullptr;
    cCharacter* target = charManager->GetChar(combatTarget);
    return target != nullptr && target->freeFlag == 0 ? target : nullptr;
}

// ---- Position ----

void cCharacter::SetPosition(int32_t x, int32_t y, int32_t z) {
    // Removal happens while pos still holds the old place and the adding below after the new one
    // is set, so the regions see the matching position both times.
    if (mapRegions != nullptr) mapRegions->RemoveChar(this);
    const int16_t sx = static_cast<int16_t>(x);
    const int16_t sy = static_cast<int16_t>(y);
    // Coordinates are narrowed to signed 16 bits and then raised to at least 1. An x of 40000
    // turns negative in the narrowing and therefore also ends up as 1.
    pos.x = static_cast<uint16_t>(sx > 0 ? sx : 1);
    pos.y = static_cast<uint16_t>(sy > 0 ? sy : 1);
    pos.z = static_cast<int8_t>(z);
    dispZ = static_cast<int8_t>(z);
    if (mapRegions != nullptr) mapRegions->AddChar(this);
}

void cCharacter::MoveTo(int32_t x, int32_t y, int32_t z, bool leaveMulti) {
    // Copied before the move, since the redraw needs the place that was left.
    const cCoord old = pos;
    SetPosition(x, y, z);
    if (worldHooks.teleportRedraw != nullptr) worldHooks.teleportRedraw(this, old, 0);
    if (leaveMulti && multiSerial != -1) {
        // Without the hook no boat is found, and the character leaves its multi. Any boat at the
        // new position keeps the existing link as it is.
        const cWorldItem* boat = worldHooks.findBoatAt != nullptr ? worldHooks.findBoatAt(pos) : nullptr;
        if (boat == nullptr) SetMultiSerial(-1);
    }
}

// A missing character counts as 4095 away, so that range tests against it normally fail.
int32_t cCharacter::DistanceTo(const cCharacter* other) const {
    return other == nullptr ? 4095 : pos.Distance(other->pos);
}

int32_t cCharacter::DistanceToItem(const cWorldItem* item) const {
    return item == nullptr ? 4095 : pos.Distance(item->pos);
}

bool cCharacter::WithinDistance(const cCharacter* other, int32_t range) const {
    return other != nullptr && pos.WithinDistance(other->pos, range);
}

bool cCharacter::WithinDistance(const cWorldItem* item, int32_t range) const {
    return item != nullptr && pos.WithinDistance(item->pos, range);
}

// Not a pure query: it stores the region found for the present position in the member. The colons
// below then reach the global region table, which the member of the same name hides.
bool cCharacter::InGuardedRegion() {
    region = FindRegion(pos.x, pos.y);
    return ::region[region].Guarded();
}

// ---- Body classes ----

bool cCharacter::IsHuman() const {
    const uint16_t b = GetBody();
    // The range from 400 includes 0x0190, the body that Init() gives.
    return (b >= 183 && b <= 186) || (b >= 400 && b <= 403) || b == 970 || b == 990 || b == 991 || b == 994;
}

bool cCharacter::IsMountable() const {
    switch (GetBody()) {
        case 114: case 115: case 117: case 118: case 120: case 121: case 122: case 132: case 144:
        case 170: case 171: case 177: case 178: case 179: case 187: case 188: case 190: case 200:
        case 204: case 210: case 218: case 219: case 220: case 226: case 228: case 791: case 792:
        case 793: case 794: case 799:
            return true;
        default:
            return false;
    }
}

// The creature table holds bodies below 2048 only; a larger body is neither.
bool cCharacter::IsAnimal() const {
    const uint16_t b = GetBody();
    // The size test must stand before the lookup to keep it inside the table. Human bodies are
    // excluded first, whatever the table holds for them.
    return !IsHuman() && b < kCreatureBodies && GetCreatureKind(static_cast<int16_t>(b)) == kCreatureAnimal;
}

bool cCharacter::IsMonster() const {
    const uint16_t b = GetBody();
    return !IsHuman() && b < kCreatureBodies && GetCreatureKind(static_cast<int16_t>(b)) == kCreatureMonster;
}

// ---- Skills ----

bool cCharacter::CheckSkill(int32_t skillNumber, int32_t low, int32_t high) {
    // Without skill code a check counts as failed.
    if (worldHooks.checkSkill == nullptr) return false;
    return worldHooks.checkSkill(this, skillNumber, static_cast<int16_t>(low), static_cast<int16_t>(high));
}

uint32_t cCharacter::GetSkillSum() const {
    // Sums base values, not working ones, over skills 0 to 51 in AOS mode and 0 to 48 otherwise.
    const int32_t last = srvParms.AOSMODE ? 51 : 48;
    uint32_t sum = 0;
    for (int32_t s = 0; s <= last; ++s) sum += baseSkill[s];
    return sum;
}

int32_t cCharacter::GetTrainAmount(const cCharacter* student, int32_t skillNumber, int32_t studentSum) const {
    if (student == nullptr || skillNumber < 0 || skillNumber >= kSkillSlots) return 0;
    const int32_t own = baseSkill[skillNumber];
    // Half of the teacher's skill can be passed on, up to 250. The halves meet the limit smoothly:
    // 501 / 2 is already 250.
    const int32_t teachable = own < 502 ? own / 2 : 250;
    const int32_t has = student->baseSkill[skillNumber];
    if (has >= teachable) return 0;
    const int32_t cap = srvParms.SKILLCAP * 10;
    int32_t amount = teachable - has;
    // The left side is the student's total after full training. With a cap of 7000, a total of
    // 6900, a skill of 50 and 200 teachable, it reaches 7050, so just the remaining 100 is taught.
    if (teachable + studentSum - has >= cap) amount = cap - studentSum;
    // A student already at or over the cap learns nothing.
    return amount > 0 ? amount : 0;
}

// ---- States and actions ----

void cCharacter::Unhide() {
    // Bit 0x08 of priv2 keeps a character hidden, so acting does not reveal it.
    if (hidden < 1 || (priv2 & 0x08) != 0) return;
    stealthSteps = -1;
    // Cleared before the redraw, so that the drawing code finds the character visible.
    hidden = 0;
    if (worldHooks.drawGamePlayer != nullptr) worldHooks.drawGamePlayer(this);
    if (HasGMRights() && worldHooks.addTmpEffect != nullptr) worldHooks.addTmpEffect(this, 34, 3, 0, 0, -1);
}

// Does nothing unless the character is meditating. A slot of -1 ends the meditation without a
// message.
void cCharacter::BreakConcentration(int32_t slot) {
    if (meditating == 0) return;
    meditating = 0;
    if (slot != -1 && worldHooks.sysMessage != nullptr) worldHooks.sysMessage(slot, "You break your concentration.");
}

void cCharacter::SetSwingTimer(int32_t divisor) {
    // The divisor counts for tamed characters alone: 2 gives 150 ms instead of 300. A divisor of 0
    // falls back to the full time, which avoids the division.
    if (tamed && divisor != 0)
        swingTime = servertime + static_cast<uint32_t>(300 / divisor);
    else
        swingTime = servertime + 300;
}

// Sets the target and reveals the attacker for players and NPCs alike. War mode and the swing
// timer are set here for NPCs alone.
void cCharacter::Attack(cCharacter* target) {
    SetCombatTarget(target);
    Unhide();
    BreakConcentration(-1);
    SetAttacker(target);
    if (npc) {
        if (!war) {
            // Without the combat code nobody needs resending: the field alone flips.
            if (worldHooks.toggleWarMode != nullptr)
                worldHooks.toggleWarMode(this);
            else
                war = 1;
        }
        // Started after the switch to war mode, so the first swing is due 300 ms from this call.
        SetSwingTimer(1);
    }
}

void cCharacter::BeginAttack(cCharacter* target) {
    if (worldHooks.beginAttack != nullptr) worldHooks.beginAttack(this, target);
}

namespace {

// An upper bound on the walk, so that the scan ends even if the iterator keeps returning items.
constexpr int32_t kDoorScanLimit = 66666;

bool StandsOnDoor(const cCharacter* c) {
    if (worldHooks.isDoor == nullptr) return false;
    cMapRegionIterator cell(c->pos.x, c->pos.y, 0);
    for (int32_t k = 0; k < kDoorScanLimit; ++k) {
        const cWorldItem* item = cell.NextItem();
        if (item == nullptr) break;
        // The iterator can return items from other tiles too, so the exact position is compared
        // before asking about the door.
        if (item->pos.x == c->pos.x && item->pos.y == c->pos.y && worldHooks.isDoor(item->GetId())) return true;
    }
    return false;
}

}  // namespace

// Needs a connected, dead player who is not standing on a door; NPCs drop out because GetSocket()
// gives -1 for them. Nothing on the character is changed until these tests pass and the robe
// exists.
bool cCharacter::Resurrect() {
    const int32_t slot = GetSocket();
    if (slot == -1) return false;
    if (StandsOnDoor(this)) return false;
    if (!dead) {
        if (worldHooks.sysMessage != nullptr) worldHooks.sysMessage(slot, "That person isn't dead");
        return false;
    }
    // The robe first: a ghost that cannot get one stays a ghost rather than
    // coming back half revived.
    cWorldItem* robe = itemManager != nullptr
                           ? itemManager->SpawnItem(this, 1, "a resurrect robe", false, 0x1F03, 0, false)
                           : nullptr;
    if (robe == nullptr) return false;

    if (worldHooks.adjustFame != nullptr) worldHooks.adjustFame(this, 0);
    if (worldHooks.soundEffect != nullptr) worldHooks.soundEffect(this, 0x0214);
    // Body and skin come back from the true values, which the ghost form does not replace.
    SetBody(trueBody);
    skin = trueSkin;
    dead = 0;
    SetFullHp();
    SetFullStamina();
    mana = GetIntelligence();
    SetAttacker(nullptr);
    defender = 0;
    war = 0;

    int32_t cursor = 0;
    for (int32_t k = 0; k < kBucketWalkLimit; ++k) {
        // The cursor keeps the place in the walk between calls. The walk ends at the first item on
        // layer 26 other than the new robe, or at the bucket limit.
        cWorldItem* worn = NextItemInContainer(serial, cursor);
        if (worn == nullptr) break;
        if (worn->layer == 26 && worn != robe) {
            worn->layer = 21;  // the backpack goes back where it belongs
            break;
        }
    }

    if (itemManager != nullptr) {
        cWorldItem* old = FindItemBySerial(robeSerial);
        // The comparison keeps the new robe from being deleted if the stored serial should lead to
        // it.
        if (old != nullptr && old != robe) itemManager->DeleteItem(old);
    }
    robe->SetContSerial(serial);
    robe->layer = 22;
    robe->dyeable = 1;
    // Refreshed after container, layer and dye flag are set, so that the item is shown as worn.
    robe->Refresh();

    if (worldHooks.drawGamePlayer != nullptr) worldHooks.drawGamePlayer(this);
    return true;
}

void cCharacter::ApplyPoison(int32_t slot, int32_t level) {
    // A level of 0 or less does not cure; that is the task of CurePoison(). A new positive level
    // replaces the old one and restarts both deadlines.
    if (level <= 0) return;
    poisoned = level;
    StartPoisonDeadlines();
    if (worldHooks.drawChar != nullptr) worldHooks.drawChar(slot, this, 1);
}

void cCharacter::StartPoisonDeadlines() {
    // Also protects the division below from a level of 0.
    if (poisoned <= 0) return;
    // Stronger poison ticks sooner, in whole seconds: level 1 gives 40, level 3 gives 13 and level
    // 4 gives 10.
    poisonTickTime.SetSeconds(static_cast<uint32_t>(40 / poisoned));
    poisonEndTime.SetSeconds(static_cast<uint32_t>(srvParms.POISONTIMER));
}

void cCharacter::CurePoison(int32_t slot) {
    poisoned = 0;
    poisonEndTime.Clear();
    if (worldHooks.drawChar != nullptr) worldHooks.drawChar(slot, this, 1);
}

// Makes an item that stands for an NPC. The character record is not deleted but set aside and
// taken from view, and the item holds its serial. Null means that nothing was changed on the
// character.
cWorldItem* cCharacter::ShrinkPet() {
    if (!npc || itemManager == nullptr) return nullptr;
    cWorldItem* figurine =
        itemManager->SpawnItem(this, 1, name, false, GetCreatureIcon(static_cast<int16_t>(GetBody())), 0, false);
    if (figurine == nullptr) return nullptr;
    figurine->type = 308;
    // This serial is the way back from the figurine to the character, so the record has to keep
    // it.
    figurine->morex = serial;
    // Not filed anywhere yet: the plane is set before it goes onto the ground.
    if (figurine->contSerial == -1) {
        // The item is taken out of its region before its position changes and added again
        // afterwards, as SetPosition() does for characters.
        if (mapRegions != nullptr) mapRegions->RemoveItem(figurine);
        figurine->pos = pos;
        if (mapRegions != nullptr) mapRegions->AddItem(figurine);
    }
    figurine->Refresh();

    doppelganger = -4;
    SetPosition(pos.x + 1, pos.y + 1, pos.z);
    war = 0;
    SetAttacker(nullptr);
    if (worldHooks.removeCharFromView != nullptr) worldHooks.removeCharFromView(this, false);
    if (worldHooks.drawGamePlayer != nullptr) worldHooks.drawGamePlayer(this);
    return figurine;
}

void cCharacter::PlayAction(uint16_t action) const {
    // Action, 5 frames, once, forwards, no repeat, delay 1.
    uint8_t body[13];
    // Serial and action go out high byte first, the order the client expects.
    WriteU32BE(static_cast<uint32_t>(serial), body);
    body[4] = static_cast<uint8_t>(action >> 8);
    body[5] = static_cast<uint8_t>(action);
    body[6] = 0;
    body[7] = 5;
    body[8] = 0;
    body[9] = 1;
    body[10] = 0;
    body[11] = 0;
    body[12] = 1;
    cClientsInRange near(*this);
    for (cCharacter* c = near.First(); c != nullptr; c = near.Next()) {
        // The length of 14 is the packet number plus the 13 bytes of body. The packet is built
        // anew for each nearby client, as each has its own slot.
        packetBuilder.StartPacketConstruction(0x6E, 14);
        packetBuilder.AddPacketData(body, sizeof body);
        packetBuilder.finishpacket(near.GetSlot());
    }
}

bool cCharacter::CanEat(const cWorldItem* item) const {
    if (item == nullptr) return false;
    // Every kind the item has must be among those the character eats. An item with kinds 0x05 is
    // refused by a character with food 0x04, since 0x01 is left over; an item with no kinds
    // passes.
    return (item->foodKinds & ~food) == 0;
}

cWorldItem* cCharacter::GetLastUsedItem() const { return FindItemBySerial(lastUsedItem); }

uint16_t cCharacter::GetViewDepth() const { return HasGMRights() ? viewDepth : 0; }

// ---- Casting ----

void cCharacter::ClearSpell() {
    casting = 0;
    castingEndTime = 0;
    // Thaws the character only if the cast froze it, so a freeze from elsewhere outlasts the
    // spell. castFroze must be tested before it is cleared.
    if (castFroze != 0) priv2 = static_cast<uint8_t>(priv2 & ~0x02);
    castFroze = 0;
    castingFlag = 0;
}

void cCharacter::FreezeForCast() {
    // If the character is already frozen, castFroze stays as it is, so a later ClearSpell() does
    // not undo a freeze that the cast did not set.
    if ((priv2 & 0x02) != 0) return;
    priv2 |= 0x02;
    castFroze = 1;
}

void cCharacter::Freeze() {
    priv2 |= 0x02;
    // Takes over a hold that a cast may have: with the mark gone, the end of the cast no longer
    // thaws the character.
    castFroze = 0;
}

void cCharacter::InterruptSpell(int32_t slot) {
    // Tested before ClearSpell(), which resets the casting state the condition reads. The fizzle
    // needs a connected slot, but the spell is cleared without one too.
    if ((IsCasting() || casting != 0) && slot != -1 && worldHooks.fizzle != nullptr) worldHooks.fizzle(slot);
    ClearSpell();
    spellNumber = 0;
}

// castingSpell must be set beforehand; without it nothing happens.
void cCharacter::BeginCasting() {
    if (castingSpell == nullptr) return;
    const int32_t delay =
        worldHooks.spellCastDelay != nullptr ? worldHooks.spellCastDelay(castingSpell, castingSource) : 0;
    // The delay is in tenths of a second, so 15 becomes 1500 ms. Without the hook the cast is due
    // at once.
    castingEndTime = servertime + static_cast<uint32_t>(delay) * 100u;
    castingAction = worldHooks.spellCastAction != nullptr ? worldHooks.spellCastAction(castingSpell) : 0;
    castingAnimCounter = 75;
    Unhide();
    BreakConcentration(GetSocket());
    // Goes through FreezeForCast() so that the freeze is marked as the cast's own and ends in
    // ClearSpell().
    FreezeForCast();
    PlayAction(static_cast<uint16_t>(castingAction));
    castingFlag = 1;
}

// ---- Connection and account ----

int32_t cCharacter::GetSocket() const {
    if (npc) return -1;
    // Asked for every character near every step: the slot table is compared
    // by index instead of looking up each slot's character.
    const int32_t live = now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount);
    for (int32_t i = 0; i < live; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        // An index in currchar counts only while perm marks the slot as in use; a leftover entry
        // is passed over.
        if (perm[s] != 0 && currchar[s] == index) return i;
    }
    return -1;
}

// Returns 2 or 0, not 1, so callers should test against 0. Having a slot is not enough: the
// account manager must also name this very character as the one online for the account.
int32_t cCharacter::IsOnline() const {
    if (npc || GetSocket() == -1) return 0;
    if (accountManager == nullptr) return 0;
    return accountManager->GetOnlineChar(account) == index ? 2 : 0;
}

void cCharacter::MarkOnline() const {
    if (accountManager != nullptr) accountManager->SetOnline(account, this);
}

void cCharacter::MarkOffline() const {
    if (accountManager != nullptr) accountManager->SetOffline(account);
}
