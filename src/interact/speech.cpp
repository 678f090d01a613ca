/*
 * Takes a spoken line from the received packet to everyone and everything that reacts to it.
 * DecodeKeywordSpeech first rewrites a packet with keywords into the plain form; HandleSpeech then
 * builds one outgoing image and offers the line in turn to open prompts, staff commands,
 * broadcast, guild, NPCs, guards, boats and houses before other players hear it. Several of these
 * steps end the line, so their order decides who gets it. The two text converters share one static
 * buffer, and a result lasts only until either is called again. The packet must stay in the slot's
 * buffer throughout, as BuildImage reads it again.
 */
#include "interact/speech.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/scriptc.h"
#include "core/scripts.h"
#include "core/typedsecret.h"
#include "gm/commands.h"
#include "interact/npcspeech.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/dispatch.h"
#include "net/entries.h"
#include "net/packetbuilder.h"
#include "platform/paths.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "server/serverlog.h"
#include "society/boats.h"
#include "society/guildstones.h"
#include "society/houseregister.h"
#include "society/npctriggers.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/pointer.h"

cSpeechEntries speechEntries;

namespace {

char sharedText[kSpeechTextBufferSize];

// Number 1, length 2, serial 4, body 2, type 1, colour 2, font 2, language 4 and name 30 bytes
// make 48.
constexpr uint32_t kHeadSize = 48;        // 0xAE before its text
constexpr uint32_t kNameField = 30;
constexpr uint32_t kTextStart = 12;       // text of a plain 0xAD
constexpr uint16_t kDefaultColour = 0x02B2;
constexpr int32_t kSearchLimit = 66666;
constexpr int32_t kNameChars = kItemNameSize - 1;  // item and character names
constexpr int32_t kDescChars = kItemDescSize - 1;

uint8_t* Row(int32_t slot) { return buffer[static_cast<uint32_t>(slot)].Data(); }
uint16_t Read16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
void Write16(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v >> 8);
    b[1] = static_cast<uint8_t>(v);
}

// One outgoing speech packet, built once per line.
struct cSpeechImage {
    uint8_t bytes[kHeadSize + 2 * (kSpeechTextMaxChars + 1)];
    uint32_t length = 0;
};

void SendImage(int32_t slot, const cSpeechImage& image) {
    packetBuilder.StartPacketConstruction(0xAE, static_cast<uint16_t>(image.length));
    // The packet number and length went in with StartPacketConstruction, so the image's first
    // three bytes are skipped.
    packetBuilder.AddPacketData(image.bytes + 3, static_cast<uint16_t>(image.length - 3));
    packetBuilder.finishpacket(slot);
}

// The ghost's words as the living hear them.
void Garble(cSpeechImage& image) {
    for (uint32_t at = kHeadSize; at + 1 < image.length; at += 2) {
        const uint16_t c = Read16(image.bytes + at);
        if (c == 0) break;
        if (c == ' ') continue;
        // Odd character codes become a capital O, even ones a small one, and blanks stay: "Hi you"
        // is heard as "oO OOO". The name in the head is not touched.
        Write16(image.bytes + at, (c & 1) ? 'O' : 'o');
    }
}

// The dead hear ghosts, as do characters with either privilege bit in 0x81 and those whose spirit
// speak timer is set and still running.
bool HearsGhosts(const cCharacter* listener) {
    return listener->dead || (listener->priv & 0x81) != 0 ||
           (listener->spiritSpeakTimer.IsSet() && !listener->spiritSpeakTimer.Expired());
}

void BuildImage(int32_t slot, const cCharacter* speaker, const char* text, cSpeechImage& image) {
    const uint8_t* p = Row(slot);
    uint8_t* out = image.bytes;
    memset(out, 0, kHeadSize);
    out[0] = 0xAE;
    WriteU32BE(static_cast<uint32_t>(speaker->serial), out + 3);
    Write16(out + 7, speaker->GetBody());
    out[9] = p[3];
    uint16_t colour = Read16(p + 4);
    // Colours outside 2 to 1001 are replaced, so what the client sent is never passed on
    // unchecked.
    if (colour < 2 || colour > 1001) colour = kDefaultColour;
    Write16(out + 10, colour);
    out[12] = p[6];
    out[13] = p[7];
    uint32_t chars = 0;
    // A unicode line is copied from the packet itself, which keeps letters that the one-byte text
    // has lost; the text argument serves only the other branch.
    if (speaker->unicodeSpeech) {
        memcpy(out + 14, p + 8, 4);
        // The received text up to its zero character inside the packet.
        const uint32_t length = ReceivedLength(slot, 0xAD);
        for (uint32_t at = kTextStart; at + 1 < length && chars < kSpeechTextMaxChars; at += 2, ++chars) {
            if (p[at] == 0 && p[at + 1] == 0) break;
            out[kHeadSize + 2 * chars] = p[at];
            out[kHeadSize + 2 * chars + 1] = p[at + 1];
        }
    } else {
        memcpy(out + 14, "ENU", 4);
        // This overwrites the shared buffer, so a caller whose text lies there must hold its own
        // copy for later use.
        const uint8_t* wide = AsciiToUnicode(text);
        while (chars < kSpeechTextMaxChars && (wide[2 * chars] | wide[2 * chars + 1]) != 0) {
            out[kHeadSize + 2 * chars] = wide[2 * chars];
            out[kHeadSize + 2 * chars + 1] = wide[2 * chars + 1];
            ++chars;
        }
    }
    out[kHeadSize + 2 * chars] = 0;
    out[kHeadSize + 2 * chars + 1] = 0;
    // A name of the full 30 characters fills the field with no zero after it; a shorter one is
    // padded by the memset above.
    memcpy(out + 18, speaker->name, strnlen(speaker->name, kNameField));
    // Five characters give 48 + 10 + 2 = 60 bytes.
    image.length = kHeadSize + 2 * chars + 2;
    Write16(out + 1, image.length);
}

void WriteSpeechLog(const cCharacter* speaker, const char* text) {
    std::string clean = text;
    for (char& c : clean)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = ' ';
    const std::string file = SafeBaseName(std::string(speaker->name, strnlen(speaker->name, kCharNameSize))) +
                             ".speech_log";
    char line[kSpeechTextBufferSize + 160];
    snprintf(line, sizeof line, "%s [%x] [%i] said:\n%s\n", speaker->name, static_cast<uint32_t>(speaker->serial),
             speaker->account, clean.c_str());
    LogToFile(line, file.c_str());
}

// The scripted answer of an NPC's speech section to the upper-case line.
void ScriptedNpcSpeech(int32_t slot, cCharacter* npc, const char* upper) {
    cScript* script = scriptSlots[SLOT_SPEECH];
    if (script == nullptr) return;
    script->Open();
    if (!script->FindNumberedSection("SPEECH", npc->speech)) {
        script->Close();
        return;
    }
    char defaultText[512] = "NO DEFAULT TEXT DEFINED";
    // State 0 means no keyword has matched, 1 that one has and its action is awaited, 2 that an
    // action was done. Several ON lines before one SAY therefore work as alternatives, and a
    // second SAY is passed over until another ON matches.
    int state = 0;
    for (int lines = 0; lines < kSearchLimit; ++lines) {
        if (!script->ReadTokenValue() || strcmp(scriptToken, "EOF") == 0) break;
        if (strcmp(scriptToken, "DEFAULT") == 0) {
            CopyBounded(defaultText, sizeof defaultText, scriptValue);
        } else if (strcmp(scriptToken, "ON") == 0) {
            std::string keyword = scriptValue;
            // The spoken line comes in upper case, so the keyword has to be raised too before
            // strstr can match it.
            for (char& c : keyword) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (!keyword.empty() && strstr(upper, keyword.c_str()) != nullptr) state = 1;
        } else if (strcmp(scriptToken, "SAY") == 0 && state == 1) {
            char said[512];
            CopyBounded(said, sizeof said, scriptValue);
            NpcTalk(slot, npc, said, false);
            state = 2;
        } else if (strcmp(scriptToken, "TRG") == 0 && state == 1) {
            npc->trigger = ReadItemNumber(scriptValue);
            // The script is given up while the trigger runs and is then reopened at the same
            // place, so that the loop can go on reading this section.
            const long at = script->TellAndClose();
            TriggerNpc(slot, npc, 1);
            script->ReopenAt(at);
            CopyBounded(scriptToken, sizeof scriptToken, "DUMMY");
            state = 2;
        }
    }
    script->Close();
    // The default is spoken after the whole section was read, so DEFAULT may stand anywhere in it
    // and the last one counts. A keyword that matched without an action leaves the NPC silent.
    if (state == 0) NpcTalk(slot, npc, defaultText, false);
}

void NearestNpcSpeech(int32_t slot, cCharacter* speaker, const char* upper) {
    cAreaCharIterator area(speaker->pos);
    for (int32_t n = 0; n < kSearchLimit; ++n) {
        cCharacter* other = area.Next();
        if (other == nullptr) return;
        if (other == speaker || !other->npc || !speaker->WithinDistance(other, 2)) continue;
        // Only the first NPC the iterator yields within a distance of 2 is tried; one without a
        // speech section still ends the search.
        if (other->speech != 0) ScriptedNpcSpeech(slot, other, upper);
        return;
    }
}

// Names typed as prompt answers must show as typed: printable, no blanks at
// the edges, not empty, within the field.
bool AcceptableName(const char* text, int32_t room) {
    const size_t n = strlen(text);
    if (n == 0 || static_cast<int32_t>(n) > room || text[0] == ' ' || text[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

void NotAvailableLog(const char* what, int32_t slot) { LOG('M', "%s from slot %i: not available yet\n", what, slot); }

}  // namespace

// Reads every second byte, starting with the first, so source must point at the low byte of the
// first character: in packet text, one byte past its start. A low byte of zero ends the text.
const char* UnicodeToAscii(const uint8_t* source, size_t maxChars) {
    // The source may itself lie in the shared buffer.
    char copy[kSpeechTextBufferSize] = {};
    if (source != nullptr) {
        const size_t limit = maxChars < kSpeechTextBufferSize - 2 ? maxChars : kSpeechTextBufferSize - 2;
        for (size_t i = 0; i < limit; ++i) {
            const uint8_t c = source[2 * i];
            if (c == 0) break;
            copy[i] = static_cast<char>(c);
        }
    }
    memcpy(sharedText, copy, sizeof sharedText);
    WipeBytes(copy, sizeof copy);  // it may be a staff command's password
    return sharedText;
}

const uint8_t* AsciiToUnicode(const char* text) {
    // The text may itself lie in the shared buffer.
    char copy[kSpeechTextMaxChars + 1] = {};
    if (text != nullptr) CopyBounded(copy, sizeof copy, text);
    memset(sharedText, 0, sizeof sharedText);
    // Each character goes to the low byte of its pair, so "Hi" becomes 00 48 00 69. The buffer was
    // cleared before, which supplies the high bytes and the closing zero.
    for (size_t i = 0; copy[i] != 0; ++i) sharedText[2 * i + 1] = copy[i];
    return reinterpret_cast<const uint8_t*>(sharedText);
}

// Rewrites the packet in place as plain speech, so that BuildImage can read both kinds alike. A
// type below 0xC0 carries no keywords and is left as it is.
void DecodeKeywordSpeech(int32_t slot) {
    uint8_t* p = Row(slot);
    if (p[3] < 0xC0) return;
    // Takes the keyword mark off and leaves the speech type: 0xC9 becomes 9.
    p[3] &= 0x0F;
    const int32_t count = static_cast<int16_t>(Read16(p + 12)) >> 4;
    // The count and each keyword take 12 bits, packed from byte 12 on, and the text starts at the
    // next whole byte: one keyword gives 15, two give 17, three give 18.
    const int32_t offset = (count / 2) * 3 + (count % 2 != 0 ? 15 : 14);
    const uint32_t length = ReceivedLength(slot, 0xAD);
    // The count was read as signed, so a set top bit makes it negative and is caught here before
    // the offset is used.
    if (count < 0 || static_cast<uint32_t>(offset) > length) {
        LOG('W', "keyword speech from slot %i dropped: its text would start past the packet\n", slot);
        Write16(p + 1, 0);
        return;
    }
    // The text ends at its zero or at the packet's end.
    char text[kSpeechTextMaxChars + 1];
    // The text is copied out first because the two-byte form grows over its own source. With text
    // at 15, the fourth character would be written to 18 and 19, and 19 still holds the fifth.
    uint32_t n = 0;
    for (uint32_t at = static_cast<uint32_t>(offset); at < length && p[at] != 0 && n < kSpeechTextMaxChars; ++at)
        text[n++] = static_cast<char>(p[at]);
    for (uint32_t i = 0; i < n; ++i) {
        p[kTextStart + 2 * i] = 0;
        p[kTextStart + 2 * i + 1] = static_cast<uint8_t>(text[i]);
    }
    p[kTextStart + 2 * n] = 0;
    p[kTextStart + 2 * n + 1] = 0;
    // The new length covers the zero character as well: "Hi" gives 12 + 2 * 3 = 18.
    Write16(p + 1, kTextStart + 2 * (n + 1));
    WipeBytes(text, n);  // it may be a staff command's password
}

namespace {

constexpr int32_t kRuneBookItemType = 70;

// In the character's backpack (however deep) or worn by him.
bool HeldBy(const cCharacter* character, const cWorldItem* item) {
    // The layer tells a worn item from one that merely names the character as its container.
    if (item->contSerial == character->serial && item->layer != 0) return true;
    const cWorldItem* pack = character->GetBackpack();
    return pack != nullptr && pack->Contains(item);
}

}  // namespace

// Returns true when the line was the answer to a prompt and must not be spoken. Kind 5 names the
// character; 1 sets a price, 2 a description, 4 a rune's name and 6 another item name. A refused
// name leaves the prompt open, so the next line is tried again.
bool HandleTypedPrompt(const char* text, cCharacter* character, int32_t slot) {
    if (character == nullptr) return false;
    const uint16_t kind = character->speechPrompt;
    // The prompt keeps a serial rather than a pointer, so an item that is gone by now gives null
    // and the line falls through to PageReason.
    cWorldItem* item = kind != 0 ? FindItemBySerial(character->speechPromptItem) : nullptr;
    char reply[320];
    // A rune or rune book is renamed only while its speaker still holds it:
    // one dropped or handed on since the prompt keeps its name, the prompt
    // ends and the line is ordinary speech.
    if (item != nullptr && (kind == 4 || (kind == 6 && item->type == kRuneBookItemType)) && !HeldBy(character, item)) {
        character->SetSpeechPrompt(0, nullptr);
        item = nullptr;
    }
    if (kind == 5) {
        if (!AcceptableName(text, kNameChars)) {
            SysMessage(slot, "That name is not allowed.");
            return true;
        }
        CopyBounded(character->name, sizeof character->name, text);
        character->speechPrompt = 0;
        snprintf(reply, sizeof reply, "Your new name is: %s", character->name);
        SysMessage(slot, reply);
        return true;
    }
    if (item != nullptr && (kind == 1 || kind == 2 || kind == 4 || kind == 6)) {
        switch (kind) {
        case 1: {
            const int32_t price = ReadItemNumber(text);
            // Text that gives no positive number keeps the old price. Either way the prompt moves
            // on to kind 2, so the next line is taken as the description.
            if (price <= 0) {
                snprintf(reply, sizeof reply, "No price entered, this item's price has been set to %i.", item->value);
            } else {
                item->value = price;
                snprintf(reply, sizeof reply, "This item's price has been set to %i.", item->value);
            }
            character->speechPrompt = 2;
            SysMessage(slot, reply);
            SysMessage(slot, "Enter a description for this item.");
            return true;
        }
        case 2: {
            // Free text is stored on one line.
            char desc[kItemDescSize];
            CopyBounded(desc, sizeof desc, text);
            for (int32_t i = 0; i < kDescChars && desc[i] != 0; ++i)
                if (static_cast<uint8_t>(desc[i]) < 0x20 || desc[i] == 0x7F) desc[i] = ' ';
            memcpy(item->desc, desc, sizeof desc);
            character->speechPrompt = 0;
            snprintf(reply, sizeof reply, "This item is now described as %s, ", item->desc);
            SysMessage(slot, reply);
            return true;
        }
        case 4: {
            char name[kSpeechTextMaxChars + 16];
            snprintf(name, sizeof name, "Rune to %s", text);
            // The fixed start counts towards the field, so a rune's own name may be at most eight
            // characters shorter than other item names. The gump of the rune book cuts that start
            // off again.
            if (!AcceptableName(text, kNameChars) || static_cast<int32_t>(strlen(name)) > kNameChars) {
                SysMessage(slot, "That name is not allowed.");
                return true;
            }
            CopyBounded(item->name, sizeof item->name, name);
            character->speechPrompt = 0;
            snprintf(reply, sizeof reply, "Rune renamed to: %s", item->name);
            SysMessage(slot, reply);
            return true;
        }
        // The condition around the switch leaves only kind 6 for this case.
        default: {
            if (!AcceptableName(text, kNameChars)) {
                SysMessage(slot, "That name is not allowed.");
                return true;
            }
            CopyBounded(item->name, sizeof item->name, text);
            character->speechPrompt = 0;
            snprintf(reply, sizeof reply, "Renamed to: %s", item->name);
            SysMessage(slot, reply);
            return true;
        }
        }
    }
    return cCommands::PageReason(slot, character, text);
}

void HandleSpeech(int32_t slot, const char* text) {
    cCharacter* speaker = charManager ? charManager->GetChar(currchar[static_cast<uint32_t>(slot)]) : nullptr;
    if (speaker == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    // The text may lie in the shared conversion buffer: keep a copy.
    char line[kSpeechTextMaxChars + 1];
    CopyBounded(line, sizeof line, text != nullptr ? text : "");
    // Static, so the image outlives the call and a command line with a password has to be wiped
    // from it below.
    static cSpeechImage image;
    BuildImage(slot, speaker, line, image);
    const uint8_t* p = Row(slot);
    const uint8_t type = p[3];
    // Taken from the image, not the packet, so the colour remembered for the speaker is the
    // corrected one.
    const uint16_t colour = Read16(image.bytes + 10);

    // Prompts come before the squelch test, so a squelched character can still answer one.
    if (HandleTypedPrompt(line, speaker, slot)) return;
    if (speaker->squelched != 0) {
        SysMessage(slot, "You have been squelched.");
        return;
    }
    speaker->Unhide();
    // The test for an empty line keeps a prefix set to zero from turning it into a command.
    if (line[0] != 0 && line[0] == srvParms.COMMANDPREFIX) {
        speechEntries.dispatchCommand(slot, line);
        if (TypedSecretMarked()) {
            // The command took a password: no copy of its line stays here.
            WipeBytes(line, sizeof line);
            WipeBytes(&image, sizeof image);
            // Both packet handlers pass a buffer of their own, never a literal.
            if (text != nullptr) WipeBytes(const_cast<char*>(text), strlen(text));
            WipeBytes(sharedText, sizeof sharedText);
        }
        return;
    }
    // Type 9 without the privilege bit is not refused; it goes on as ordinary speech.
    if (type == 9 && (speaker->priv & 0x02) != 0) {
        BroadcastPlayerSpeech(slot);
        return;
    }
    // The speaker gets the line first and in clear words, even as a ghost, and the loop further
    // down leaves this slot out.
    SendImage(slot, image);
    if (type == 0 || type == 2) speaker->sayColor = colour;
    if (srvParms.SPEECH_LOG) WriteSpeechLog(speaker, line);

    char upper[kSpeechTextMaxChars + 1];
    // The bound includes the closing zero, so upper ends where line does.
    for (size_t i = 0; i <= strlen(line); ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(line[i])));
    if (strcmp(upper, "I RESIGN FROM MY GUILD") == 0 && guildManager != nullptr) guildManager->Resign(slot);
    // An NPC that takes the line ends it here, so other players do not hear it; the same goes for
    // a boat's tiller. House speech and the call for guards let it go on.
    if (NpcSpeechResponders(slot, speaker, upper)) return;
    if (strstr(upper, "GUARDS") != nullptr) CallGuards(speaker);
    if (speechEntries.tillerSpeech(slot, speaker, upper)) return;
    speechEntries.houseSpeech(slot, upper);

    static cSpeechImage garbled;
    bool garbledBuilt = false;
    cAllClients clients;
    for (cCharacter* listener = clients.First(); listener != nullptr; listener = clients.Next()) {
        const int32_t to = clients.GetSlot();
        if (to == slot || !CharsInVisualRange(speaker, listener)) continue;
        if (!speaker->dead || HearsGhosts(listener)) {
            SendImage(to, image);
            continue;
        }
        // The garbled copy is made at most once per line, when the first listener needs it, and
        // the clear image stays whole for those who hear ghosts.
        if (!garbledBuilt) {
            garbled = image;
            Garble(garbled);
            garbledBuilt = true;
        }
        SendImage(to, garbled);
    }
    if (!speaker->dead) NearestNpcSpeech(slot, speaker, upper);
}

void cSpeechEntries::Reset() {
    // The command manager is looked up at each call, so it may be created after this entry was
    // set; until then the command is only logged.
    dispatchCommand = [](int32_t slot, const char* line) {
        if (commandManager != nullptr) commandManager->Dispatch(slot, line);
        else NotAvailableLog("staff command", slot);
    };
    tillerSpeech = TillerSpeech;
    houseSpeech = HouseSpeech;
}

namespace {
// Fills the entries before main runs. It must stay below the definition of speechEntries, because
// objects in one source file are constructed in the order they are defined.
struct SpeechEntriesAtStart {
    SpeechEntriesAtStart() { speechEntries.Reset(); }
} speechEntriesAtStart;
}  // namespace

// Has to run before speech packets are served through laterEntries. The decoder is a separate
// entry because keyword packets must be rewritten before HandleSpeech reads them.
void InstallSpeechHandlers() {
    laterEntries.decodeKeywordSpeech = DecodeKeywordSpeech;
    laterEntries.handleSpeech = HandleSpeech;
}
