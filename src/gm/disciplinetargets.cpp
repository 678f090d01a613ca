/*
 * These callbacks carry out staff cursors on the clicked character, and where an argument is
 * needed they take it from the slot's addx, addy, addid1 or addmitem, where the command left it.
 * InstallDisciplineTargets ties each callback to its cursor number, which must equal the one the
 * command passed to TargetCursor. A reply without a character changes nothing. Jailing and
 * releasing also accept a serial, so they can run without a cursor, and they keep the jails table
 * and the character's jailCell in step.
 */
#include "gm/disciplinetargets.h"

#include <cstdio>

#include "core/SrvParms.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "core/worldtables.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/effects.h"
#include "net/packetbuilder.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "server/TmpEff.h"
#include "server/notoriety.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr int32_t kJailItem = 50040;
constexpr int32_t kAllSkills = 123;
// Matches the value command_squelch stores when no time was typed.
constexpr uint8_t kNoSquelchTime = 0xFF;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// Output is cut to 255 characters. The arguments go through snprintf, so each must match its
// format specifier, and text must be a C string.
template <typename... Args>
void Tell(int32_t slot, const char* format, Args... args) {
    char text[256];
    snprintf(text, sizeof text, format, args...);
    SysMessage(slot, text);
}

void TellChar(const cCharacter* c, const char* text) {
    // A negative slot means the character has no connection, so there is nobody to tell.
    const int32_t slot = c->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

// The target of a jail or release: the serial given, or the reply's.
cCharacter* PrisonerOf(int32_t slot, int32_t serial) {
    // The reply holds the serial in bytes 7 to 10, high byte first. With -1 this must therefore
    // run while the reply is still in the slot's buffer.
    if (serial == -1) serial = static_cast<int32_t>(ReadU32BE(buffer[S(slot)].Data() + 7));
    return FindCharBySerial(serial);
}

void Restore(const cCharacter* c) {
    SoundEffect(c, 0x1F2);
    StaticEffect(c, 0x376A, 9, 6);
}

void HideEffect(const cCharacter* c) {
    LocationEffect(c->pos.x + 1, c->pos.y + 1, static_cast<int8_t>(c->pos.z + 10), 0x37, 0x09, 9, 25, 0);
    SoundEffect(c, 0x208);
}

// The caller must keep value within 0 to 65535, because the cast keeps 16 bits: 65536 would be
// stored as 0. Only a connected character is sent the change.
void SetOneSkill(cCharacter* c, int32_t skill, int32_t value) {
    c->baseSkill[skill] = static_cast<uint16_t>(value);
    cSkills::UpdateSkillLevel(c, skill);
    const int32_t slot = c->GetSocket();
    if (slot >= 0) UpdateSkill(slot, skill);
}

}  // namespace

void KillTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    if (c->dead) {
        SysMessage(t.slot, "That player is already dead.");
        return;
    }
    // Recorded before the death hook runs, so the hook finds the staff member as the attacker.
    c->SetAttacker(t.replier);
    BoltEffect(c, true, false);
    SoundEffect(c, 0x29);
    // The death itself is left to the hook; this function does not touch the dead flag.
    if (worldHooks.handleDeath != nullptr) worldHooks.handleDeath(c);
}

void ResurrectTarget(const TargetContext& t) {
    if (t.character != nullptr && t.character->dead) t.character->Resurrect();
}

void KickTarget(const TargetContext& t) {
    if (t.character == nullptr) return;
    const int32_t kicked = t.character->GetSocket();
    if (kicked < 0) return;
    SysMessage(t.slot, "Kicking player");
    SysMessage(kicked, "You have been kicked!");
    // The slots are compacted by the disconnect: nothing after it uses one.
    if (Network != nullptr) Network->Disconnect(kicked, true);
}

void SetSkillTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    const uint32_t s = S(t.slot);
    const int32_t which = addx[s];
    const int32_t value = addy[s];
    const int32_t count = cSkills::TrainedSkills();
    // Numbers below the trained-skill count are single skills, and 123 stands for all of them.
    const bool skill = which < count || which == kAllSkills;
    const bool stat = which >= 52 && which <= 54;
    // Leaves before a negative number can index baseSkill, since it would also pass the test for
    // being below count.
    if (which < 0) return;
    // Skills are stored in 16 unsigned bits and stats in 16 signed bits with a minimum of 1. A
    // value of 40000 thus passes for a skill but is refused for strength. Fame and karma skip this
    // test and go through their own bounding functions.
    if ((skill && (value < 0 || value > 65535)) || (stat && (value < 1 || value > 32767))) {
        SysMessage(t.slot, "That value is out of range.");
        return;
    }
    if (which < count) {
        SetOneSkill(c, which, value);
    } else if (which == kAllSkills) {
        // Each skill is updated and sent separately, so a connected character gets one update per
        // trained skill.
        for (int32_t n = 0; n < count; ++n) SetOneSkill(c, n, value);
    } else if (stat) {
        const int16_t v = static_cast<int16_t>(value);
        if (which == 52) c->SetBaseStrength(v);
        else if (which == 53) c->SetBaseDexterity(v);
        else c->SetBaseIntelligence(v);
        const int32_t slot = c->GetSocket();
        if (slot >= 0) StatusWindow(slot, c, 1);
    } else if (which == 55) {
        c->fame = BoundedFame(value);
    } else if (which == 56) {
        c->karma = BoundedKarma(value);
    }
}

void ManaTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) {
        SysMessage(t.slot, "That is not a person.");
        return;
    }
    Restore(c);
    // Intelligence serves as the full mana value, here and in FullStatsTarget.
    c->mana = c->GetIntelligence();
    UpdateStatBar(c, 1);
}

void StaminaTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) {
        SysMessage(t.slot, "That is not a person.");
        return;
    }
    Restore(c);
    c->SetFullStamina();
    UpdateStatBar(c, 2);
}

void JailTarget(int32_t slot, int32_t serial) {
    cCharacter* c = PrisonerOf(slot, serial);
    if (c == nullptr) return;
    // A second jailing would overwrite formerPosition with a place inside the jail and occupy
    // another cell.
    if (c->jailCell != 0) {
        SysMessage(slot, "That player is already in jail!");
        return;
    }
    // Cells are numbered 1 to 10, because 0 in jailCell means not jailed. With cells 1 and 2 taken
    // the search stops at 3; with all taken it ends at 11, which the next test refuses.
    uint32_t cell = 1;
    while (cell <= 10 && jails[cell].occupied != 0) ++cell;
    if (cell > 10) {
        SysMessage(slot, "All jails are currently full!");
        return;
    }
    const uint32_t s = S(slot);
    // A time below 1 falls back to the server default, and the result is held between 1 and
    // kMaxJailSeconds. That maximum is 2147483000 milliseconds, just under the signed 32-bit limit
    // of 2147483647.
    int32_t seconds = addmitem[s];
    if (seconds < 1) seconds = srvParms.DEFAULT_JAIL_TIME;
    if (seconds < 1) seconds = 1;
    if (seconds > kMaxJailSeconds) seconds = kMaxJailSeconds;
    // Saved before the move, since ReleaseTarget sends the character back to this spot.
    jails[cell].formerPosition = c->pos;
    c->MoveToCoord(jails[cell].cell);
    c->jailCell = static_cast<uint8_t>(cell);
    // Taken over from any cast in progress, so the cast's end does not thaw him.
    c->Freeze();
    c->jailTimer.SetSeconds(static_cast<uint32_t>(seconds));
    // Used up here, so a later jailing that sets no time gets the server default instead of this
    // one.
    addmitem[s] = 0;
    jails[cell].occupied = 1;
    const int32_t prisoner = c->GetSocket();
    if (prisoner >= 0) {
        SysMessage(prisoner, "You are jailed !");
        SysMessage(prisoner, "You notice you just got something new at your backpack..");
    }
    Tell(slot, "Player %s has been jailed in cell %i.", c->name, static_cast<int32_t>(cell));
    // The item is spawned through the prisoner's slot, so a character who is not connected is
    // jailed without it.
    if (prisoner >= 0 && itemManager != nullptr) itemManager->SpawnItemInPack(prisoner, kJailItem, false);
}

void ReleaseTarget(int32_t slot, int32_t serial) {
    cCharacter* c = PrisonerOf(slot, serial);
    if (c == nullptr) return;
    const uint32_t cell = c->jailCell;
    if (cell == 0) {
        SysMessage(slot, "That player is not in jail!");
        return;
    }
    // Guards the table index. A cell number above 10 frees no cell and moves nobody, but the
    // character's jail state is still cleared below.
    if (cell <= 10) {
        jails[cell].occupied = 0;
        c->MoveToCoord(jails[cell].formerPosition);
    }
    c->jailCell = 0;
    c->priv2 = 0;
    c->jailTimer.Clear();
    SoundEffect(c, 0x1FD);
    TellChar(c, "You are released..");
    Tell(slot, "Player %s released.", c->name);
}

void HideTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    // Only bit 0x01 counts as hiding here, while UnhideTarget accepts any nonzero value. A
    // character with hidden equal to 2 can therefore be the target of either.
    if (c->hidden & 0x01) {
        SysMessage(t.slot, c == t.replier ? "You are already hiding." : "He is already hiding.");
        return;
    }
    // Only the priv2 bit changes here; hidden itself is not written, and temporary effect 33 is
    // added for the rest.
    c->priv2 = static_cast<uint8_t>(c->priv2 | 0x08);
    HideEffect(c);
    AddTmpEffect(c, 33, 1, 0, 0, -1);
}

void UnhideTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    if (c->hidden == 0) {
        SysMessage(t.slot, c == t.replier ? "You are not hiding." : "He is not hiding.");
        return;
    }
    // Clears just the bit HideTarget set: 0x0A becomes 0x02.
    c->priv2 = static_cast<uint8_t>(c->priv2 & ~0x08);
    HideEffect(c);
    AddTmpEffect(c, 34, 1, 0, 0, -1);
}

void FullStatsTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    Restore(c);
    c->mana = c->GetIntelligence();
    c->SetFullHp();
    c->SetFullStamina();
    UpdateStatBar(c, 0);
    UpdateStatBar(c, 1);
    UpdateStatBar(c, 2);
}

void InvulTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    // Only bit 0x04 changes, so the character's other privileges stay as they are.
    if (addx[S(t.slot)] == 1) c->priv = static_cast<uint8_t>(c->priv | 0x04);
    else c->priv = static_cast<uint8_t>(c->priv & ~0x04);
}

void SquelchTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    if (c->HasGMRights()) {
        SysMessage(t.slot, "You cannot squelch GMs.");
        return;
    }
    // The cursor works as a toggle: any existing squelch, timed or not, is lifted and the stored
    // time is ignored.
    if (c->squelched != 0) {
        c->squelched = 0;
        c->squelchTime = -1;
        SysMessage(t.slot, "Un-squelching...");
        TellChar(c, "You have been unsquelched!");
        return;
    }
    // Starts as a squelch without limit (1, deadline -1); the block below turns it into a timed
    // one (2) when seconds were given.
    c->squelchTime = -1;
    c->squelched = 1;
    SysMessage(t.slot, "Squelching...");
    TellChar(c, "You have been squelched!");
    const uint32_t s = S(t.slot);
    if (addid1[s] != kNoSquelchTime && addid1[s] != 0) {
        // The deadline is in milliseconds: 30 seconds gives servertime plus 30000. The arithmetic
        // is unsigned, so passing the top of the clock wraps in a defined way.
        c->squelchTime = SignedDeadline(servertime + static_cast<uint32_t>(addid1[s]) * 1000u);
        c->squelched = 2;
        addid1[s] = kNoSquelchTime;
    }
}

void SetMurderTarget(const TargetContext& t) {
    cCharacter* c = t.character;
    if (c == nullptr) return;
    // The count must be in place before the notoriety hook runs, so that the hook works from the
    // new number.
    c->kills = addmitem[S(t.slot)];
    if (worldHooks.updateNotoriety != nullptr) worldHooks.updateNotoriety(c);
}

void RevertSwapTarget(const TargetContext& t) {
    if (t.character != nullptr) cCharStuff::EndDoppelganger(t.character);
}

void InstallDisciplineTargets() {
    SetTargetCallback(20, KillTarget);
    SetTargetCallback(21, ResurrectTarget);
    SetTargetCallback(25, KickTarget);
    SetTargetCallback(36, SetSkillTarget);
    SetTargetCallback(113, ManaTarget);
    SetTargetCallback(114, StaminaTarget);
    // JailTarget and ReleaseTarget take a slot and a serial, so they are wrapped to fit the
    // callback type; -1 makes them read the serial from the reply.
    SetTargetCallback(126, [](const TargetContext& t) { JailTarget(t.slot, -1); });
    SetTargetCallback(127, [](const TargetContext& t) { ReleaseTarget(t.slot, -1); });
    SetTargetCallback(131, HideTarget);
    SetTargetCallback(132, UnhideTarget);
    SetTargetCallback(151, FullStatsTarget);
    SetTargetCallback(179, InvulTarget);
    SetTargetCallback(223, SquelchTarget);
    SetTargetCallback(240, SetMurderTarget);
    SetTargetCallback(259, RevertSwapTarget);
}
