/*
 * Checks client packets against a table of routes and runs the handler of those that pass.
 * DispatchPacket restarts the inactivity deadline, tests the connection's phase and the packet's
 * length, counts the packet and then calls the handler with the slot alone. Handlers read their
 * fields from that slot's row in buffer, with the id at byte 0, and rely on the route's least
 * length for the bytes they read unchecked. Refusals go through DropPacket, which leaves the
 * connection open. The table is filled during static initialisation by ResetPacketRoutes.
 */
#include "net/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "gm/commands.h"
#include "interact/books.h"
#include "interact/cGumps.h"
#include "interact/dbl_single_click.h"
#include "interact/dragdrop.h"
#include "interact/gumpreply.h"
#include "interact/menupacket.h"
#include "interact/menus.h"
#include "interact/runebook.h"
#include "interact/singleclick.h"
#include "interact/speech.h"
#include "map/walking.h"
#include "net/Network.h"
#include "net/SndPkg.h"
#include "net/attack.h"
#include "net/chardelete.h"
#include "net/drawing.h"
#include "net/entries.h"
#include "net/fastwalk.h"
#include "net/login.h"
#include "net/prompts.h"
#include "net/packetbuilder.h"
#include "net/packetlengths.h"
#include "server/actions.h"
#include "server/newchar.h"
#include "server/range.h"
#include "society/msgboard.h"
#include "society/parties.h"
#include "society/trade.h"
#include "society/vendors.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

cPacketRoute packetRoutes[256];

namespace {

// The name field of a rename request.
constexpr uint32_t kRenameField = 30;
// The anti-macro answer: raw bytes taken, characters kept.
constexpr uint32_t kPromptReplyBytes = 1024;
// Two bytes a character: 1024 raw bytes give at most 512 characters.
constexpr size_t kPromptReplyChars = 512;

// The slot is not checked here; DispatchPacket and RefuseOverlongPacket bound it before a handler
// runs.
const uint8_t* Row(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data(); }

// Packet numbers come high byte first: 0x12, 0x34 reads as 0x1234.
uint16_t Read16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

// Silent on failure, unlike WorldChar, because connections still logging in have no character and
// that is no error.
cCharacter* SlotChar(int32_t slot) {
    return charManager ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
}

// World-phase handlers run only with a character; the lookup still logs
// should that ever change under them.
cCharacter* WorldChar(int32_t slot) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
    return ch;
}

// For ids of fixed length only: the total comes from the length table and includes the id, so the
// body must be one byte shorter than the table's entry.
void SendSmall(int32_t slot, uint8_t id, const uint8_t* body, uint16_t bodyLength) {
    packetBuilder.StartPacketConstruction(id, static_cast<uint16_t>(PacketLength(id)));
    packetBuilder.AddPacketData(body, bodyLength);
    packetBuilder.finishpacket(slot);
}

// TakeFastWalkKey is called only while the setting is on. After Disconnect the handler must return
// at once, since a disconnect compacts the slots and this number may then belong to another
// connection.
void Walk(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    const uint8_t* p = Row(slot);
    // A key this connection was never given, or one it used already, counts
    // as no key at all.
    if (srvParms.ANTIFASTWALKHACKTOOLS && !TakeFastWalkKey(slot, ReadU32BE(p + 3))) {
        char text[160];
        snprintf(text, sizeof text, "WARNING: fastwalk cheater caught ! name: %s account: %i\n", ch->name,
                 ch->account);
        LOG_TEXT('W', text);
        console.Write(text);
        Network->Disconnect(slot, false);
        return;
    }
    WalkChar(ch, p[1], p[2]);
    ch->BreakConcentration(slot);
}

void Speech(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    ch->unicodeSpeech = 0;
    const uint8_t* p = Row(slot);
    const uint32_t length = ReceivedLength(slot, 0x03);
    // The rest of the row is stale: the text ends at its zero or at the packet's end.
    static char text[kPacketRowSize];
    // Text starts at byte 8 and ReceivedLength never exceeds the row size, so the text and its
    // terminator fit the buffer. A packet of length 12 holding "abc" and a zero copies bytes 8 to
    // 10 and ends with n at 3.
    uint32_t n = 0;
    for (uint32_t at = 8; at < length && p[at] != 0; ++at) text[n++] = static_cast<char>(p[at]);
    text[n] = 0;
    laterEntries.handleSpeech(slot, text);
}

// The length is read after decodeKeywordSpeech, so a header changed by that call is what counts,
// and the check against 12 keeps the subtraction below from wrapping. Byte 13 is the low half of
// the first character; length 18 gives 3 characters.
void UnicodeSpeech(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    ch->unicodeSpeech = 1;
    laterEntries.decodeKeywordSpeech(slot);
    const uint32_t length = ReceivedLength(slot, 0xAD);
    if (length < 12) return;
    // Two bytes a character after the 12-byte head.
    const char* text = UnicodeToAscii(Row(slot) + 13, (length - 12) / 2);
    laterEntries.handleSpeech(slot, text);
}

void OneByteRequest(int32_t slot) {
    const uint8_t value = Row(slot)[1];
    printf("Packet 4 came in with a value of %x\n", value);
    fflush(stdout);
    LOG('M', "Packet 0x04 received with value of %x/n", value);
}

// Only sends messages; the character itself is not changed. The bounty hint needs a recorded
// murderer who can still be found, and choices other than 1 and 2 are ignored.
void ResurrectChoice(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    const uint8_t choice = Row(slot)[1];
    if (choice == 2) {
        if (ch->murdererSerial > 0 && srvParms.BOUNTYSACTIVE) {
            const cCharacter* killer = FindCharBySerial(ch->murdererSerial);
            if (killer != nullptr) {
                char text[160];
                snprintf(text, sizeof text, "To place a bounty on %s, use the command BOUNTY <Amount>.", killer->name);
                SysMessage(slot, text);
            }
        }
        SysMessage(slot, "You are now a ghost.");
    } else if (choice == 1) {
        SysMessage(slot, "The connection between your spirit and the world is too weak.");
    }
}

void StatusRequestRoute(int32_t slot) { Network->StatusRequest(slot); }

// The client lost track of its surroundings: everything is drawn anew in place.
void Resynchronise(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    TeleportRedraw(ch, ch->pos, false);
}

void ServerSelectRoute(int32_t slot) { Network->ServerSelect(slot); }
void CharPlayRoute(int32_t slot) { Network->CharPlay(slot); }

// The packet names the tip shown last and the one after it is sent: 4 asks for tip 5, and 0xFFFF,
// read as -1, asks for tip 0.
void TipRequest(int32_t slot) { SendTip(slot, static_cast<int16_t>(Read16(Row(slot) + 1)) + 1); }

void SkillLock(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    const uint8_t* p = Row(slot);
    // Byte 4 indexes skillLock, so ids from kSkillSlots up are ignored; the route's least length
    // of 6 guarantees that byte 5 was received.
    if (p[4] < kSkillSlots) ch->skillLock[p[4]] = p[5];
}

// Accepted only while a target cursor is outstanding and the number in bytes 2 to 5 is the one
// sent with it, so a late answer to an earlier cursor cannot trigger the action of a newer one.
void TargetReply(int32_t slot) {
    if (!targetok[static_cast<uint32_t>(slot)]) {
        DropPacket(slot, 0x6C, "no target was asked for");
        return;
    }
    if (static_cast<int32_t>(ReadU32BE(Row(slot) + 2)) != targetNumber[static_cast<uint32_t>(slot)]) {
        DropPacket(slot, 0x6C, "not the target number asked for");
        return;
    }
    laterEntries.multitarget(slot);
}

// The combat target is cleared whether war mode goes on or off. The new mode is stored before the
// answer and the redraws, so whatever reads the character during them finds the new value. The
// answer echoes the four bytes after the id.
void WarMode(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    const uint8_t* p = Row(slot);
    ch->war = p[1];
    ch->ClearCombatTarget();
    SendSmall(slot, 0x72, p + 1, 4);
    if (ch->dead && ch->war) laterEntries.drawGamePlayer(ch);
    laterEntries.updateCharInRange(ch);
    laterEntries.playRegionMusic(slot);
    ch->BreakConcentration(slot);
}

void Ping(int32_t slot) { SendSmall(slot, 0x73, Row(slot) + 1, 1); }

// A new name must show in every client as typed: no control characters,
// no blanks at its edges, not empty.
bool AcceptableName(const char* name, size_t n) {
    // The empty test must come first: with n at 0, name[n - 1] would index far outside the field.
    if (n == 0 || name[0] == ' ' || name[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up pass; as a signed char they would be
        // negative and count as control characters.
        const uint8_t c = static_cast<uint8_t>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Allowed for characters the player owns, or for anyone with GM rights. The field may fill all 30
// bytes without a zero, so its length is bounded by strnlen and the terminator is added here; the
// target's name array must therefore hold at least 31 bytes.
void Rename(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    const uint8_t* p = Row(slot);
    cCharacter* target = FindCharBySerialBytes(p + 1);
    if (target == nullptr) return;
    if (target->ownSerial != ch->serial && !ch->HasGMRights()) return;
    const char* name = reinterpret_cast<const char*>(p + 5);
    const size_t n = strnlen(name, kRenameField);
    if (!AcceptableName(name, n)) {
        LOG('W', "rename from slot %i refused: the name is empty, has control characters or edge blanks\n", slot);
        return;
    }
    memcpy(target->name, name, n);
    target->name[n] = 0;
}

// The keys are checked before any login work, and a mismatch closes the connection. firstpacket is
// cleared only once they match, ahead of accountLogin.
void AccountLoginRoute(int32_t slot) {
    if (!Network->CheckLoginKeys(slot)) {
        console.Write("Mismatching crytpo keys\n");
        Network->Disconnect(slot, false);
        return;
    }
    firstpacket[static_cast<uint32_t>(slot)] = 0;
    laterEntries.accountLogin(slot);
}

void GameLoginRoute(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    // Marks this as a game connection before the key is compared. SlotPhase needs the mark,
    // together with an account, to report the selection phase, and LoginStepAllowed refuses 0x80
    // and 0xA0 once it is set.
    cryptclient[s] = 1;
    firstpacket[s] = 0;
    if (ReadU32BE(Row(slot) + 1) == RelayKey) {
        laterEntries.gameLogin(slot);
        return;
    }
    static const char kText[] = "client send wrong 0x91 packet error, plz report on bug board.\n";
    console.Write(kText);
    LOG_TEXT('E', kText);
    Network->Disconnect(slot, false);
}

// Three steps in order: parse the packet, match it with a gump open for this slot, then act. Type
// 7 goes to the rune book whose serial is in runebookg; other types go to HandleGumpReply.
// DropPacket prints why as text, so AcceptGumpReply has to set it when it refuses.
void GumpReply(int32_t slot) {
    GumpReplyPacket reply;
    if (!ReadGumpReply(Row(slot), ReceivedLength(slot, 0xB1), &reply)) {
        DropPacket(slot, 0xB1, "shorter than a gump reply");
        return;
    }
    const char* why = nullptr;
    if (!AcceptGumpReply(slot, reply, &why)) {
        DropPacket(slot, 0xB1, why);
        return;
    }
    if (reply.type == 7) {
        cWorldItem* book = FindItemBySerial(runebookg[static_cast<uint32_t>(slot)]);
        if (book == nullptr) {
            DropPacket(slot, 0xB1, "no rune book is open");
            return;
        }
        // A closed gump changes nothing, so only a press needs the book at hand.
        if (reply.button != 0 && !RuneBookStillUsable(slot, book)) {
            DropPacket(slot, 0xB1, "the rune book is no longer the user's to use");
            return;
        }
        HandleRuneBookReply(slot, reply.button, book);
        return;
    }
    HandleGumpReply(slot, reply);
}

void GumpTextEntry(int32_t slot) {
    TextEntryReplyPacket reply;
    if (!ReadTextEntryReply(Row(slot), ReceivedLength(slot, 0xAC), &reply)) {
        DropPacket(slot, 0xAC, "shorter than a text entry reply");
        return;
    }
    if (!AcceptTextEntryReply(slot, reply)) {
        DropPacket(slot, 0xAC, "no text entry of this serial, type and index is open");
        return;
    }
    HandleGumpTextEntry(slot, reply);
}

// Bytes 5 and 6 hold the menu id, 7 and 8 the choice. Both must pass AcceptMenuReply first,
// because HandleMenuChoice receives nothing but the slot.
void MenuReply(int32_t slot) {
    const uint8_t* p = Row(slot);
    if (!AcceptMenuReply(slot, Read16(p + 5), Read16(p + 7))) {
        DropPacket(slot, 0x7D, "no menu of this id is open, or a choice past its entries");
        return;
    }
    HandleMenuChoice(slot);
}

void BookPage(int32_t slot) {
    if (bookManager != nullptr) bookManager->HandleBookPage(slot);
}

void BookHeader(int32_t slot) {
    if (bookManager != nullptr) bookManager->HandleBookHeader(slot);
}

// The client's help button opens the first GM menu.
void HelpRequest(int32_t slot) { SendGMMenu(slot, 1); }

// One chat answer: message type, four zero bytes, a four-letter text and
// the text "0", each in UTF-16 with its zero pair.
void SendChatAnswer(int32_t slot, char first) {
    // The zero fill supplies the high bytes and terminators. The type takes bytes 0 and 1, the
    // letters land at 7, 9, 11 and 13, and '0' at 17. With the id and two length bytes the packet
    // is 23 long.
    uint8_t body[20] = {};
    body[0] = 0x03;
    body[1] = 0xEB;
    const char word[4] = {first, 'f', 'g', 'w'};
    for (int i = 0; i < 4; ++i) body[6 + 2 * i + 1] = static_cast<uint8_t>(word[i]);
    body[17] = '0';
    packetBuilder.StartPacketConstruction(0xB2, 23);
    packetBuilder.AddPacketData(body, sizeof body);
    packetBuilder.finishpacket(slot);
}

void ChatButton(int32_t slot) {
    SendChatAnswer(slot, 'n');
    SendChatAnswer(slot, 'e');
}

// Mode 1 is ignored silently and other unknown modes are reported. The route guarantees only 4
// bytes, enough for the mode, so a real request checks for 8 before its serial at bytes 4 to 7 is
// read. NPCs get no answer.
void ProfileRequest(int32_t slot) {
    const uint8_t* p = Row(slot);
    const uint8_t mode = p[3];
    if (mode == 1) return;
    if (mode != 0) {
        console.Write("Unkown packet 0xB8 request");
        return;
    }
    if (ReceivedLength(slot, 0xB8) < 8) {
        DropPacket(slot, 0xB8, "shorter than a profile request");
        return;
    }
    const cCharacter* who = FindCharBySerialBytes(p + 4);
    if (who == nullptr || who->npc) return;
    const char* title = laterEntries.complexTitle(who);
    if (title == nullptr) title = "";
    const size_t n = strnlen(title, 1000);
    // The client reads the serial right after the length, then the title,
    // then two texts of 16-bit characters, here both empty.
    uint8_t serial[4];
    WriteU32BE(static_cast<uint32_t>(who->serial), serial);
    const uint8_t tail[5] = {};
    // The 12 fixed bytes are the id, two for the length, four for the serial and five zeros: the
    // title's terminator and two empty 16-bit texts. A title of 10 characters makes a packet of
    // 22; the cap of 1000 keeps the sum well within 16 bits.
    packetBuilder.StartPacketConstruction(0xB8, static_cast<uint16_t>(n + 12));
    packetBuilder.AddPacketData(serial, 4);
    if (n > 0) packetBuilder.AddPacketData(title, static_cast<uint16_t>(n));
    packetBuilder.AddPacketData(tail, 5);
    packetBuilder.finishpacket(slot);
}

void PromptReply(int32_t slot) {
    const uint8_t* p = Row(slot);
    if (ReadU32BE(p + 7) != 1) {
        LOG('E', "Unknown type value in 0xc2 handler\n");
        return;
    }
    const uint32_t length = ReceivedLength(slot, 0xC2);
    // Text starts at byte 19. The route lets packets through from 11 bytes, so a shorter one
    // counts as having no text instead of wrapping the subtraction. Length 25 leaves 6 bytes,
    // which is 3 characters.
    uint32_t bytes = length >= 19 ? length - 19 : 0;
    if (bytes > kPromptReplyBytes) bytes = kPromptReplyBytes;
    const char* text = UnicodeToAscii(p + 19, bytes / 2);
    const cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    if (static_cast<int32_t>(ReadU32BE(p + 3)) != ch->serial) {
        LOG('E', "serial error in 0xc2 handler\n");
        return;
    }
    // Reached only when the serial in the packet is that of the slot's own character, so an answer
    // meant for another character leaves the record alone.
    AntimacroRecord& record = Antimacro[static_cast<uint32_t>(slot)];
    record.replyTime = servertime;
    record.replyText.assign(text, strnlen(text, kPromptReplyChars));
}

void SingleClickRoute(int32_t slot) { singleclick(slot, static_cast<int32_t>(ReadU32BE(Row(slot) + 1))); }

void ActionRequestRoute(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch != nullptr) HandleActionRequest(slot, ch);
}

void ClientVersionRoute(int32_t slot) {
    if (CheckClientVersion(slot)) return;
    ConsolePrintf(console, "Client: %s not allowed to login due to CVCS restrictions\n", clientVersionText);
    // The version notice goes out before the connection closes.
    packetBuilder.FlushSocket(slot);
    if (Network != nullptr) Network->Disconnect(slot, false);
}

// Only answers the request; the slot is not disconnected here.
void LogoutRequest(int32_t slot) {
    const uint8_t one = 1;
    SendSmall(slot, 0xD1, &one, 1);
}

// Least lengths of the general command's subcommands.
uint32_t GeneralMinimum(int16_t sub, uint8_t partyRequest) {
    // Each value is one more than the highest byte needed: the id, length and subcommand take 5,
    // subcommand 0x1C reads its spell at bytes 7 and 8 and so needs 9, and a party command needs
    // its request at byte 5, with one byte more for request 6.
    switch (sub) {
    case 0x06: return partyRequest == 6 ? 7 : 6;
    case 0x0E:
    case 0x13:
    case 0x1C: return 9;
    case 0x15: return 11;
    default: return 5;
    }
}

void GeneralCommand(int32_t slot) {
    const uint8_t* p = Row(slot);
    const int16_t sub = static_cast<int16_t>(Read16(p + 3));
    const uint32_t length = ReceivedLength(slot, 0xBF);
    // Byte 5 is looked at only if it was received; otherwise it would be left over from an earlier
    // packet. A party command of length 5 thus passes 0, needs 6 bytes and is dropped.
    if (length < GeneralMinimum(sub, length > 5 ? p[5] : 0)) {
        DropPacket(slot, 0xBF, "shorter than its subcommand");
        return;
    }
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    switch (sub) {
    case 0x06: PartyCommand(slot); break;
    case 0x0B: break;
    case 0x0E: ch->PlayAction(p[8]); break;
    case 0x13:
        if (srvParms.AOSMODE) singleclick(slot, static_cast<int32_t>(ReadU32BE(p + 5)));
        laterEntries.sendPopupMenu(slot);
        break;
    case 0x15: HandlePopupChoice(slot); break;
    case 0x1C:
        if (srvParms.NEWMAGICTEST) laterEntries.startCasting(ch, Read16(p + 7), 0);
        break;
    default: break;
    }
}

// Counts an accepted packet in the upstream statistics.
void CountReceived(int32_t slot, uint8_t id) {
    // Bytes of 0xBF are booked under its subcommand and not under the id itself, which gets only
    // the count. The subcommand's low byte, at position 4, is the index, so it stays within 0 to
    // 255.
    const uint32_t length = ReceivedLength(slot, id);
    if (id == 0xBF) {
        const uint8_t sub = Row(slot)[4];
        trafficStats[traffic::kSubReceivedCount + sub] += 1;
        trafficStats[traffic::kSubReceivedBytes + sub] += length;
        trafficStats[traffic::kReceivedCount + id] += 1;
    } else {
        trafficStats[traffic::kReceivedCount + id] += 1;
        trafficStats[traffic::kReceivedBytes + id] += length;
    }
    trafficStats[traffic::kTotalReceived] += length;
}

// Ids that leave the inactivity deadline alone: pings and the login steps.
bool RefreshesInactivity(uint8_t id) {
    switch (id) {
    case 0x73: case 0x80: case 0x90: case 0x91: case 0xA0: case 0xA4: return false;
    default: return true;
    }
}

// Extra conditions of the login packets beyond their phase.
bool LoginStepAllowed(int32_t slot, uint8_t id) {
    const uint32_t s = static_cast<uint32_t>(slot);
    switch (id) {
    // One login per connection, taken or refused.
    case 0x80: return cryptclient[s] == 0 && acctno[s] == -1 && !loginTried[s];
    case 0x91: return acctno[s] == -1 && !loginTried[s];
    // Server selection needs an account on a connection that has not become a game connection, so
    // it cannot follow 0x91, whose handler sets cryptclient.
    case 0xA0: return cryptclient[s] == 0 && acctno[s] != -1;
    default: return true;
    }
}

// For ids of fixed length the table's length replaces minLength. Variable ones need at least 3
// bytes, the id and the length field. An id unknown to the length table would never pass, since
// ReceivedLength gives 0 for it. The whole entry is overwritten, tooLong included.
void Route(uint8_t id, PacketHandler handler, uint8_t phases, uint16_t minLength = 0) {
    const uint32_t fixed = PacketLength(id);
    uint16_t least = minLength > 3 ? minLength : 3;
    if (fixed != kVariableLength && fixed != kUnknownPacket) least = static_cast<uint16_t>(fixed);
    packetRoutes[id] = {handler, phases, least};
}

// packetRoutes is defined earlier in the same source, so it is already constructed when this
// constructor fills it.
struct RoutesAtStart {
    RoutesAtStart() { ResetPacketRoutes(); }
} routesAtStart;

}  // namespace

void PacketNotAvailable(int32_t slot) {
    LOG('M', "packet 0x%02x from slot %i: not available yet\n", Row(slot)[0], slot);
}

// Clears the table before filling it, so ids not listed end up without a handler. A least length
// given here must cover the highest byte its handler reads unchecked: speech text starts at byte
// 8, hence 9, and the prompt reply reads its type at bytes 7 to 10, hence 11.
void ResetPacketRoutes() {
    for (auto& r : packetRoutes) r = cPacketRoute{};
    Route(0x00, CreateNewCharacter, kPhaseSelect);
    Route(0x02, Walk, kPhaseWorld);
    Route(0x03, Speech, kPhaseWorld, 9);
    Route(0x04, OneByteRequest, kPhaseWorld);
    Route(0x05, HandleAttackRequest, kPhaseWorld);
    Route(0x06, DoubleClick, kPhaseWorld);
    Route(0x07, PickUpItem, kPhaseWorld);
    Route(0x08, DropItem, kPhaseWorld);
    Route(0x09, SingleClickRoute, kPhaseWorld);
    Route(0x12, ActionRequestRoute, kPhaseWorld, 4);
    Route(0x13, EquipItem, kPhaseWorld);
    Route(0x22, Resynchronise, kPhaseWorld);
    Route(0x2C, ResurrectChoice, kPhaseWorld);
    Route(0x34, StatusRequestRoute, kPhaseWorld);
    Route(0x3A, SkillLock, kPhaseWorld, 6);
    Route(0x3B, VendorBuy, kPhaseWorld);
    Route(0x5D, CharPlayRoute, kPhaseSelect);
    Route(0x66, BookPage, kPhaseWorld, 13);
    Route(0x6C, TargetReply, kPhaseWorld);
    Route(0x6F, TradeAction, kPhaseWorld);
    Route(0x71, MsgBoardEvent, kPhaseWorld);
    // Has to follow the Route call for 0x71, which resets this field.
    packetRoutes[0x71].tooLong = MsgBoardPostTooLong;
    Route(0x72, WarMode, kPhaseWorld);
    Route(0x73, Ping, kPhaseAll);
    Route(0x75, Rename, kPhaseWorld);
    Route(0x7D, MenuReply, kPhaseWorld);
    Route(0x80, AccountLoginRoute, kPhaseLogin);
    Route(0x83, HandleDeleteCharacter, kPhaseSelect);
    Route(0x91, GameLoginRoute, kPhaseLogin);
    Route(0x93, BookHeader, kPhaseWorld);
    Route(0x95, cCommands::DyeReply, kPhaseWorld);
    Route(0x9B, HelpRequest, kPhaseWorld);
    Route(0x9F, VendorSell, kPhaseWorld);
    Route(0xA0, ServerSelectRoute, kPhaseLogin);
    Route(0xA7, TipRequest, kPhaseWorld);
    Route(0xAC, GumpTextEntry, kPhaseWorld, 12);
    Route(0xAD, UnicodeSpeech, kPhaseWorld, 12);
    Route(0xB1, GumpReply, kPhaseWorld, 15);
    Route(0xB5, ChatButton, kPhaseWorld);
    Route(0xB8, ProfileRequest, kPhaseWorld, 4);
    Route(0xBD, ClientVersionRoute, kPhaseWorld);
    Route(0xBF, GeneralCommand, kPhaseWorld, 5);
    Route(0xC2, PromptReply, kPhaseWorld, 11);
    Route(0xD1, LogoutRequest, kPhaseWorld);
}

// A slot with perm set but no character gets 0, which matches no route, not even one for all
// phases. A game connection still without an account counts as the login phase, which is what lets
// 0x91 through.
uint8_t SlotPhase(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    if (perm[s]) return SlotChar(slot) != nullptr ? kPhaseWorld : 0;
    if (cryptclient[s] && acctno[s] != -1) return kPhaseSelect;
    return kPhaseLogin;
}

// Fixed lengths come from the table; otherwise bytes 1 and 2 declare it, so 0x00, 0x12 means 18.
// Declared values from 0x8000 up are negative as signed numbers and give 0, and larger ones than
// the row are cut to the row size, so callers can use the result as a bound for reading.
uint32_t ReceivedLength(int32_t slot, uint8_t id) {
    const uint32_t fixed = PacketLength(id);
    if (fixed != kVariableLength) return fixed == kUnknownPacket ? 0 : fixed;
    const int32_t declared = static_cast<int16_t>(Read16(Row(slot) + 1));
    if (declared < 0) return 0;
    return static_cast<uint32_t>(declared) > kPacketRowSize ? kPacketRowSize : static_cast<uint32_t>(declared);
}

// The log takes one warning per slot until droppedWarned is cleared, so repeated bad packets do
// not flood it. The console line for a game connection without a character is printed on each
// drop.
void DropPacket(int32_t slot, uint8_t id, const char* why) {
    const uint32_t s = static_cast<uint32_t>(slot);
    if (cryptclient[s] && SlotChar(slot) == nullptr) {
        printf("packet %02x send for invalid player\n", id);
        fflush(stdout);
    }
    if (!droppedWarned[s]) {
        droppedWarned[s] = 1;
        LOG('W', "packet 0x%02x from slot %i dropped: %s\n", id, slot, why);
    }
}

// The setting is in seconds: 300 puts the deadline 300000 ms ahead. A negative setting gives the
// current time, and 3000000 is cut to 2147483647 ms.
void RestartInactivity(cCharacter* ch) {
    // A setting of any size: no wrap, and the idle check's signed compare still holds.
    const int64_t ms = std::clamp<int64_t>(static_cast<int64_t>(srvParms.INACTIVITYTIMEOUT) * 1000, 0, INT32_MAX);
    ch->inactivityTime = static_cast<int32_t>(servertime + static_cast<uint32_t>(ms));
}

void cNetwork::DispatchPacket(int32_t slot, uint8_t id) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) {
        LOG('E', "packet 0x%02x for bad slot %i\n", id, slot);
        return;
    }
    cCharacter* ch = SlotChar(slot);
    // Done before the checks below, so a packet that is then dropped still counts as activity.
    if (ch != nullptr && RefreshesInactivity(id)) RestartInactivity(ch);
    const cPacketRoute route = packetRoutes[id];
    if (route.handler != nullptr) {
        if ((route.phases & SlotPhase(slot)) == 0 || !LoginStepAllowed(slot, id)) {
            DropPacket(slot, id, "not accepted in this phase");
            return;
        }
        if (ReceivedLength(slot, id) < route.minLength) {
            DropPacket(slot, id, "shorter than its least length");
            return;
        }
    }
    // Counted before the handler runs, because a handler may disconnect the slot, after which the
    // row no longer belongs to this packet. Dropped packets are not counted, while ids without a
    // handler are.
    CountReceived(slot, id);
    if (route.handler != nullptr) route.handler(slot);
}

// The counterpart of DispatchPacket for a packet too long for the row. The normal handler is not
// run and nothing is counted; the route's tooLong function, if set, runs in the phases the route
// allows, so the player can still be answered.
void RefuseOverlongPacket(int32_t slot, uint8_t id, uint32_t length) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) {
        LOG('E', "packet 0x%02x for bad slot %i\n", id, slot);
        return;
    }
    cCharacter* ch = SlotChar(slot);
    if (ch != nullptr && RefreshesInactivity(id)) RestartInactivity(ch);
    char why[80];
    snprintf(why, sizeof why, "%u bytes, longer than the receive row", length);
    DropPacket(slot, id, why);
    const cPacketRoute route = packetRoutes[id];
    if (route.tooLong != nullptr && (route.phases & SlotPhase(slot)) != 0) route.tooLong(slot);
}

void cNetwork::StatusRequest(int32_t slot) {
    cCharacter* ch = WorldChar(slot);
    if (ch == nullptr) return;
    const uint8_t* p = Row(slot);
    switch (p[5]) {
    case 4: {
        cCharacter* target = FindCharBySerialBytes(p + 6);
        if (target == nullptr) return;
        // Gold and statistics only of someone in sight, unless staff asks.
        if (!CharsInVisualRange(ch, target) && !ch->HasGMRights()) return;
        laterEntries.statusWindow(slot, target, 1);
        break;
    }
    // The skill list is asked for by slot alone; the serial in the packet plays no part, so nobody
    // else's skills can be requested this way.
    case 5: laterEntries.sendSkillList(slot); break;
    default: break;
    }
}
