// Using a skill from the client's skill list: the common refusals and the
// skill delay, then a target cursor or a skill that acts at once (hiding,
// stealth, peacemaking, spirit speak, meditation), and snooping, which a
// double-click on someone else's pack starts.
#include <cstdio>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "map/tiledata.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/effects.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "net/soundpackets.h"
#include "interact/dbl_single_click.h"
#include "interact/menus.h"
#include "server/TmpEff.h"
#include "server/checks.h"
#include "server/actions.h"
#include "server/mounts.h"
#include "server/range.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kSkillPeacemaking = 9;
constexpr int32_t kSkillCartography = 12;
constexpr int32_t kSkillHiding = 21;
constexpr int32_t kSkillSnooping = 28;
constexpr int32_t kSkillMusicianship = 29;
constexpr int32_t kSkillSpiritSpeak = 32;
constexpr int32_t kSkillStealing = 33;
constexpr int32_t kSkillTracking = 38;
constexpr int32_t kSkillMeditation = 46;
constexpr int32_t kSkillStealth = 47;
constexpr uint32_t kTileLightSource = 0x00800000;
// Upper bound on the walks over worn items and over pack contents. They normally end on a null
// item; the bound ends them too should a chain of items run in a circle.
constexpr int32_t kItemWalkLimit = 66665;
constexpr int32_t kAreaLimit = 66666;
constexpr int32_t kCalmRange = 18;
constexpr int16_t kPackDepth = 50;
constexpr uint8_t kStaffBits = 0x81;  // GM or Counselor
constexpr int32_t kTrackingMenu = 4096;
// The comparison is a strict greater-than: an armour sum of 15 still lets the player meditate, 16
// does not.
constexpr int32_t kMeditationArmourLimit = 15;
// Snooping adds srvParms.OBJECTDELAY to this, so a setting of 2 makes the snooper wait 9 seconds.
constexpr uint32_t kSnoopDelaySeconds = 7;

// A skill whose use from the list does nothing but open a target cursor. The skill field is
// matched against the number the client sent; target and prompt are handed on to TargetCursor.
struct TargetRow {
    int32_t skill;
    int32_t target;
    const char* prompt;
};

// Act searches these rows before its switch, so a row added here would shadow a case for the same
// number. Stealing stays out because its cursor depends on a server setting.
constexpr TargetRow kTargetRows[] = {
    {1, 37, "Whom shall I examine?"},
    {2, 153, "What animal do you wish to get information about?"},
    {3, 40, "What do you wish to appraise and identify?"},
    {4, 29, "What item do you wish to get information about?"},
    {6, 152, "Whom do you wish to annoy?"},
    {14, 77, "Where do you wish to search for hidden characters?"},
    {15, 81, "Whom do you wish to entice?"},
    {16, 41, "What would you like to evaluate?"},
    {19, 154, "What corpse do you want to examine?"},
    {22, 79, "Whom do you wish to incite?"},
    {23, 160, "What do you wish to place a spell on?"},
    {30, 155, "What poison do you want to apply?"},
    {35, 42, "Tame which animal?"},
    {36, 70, "What do you want to taste?"},
};

// Acts on the skill; false for a skill that has no use from the list.
bool Act(int32_t slot, int32_t skill) {
    // The first matching row ends the call: skill 35 opens cursor 42 and does not reach the
    // switch.
    for (const TargetRow& row : kTargetRows) {
        if (row.skill != skill) continue;
        TargetCursor(slot, row.target, row.prompt);
        return true;
    }
    switch (skill) {
    case kSkillPeacemaking: cSkills::Peacemaking(slot); return true;
    case kSkillCartography: cSkills::CartographyMenu(slot); return true;
    case kSkillHiding: cSkills::Hide(slot); return true;
    case kSkillSpiritSpeak: cSkills::SpiritSpeak(slot); return true;
    case kSkillStealing:
        // Both branches end in true, so a player who tries stealing while it is disabled still
        // pays the skill delay. Meditation below works the same way.
        if (srvParms.ROGUE != 0)
            TargetCursor(slot, 205, "What do you wish to steal?");
        else
            SysMessage(slot, "That skill has been disabled.");
        return true;
    case kSkillTracking: cSkills::TrackingMenu(slot, kTrackingMenu); return true;
    case kSkillMeditation:
        if (srvParms.ARMOR_AFFECT_MANA_REGEN != 0)
            cSkills::Meditation(slot);
        else
            SysMessage(slot,
                       "Meditation is turned off.  Tell your GM to enable ARMOR_AFFECT_MANA_REGEN in server.scp to "
                       "enable it.");
        return true;
    case kSkillStealth: cSkills::Stealth(slot); return true;
    // Makes SkillUse answer that the skill is not implemented and leave the skill timer as it was.
    default: return false;
    }
}

// NextEquippedItem moves the cursor on with each call, and the walk stops at the first light
// found. What counts is the flag in the tile data for the item's id, so no list of light source
// ids has to be kept here.
bool WearsLightSource(const cCharacter* ch) {
    int32_t cursor = 0;
    for (int32_t n = 0; n < kItemWalkLimit; ++n) {
        const cWorldItem* item = ch->NextEquippedItem(cursor);
        if (item == nullptr) return false;
        if ((SeekTile(item->GetId()).flags & kTileLightSource) != 0) return true;
    }
    return false;
}

// The sounds of an instrument, well and poorly played.
void InstrumentSounds(const cWorldItem* instrument, uint16_t* well, uint16_t* poorly) {
    switch (instrument->GetId()) {
    case 3740: *well = 0x0038; *poorly = 0x0039; return;
    case 3741:
    case 3742: *well = 0x0052; *poorly = 0x0053; return;
    case 3761:
    case 3762: *well = 0x0045; *poorly = 0x0046; return;
    case 3763:
    case 3764: *well = 0x004C; *poorly = 0x004D; return;
    // An id without a case is logged and given the sounds of 3740, so both outputs hold a sound on
    // every path.
    default:
        LOG('E', "switch reached default\n");
        *well = 0x0038;
        *poorly = 0x0039;
        return;
    }
}

// Takes one fighter out of combat. The caller must pass a character whose war flag is set:
// ToggleWarMode is not told which state is wanted, so a peaceful character could be sent into war
// instead.
void Calm(cCharacter* c) {
    // An NPC has no client to write to; slot -1 makes the next line skip the message.
    const int32_t slot = c->npc ? -1 : c->GetSocket();
    if (slot >= 0) SysMessage(slot, "You hear some lovely music, and forget about fighting.");
    ToggleWarMode(c);
    c->ClearCombatTarget();
    // With no attacker left, Hide no longer refuses this character for fighting.
    c->SetAttacker(nullptr);
}

}  // namespace

// Entry point for the skill list. The first refusal that applies is the one the player reads. Jail
// and death are tested before anything changes, so those two leave hiding and concentration alone.
void cSkills::SkillUse(int32_t slot, int32_t skill) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    if (ch->jailCell != 0) {
        SysMessage(slot, "you are in jail and cant gain skills here!");
        return;
    }
    if (ch->dead) {
        SysMessage(slot, "You cannot do that as a ghost.");
        return;
    }
    // Stealth is exempt because cSkills::Stealth turns away a character who is not hidden. For the
    // other skills this comes before the casting and delay tests, and a refusal there does not
    // restore the cover.
    if (skill != kSkillStealth) ch->Unhide();
    ch->BreakConcentration(-1);
    if (ch->casting != 0 || ch->IsCasting()) {
        SysMessage(slot, "You can't do that while you are casting");
        return;
    }
    // Staff skip the wait, although the timer is set for them below like for anyone else.
    if (!ch->skillTimer.Passed() && !ch->HasGMRights()) {
        SysMessage(slot, "You must wait a few moments before using another skill.");
        return;
    }
    if (!Act(slot, skill)) {
        SysMessage(slot, "That skill has not been implemented yet.");
        return;
    }
    // Starts once Act has returned true, whatever came of the skill: a failed Hide costs the same
    // wait as a success. For cursor skills it runs from the opening of the cursor, not from the
    // choice of a target. A negative setting counts as 0, because the cast to unsigned would turn
    // -1 into 4294967295 seconds.
    ch->skillTimer.SetSeconds(static_cast<uint32_t>(srvParms.SKILLDELAY > 0 ? srvParms.SKILLDELAY : 0));
}

void cSkills::Hide(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    const cCharacter* attacker = ch->GetAttacker();
    // An attacker who is out of visual range does not prevent hiding.
    if (attacker != nullptr && CharsInVisualRange(ch, attacker)) {
        SysMessage(slot, "You cannot hide while fighting.");
        return;
    }
    if (ch->hidden != 0) {
        SysMessage(slot, "You are already hidden");
        return;
    }
    if (!ch->CheckSkill(kSkillHiding, 0, 1000)) {
        SysMessage(slot, "You are unable to hide here.");
        return;
    }
    if (ch->HasGMRights()) {
        // Staff fade out through the timed effect rather than at once.
        StaticEffect(ch, 0x3709, 9, 25);
        SoundEffect(ch, 0x0208);
        AddTmpEffect(ch, 33, 3, 0, 0, -1);
        return;
    }
    // Looked at after the roll and after the staff branch, so staff may fade out while wearing a
    // light, and other players have made their skill check even though they stay visible.
    if (WearsLightSource(ch)) {
        SysMessage(slot, "You can't hide with a light source equipped!");
        return;
    }
    SysMessage(slot, "You have hidden yourself well.");
    // Set before the two calls below, so that the removal from view and the redraw both work on a
    // character already marked as hidden.
    ch->hidden = 1;
    RemoveCharFromView(ch, true);
    DrawGamePlayer(ch);
}

// Builds on a hiding place that Hide has already provided. Too little Hiding skill or a failed
// roll uncovers the player, so an attempt carries a risk; the refusal for not being hidden changes
// nothing.
void cSkills::Stealth(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    if (ch->hidden == 0) {
        SysMessage(slot, "You must hide first.");
        return;
    }
    // This gate reads the Hiding skill, not Stealth: 699 is refused and uncovered, 700 goes on to
    // the Stealth roll.
    if (ch->skill[kSkillHiding] < 700) {
        SysMessage(slot, "You are not hidden well enough. Become better at hiding.");
        ch->Unhide();
        return;
    }
    if (!ch->CheckSkill(kSkillStealth, 0, 1000)) {
        ch->Unhide();
        return;
    }
    char text[64];
    // The multiplication comes first because skill / 1000 in integers would be 0 for any skill
    // below 1000. A skill of 750 with a setting of 10 gives 7500 / 1000, so 7 steps.
    const int32_t steps = ch->skill[kSkillStealth] * srvParms.MAXSTEALTHSTEPS / 1000;
    snprintf(text, sizeof text, "You can move %i steps unseen.", steps);
    SysMessage(slot, text);
    ch->hidden = 1;
    // Each success starts the count from 0 again, also when the player was already moving unseen.
    ch->stealthSteps = 0;
    DrawGamePlayer(ch);
}

// Returns the first instrument met in the backpack. Null stands alike for no character, no pack
// and no instrument, and Peacemaking reports them all as a missing instrument.
cWorldItem* cSkills::GetInstrument(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return nullptr;
    const cWorldItem* pack = ch->GetBackpack();
    if (pack == nullptr) return nullptr;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kItemWalkLimit; ++n) {
        cWorldItem* item = pack->NextInside(cursor);
        if (item == nullptr) return nullptr;
        if (IsInstrumentId(item->GetId())) return item;
    }
    return nullptr;
}

// InstrumentSounds fills in both sounds; this plays the first, and PlayInstrumentPoorly the
// second. A null instrument makes either of them do nothing.
void cSkills::PlayInstrumentWell(int32_t slot, const cWorldItem* instrument) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr || instrument == nullptr) return;
    uint16_t well = 0, poorly = 0;
    InstrumentSounds(instrument, &well, &poorly);
    SoundEffect(ch, well);
}

void cSkills::PlayInstrumentPoorly(int32_t slot, const cWorldItem* instrument) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr || instrument == nullptr) return;
    uint16_t well = 0, poorly = 0;
    InstrumentSounds(instrument, &well, &poorly);
    SoundEffect(ch, poorly);
}

void cSkills::Peacemaking(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // Sought before the rolls, so a player without an instrument gets no skill check out of the
    // attempt.
    const cWorldItem* instrument = GetInstrument(slot);
    if (instrument == nullptr) {
        SysMessage(slot, "You do not have an instrument to play on!");
        return;
    }
    // Both checks run, so both skills may train.
    const bool peace = ch->CheckSkill(kSkillPeacemaking, 0, 1000);
    const bool music = ch->CheckSkill(kSkillMusicianship, 0, 1000);
    if (!peace || !music) {
        PlayInstrumentPoorly(slot, instrument);
        SysMessage(slot, "You attempt to calm everyone, but fail.");
        return;
    }
    PlayInstrumentWell(slot, instrument);
    SysMessage(slot, "You play your hypnotic music, stopping the battle.");
    cAreaCharIterator around(ch->pos);
    for (int32_t n = 0; n < kAreaLimit; ++n) {
        cCharacter* c = around.Next();
        if (c == nullptr) break;
        // The war test is the condition Calm relies on. There is no exception here for the
        // musician, for NPCs or for friends: whoever the iterator returns at war and within range
        // is calmed.
        if (c->war != 0 && ch->WithinDistance(c, kCalmRange)) Calm(c);
    }
}

void cSkills::SpiritSpeak(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // A failure leaves spiritSpeakTimer untouched, so a connection made earlier runs on.
    if (!ch->CheckSkill(kSkillSpiritSpeak, 0, 1000)) {
        SysMessage(slot, "You fail your attempt at contacting the netherworld.");
        return;
    }
    PlayAction(slot, 17);
    SoundEffect(ch, 0x024A);
    SysMessage(slot, "You establish a connection to the netherworld.");
    // The whole sum is taken as seconds: a setting of 30, intelligence 60 and skill 500 give 590.
    // A new success replaces the time left instead of adding to it.
    const int32_t seconds = srvParms.SPIRITSPEAKTIMER + ch->GetIntelligence() + ch->skill[kSkillSpiritSpeak];
    ch->spiritSpeakTimer.SetSeconds(static_cast<uint32_t>(seconds > 0 ? seconds : 0));
}

void cSkills::Meditation(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    if (ch->war != 0) {
        SysMessage(slot, "Your mind is too busy with the war thoughts.");
        return;
    }
    // The chain below keeps the first refusal that applies. The roll stands last, so it is made
    // only when armour, hands and mana all allow meditation.
    const char* refusal = nullptr;
    if (ArmorSum(ch) > kMeditationArmourLimit)
        refusal = "Regenerative forces cannot penetrate your armor.";
    else if (ch->HasItemInHands())
        refusal = "You cannot meditate with that in your hands!";
    else if (ch->mana == ch->GetIntelligence())
        refusal = "You are at peace.";
    else if (!ch->CheckSkill(kSkillMeditation, 0, 1000))
        refusal = "You cannot focus your concentration.";
    if (refusal != nullptr) {
        // A refusal from the chain also ends a trance that is already under way.
        ch->meditating = 0;
        SysMessage(slot, refusal);
        return;
    }
    SysMessage(slot, "You enter a meditative trance.");
    ch->meditating = 1;
    SoundEffect(ch, 0x00F9);
}

// The owner is found by climbing from the container to whoever carries it. A container that nobody
// carries is ignored without a message.
void cSkills::Snooping(int32_t slot, cCharacter* snooper, cWorldItem* container) {
    if (snooper == nullptr || container == nullptr) return;
    cCharacter* owner = GetPackOwner(container, kPackDepth);
    if (owner == nullptr) return;
    char text[128];
    const int32_t ownerSlot = owner->npc ? -1 : owner->GetSocket();
    // Staff packs are turned away before the roll, so this path makes no skill check and sets no
    // delay.
    if ((owner->priv & kStaffBits) != 0) {
        SysMessage(slot, "You can't peek into that container or you'll be jailed.");
        if (ownerSlot >= 0) {
            snprintf(text, sizeof text, "%s is trying to snoop you!", snooper->name);
            SysMessage(ownerSlot, text);
        }
        return;
    }
    if (snooper->CheckSkill(kSkillSnooping, 0, 1000)) {
        OpenContainer(slot, container);
        SysMessage(slot, "You successfully peek into that container.");
    } else {
        SysMessage(slot, "You failed to peek into that container.");
        // An NPC answers aloud, while a player is told through the client. A player whose slot is
        // negative is told nothing.
        if (owner->npc) {
            NpcTalk(slot, owner, "Art thou attempting to disturb my privacy?", false);
        } else if (ownerSlot >= 0) {
            snprintf(text, sizeof text, "You notice %s trying to peek into your pack!", snooper->name);
            SysMessage(ownerSlot, text);
        }
    }
    const int32_t delay = static_cast<int32_t>(kSnoopDelaySeconds) + srvParms.OBJECTDELAY;
    // Set after success and failure alike. This is the snooper's use delay; the skillTimer that
    // SkillUse tests is not touched.
    snooper->useDelay.SetSeconds(static_cast<uint32_t>(delay > 0 ? delay : 0));
}

// Points the shared entry tables at the skill functions, so that callers elsewhere can reach them
// without naming cSkills. It has to run before the first call made through one of these entries.
void InstallSkillUseEntries() {
    actionEntries.skillUse = &cSkills::SkillUse;
    useEntries.snoop = &cSkills::Snooping;
    useEntries.decipher = &cSkills::Decipher;
    menuEntries.trackingMenu = &cSkills::TrackingMenu;
    menuEntries.createTrackingMenu = &cSkills::CreateTrackingMenu;
    checkEntries.trackingDirection = &cSkills::TrackingDirection;
}
