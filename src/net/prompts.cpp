/*
 * Sends the small dialogues of a connection: target cursor, walk rejection, popup menu, anti-macro
 * query, tips and notices, browser launch and dye window. Most packets are laid out in a zeroed
 * local array, so unset bytes go out as 0, and pass through Send to the packet builder. What the
 * server must remember about a question is kept per slot in global arrays such as targetNumber,
 * popupOffer, Antimacro and dyeSerial. Texts for tips and notices come from the miscellaneous
 * script, which is opened and closed within each call.
 */
#include "net/prompts.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/strutil.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/entries.h"
#include "net/login.h"
#include "net/packetbuilder.h"
#include "net/soundpackets.h"
#include "net/packetlengths.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/pointer.h"

cPromptEntries promptEntries;

namespace {

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

// A whole packet image; the builder writes the id and a variable length itself.
void Send(int32_t slot, const uint8_t* bytes, uint16_t total) {
    // A variable-length image starts with id and 16-bit length, a fixed one with the id alone, and
    // that head is not added again. The 19-byte 0x6C packet adds 18 bytes; the 9-byte 0xBF packet
    // adds 6.
    const uint16_t head = PacketLength(bytes[0]) == kVariableLength ? 3 : 1;
    packetBuilder.StartPacketConstruction(bytes[0], total);
    if (total > head) packetBuilder.AddPacketData(bytes + head, static_cast<uint16_t>(total - head));
    packetBuilder.finishpacket(slot);
}

// 0xA6: kind 0 a tip (with its number), 2 a notice.
void ScrollWindow(int32_t slot, uint8_t kind, uint8_t number, const char* text, uint32_t length) {
    // The cut comes before any length is computed, so the packet total and the text length field
    // agree. Five bytes of text give a total of 15.
    if (length > kScrollTextMax) {
        LOG('W', "scroll window text of %u bytes cut to %u\n", length, kScrollTextMax);
        length = kScrollTextMax;
    }
    uint8_t head[10] = {0xA6};
    const uint16_t total = static_cast<uint16_t>(10 + length);
    Put16(head + 1, total);
    head[3] = kind;
    head[7] = number;
    Put16(head + 8, static_cast<uint16_t>(length));
    packetBuilder.StartPacketConstruction(0xA6, total);
    // Skips the first three bytes, which the builder writes, and adds kind, number and text
    // length.
    packetBuilder.AddPacketData(head + 3, 7);
    if (length > 0) packetBuilder.AddPacketData(text, static_cast<uint16_t>(length));
    packetBuilder.finishpacket(slot);
}

cScript* MiscScript() { return scriptSlots[SLOT_MISC]; }

// The body lines of an open section, each followed by one blank.
std::string SectionText(cScript* script) {
    // Expects the section to be found already. Each read replaces scriptToken, so the line is
    // copied at once. The line limit ends the loop when a closing brace is missing.
    std::string text;
    for (int n = 0; n < kMaxSectionLines; ++n) {
        script->ReadLine();
        if (strcmp(scriptToken, "}") == 0 || strcmp(scriptToken, "EOF") == 0) break;
        text += scriptToken;
        text += ' ';
    }
    return text;
}

void SendFastWalkKey(int32_t slot) {
    uint8_t p[9] = {0xBF, 0x00, 0x09, 0x00, 0x02};
    WriteU32BE(enterWorldEntries.issueFastWalkKey(slot), p + 5);
    Send(slot, p, sizeof p);
}

}  // namespace

uint32_t NewFastWalkKey() {
    uint32_t key = 0;
    // Zero doubles as "nothing drawn yet". A failed read resets the key so that partly filled
    // bytes do not count, and a genuine zero is drawn again, up to eight tries in all.
    for (int i = 0; i < 8 && key == 0; ++i)
        if (!SecureRandomBytes(&key, sizeof key)) key = 0;
    // A source that keeps failing still must not hand out the cheat marker.
    return key != 0 ? key : 0x5A5A0001u;
}

// Records the cursor for the slot and sends the same number in bytes 2 to 5. A caller that wants a
// trigger on this cursor must set targetTrigger after this call, because the call clears it.
void TargetCursor(int32_t slot, int32_t number, const char* prompt) {
    const uint32_t s = static_cast<uint32_t>(slot);
    targetok[s] = 1;
    targetNumber[s] = number;
    // A trigger number waits only for the trigger cursor it came with: any
    // newer cursor replaces that one.
    if (cCharacter* ch = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr) ch->targetTrigger = 0;
    SysMessage(slot, prompt != nullptr ? prompt : "");
    uint8_t p[19] = {0x6C, 0x01};
    WriteU32BE(static_cast<uint32_t>(number), p + 2);
    Send(slot, p, sizeof p);
}

// Returns the refused sequence number together with the character's position, direction and height
// as the server has them. The slot's sequence then goes back to -1, and with ANTIFASTWALKHACKTOOLS
// set a new key follows the rejection.
void SendWalkReject(int32_t slot, const cCharacter* character, uint8_t sequence) {
    if (character == nullptr) return;
    uint8_t p[8] = {0x21, sequence};
    Put16(p + 2, character->pos.x);
    Put16(p + 4, character->pos.y);
    p[6] = character->dir;
    p[7] = static_cast<uint8_t>(character->dispZ);
    Send(slot, p, sizeof p);
    walksequence[static_cast<uint32_t>(slot)] = -1;
    if (srvParms.ANTIFASTWALKHACKTOOLS) SendFastWalkKey(slot);
}

// Answers the request in the slot's receive buffer, where the character's serial stands at offset
// 5. The old offer is wiped before any early return, so a request that gets no menu leaves nothing
// to choose from.
void SendPopupMenu(int32_t slot) {
    const uint8_t* row = buffer[static_cast<uint32_t>(slot)].Data();
    const uint32_t s = static_cast<uint32_t>(slot);
    popupOffer[s] = PopupOfferRecord{};
    const cCharacter* who = FindCharBySerialBytes(row + 5);
    if (who == nullptr) return;
    if (who->account > 0 && (who->IsAnimal() || who->IsMonster())) return;
    struct Entry {
        uint16_t text, flags;
    };
    static const Entry kEntries[3] = {{0x17EB, 0x0020}, {0x17D7, 0x0000}, {0x17D8, 0x0000}};
    const int wanted = who->shop ? 3 : 1;
    uint8_t p[128] = {0xBF};
    Put16(p + 3, 0x0014);
    Put16(p + 5, 0x0001);
    memcpy(p + 7, row + 5, 4);
    // The head takes 12 bytes and an entry 6, or 8 when flag 0x20 adds a 0xFFFF word. A
    // shopkeeper's menu is 12 + 8 + 6 + 6 = 32 bytes, anyone else's 20.
    uint32_t length = 12;
    int count = 0;
    for (int i = 0; i < wanted; ++i) {
        if (length >= kPopupLengthLimit) {
            LOG('E', "NpcPopupLen index out of bounds !");
            break;
        }
        Put16(p + length, static_cast<uint16_t>(i));
        Put16(p + length + 2, kEntries[i].text);
        Put16(p + length + 4, kEntries[i].flags);
        length += 6;
        if (kEntries[i].flags & 0x20) {
            Put16(p + length, 0xFFFF);
            length += 2;
        }
        ++count;
    }
    p[11] = static_cast<uint8_t>(count);
    // A choice is taken only for this character and an entry offered here.
    popupOffer[s].serial = who->serial;
    // Bit i stands for the entry sent with index i: three entries give 7, one gives 1. It is built
    // from count, so entries dropped at the length limit are not offered.
    popupOffer[s].entries = static_cast<uint8_t>((1u << count) - 1);
    Put16(p + 1, static_cast<uint16_t>(length));
    Send(slot, p, static_cast<uint16_t>(length));
}

// All three settings are checked before the loop, so an unsupported value means that no player is
// asked.
void SendAntiMacroQuery(int32_t inputType, int32_t exceptionType, int32_t queryType) {
    if (inputType != 0 && inputType != 1) {
        LOG('W', "currently unsupported Anti Macro Input type: %i set in server.scp\n", inputType);
        return;
    }
    if (exceptionType != 0 && exceptionType != 1) {
        LOG('W', "currently unsupported Anti Macro Exception type: %i set in server.scp\n", exceptionType);
        return;
    }
    if (queryType != 0 && queryType != 1) {
        LOG('W', "currently unsupported Anti Macro Query type: %i set in server.scp\n", queryType);
        return;
    }
    for (int32_t slot = 0; slot < now && slot < kMaxConnections; ++slot) {
        const uint32_t s = static_cast<uint32_t>(slot);
        if (!perm[s]) continue;
        cCharacter* ch = charManager != nullptr ? charManager->GetChar(currchar[s]) : nullptr;
        if (ch == nullptr) {
            LOG('E', "Error in generating AntiMacro sutff 1\n");
            return;
        }
        if (ch->HasGMRights()) continue;
        // Without an installed inOwnHouse hook the exception has no effect and house owners are
        // asked too.
        if (exceptionType == 1 && promptEntries.inOwnHouse != nullptr && promptEntries.inOwnHouse(ch)) continue;
        std::string word = "any word";
        if (queryType == 1) {
            word.clear();
            const int n = RandomInt(3, 7);
            for (int i = 0; i < n; ++i) word.push_back(static_cast<char>('A' + RandomInt(0, 24)));
        }
        AntimacroRecord& record = Antimacro[s];
        // The record is filled before the question goes out, and replyTime 0 clears the time of an
        // earlier answer.
        record.queryTime = servertime;
        record.expectedText = word;
        record.replyTime = 0;
        char text[128];
        // The fixed text has 53 characters and the longest word, "any word", 8, so the message
        // fits the buffer.
        snprintf(text, sizeof text, "Server-request->Please enter:%s within the next minutes", word.c_str());
        if (inputType == 0) ColouredSysMessage(slot, 0x00E6, text);
        else SendScrollWindow(slot, static_cast<uint32_t>(strlen(text)), text);
        SoundEffectToSocket(slot, 0x00, 0x29);
        uint8_t p[21] = {0xC2};
        Put16(p + 1, sizeof p);
        WriteU32BE(static_cast<uint32_t>(ch->serial), p + 3);
        WriteU32BE(1, p + 7);
        Send(slot, p, sizeof p);
    }
}

void SendMotd(int32_t slot) {
    cScript* script = MiscScript();
    if (script == nullptr) return;
    script->Open();
    if (script->FindSection("MOTD")) {
        const std::string text = SectionText(script);
        // An empty section still opens a notice window, with a text length of 0.
        ScrollWindow(slot, 2, 0, text.data(), static_cast<uint32_t>(text.size()));
    }
    script->Close();
}

// Looks up the tip in two steps: the TIPS section lists section numbers, and the chosen number
// names the TIP section holding the text.
void SendTip(int32_t slot, int32_t tipNumber) {
    if (tipNumber == 0) tipNumber = 1;
    cScript* script = MiscScript();
    if (script == nullptr) return;
    script->Open();
    if (!script->FindSection("TIPS")) {
        script->Close();
        return;
    }
    std::vector<std::string> tips;
    for (int n = 0; n < kMaxSectionLines; ++n) {
        const bool more = script->ReadTokenValue();
        if (!more || scriptToken[0] == 0 || strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "TIP") == 0) {
            tips.push_back(scriptValue);
            // Stopping here makes the last tip read the requested one. With three tips, number 2
            // stops at the second; number 5 reads all three and falls back to the first, as a
            // negative number does.
            if (static_cast<int32_t>(tips.size()) >= tipNumber) break;
        }
    }
    if (tips.empty()) {
        script->Close();
        return;
    }
    // Past the last tip the list starts over.
    const std::string& chosen =
        static_cast<int32_t>(tips.size()) >= tipNumber && tipNumber > 0 ? tips.back() : tips.front();
    const int32_t k = DecimalToInt(chosen.c_str());
    if (script->FindNumberedSection("TIP", k)) {
        const std::string text = SectionText(script);
        ScrollWindow(slot, 0, static_cast<uint8_t>(tipNumber), text.data(), static_cast<uint32_t>(text.size()));
    }
    script->Close();
}

void SendScrollWindow(int32_t slot, uint32_t length, const char* text) {
    // ScrollWindow reads the text only when the length is above 0, so a null text gives an empty
    // window.
    if (text == nullptr) length = 0;
    ScrollWindow(slot, 2, 0, text, length);
}

void OpenBrowser(int32_t slot, const char* address) {
    if (address == nullptr) return;
    SysMessage(slot, "Launching your web browser. Please wait...");
    const size_t n = strnlen(address, 1000);
    // The 4 counts the id, the two length bytes and the closing zero: an address of 20 bytes gives
    // 24. At most 1000 bytes of the address are sent.
    const uint16_t total = static_cast<uint16_t>(4 + n);
    const uint8_t zero = 0;
    packetBuilder.StartPacketConstruction(0xA5, total);
    packetBuilder.AddPacketData(address, static_cast<uint16_t>(n));
    packetBuilder.AddPacketData(&zero, 1);
    packetBuilder.finishpacket(slot);
}

void SendDyeWindow(int32_t slot, int32_t serial, uint16_t model) {
    // Keeps the serial of the object being dyed for this slot; a second window replaces the first
    // one's.
    dyeSerial[static_cast<uint32_t>(slot)] = serial;
    uint8_t p[9] = {0x95};
    WriteU32BE(static_cast<uint32_t>(serial), p + 1);
    Put16(p + 7, model);
    Send(slot, p, sizeof p);
}

// Puts SendPopupMenu behind the hook in laterEntries, so this has to run before that hook is used.
void InstallPromptHandlers() { laterEntries.sendPopupMenu = SendPopupMenu; }
