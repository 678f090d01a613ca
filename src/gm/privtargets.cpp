/*
 * Runs when a staff member has picked a character, and rewrites what that character may do: its
 * two PRIV bytes, its seven priv3 clearance words, or a whole staff role. Parameters wait in
 * globals indexed by the maker's slot (addid1, addid2, addx, addy, priv3a to priv3g) and must be
 * filled before the pick arrives. Each callback that changes rights first compares them with the
 * maker's own and leaves through Refuse before anything is written. The two role callbacks also
 * change looks and name, and end in StripToBackpack, which redraws the character.
 * InstallPrivTargets ties the callbacks to their target numbers.
 */
#include "gm/privtargets.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scripts.h"
#include "core/worldtables.h"
#include "gm/cmdtable.h"
#include "gm/commands.h"
#include "net/SndPkg.h"
#include "net/drawing.h"
#include "net/itempackets.h"
#include "net/prompts.h"
#include "server/death.h"
#include "server/housekeeping.h"
#include "server/mounts.h"
#include "server/serverlog.h"
#include "skills/skills.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/worldhooks.h"

namespace {

// Caps the walk over worn items in StripToBackpack, so it ends even if the chain never answers
// null.
constexpr int32_t kWornWalkLimit = 66665;
// Masks PRIV2 before a rights check, so state bits are not demanded of the maker. The GM byte 0xD9
// masks to 0x91 and the Counselor byte 0x8D to 0x81.
constexpr uint8_t kPriv2Rights = 0x91;  // the other PRIV2 bits are states
constexpr uint8_t kGmPriv = 0xF7;
constexpr uint8_t kGmPriv2 = 0xD9;
// Has no bit outside kGmPriv, so a maker holding the full GM bytes passes the byte checks for this
// role too; the clearance words are still compared separately.
constexpr uint8_t kCounselorPriv = 0xB6;
constexpr uint8_t kCounselorPriv2 = 0x8D;
constexpr uint16_t kStaffBody = 0x03DB;

uint32_t S(int32_t slot) { return static_cast<uint32_t>(slot); }

// The name passes through SafeLogName because it becomes part of a file name.
void GmLog(const cCharacter* maker, const char* text) {
    if (!srvParms.GM_LOG) return;
    LogToFile(text, (SafeLogName(maker->name) + ".gm_log").c_str());
}

// Bits of `wanted` that `had` lacks and the maker does not hold.
uint32_t Unheld(uint32_t wanted, uint32_t had, uint32_t held) { return wanted & ~had & ~held; }

// Account 0 skips the rights comparisons; the callbacks still need a target and a maker.
bool Exempt(const cCharacter* maker) { return maker->account == 0; }

// A character of account 0 is changed only from account 0.
bool ProtectedTarget(const cCharacter* maker, const cCharacter* target) {
    return target->account == 0 && !Exempt(maker);
}

// Also answers for a protected account 0 target, with the same words. Callers return right after
// it, so the target keeps its old rights.
void Refuse(int32_t slot, const cCharacter* maker, const cCharacter* target, const char* what) {
    SysMessage(slot, "You cannot grant rights you do not have.");
    LOG('W', "%s was refused %s on %s: rights he does not hold\n", maker->name, what, target->name);
}

// The maker holds every bit of the role: its PRIV and PRIV2 rights and the
// clearance template it copies.
bool HoldsRole(const cCharacter* maker, uint8_t priv, uint8_t priv2, uint32_t row) {
    // Nothing is subtracted for rights the target already has: `had` is 0 in each call below, so
    // the maker needs the complete role even to renew it.
    if (Exempt(maker)) return true;
    if (Unheld(priv, 0, maker->priv) != 0) return false;
    if (Unheld(priv2 & kPriv2Rights, 0, maker->priv2) != 0) return false;
    // Compares all seven words of the template row; one missing bit in one word is enough to
    // refuse.
    for (uint32_t w = 0; w < 7; ++w)
        if (Unheld(static_cast<uint32_t>(metagm[row][w]), 0, static_cast<uint32_t>(maker->priv3[w])) != 0)
            return false;
    return true;
}

// Row 0 is the GM template and row 1 the Counselor one. A target on account 0 gets -1 instead,
// which sets all 32 bits of each word.
void CopyTemplate(cCharacter* target, uint32_t row) {
    for (uint32_t w = 0; w < 7; ++w) target->priv3[w] = target->account == 0 ? -1 : metagm[row][w];
}

// A name that already starts with the prefix is kept, so repeating the command does not give "GM
// GM name".
void Prefix(cCharacter* target, const char* prefix) {
    if (strncmp(target->name, prefix, strlen(prefix)) == 0) return;
    std::string name = std::string(prefix) + " " + target->name;
    // The prefix makes the name longer than the one that fitted, so the field's size is passed as
    // the limit.
    CopyBounded(target->name, sizeof target->name, name.c_str());
}

void StaffBody(cCharacter* target) {
    target->SetBody(kStaffBody);
    target->trueBody = kStaffBody;
}

// Text beyond 511 characters is cut. The arguments go straight to snprintf, so strings must be
// passed as char pointers, not std::string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[512];
    snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

void SetPrivTarget(const TargetContext& t) {
    cCharacter* target = t.character;
    const cCharacter* maker = t.replier;
    if (target == nullptr || maker == nullptr) return;
    const uint32_t s = S(t.slot);
    const uint8_t priv = addid1[s];
    const uint8_t priv2 = addid2[s];
    // Only bits that are new to the target must be held by the maker. With priv2 wanted 0x91,
    // target 0x80 and maker 0x01, bit 0x10 is left over and the change is refused.
    if (!Exempt(maker) &&
        (ProtectedTarget(maker, target) || Unheld(priv, target->priv, maker->priv) != 0 ||
         Unheld(priv2 & kPriv2Rights, target->priv2, maker->priv2) != 0)) {
        Refuse(t.slot, maker, target, "SETPRIV");
        return;
    }
    GmLog(maker, Format("%s as given %s Priv [%x][%x]\n", maker->name, target->name, priv, priv2).c_str());
    // Both bytes are replaced, not merged: bits absent from the request are taken away, and taking
    // away needs no right of one's own.
    target->priv = priv;
    target->priv2 = priv2;
}

void MakeGMTarget(const TargetContext& t) {
    cCharacter* target = t.character;
    const cCharacter* maker = t.replier;
    if (target == nullptr || maker == nullptr) return;
    if (ProtectedTarget(maker, target) || !HoldsRole(maker, kGmPriv, kGmPriv2, 0)) {
        Refuse(t.slot, maker, target, "MAKEGM");
        return;
    }
    // Logged before Prefix runs, so the line shows the target's old name.
    GmLog(maker, Format("%s as made %s a GM.\n", maker->name, target->name).c_str());
    // By character: an NPC or an offline target has no connection.
    UnmountHorse(target);
    StaffBody(target);
    target->skin = 0x8021;
    target->trueSkin = 0x8021;
    target->priv = kGmPriv;
    target->priv2 = kGmPriv2;
    target->gmRegion = 0;
    CopyTemplate(target, 0);
    // Fills the first TrainedSkills() entries, base and current value alike, so the two agree at
    // once.
    const int32_t count = cSkills::TrainedSkills();
    for (int32_t n = 0; n < count; ++n) {
        target->baseSkill[n] = 1000;
        target->skill[n] = 1000;
    }
    // Each base value is set before its fill call, so SetFullHp and SetFullStamina run with the
    // new number in place. Mana has no such call here and is set directly to match the
    // intelligence of 100.
    target->SetBaseStrength(100);
    target->SetFullHp();
    target->SetBaseDexterity(100);
    target->SetFullStamina();
    target->SetBaseIntelligence(100);
    target->SetIntelligenceGain(0);
    target->mana = 100;
    Prefix(target, "GM");
    // Comes last because it ends in a redraw, which then shows the new body, skin and name.
    StripToBackpack(target);
}

void MakeCounselorTarget(const TargetContext& t) {
    cCharacter* target = t.character;
    const cCharacter* maker = t.replier;
    if (target == nullptr || maker == nullptr) return;
    // Row 1 here must be the row that CopyTemplate is given below, or the check would cover other
    // clearances than those handed out.
    if (ProtectedTarget(maker, target) || !HoldsRole(maker, kCounselorPriv, kCounselorPriv2, 1)) {
        Refuse(t.slot, maker, target, "MAKECNS");
        return;
    }
    // Unlike the GM role, this one leaves skills and stats as they are.
    GmLog(maker, Format("%s as made %s a Counselor.\n", maker->name, target->name).c_str());
    StaffBody(target);
    target->skin = 0x8003;
    target->trueSkin = 0x8002;
    target->priv = kCounselorPriv;
    target->priv2 = kCounselorPriv2;
    Prefix(target, "Counselor");
    CopyTemplate(target, 1);
    StripToBackpack(target);
}

void StripToBackpack(cCharacter* character) {
    cWorldItem* pack = character->GetBackpack();
    // Without a pack there is nowhere to put the items, so the function returns before it has
    // deleted or moved anything, and without the redraw.
    if (pack == nullptr) pack = character->CreateBackpack();
    if (pack == nullptr) return;
    DeleteLayerItems(character, 11);
    DeleteLayerItems(character, 16);
    // Collected first: moving an item unlinks it from the walk.
    std::vector<cWorldItem*> worn;
    int32_t cursor = 0;
    for (int32_t n = 0; n < kWornWalkLimit; ++n) {
        cWorldItem* item = character->NextEquippedItem(cursor);
        if (item == nullptr) break;
        // Layers 21 and 29 stay worn; they hold the backpack and the bank box, and moving the pack
        // would put it inside itself.
        if (item->layer != 21 && item->layer != 29 && item->layer != 11 && item->layer != 16)
            worn.push_back(item);
    }
    const int32_t slot = character->GetSocket();
    for (cWorldItem* item : worn) {
        // Gives the item's script its turn while the item is still worn; the hook is optional.
        if (item->trigOn == 1 && item->trigType == 2 && item->layer < 19 && worldHooks.triggerwitem != nullptr)
            worldHooks.triggerwitem(slot, item, 1);
        // The trigger may have taken it off or deleted it already.
        if (item->deleted || item->contSerial != character->serial) continue;
        item->SetContSerial(pack->serial);
        // Scatters the items in the pack: the remainder is 0 to 79, so x and y land in 50 to 129.
        // A draw of 200 gives 200 % 80 = 40, hence 90.
        item->pos.x = static_cast<int16_t>(50 + Random15() % 80);
        item->pos.y = static_cast<int16_t>(50 + Random15() % 80);
        item->pos.z = 9;
        // Container, place and layer are all final before the item is taken from view and
        // refreshed.
        item->layer = 0;
        RemoveItemFromView(item, true);
        item->Refresh();
    }
    DrawGamePlayer(character);
}

void AccountCommentTarget(const TargetContext& t) {
    const cCharacter* c = t.character;
    if (c == nullptr) return;
    // Account -1 means the character belongs to no account, which is reported apart from a number
    // that the lookup cannot find.
    if (c->account == -1) {
        SysMessage(t.slot, "No account available for that character.");
        return;
    }
    const cAccount* account = accountManager != nullptr ? accountManager->FindNumber(c->account) : nullptr;
    if (account == nullptr) {
        SysMessage(t.slot, "Can't find character's account in ACCOUNTS.ADM file!!!");
    } else if (account->comment.empty()) {
        SysMessage(t.slot, "No comment available for that character's account.");
    } else {
        SysMessage(t.slot, ("Account Comment: " + account->comment).c_str());
    }
}

void GrantCommandTarget(const TargetContext& t) {
    cCharacter* target = t.character;
    const cCharacter* maker = t.replier;
    if (target == nullptr || maker == nullptr) return;
    const uint32_t s = S(t.slot);
    const int32_t row = addx[s];
    // Ends silently on a row outside the table, an empty entry, or a command whose word is 7 or
    // more: priv3 has only words 0 to 6, so such a command has no bit to change.
    if (row < 0 || row >= kCommandRows || commandTable[row].name == nullptr || commandTable[row].word >= 7) return;
    const CommandTableEntry& e = commandTable[row];
    const uint32_t bit = 1u << e.bit;
    const bool grant = addy[s] != 0;
    // Only granting requires the maker's own bit. Revoking is open without it, unless the target
    // is protected.
    if (ProtectedTarget(maker, target) ||
        (grant && !Exempt(maker) && (static_cast<uint32_t>(maker->priv3[e.word]) & bit) == 0)) {
        Refuse(t.slot, maker, target, e.name);
        return;
    }
    ConsolePrintf(console, "setpriv3target: %s\n", target->name);
    uint32_t word = static_cast<uint32_t>(target->priv3[e.word]);
    // Changes one bit and keeps the others. With bit 1, the word 0x21 becomes 0x23 on a grant;
    // with bit 5, revoking turns 0x21 into 0x01.
    word = grant ? word | bit : word & ~bit;
    target->priv3[e.word] = static_cast<int32_t>(word);
    if (grant)
        SysMessage(t.slot, Format("%s has been granted access to the %s command.", target->name, e.name).c_str());
    else
        SysMessage(t.slot, Format("%s has been revoked access to the %s command.", target->name, e.name).c_str());
}

void ShowCommandsTarget(const TargetContext& t) {
    const cCharacter* target = t.character;
    if (target == nullptr) return;
    std::string text = Format("%s can execute the following commands:\n", target->name);
    // The table ends at its first entry without a name.
    for (int32_t row = 0; row < kCommandRows && commandTable[row].name != nullptr; ++row) {
        const CommandTableEntry& e = commandTable[row];
        // Commands marked kNoClearance are listed for everyone. The cast to unsigned makes the
        // shift bring in zeros even for a word of -1.
        if (e.word == kNoClearance || (e.word < 7 && (static_cast<uint32_t>(target->priv3[e.word]) >> e.bit & 1u) != 0)) {
            text += " ";
            text += e.name;
        }
    }
    SendScrollWindow(t.slot, static_cast<uint32_t>(text.size()), text.c_str());
}

void SetClearanceTarget(const TargetContext& t) {
    cCharacter* target = t.character;
    const cCharacter* maker = t.replier;
    if (target == nullptr || maker == nullptr) return;
    const uint32_t s = S(t.slot);
    // The order matters: the array from priv3a becomes word 0 and the one from priv3g word 6.
    const int32_t words[7] = {priv3a[s], priv3b[s], priv3c[s], priv3d[s], priv3e[s], priv3f[s], priv3g[s]};
    bool refused = ProtectedTarget(maker, target);
    // All words are checked before the first is written, so a refusal cannot leave half a
    // clearance behind. An exempt maker skips the loop.
    for (uint32_t w = 0; w < 7 && !Exempt(maker); ++w)
        if (Unheld(static_cast<uint32_t>(words[w]), static_cast<uint32_t>(target->priv3[w]),
                   static_cast<uint32_t>(maker->priv3[w])) != 0)
            refused = true;
    if (refused) {
        Refuse(t.slot, maker, target, "SETPRIV3");
        return;
    }
    ConsolePrintf(console, "setpriv3target: %s\n", target->name);
    // Whole words are replaced; a clearance not in the request is lost.
    for (uint32_t w = 0; w < 7; ++w) target->priv3[w] = words[w];
}

// Each number must be the one the command gives to its target cursor, since the reply is matched
// to its callback by that number.
void InstallPrivTargets() {
    SetTargetCallback(9, SetPrivTarget);
    SetTargetCallback(14, MakeGMTarget);
    SetTargetCallback(15, MakeCounselorTarget);
    SetTargetCallback(48, AccountCommentTarget);
    SetTargetCallback(225, GrantCommandTarget);
    SetTargetCallback(226, ShowCommandsTarget);
    SetTargetCallback(250, SetClearanceTarget);
}
