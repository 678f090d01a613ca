/*
 * Builds 0x1C speech packets and passes ready-made packet images on to client slots. The speech
 * functions choose speaker, type, colour and font, then hand everything to SendSpeech, which lays
 * out the bytes. Output goes through the shared packetBuilder in a fixed order: start with the id
 * and total size, add the data, finish for a slot. The range functions walk an iterator of clients
 * and send one packet per viewer. Characters carry some state between calls, namely their quiet
 * time and last speech colours.
 */
#include "net/SndPkg.h"

#include <cstring>

#include "core/clock.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "net/client.h"
#include "net/entries.h"
#include "net/packetbuilder.h"
#include "net/packetlengths.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/worldhooks.h"

namespace {

// A piece of the text of one speech packet; the pieces are joined and cut
// to what one packet holds.
struct TextPart {
    // Borrowed, not copied: it must stay valid until SendSpeech returns.
    const char* text;
    size_t length;
};

// Null becomes an empty piece. The scan stops at kSpeechTextMax, so a single piece never counts
// for more than one packet can hold; SendSpeech still cuts the joined total.
TextPart Part(const char* text) {
    if (text == nullptr) return {"", 0};
    return {text, strnlen(text, kSpeechTextMax)};
}

struct Speaker {
    uint32_t serial;
    uint16_t model;
    const char* name;  // null: 30 zero bytes
};

const Speaker kSystemSpeaker{kSystemSpeakerSerial, kSystemSpeakerModel, nullptr};

// High byte first, as the packet expects: 0x0127 is stored as 01 27.
void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

// Works in two passes, because the packet size must be declared before any text is added: the
// first sums the lengths and caps them, the second copies exactly that many bytes. Pieces of 11
// and 20 bytes give n = 31 and a size of kSpeechHeaderSize + 32.
void SendSpeech(int32_t slot, const Speaker& who, uint8_t type, uint16_t colour, uint16_t font,
                std::initializer_list<TextPart> parts) {
    size_t n = 0;
    for (const TextPart& p : parts) n += p.length;
    if (n > kSpeechTextMax) n = kSpeechTextMax;

    // Three bytes short of the full header: the builder supplies the id and the two size bytes.
    // Zero-filled, so a short or null name is already padded.
    uint8_t head[kSpeechHeaderSize - 3] = {};
    WriteU32BE(who.serial, head);
    Put16(head + 4, who.model);
    head[6] = type;
    Put16(head + 7, colour);
    Put16(head + 9, font);
    if (who.name != nullptr) memcpy(head + 11, who.name, strnlen(who.name, kSpeechNameSize));

    // The extra byte is the closing zero, which n leaves out, so text cut at the limit is still
    // terminated.
    packetBuilder.StartPacketConstruction(0x1C, static_cast<uint16_t>(kSpeechHeaderSize + n + 1));
    packetBuilder.AddPacketData(head, sizeof head);
    size_t left = n;
    for (const TextPart& p : parts) {
        // Once nothing is left, later pieces add no bytes; the cut falls on the end of the joined
        // text.
        const size_t take = p.length < left ? p.length : left;
        if (take > 0) packetBuilder.AddPacketData(p.text, static_cast<uint16_t>(take));
        left -= take;
    }
    const uint8_t zero = 0;
    packetBuilder.AddPacketData(&zero, 1);
    packetBuilder.finishpacket(slot);
}

bool Is3D(int32_t slot) { return clietndimension[static_cast<uint32_t>(slot)] == 3; }

// Replaces only colour 0, and only for a 3D client. The range test comes before Is3D because that
// reads the per-slot array without a check.
uint16_t SystemColour(int32_t slot, uint16_t colour) {
    const bool known = slot >= 0 && slot < static_cast<int32_t>(kSlotCount);
    return colour == 0 && known && Is3D(slot) ? 0x0040 : colour;
}

Speaker CharSpeaker(const cCharacter& c) { return {static_cast<uint32_t>(c.serial), c.GetBody(), c.name}; }

bool IsEvilNpc(const cCharacter& c) { return c.npc != 0 && c.npcAiType == 2; }
bool IsSummoned(const cCharacter& c) { return (c.priv2 & 0x20) != 0; }

// The ten-second limit: false while the character must stay quiet,
// otherwise it starts a new quiet time.
bool PassesTalkLimit(cCharacter& c) {
    // Holds the end of the quiet time, with 0 for none. Speaking at servertime 50000 sets it to
    // 60000; a refused attempt leaves it alone, so repeated tries do not lengthen the wait.
    const uint32_t quiet = c.npcTalkPause;
    if (quiet != 0 && TimeReached(quiet, servertime)) return false;
    c.npcTalkPause = servertime + kTalkQuietMs;
    return true;
}

// The slot's own character must resolve; a failure is only reported.
void CheckSlotChar(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    if (charManager == nullptr || charManager->GetChar(index) == nullptr)
        LOG('C', "invalid char index <%i>\n", index);
}

}  // namespace

void SysMessage(int32_t slot, const char* text) {
    if (slot < 0) return;
    if (slot >= static_cast<int32_t>(kSlotCount)) {
        LOG('C', "Socket/Index confusion @ Xsend <%s>\n", text ? text : "");
        SendSpeech(slot, kSystemSpeaker, kSpeechRegular, 0, 3, {Part(text)});
        return;
    }
    SendSpeech(slot, kSystemSpeaker, kSpeechRegular, SystemColour(slot, 0), 3, {Part(text)});
}

void ColouredSysMessage(int32_t slot, uint16_t colour, const char* text) {
    if (slot < 0) return;
    SendSpeech(slot, kSystemSpeaker, kSpeechRegular, SystemColour(slot, colour), 3, {Part(text)});
}

// Reaches playing slots only. Slots count from 0, so a negative `except` leaves nobody out.
void SendBroadcast(const char* text, int32_t except) {
    if (text == nullptr || text[0] == 0) LOG('E', "assert (%s) failed", "strlen(txt) > 0");
    static const char kName[] = "Broadcast";
    const Speaker broadcaster{kSystemSpeakerSerial, kSystemSpeakerModel, kName};
    const int32_t live = now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount);
    for (int32_t s = 0; s < live; ++s) {
        if (perm[static_cast<uint32_t>(s)] == 0 || s == except) continue;
        // 3D clients get an ordinary system line with the prefix in its text; the others get the
        // broadcast type with the name in the header.
        if (Is3D(s))
            SendSpeech(s, kSystemSpeaker, kSpeechRegular, 0x0127, 3, {Part("BROADCAST: "), Part(text)});
        else
            SendSpeech(s, broadcaster, kSpeechBroadcast, 0x0127, 0, {Part(text)});
    }
}

void ItemMessage(int32_t slot, const cWorldItem* item, const char* text, uint16_t colour) {
    if (item == nullptr || slot < 0) return;
    // Runs before SystemColour, so these items keep 0x03B2 on a 3D client too, where other items
    // with colour 0 turn 0x0040.
    if (colour == 0 && (item->type == 1 || item->type == 9 || item->GetId() == 0x1BF2)) colour = 0x03B2;
    const Speaker who{static_cast<uint32_t>(item->serial), kSystemSpeakerModel, item->name};
    SendSpeech(slot, who, kSpeechLabel, SystemColour(slot, colour), 3, {Part(text)});
}

// Unlike ItemMessage, sends the item's own id as the model and a fixed colour that does not depend
// on the client.
void ItemTalk(int32_t slot, const cWorldItem* item, const char* text) {
    if (item == nullptr || slot < 0) return;
    const Speaker who{static_cast<uint32_t>(item->serial), item->GetId(), item->name};
    SendSpeech(slot, who, kSpeechRegular, 0x0481, 3, {Part(text)});
}

void NpcTalk(int32_t slot, cCharacter* character, const char* text, bool timed) {
    if (character == nullptr || slot < 0) return;
    CheckSlotChar(slot);
    if (timed && !PassesTalkLimit(*character)) return;
    // The evil test comes first and wins. 0x005B needs an NPC that is not summoned, not guarded
    // and not at war; everyone else, players included, keeps 0x0481.
    uint16_t colour = 0x0481;
    if (IsEvilNpc(*character))
        colour = 0x0026;
    else if (character->npc != 0 && !IsSummoned(*character) && !laterEntries.isGuarded(character) &&
             character->war == 0)
        colour = 0x005B;
    // Set only after the talk limit has passed, so a suppressed line leaves the stored colour
    // unchanged.
    character->sayColor = colour;
    SendSpeech(slot, CharSpeaker(*character), kSpeechRegular, colour, 3, {Part(text)});
}

void NpcTalkPlain(int32_t slot, cCharacter* character, const char* text, bool timed) {
    if (character == nullptr || slot < 0) return;
    if (timed && !PassesTalkLimit(*character)) return;
    SendSpeech(slot, CharSpeaker(*character), kSpeechRegular, 0x0001, 8, {Part(text)});
}

void NpcEmote(int32_t slot, cCharacter* character, const char* text, bool timed) {
    if (character == nullptr || slot < 0) return;
    CheckSlotChar(slot);
    if (timed && !PassesTalkLimit(*character)) return;
    character->emoteColor = 0x0026;
    SendSpeech(slot, CharSpeaker(*character), kSpeechEmote, 0x0026, 3, {Part(text)});
}

void NpcTalkAllInRange(cCharacter* character, const char* text, bool timed) {
    if (character == nullptr) return;
    // The limit is tested once for the whole group and NpcTalk is then called untimed. Passing
    // `timed` on would let the first viewer's line start the quiet time and silence it for the
    // rest.
    if (timed && !PassesTalkLimit(*character)) return;
    cClientsInRange near(*character);
    for (cCharacter* c = near.First(); c != nullptr; c = near.Next()) NpcTalk(near.GetSlot(), character, text, false);
}

void BroadcastPlayerSpeech(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return;
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t index = currchar[s];
    cCharacter* speaker = charManager ? charManager->GetChar(index) : nullptr;
    if (speaker == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    const uint8_t* row = buffer[s].Data();
    // The size is big-endian, so 01 04 means 260. It comes from the client, and the cap keeps the
    // loops below inside the row.
    uint32_t length = (static_cast<uint32_t>(row[1]) << 8) | row[2];
    if (length > kPacketRowSize) length = kPacketRowSize;
    // Only bytes of the received packet; the rest of the row is stale.
    static char text[kSpeechTextMax + 1];
    size_t n = 0;
    if (speaker->unicodeSpeech) {
        // Takes the low byte of each two-byte character, so anything above 0xFF loses its high
        // half. A length of 18 reads bytes 13, 15 and 17.
        for (uint32_t at = 13; at < length && n < kSpeechTextMax; at += 2) text[n++] = static_cast<char>(row[at]);
    } else {
        for (uint32_t at = 8; at < length && row[at] != 0 && n < kSpeechTextMax; ++at)
            text[n++] = static_cast<char>(row[at]);
    }
    text[n] = 0;
    const uint16_t colour = static_cast<uint16_t>(row[4] << 8 | row[5]);
    // The high byte comes from the packet, the low byte from the character: 0 in row[6] and font 3
    // give 3.
    const uint16_t font = static_cast<uint16_t>(row[6] << 8 | speaker->font);
    const Speaker who = CharSpeaker(*speaker);
    cAllClients all;
    for (cCharacter* c = all.First(); c != nullptr; c = all.Next())
        SendSpeech(all.GetSlot(), who, kSpeechBroadcast, colour, font, {TextPart{text, n}});
}

void SendGmTell(int32_t recipient, int32_t sender, const char* text) {
    if (sender < 0 || sender >= static_cast<int32_t>(kSlotCount)) return;
    const int32_t index = currchar[static_cast<uint32_t>(sender)];
    const cCharacter* from = charManager ? charManager->GetChar(index) : nullptr;
    if (from == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return;
    }
    // The sender gets a copy of the line first; a negative recipient is skipped, leaving just that
    // copy.
    for (int32_t to : {sender, recipient}) {
        if (to < 0) continue;
        SendSpeech(to, kSystemSpeaker, kSpeechRegular, 0x0035, 3,
                   {Part("GM tells "), TextPart{from->name, strnlen(from->name, kCharNameSize)}, Part(": "),
                    Part(text)});
    }
}

// The image is a whole packet, id included. The builder writes the id, and for variable-length
// packets the size, so those 1 or 3 leading bytes are skipped; a fixed two-byte image adds one
// byte. Sizes above 0xFFFF do not fit the 16-bit size and are dropped.
void SendPacketImage(int32_t slot, const uint8_t* image, uint32_t length) {
    if (image == nullptr || length == 0 || length > 0xFFFF) return;
    const uint8_t id = image[0];
    const uint32_t fixed = PacketLength(id);
    packetBuilder.StartPacketConstruction(id, static_cast<uint16_t>(length));
    if (fixed == kVariableLength) {
        if (length > 3) packetBuilder.AddPacketData(image + 3, static_cast<uint16_t>(length - 3));
    } else if (length > 1) {
        packetBuilder.AddPacketData(image + 1, static_cast<uint16_t>(length - 1));
    }
    packetBuilder.finishpacket(slot);
}

void SendToAllInRange(const cCharacter* character, const uint8_t* image, uint32_t length) {
    if (character == nullptr) return;
    cClientsInRange near(*character);
    for (cCharacter* c = near.First(); c != nullptr; c = near.Next()) SendPacketImage(near.GetSlot(), image, length);
}

// The character's own client is recognised by serial, since the iterator yields characters and the
// caller gives no slot.
void SendToAllInRangeExceptSelf(const cCharacter* character, const uint8_t* image, uint32_t length) {
    if (character == nullptr) return;
    cClientsInRange near(*character);
    for (cCharacter* c = near.First(); c != nullptr; c = near.Next())
        if (c->serial != character->serial) SendPacketImage(near.GetSlot(), image, length);
}

void SendWornItemsInRange(const cCharacter* character) {
    if (character == nullptr) return;
    cClientsInRange near(*character);
    for (cCharacter* c = near.First(); c != nullptr; c = near.Next())
        laterEntries.sendWornItems(near.GetSlot(), character);
}

// Until this has run, calls made through these three hooks do not reach the functions here.
void InstallMessageHooks() {
    worldHooks.sysMessage = SysMessage;
    worldHooks.sysMessageColored = ColouredSysMessage;
    worldHooks.sendBroadcast = SendBroadcast;
}
