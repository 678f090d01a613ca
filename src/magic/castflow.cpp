// The class-based cast: from the request through the delay and the target
// cursor 101 to the spell's effect, and the tithing window.
#include <cctype>
#include <cstring>

#include "core/SrvParms.h"
#include "core/scripts.h"
#include "gm/targeting.h"
#include "interact/tithinggump.h"
#include "magic/spellmanager.h"
#include "map/lineofsight.h"
#include "net/SndPkg.h"
#include "net/particles.h"
#include "net/prompts.h"
#include "server/lighttime.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/pointer.h"

namespace {

// StartCasting checks the caster, stores spell and source on it and starts the delay. When that is
// over, AfterCastDelay raises a cursor, or applies the spell at once if its target mask is empty.
// SpellTarget matches the cursor's reply against the mask, and both ways meet in ApplySpell. The
// spell stored on the character ties the steps together, and ApplySpell removes it, so one start
// gives at most one effect.
constexpr int32_t kMagerySkill = 25;
constexpr int32_t kMasterMagery = 1000;
constexpr uint16_t kGoldId = 0x0EED;
constexpr int16_t kContainerDepth = 50;

// Where a targeted item is seen: its own place, or its carrier's.
cCoord SeenAt(cWorldItem* item) {
    const cCharacter* carrier = GetPackOwner(item, kContainerDepth);
    if (carrier != nullptr) return carrier->pos;
    const cWorldItem* outer = GetOutermostContainer(item, kContainerDepth);
    // Falls back to the item's own position when no outer container is found.
    return outer != nullptr ? outer->pos : item->pos;
}

// A caster without GM rights reaches only what it can see on its own plane,
// and a character within attack distance.
bool Reaches(int32_t slot, const cCharacter* caster, const cCharacter* targetChar, const cCoord& point) {
    if (caster->HasGMRights()) return true;
    if (!LineOfSight(slot, caster->pos, point, 0)) {
        SysMessage(slot, "There seems to be something in the way.");
        return false;
    }
    // Items and places come with a null targetChar, so only sight limits them here.
    if (targetChar != nullptr && !caster->WithinDistance(targetChar, srvParms.ATTACK_DISTANCE)) {
        SysMessage(slot, "You can't cast on someone that far away!");
        return false;
    }
    return true;
}

}  // namespace

void cSpellManager::StartCasting(cCharacter* character, int16_t number, uint8_t source) {
    if (character == nullptr) return;
    const int32_t slot = character->GetSocket();
    if (character->dead != 0) {
        SysMessage(slot, "You cannot do that as a ghost.");
        return;
    }
    if (character->jailCell != 0 && !character->HasGMRights()) {
        SysMessage(slot, "You are in jail and cannot cast spells");
        return;
    }
    // Only its own cast may have frozen a caster that starts anew.
    if (character->FrozenByOther()) {
        SysMessage(slot, "You cannot cast spells while frozen.");
        return;
    }
    cSpell* spell = FindSpell(number);
    if (spell == nullptr) return;
    // The target place is not known yet, hence the null; ApplySpell checks again with the real
    // one. Nothing is consumed at this point.
    if (!spell->CheckRequirements(character, nullptr, source)) return;
    particleEffects.CastStartEffect(number, character, slot);
    // Spell and source must be on the character before the delay starts, since BeginCasting is
    // given neither and AfterCastDelay reads them back.
    character->SetCastingSpell(spell, source);
    character->BeginCasting();
    // Only a permanently hidden character is still hidden here.
    if (character->hidden > 0 && character->HasGMRights()) return;
    if (spell->runic != 0 || character->skill[kMagerySkill] >= kMasterMagery) {
        char loud[kSpellMantraSize];
        // The capitals are made in a local copy, so the spell's own mantra stays unchanged for
        // later casts.
        CopyBounded(loud, sizeof loud, spell->mantra);
        // The cast to unsigned char matters: toupper is undefined for negative values, which a
        // plain char above 127 may hold.
        for (char* c = loud; *c != 0; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
        NpcTalkAll(character, loud);
    } else {
        NpcTalkAllInRange(character, spell->mantra, false);
    }
}

void cSpellManager::AfterCastDelay(cCharacter* character) {
    if (character == nullptr) return;
    character->ClearSpell();
    // Read after ClearSpell, which therefore must not drop the stored spell.
    const cSpell* spell = character->GetCastingSpell();
    if (spell == nullptr) return;
    if (spell->GetTargetMask() != 0) {
        // Only a connection can answer a cursor.
        const int32_t slot = character->GetSocket();
        if (slot >= 0) TargetCursor(slot, 101, spell->targetPrompt);
    } else {
        ApplySpell(character, nullptr, nullptr, nullptr);
    }
}

bool cSpellManager::ApplySpell(cCharacter* caster, cCharacter* targetChar, cWorldItem* targetItem,
                               const cCoord* location) {
    if (caster == nullptr) return false;
    cSpell* spell = caster->GetCastingSpell();
    const uint8_t source = caster->GetCastingSource();
    // Taken off before anything below can fail, so a cast whose requirements are no longer met is
    // over too. Both values must be read first, as this wipes them.
    caster->SetCastingSpell(nullptr, 0);
    if (spell == nullptr) return false;
    // The second check is needed because the caster's means may have changed during the delay or
    // while the cursor was open; only after it are they consumed.
    if (!spell->CheckRequirements(caster, location, source)) return false;
    spell->ConsumeRequirements(caster, source);
    const int32_t slot = caster->GetSocket();
    // A spell whose mask holds only a location, or nothing, gets no particle effect here.
    if ((spell->GetTargetMask() & (kTargetCharacter | kTargetItem)) != 0)
        particleEffects.SpellEffect(spell->GetNumber(), caster, targetChar, targetItem, slot);
    spell->doEffect(caster, targetChar, targetItem, location);
    return true;
}

void cSpellManager::SpellTarget(const TargetContext& target) {
    cCharacter* caster = target.replier;
    if (caster == nullptr) return;
    const cSpell* spell = caster->GetCastingSpell();
    // During a newer cast's delay the reply has nothing to act on yet.
    if (spell == nullptr || caster->IsCasting()) return;
    const uint8_t mask = spell->GetTargetMask();
    const int32_t slot = target.slot;
    // The location bit wins over the others: such a spell gets only the point, even if the player
    // clicked on a character or an item.
    if ((mask & kTargetLocation) != 0) {
        if (!Reaches(slot, caster, nullptr, target.location)) return;
        ApplySpell(caster, nullptr, nullptr, &target.location);
    } else if (target.character != nullptr && (mask & kTargetCharacter) != 0) {
        if (!Reaches(slot, caster, target.character, target.character->pos)) return;
        ApplySpell(caster, target.character, nullptr, &target.location);
    } else if (target.item != nullptr && (mask & kTargetItem) != 0) {
        if (!Reaches(slot, caster, nullptr, SeenAt(target.item))) return;
        ApplySpell(caster, nullptr, target.item, &target.location);
    } else {
        SysMessage(slot, "That is not a valid target for this spell!");
    }
}

void cSpellManager::ShowTithingGump(cCharacter* character) {
    if (character == nullptr) return;
    // The same gump object serves whichever character asks, so its amounts must be set just before
    // it is sent.
    tithingGump->SetAmounts(character->tithingPoints, character->CountItems(kGoldId, -1, -1));
    tithingGump->Send(character->GetSocket());
}
