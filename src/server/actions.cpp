/*
 * Turns what a connection sent into game actions: emotes, skill use, spell casting, opening a
 * spellbook, the client version check and pop-up menu choices. The packet handlers read the slot's
 * receive buffer in place and compare its received length with the offsets they need before
 * touching them. HandleActionRequest picks a helper by the byte at offset 3 and gives it the text
 * that starts at offset 4. Malformed requests are mostly dropped silently, while refusals that
 * depend on the character's state usually send a message.
 */
#include "server/actions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/version.h"
#include "gm/targeting.h"
#include "interact/dbl_single_click.h"
#include "magic/magic.h"
#include "magic/spellmanager.h"
#include "map/lineofsight.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/dispatch.h"
#include "net/packetbuilder.h"
#include "net/tradewindows.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/pointer.h"

// One buffer shared by all connections: it holds the text of the latest version check, not one
// text per slot.
char clientVersionText[kClientVersionSize] = "";
cActionEntries actionEntries;

namespace {

constexpr uint8_t kEmoteAction = 0xC7;
constexpr uint8_t kSkillRequest = 0x24;
constexpr uint8_t kCastRequest = 0x27;
constexpr uint8_t kMacroCastRequest = 0x56;
constexpr uint8_t kOpenBookRequest = 0x43;
// Both skill limits are exclusive: 49 admits skills 0 to 48, and 52 admits 0 to 51.
constexpr int32_t kTrainedSkills = 49;
constexpr int32_t kTrainedSkillsAos = 52;
constexpr int32_t kVendorReach = 4;
constexpr int32_t kSightBetweenChars = 0x16;
constexpr uint8_t kFrozen = 0x02;

const uint8_t* Row(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data(); }

// The NUL-terminated text from `from` up to the packet's end, never past it.
std::string TextInPacket(int32_t slot, uint8_t id, uint32_t from) {
    const uint32_t length = ReceivedLength(slot, id);
    if (length <= from) return {};
    const char* start = reinterpret_cast<const char*>(Row(slot) + from);
    // strnlen stops at the packet's end, so text without a terminator can't pull in bytes beyond
    // it.
    return std::string(start, strnlen(start, length - from));
}

void NotAvailable(int32_t slot) { SysMessage(slot, "That is not available yet."); }

// Reads the number before the first space, so "12 0" gives skill 12. At most three digits are
// taken, which keeps the value at 999 or less before the limit test.
void UseSkill(int32_t slot, const std::string& text) {
    const std::string number = text.substr(0, text.find(' '));
    int32_t skill = 0;
    size_t digits = 0;
    for (; digits < number.size() && digits < 3 && number[digits] >= '0' && number[digits] <= '9'; ++digits)
        skill = skill * 10 + (number[digits] - '0');
    if (digits == 0) return;
    if (skill >= (srvParms.AOSMODE ? kTrainedSkillsAos : kTrainedSkills)) return;
    if (actionEntries.skillUse == nullptr) {
        NotAvailable(slot);
        return;
    }
    actionEntries.skillUse(slot, skill);
}

// The spell number is one or two digits: "5" or "5 " gives 5, "12" gives 12, and "5x" is refused.
void CastFromBook(int32_t slot, cCharacter* ch, const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return;
    int32_t spell = text[0] - '0';
    // The unsigned cast makes bytes above 0x7F count as characters, so they reach the digit test
    // and are refused instead of passing for a blank.
    if (text.size() > 1 && static_cast<unsigned char>(text[1]) > ' ') {
        if (text[1] < '0' || text[1] > '9') return;
        spell = spell * 10 + (text[1] - '0');
    }
    const cSpell* known = SpellManager != nullptr ? SpellManager->FindSpell(spell) : nullptr;
    if (known == nullptr) return;
    // A ghost's pack is out of reach, so the book test would tell it the wrong thing.
    if (ch->dead != 0) {
        SysMessage(slot, "You may not do that as a ghost.");
        return;
    }
    if (!known->IsInSpellbook(FindSpellbook(ch, kMageryBook))) {
        SysMessage(slot, "You don't have that spell.");
        return;
    }
    if ((ch->priv2 & kFrozen) != 0) {
        SysMessage(slot, ch->casting ? "You are already casting a spell." : "You cannot cast spells while frozen.");
        return;
    }
    currenspelltype[static_cast<uint32_t>(slot)] = 0;
    cMagic::SelectSpell(slot, ch, spell);
}

// Length 5 leaves one byte after the header, too little for a digit and its terminator, and means
// book 0. Length 6 carries a digit counted from 1, so '2' opens kind 1. Any other form leaves kind
// at -1 and opens nothing.
void OpenBook(int32_t slot, cCharacter* ch, uint32_t length) {
    int32_t kind = -1;
    if (length == 5) {
        kind = 0;
    } else if (length == 6) {
        const uint8_t digit = Row(slot)[4];
        if (digit >= '1' && digit <= '3') kind = digit - '1';
    }
    if (kind >= 0 && SpellManager != nullptr) SpellManager->OpenSpellbook(ch, nullptr, kind);
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// "ALL" wins wherever it stands in the list. Otherwise an empty list or a "SERVER_DEFAULT" entry
// leaves the decision to the recommended version alone; only without either are the entries
// compared one by one, by exact match.
bool ListAdmits(int32_t slot, const char* version) {
    for (const std::string& entry : clientsAllowed)
        if (entry == "ALL") return true;
    bool serverDefault = clientsAllowed.empty();
    for (const std::string& entry : clientsAllowed) serverDefault = serverDefault || entry == "SERVER_DEFAULT";
    if (serverDefault) return serverVersion.recommendedClient == version;
    for (const std::string& entry : clientsAllowed)
        if (entry == version) return true;
    ConsolePrintf(console, "Client %i disconnected by Client Version Control System\n", slot);
    return false;
}

}  // namespace

void HandleActionRequest(int32_t slot, cCharacter* ch) {
    if (ch == nullptr) return;
    const uint32_t length = ReceivedLength(slot, 0x12);
    // Offset 3 must have arrived before the switch reads it; a length of exactly 4 is valid and
    // gives empty text.
    if (length < 4) return;
    const std::string text = TextInPacket(slot, 0x12, 4);
    switch (Row(slot)[3]) {
    case kEmoteAction:
        if (ch->onHorse) return;
        if (text == "bow") ch->PlayAction(0x20);
        else if (text == "salute") ch->PlayAction(0x21);
        return;
    case kSkillRequest: UseSkill(slot, text); return;
    case kCastRequest:
    case kMacroCastRequest: CastFromBook(slot, ch, text); return;
    case kOpenBookRequest: OpenBook(slot, ch, length); return;
    default: return;
    }
}

// False means the client is refused. The notice goes out before the tests, so a refused client is
// still told its version.
bool CheckClientVersion(int32_t slot) {
    const std::string text = TextInPacket(slot, 0xBD, 3);
    snprintf(clientVersionText, sizeof clientVersionText, "%s", text.c_str());
    // Judged on the stored, possibly shortened text: more than ten characters counts as 3D, so
    // "4.0.11c" is 2D.
    const uint8_t dimension = strlen(clientVersionText) > 10 ? 3 : 2;
    clietndimension[static_cast<uint32_t>(slot)] = dimension;
    char notice[128];
    snprintf(notice, sizeof notice, "You are using a %iD client, version %s", dimension, clientVersionText);
    SysMessage(slot, notice);
    // Clients too old for the shard, told by how their version starts.
    if (StartsWith(clientVersionText, "1.26.") || StartsWith(clientVersionText, "2.") ||
        (srvParms.AOSMODE && StartsWith(clientVersionText, "3.")))
        return false;
    return ListAdmits(slot, clientVersionText);
}

void HandlePopupChoice(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    // The choice byte sits at offset 10, so at least 11 bytes are needed.
    if (ReceivedLength(slot, 0xBF) < 11) return;
    const uint8_t* p = Row(slot);
    const int32_t serial = static_cast<int32_t>(ReadU32BE(p + 5));
    const uint8_t entry = p[10];
    const PopupOfferRecord offer = popupOffer[s];
    // Only the menu this connection was shown, and only what it offered.
    if (offer.serial != serial || entry >= 8 || (offer.entries & (1u << entry)) == 0) {
        DropPacket(slot, 0xBF, "a pop-up choice that was not offered");
        return;
    }
    cCharacter* chooser = ReportedCurrChar(slot);
    cCharacter* who = FindCharBySerial(serial);
    // Checked again at the time of the choice, since either character may have moved or gone after
    // the menu was shown.
    if (chooser == nullptr || who == nullptr || !CharsInVisualRange(chooser, who)) return;
    // Entry 0 acts as a double click and skips the vendor conditions below.
    if (entry == 0) {
        DoubleClickChar(slot, serial, false);
        return;
    }
    // Buying and selling need a living NPC within distance 4 and in line of sight.
    const bool reachable = who->npc && !who->dead && chooser->WithinDistance(who, kVendorReach) &&
                           LineOfSight(slot, chooser->pos, who->pos, kSightBetweenChars);
    if (!reachable) return;
    if (entry == 1) cTargets::OpenBuyWindow(slot, who);
    else if (entry == 2) SendSellList(slot, who);
}

void PlayAction(int32_t slot, uint16_t action) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    // Mounted characters get action 27 in place of 16 or 17; action 34 is dropped when mounted or
    // when the body is below 90.
    if (ch->onHorse && (action == 16 || action == 17)) action = 27;
    if (action == 34 && (ch->onHorse || ch->GetBody() < 90)) return;
    ch->PlayAction(action);
}
