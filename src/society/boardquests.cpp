/*
 * Posts escort and bounty quests on the message boards and keeps the characters' quest fields in
 * step with them. MsgBoardPostQuest picks a random template from the board script, fills in its
 * placeholders from the subject and hands the finished message to MsgBoardPost. The subject's
 * quest fields must therefore be set before posting. Escorts are created, paid on arrival, or
 * removed together with their post when they expire; bounties add up on the murderer and are
 * posted anew whenever they grow. A post serial of 0 means that nothing was posted.
 */
#include "society/boardquests.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/scriptc.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "server/bankgold.h"
#include "server/checks.h"
#include "society/msgboard.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr size_t kMaxTemplates = 256;
constexpr int32_t kMaxScriptLines = 66666;

const char* RegionNameOf(int32_t number) {
    // The region number is used as an index, so anything outside 0 to 255 gives an empty name.
    if (number < 0 || number > 255) return "";
    return region[static_cast<uint32_t>(number)].name;
}

int32_t RegionAt(const cCharacter* c) { return FindRegion(c->pos.x, c->pos.y); }

// The template numbers of the list section; empty when it is missing.
std::vector<int32_t> TemplateNumbers(cScript* script, bool bounty) {
    std::vector<int32_t> out;
    // The script is opened and closed here on every path, because MsgBoardPostQuest opens it again
    // for the chosen section.
    OpenScript(script->path.c_str(), true);
    if (!script->FindSection(bounty ? "BOUNTYS" : "ESCORTS")) {
        CloseScript();
        return out;
    }
    const char* key = bounty ? "BOUNTY" : "ESCORT";
    for (int32_t n = 0; n < kMaxScriptLines; ++n) {
        ReadScriptTokenValue();
        if (strcmp(scriptToken, "}") == 0 || strcmp(scriptToken, "EOF") == 0) break;
        // Lines with other keys are skipped, so the list may hold them without harm. A number
        // listed twice is kept twice and is drawn twice as often.
        if (strcmp(scriptToken, key) != 0) continue;
        // The limit is tested before adding: 256 entries fit, and a further one is reported and
        // ends the reading.
        if (out.size() == kMaxTemplates) {
            if (bounty)
                ConsolePrintf(console, "KESTREL: MsgBoardPostQuest() Too many entries in COUNTYS list [MAXENTRIES=%d]\n",
                              static_cast<int>(kMaxTemplates));
            else
                ConsolePrintf(console, "Orvalde: MsgBoardPostQuest() Too many entries in ESCORTS list [MAXENTRIES=%d]\n",
                              static_cast<int>(kMaxTemplates));
            break;
        }
        out.push_back(DecimalToInt(scriptValue));
    }
    CloseScript();
    return out;
}

void AppendText(std::vector<uint8_t>& b, const std::string& text) {
    // The length byte counts the closing zero: "Hi" is stored as 3, 'H', 'i', 0. The byte wraps
    // for longer texts, so a text may have at most 254 characters.
    b.push_back(static_cast<uint8_t>(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

void EscortExpired(cCharacter* npc) {
    // The post goes first, since finding it needs the origin region and the serial of the
    // character that the second call deletes.
    MsgBoardQuestEscortRemovePost(npc);
    MsgBoardQuestEscortDelete(npc);
}

}  // namespace

// Replaces %n, %t, %l, %R, %r and %g with values of the subject. %R is the region the subject
// stands in now, %r the destination stored for its quest. The subject must not be null.
std::string ExpandQuestLine(const char* line, const cCharacter* subject) {
    std::string out;
    char number[48];
    for (const char* p = line; *p != 0; ++p) {
        // A percent sign at the very end of the line has no letter after it and is copied as it
        // is.
        if (*p != '%' || p[1] == 0) {
            out += *p;
            continue;
        }
        const char letter = p[1];
        switch (letter) {
        case 'n': out += subject->name; break;
        case 't': out += subject->title; break;
        case 'l':
            snprintf(number, sizeof number, "%d, %d", static_cast<int>(subject->pos.x), static_cast<int>(subject->pos.y));
            out += number;
            break;
        case 'R': out += RegionNameOf(RegionAt(subject)); break;
        case 'r': out += RegionNameOf(subject->questDestRegion); break;
        case 'g':
            snprintf(number, sizeof number, "%d", static_cast<int>(subject->questBountyReward));
            out += number;
            break;
        default:
            // Any other letter leaves the rest of the line as written.
            out += p;
            // Moves to the last character, so the loop's own step reaches the closing zero and
            // ends it. "Pay %x to %n" therefore comes out unchanged, with %n not replaced.
            p = line + strlen(line) - 1;
            continue;
        }
        // Steps over the letter; the loop's step then leaves the pair behind.
        ++p;
    }
    // Cut after the replacement, because names and titles can make a short template line long.
    if (out.size() > kQuestLineMax) out.resize(kQuestLineMax);
    return out;
}

// Returns the serial of the new post, or 0 when the kind, the script, a template or the subject is
// missing. The script stays open while the lines are read, so each early return after OpenScript
// has to close it.
uint32_t MsgBoardPostQuest(int32_t subjectSerial, uint8_t kind) {
    if (kind == kQuestItem) {
        ConsolePrintf(console, "Orvalde: MsgBoardPostQuest() Invalid questType %d\n", kind);
        return 0;
    }
    if (kind != kQuestBounty && kind != kQuestEscort) {
        ConsolePrintf(console, "Orvalde: MsgBoardPostQuest() undefined questType, aborting quest!\n");
        return 0;
    }
    const bool bounty = kind == kQuestBounty;
    cScript* script = scriptSlots[SLOT_MSGBOARD];
    if (script == nullptr) return 0;
    const std::vector<int32_t> numbers = TemplateNumbers(script, bounty);
    if (numbers.empty()) {
        ConsolePrintf(console, "Orvalde: MsgBoardPostQuest() No msgboard.scp entries found for %s quests\n",
                      bounty ? "BOUNTY" : "ESCORT");
        return 0;
    }
    // The list is known not to be empty here, so the range 0 to size - 1 is valid.
    const int32_t chosen = numbers[static_cast<size_t>(RandomInt(0, static_cast<int>(numbers.size()) - 1))];
    char section[32];
    snprintf(section, sizeof section, "%s %i", bounty ? "BOUNTY" : "ESCORT", static_cast<int>(chosen));
    OpenScript(script->path.c_str(), true);
    if (!script->FindSection(section)) {
        CloseScript();
        ConsolePrintf(console, "Orvalde: MsgBoardPostQuest() Couldn't find entry %s for %s quest\n", section,
                      bounty ? "BOUNTY" : "ESCORT");
        return 0;
    }
    const cCharacter* subject = FindCharBySerial(subjectSerial);
    if (subject == nullptr) {
        CloseScript();
        return 0;
    }
    // A header of 12 bytes: the packet id, two bytes of size filled in last, the kind, the
    // subject's serial, and four bytes left at 0.
    std::vector<uint8_t> post(12, 0);
    post[0] = 0x71;
    post[3] = kind;
    PutBe32(&post[4], static_cast<uint32_t>(subjectSerial));
    AppendText(post, bounty ? "Bounty: Reward for capture." : "Escort: Needed for the day.");
    // The place of the line count is remembered, because the number is known only once the lines
    // have been read.
    const size_t countAt = post.size();
    post.push_back(0);
    uint32_t lines = 0;
    // The count is stored in one byte, so reading stops at 255 lines.
    for (int32_t n = 0; n < kMaxScriptLines && lines < 255; ++n) {
        ReadScriptLine();
        if (strcmp(scriptToken, "}") == 0 || strcmp(scriptToken, "EOF") == 0) break;
        const std::string text = ExpandQuestLine(scriptToken, subject);
        // The 2 covers the length byte and the closing zero. A line that doesn't fit ends the post
        // before it, so the buffer isn't overrun and no line is sent in part.
        if (post.size() + text.size() + 2 > kPostBufferSize) break;
        AppendText(post, text);
        ++lines;
    }
    CloseScript();
    post[countAt] = static_cast<uint8_t>(lines);
    PutBe16(&post[1], static_cast<uint32_t>(post.size()));
    // MsgBoardPost isn't given the message as an argument; it has to lie in the shared buffer
    // before the call. A bounty goes to the global boards, an escort to the regional ones.
    memcpy(msgBoardPostBuffer, post.data(), post.size());
    return MsgBoardPost(-1, bounty ? kBoardGlobal : kBoardRegional, 1);
}

// Turns the character into an escort waiting for a player. False means it has no destination or no
// post, though its quest fields have been changed by then.
bool MsgBoardQuestEscortCreate(cCharacter* npc) {
    const int32_t origin = RegionAt(npc);
    int32_t destination = 0;
    const int32_t count = escortRegionCount;
    // With no region defined, or only the one the character stands in, the draw is skipped and the
    // destination stays 0, which is reported below.
    if (count > 0 && !(count == 1 && validEscortRegion[0] == origin)) {
        // Draws again while the destination equals the origin; the bound keeps the loop from
        // running forever.
        for (int32_t n = 0; n < 66666; ++n) {
            destination = validEscortRegion[static_cast<uint32_t>(RandomInt(0, count - 1))];
            if (destination != origin) break;
        }
    }
    npc->questType = 255;
    npc->wanderMode = 0;
    npc->npcAiType = 0;
    npc->questOrigRegion = origin;
    // Set before posting, because %r in the template reads the destination from the character.
    npc->questDestRegion = destination;
    // The setting is in seconds and servertime in milliseconds. A setting of 0 leaves the lifetime
    // as it was.
    if (srvParms.ESCORTINITEXPIRE != 0)
        npc->lifetime = servertime + static_cast<uint32_t>(srvParms.ESCORTINITEXPIRE) * 1000u;
    if (destination == 0) {
        ConsolePrintf(console, "Orvalde: MsgBoardQuestEscortCreate() No valid regions defined for escort quests\n");
        return false;
    }
    if (MsgBoardPostQuest(npc->serial, kQuestEscort) == 0) {
        ConsolePrintf(console, "Kestrel: MsgBoardQuestEscortCreate() Failed to add quest post for %s\n", npc->name);
        ConsolePrintf(console, "Orvalde: MsgBoardQuestEscortCreate() Deleting NPC %s\n", npc->name);
        return false;
    }
    return true;
}

// The slot must be a valid connection index, since it is used on currchar directly.
void MsgBoardQuestEscortArrive(cCharacter* npc, int32_t slot) {
    cCharacter* player = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (player == nullptr) {
        LOG('C', "invalid char index <%i>\n", static_cast<int>(currchar[static_cast<uint32_t>(slot)]));
        return;
    }
    char text[256];
    snprintf(text, sizeof text, "Thank you %s for thy service. We have made it safely to %s.", player->name,
             RegionNameOf(npc->questDestRegion));
    NpcTalk(slot, npc, text, false);
    const int32_t rate = RandomInt(1, 30);
    // The pay is the product of two draws and is 0 whenever the second is 0. A product under 75 is
    // raised by at least 75: 3 * 10 = 30 becomes 105 or more, while 20 * 15 = 300 is paid as it
    // is.
    int32_t pay = rate * RandomInt(0, 20);
    if (pay == 0) {
        NpcTalk(slot, npc, "Alas, I seem to be a little short on gold. I have nothing to pay you with.", false);
    } else {
        if (pay < 75) pay += RandomInt(75, 100);
        AddGold(slot, player, pay);
        GoldSound(slot, pay);
        NpcTalk(slot, npc, "Here is thy pay as promised.", false);
    }
    snprintf(text, sizeof text, "You have just received %d gold coins from %s %s", static_cast<int>(pay), npc->name,
             npc->title);
    SysMessage(slot, text);
    // Clears the quest and the owner only after the thanks, which still needed the destination's
    // name. The lifetime then lets the character linger for the configured seconds.
    npc->wanderMode = 2;
    npc->ClearFollowTarget();
    npc->questType = 0;
    npc->questDestRegion = 0;
    npc->ownSerial = -1;
    npc->lifetime = servertime + static_cast<uint32_t>(srvParms.ESCORTDONEEXPIRE) * 1000u;
}

void MsgBoardQuestEscortRemovePost(cCharacter* npc) {
    const std::string path = BoardFilePath(RegionBoardBase(npc->questOrigRegion) + ".bbi");
    std::vector<uint8_t> idx;
    // A region without a readable index file has no post to remove, so this ends without a
    // message.
    if (!ReadBoardFile(path, &idx)) return;
    if (idx.size() < 4) {
        ConsolePrintf(console, "Kestrel: MsgBoardQuestEscortRemovePost() failed to seek first message seg in bbi\n");
        return;
    }
    if (!MarkBoardIndexRemoved(path, static_cast<uint32_t>(npc->serial), true))
        ConsolePrintf(console, "Orvalde: MsgBoardQuestEscortRemovePost() Could not find message to mark deleted\n");
}

void MsgBoardQuestEscortDelete(cCharacter* npc) {
    npc->dead = 1;
    charManager->DeleteChar(npc);
}

// Takes all or nothing: an amount under 1, a missing bank box or too little gold returns false
// before any coin is removed.
bool BountyWithdrawGold(cCharacter* character, int32_t amount) {
    if (amount < 1 || character->FindBankBox(1) == nullptr || character->CountBankGold() < amount) return false;
    character->DeleteBankGold(amount);
    return true;
}

bool BountyCreate(cCharacter* murderer, int32_t amount) {
    if (murderer == nullptr) return false;
    uint32_t post = 0;
    if (amount >= 1) {
        if (murderer->questBountyReward > 0) {
            // The old reward is added before BountyDelete sets it to 0. With 500 already offered,
            // a further 200 removes the old post and places a new one for 700.
            amount += murderer->questBountyReward;
            BountyDelete(murderer->serial);
        }
        // Must precede the posting, since %g in the template reads the reward from the character.
        murderer->questBountyReward = amount;
        post = MsgBoardPostQuest(murderer->serial, kQuestBounty);
        if (post != 0) {
            murderer->questBountyPostSerial = static_cast<int32_t>(post);
            return true;
        }
    }
    LOG('W', "BountyCreate():  FAILED to place a bounty of %i on %s (PostSerial=%x)\n", static_cast<int>(amount),
        murderer->name, post);
    return false;
}

bool BountyDelete(int32_t murdererSerial) {
    cCharacter* murderer = FindCharBySerial(murdererSerial);
    if (murderer == nullptr) return false;
    // The post serial is needed for the removal, so it is cleared only afterwards. Both fields are
    // reset even when no post was found; the result tells only whether one was removed.
    const bool removed = MsgBoardRemoveGlobalPostBySerial(static_cast<uint32_t>(murderer->questBountyPostSerial));
    murderer->questBountyReward = 0;
    murderer->questBountyPostSerial = 0;
    return removed;
}

// World code and the periodic checks reach the escort functions through these pointers, so this
// has to run before either calls them.
void InstallBoardQuestHooks() {
    worldHooks.msgBoardQuestEscortCreate = MsgBoardQuestEscortCreate;
    worldHooks.msgBoardQuestEscortArrive = MsgBoardQuestEscortArrive;
    checkEntries.escortRemove = EscortExpired;
}
