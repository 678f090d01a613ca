/*
 * Runs one attempt to join two backpack items into a new one. A target handler builds the rule
 * object for its kind, and CombineTarget then drives everything: it finds both items, lets
 * NotePart collect them as bits in partsFound, and asks CanCombine whether the bits match a
 * recipe. CanCombine may also set minSkill and resultId, so it has to run before the skill check
 * and before MakeResult. The state lives in the rule object, which is new for each attempt and
 * starts with no bits set.
 */
#include "skills/tinkercombine.h"

#include "core/globalstate.h"
#include "core/random.h"
#include "net/SndPkg.h"
#include "net/soundpackets.h"
#include "skills/craftplace.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kTinkering = 37;
constexpr uint16_t kAxleWithGears = 4177;
constexpr uint16_t kClockParts = 4175;
constexpr uint16_t kSextantParts = 4185;
constexpr uint16_t kClock = 4171;

// Accepts an id and the one right after it, so each part may have two graphics: 4187 and 4188 both
// count as the same part.
bool Either(uint16_t id, uint16_t first) { return id == first || id == first + 1; }

void Spawn(int32_t slot, cCharacter* ch, const char* name, uint16_t id, bool pileable) {
    if (itemManager == nullptr) return;
    cWorldItem* made = itemManager->SpawnItemUpdateStatus(slot, ch, 1, name, pileable, id, 0, true, true);
    if (made != nullptr) made->pileable = pileable ? 1 : 0;
}

}  // namespace

cTinkerCombine::cTinkerCombine() : cFailNotice(0x0051, "You break one of the parts.") {}

void cTinkerCombine::PlaySuccessSound(int32_t slot) const { SoundEffectAtSocketChar(slot, 0x00, 0x2A); }

void cTinkerCombine::NotePart(uint16_t) {}

// The base rules refuse every pair, so an unknown kind ends in the "can't combine" message before
// any skill check.
bool cTinkerCombine::CanCombine() { return false; }

void cTinkerCombine::MakeResult(int32_t, cCharacter*) {}

void cTinkerCombine::CombineTarget(int32_t slot) {
    cCharacter* ch = CraftingChar(slot);
    if (ch == nullptr) return;
    cWorldItem* first = FindItemBySerial(GetAddIdSerial(slot));
    if (first == nullptr || first->deleted != 0) {
        SysMessage(slot, "Original part no longer exists");
        return;
    }
    cWorldItem* second = ClickedMaterial(slot);
    if (second == nullptr) {
        SysMessage(slot, "You can't combine these.");
        return;
    }
    const cWorldItem* pack = SocketBackpack(slot);
    if (pack == nullptr) return;
    // Both parts must lie directly in the pack; ContainsDirectly is asked for each one.
    if (!pack->ContainsDirectly(first) || !pack->ContainsDirectly(second)) {
        SysMessage(slot, "You can't use material outside your backpack");
        return;
    }
    // Both notes come before CanCombine. Clicking the stored item itself sets one bit only, and no
    // recipe accepts a single bit.
    NotePart(first->GetId());
    NotePart(second->GetId());
    if (!CanCombine()) {
        SysMessage(slot, "You can't combine these.");
        return;
    }
    if (ch->skill[kTinkering] < minSkill) {
        SysMessage(slot, "You aren't skilled enough to even try that!");
        return;
    }
    // A success uses up one of each part before the result is made; a failure costs one part,
    // picked by an even draw, and the other stays.
    if (ch->CheckSkill(kTinkering, minSkill, 1000)) {
        SysMessage(slot, "You combined the parts");
        first->ReduceAmount(1);
        second->ReduceAmount(1);
        MakeResult(slot, ch);
        PlaySuccessSound(slot);
    } else {
        SendFailMessage(slot);
        (Random15() % 2 == 0 ? first : second)->ReduceAmount(1);
        PlayFailSound(slot);
    }
}

void cTinkerAxle::NotePart(uint16_t id) {
    // Bits are or-ed, so the order of the two clicks doesn't matter and two of the same part still
    // give 1, not 3.
    if (Either(id, 4187)) partsFound |= 1;
    if (Either(id, 4179)) partsFound |= 2;
}

bool cTinkerAxle::CanCombine() { return partsFound == 3; }

void cTinkerAxle::MakeResult(int32_t slot, cCharacter* ch) { Spawn(slot, ch, "an axle with gears", kAxleWithGears, true); }

void cTinkerParts::NotePart(uint16_t id) {
    if (Either(id, kAxleWithGears)) partsFound |= 1;
    if (Either(id, 4181)) partsFound |= 2;
    if (Either(id, 4189)) partsFound |= 4;
}

bool cTinkerParts::CanCombine() {
    // 3 is bits 1 and 2, 5 is bits 1 and 4. A sum of 6 lacks the axle with gears and is refused.
    if (partsFound == 3) {
        resultId = kSextantParts;
        minSkill = 300;
        return true;
    }
    if (partsFound == 5) {
        resultId = kClockParts;
        minSkill = 400;
        return true;
    }
    return false;
}

void cTinkerParts::MakeResult(int32_t slot, cCharacter* ch) {
    Spawn(slot, ch, resultId == kClockParts ? "clock parts" : "sextant parts", resultId, true);
}

void cTinkerClock::NotePart(uint16_t id) {
    if (Either(id, 4173)) partsFound |= 1;
    if (Either(id, kClockParts)) partsFound |= 2;
}

bool cTinkerClock::CanCombine() {
    if (partsFound != 3) return false;
    minSkill = 600;
    return true;
}

void cTinkerClock::MakeResult(int32_t slot, cCharacter* ch) { Spawn(slot, ch, "clock", kClock, false); }

cTinkerCombine& cTinkerCombineFor::Get() {
    switch (kind_) {
    case 11: return axle_;
    case 22: return parts_;
    case 33: return clock_;
    default: return none_;
    }
}

cTinkerCombineFor NewTinkerCombine(int32_t kind) { return cTinkerCombineFor(kind); }

// The temporary holding the rules lives until the end of the full expression, so the reference
// from Get stays valid throughout CombineTarget.
void cSkills::TinkerAxleTarget(int32_t slot) { NewTinkerCombine(11).Get().CombineTarget(slot); }

void cSkills::TinkerPartsTarget(int32_t slot) { NewTinkerCombine(22).Get().CombineTarget(slot); }

void cSkills::TinkerClockTarget(int32_t slot) { NewTinkerCombine(33).Get().CombineTarget(slot); }
