/*
 * Each targeting handler reads the words of the last command line, parks its arguments in per-slot
 * arrays and raises a cursor whose number selects the callback run on the reply. The callback
 * reads the same arrays, so handler and callback must agree on what each field means, and a later
 * command on the slot can overwrite values still waiting for a click. Disconnecting needs no
 * target and happens at once.
 */
#include "gm/controlcmds.h"

#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/worldtables.h"
#include "gm/commands.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/prompts.h"
#include "skills/skills.h"

namespace {

// Keywords 0 to 56 are searched. SetSkillTarget reads 52 to 54 as strength, dexterity and
// intelligence, 55 as fame and 56 as karma.
constexpr int32_t kSkillKeywords = 57;
// Lies outside the keyword range so it cannot clash with one, and must equal the constant of the
// same name in disciplinetargets.cpp.
constexpr int32_t kAllSkills = 123;

uint32_t U(int32_t slot) { return static_cast<uint32_t>(slot); }

}  // namespace

void command_jail(int32_t slot) {
    char prompt[96];
    // The count includes the command word, so 2 means one argument. A word that is no number
    // stores 0, which JailTarget replaces with the default time.
    if (tokencount == 2) {
        addmitem[U(slot)] = TokenInt(1);
        snprintf(prompt, sizeof prompt, "Select Character to jail. [Jailtime: %i secs]", addmitem[U(slot)]);
    } else {
        addmitem[U(slot)] = srvParms.DEFAULT_JAIL_TIME;
        snprintf(prompt, sizeof prompt, "Select Character to jail. [Jailtime:Server default of %i secs]",
                 addmitem[U(slot)]);
    }
    TargetCursor(slot, 126, prompt);
}

void command_squelch(int32_t slot) {
    uint8_t seconds = 0xFF;  // no time limit
    if (tokencount == 2) {
        int32_t v = 0;
        // Only the low byte was kept: 300 seconds became 44.
        if (!TokenIntStrict(1, &v) || v < 1 || v > 254) {
            SysMessage(slot, "Squelch time must be 1 to 254 seconds.");
            return;
        }
        // The range check makes this cast lossless and keeps 255 free to mean no limit.
        seconds = static_cast<uint8_t>(v);
    }
    addid1[U(slot)] = seconds;
    TargetCursor(slot, 223, "Select character to squelch.");
}

void command_setmurder(int32_t slot) {
    if (tokencount != 2) return;
    addmitem[U(slot)] = TokenInt(1);
    TargetCursor(slot, 240, "Select the person to set the murder count of: ");
}

void command_disconnect(int32_t) {
    int32_t n = 0;
    // A bad number used to read as 0 and disconnect the first connection.
    if (tokencount != 2 || !TokenIntStrict(1, &n) || n < 0 || n >= now) return;
    if (Network != nullptr) Network->Disconnect(n, false);
}

void command_invul(int32_t slot) {
    // InvulTarget serves both commands: 1 sets the flag, anything else clears it.
    addx[U(slot)] = 1;
    TargetCursor(slot, 179, "Select creature to make invulnerable.");
}

void command_noinvul(int32_t slot) {
    addx[U(slot)] = 0;
    TargetCursor(slot, 179, "Select creature to make mortal again.");
}

void command_setpriv(int32_t slot) {
    if (tokencount == 3) {
        addid1[U(slot)] = static_cast<uint8_t>(TokenHex(1));
        addid2[U(slot)] = static_cast<uint8_t>(TokenHex(2));
        TargetCursor(slot, 9, "Select char to edit priv.");
    } else if (tokencount == 2) {
        // Cursor 89 is shared with the decay commands, which store 0 and 1 here; 3 marks a
        // privilege edit, with its value in addid2.
        addid1[U(slot)] = 3;
        addid2[U(slot)] = static_cast<uint8_t>(TokenHex(1));
        TargetCursor(slot, 89, "Select object to edit priv.");
    }
}

void command_nodecay(int32_t slot) {
    addid1[U(slot)] = 0;
    TargetCursor(slot, 89, "Select object to make permenant.");
}

void command_decay(int32_t slot) {
    addid1[U(slot)] = 1;
    TargetCursor(slot, 89, "Select object to decay.");
}

void command_set(int32_t slot) {
    if (tokencount != 3) return;
    char word[256];
    TokenString(1, word, true);
    int32_t found = -1;
    for (int32_t i = 0; i < kSkillKeywords && found < 0; ++i) {
        // With AOSMODE 0 these three names are never matched, so the command ends without a
        // cursor.
        if (srvParms.AOSMODE == 0 && i >= 49 && i <= 51) continue;
        const char* name = cSkills::GetSkillName(i);
        if (name != nullptr && name[0] != 0 && strcmp(name, word) == 0) found = i;
    }
    if (found < 0 && strcmp(word, "ALLSKILLS") == 0) found = kAllSkills;
    if (found < 0) return;
    addx[U(slot)] = found;
    addy[U(slot)] = TokenInt(2);
    TargetCursor(slot, 36, "Select character to modify.");
}

void command_dye(int32_t slot) {
    // Lets DyeReply accept a hue outside 2 to 1001; the reply sets it back to 0.
    dyeall[U(slot)] = 1;
    if (tokencount == 3) {
        addid1[U(slot)] = static_cast<uint8_t>(TokenHex(1));
        addid2[U(slot)] = static_cast<uint8_t>(TokenHex(2));
    } else {
        addid1[U(slot)] = 255;
        addid2[U(slot)] = 255;
    }
    TargetCursor(slot, 4, "Select item to dye.");
}
