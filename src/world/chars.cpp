#include "world/chars.h"

#include <cstring>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

uint32_t cTimeout::SetSeconds(uint32_t seconds) {
    deadline = servertime + seconds * 1000u;
    return deadline;
}

void cTimeout::SetMillis(uint32_t ms) { deadline = servertime + ms; }

bool cTimeout::Expired() const { return deadline != 0 && TimeReached(servertime, deadline); }

uint32_t cTimeout::SecondsLeft() const {
    const uint32_t now = servertime;
    if (deadline == 0 || TimeReached(now, deadline)) return 0;
    return (deadline - now) / 1000u;
}

bool cTimeout::Passed() const { return deadline == 0 || TimeReached(servertime, deadline); }

void cCharacter::Init(bool newSerial) {
    // All zeros first, so no field keeps what the memory held before; then
    // every field whose default is not zero, in declaration order.
    const int32_t keptIndex = index;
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
    ownSerial = -1;
    robeSerial = -1;
    fixedLight = 255;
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
    SetNpcAiType(0);
    currentCall = -1;
    helpPageIndex = -1;
    region = 255;
    craftMenu = -1;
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
    lightSent = 97;
    castingSpell = nullptr;
    food = srvParms.DEFAULTFOOD;
    for (int32_t s = 0; s < kUsedSkillSlots; ++s) {
        baseSkill[s] = 0;
        skill[s] = 0;
        skillLock[s] = 0;
    }
}

void cCharacter::CopyFrom(const cCharacter& source) {
    if (this != &source) *this = source;
}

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

void cCharacter::SetBody(uint16_t body) {
    body1 = static_cast<uint8_t>(body >> 8);
    body2 = static_cast<uint8_t>(body);
    if (IsInvalidBody()) {
        body1 = 0;
        body2 = 1;
    }
}

namespace {
int32_t Effective(int16_t base, int16_t bonus) {
    const int32_t v = static_cast<int32_t>(base) + bonus;
    return v < 0 ? 0 : v;
}
}  // namespace

int32_t cCharacter::GetStrength() const { return Effective(strength, strengthBonus); }
int32_t cCharacter::GetDexterity() const { return Effective(dexterity, dexterityBonus); }
int32_t cCharacter::GetIntelligence() const { return Effective(intelligence, intelligenceBonus); }

namespace {

bool SetCharLink(int32_t& field, int32_t newSerial, SerialHashTable& table, int32_t index) {
    if (field != -1) SerialBucketRemove(BucketOf(table, field), index);
    field = newSerial;
    if (newSerial != -1) SerialBucketAdd(BucketOf(table, newSerial), index, newSerial);
    return true;
}

}  // namespace

bool cCharacter::SetOwnSerial(int32_t newSerial) {
    if (ownSerial < -1 || newSerial < -1) {
        LOG('E', "Invalid Ownserial:%i %i", ownSerial, newSerial);
        return false;
    }
    SetCharLink(ownSerial, newSerial, cownspsp, index);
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

bool cCharacter::HasGMRights() const {
    if (account == 0) return true;
    return (priv & 0x01) != 0 && (gmRegion == 0 || gmRegion == region);
}
