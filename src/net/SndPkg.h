#pragma once
// The speech packet 0x1C and every message sender built on it, and the
// fan-outs that hand one packet to each playing client near a character.
// Senders build in fixed buffers and allocate nothing per send.
#include <cstdint>

class cCharacter;
class cWorldItem;

// Messages that no object says come from this speaker.
constexpr uint32_t kSystemSpeakerSerial = 0x01010101;
constexpr uint16_t kSystemSpeakerModel = 0x0101;
// Speech packet: 44 bytes before the text, the text and its terminator.
constexpr uint32_t kSpeechHeaderSize = 44;
constexpr uint32_t kSpeechNameSize = 30;
// The longest text one packet holds: the builder compresses packets below
// 34000 bytes.
constexpr uint32_t kSpeechTextMax = 34000 - 1 - kSpeechHeaderSize - 1;
// Speech types.
constexpr uint8_t kSpeechRegular = 0;
constexpr uint8_t kSpeechBroadcast = 1;
constexpr uint8_t kSpeechEmote = 2;
constexpr uint8_t kSpeechLabel = 6;
// Ten-second talk limit of timed NPC speech.
constexpr uint32_t kTalkQuietMs = 10000;

// System message to one slot; nothing for a slot below 0.
void SysMessage(int32_t slot, const char* text);
// System message in a colour; 0 becomes 0x0040 for a 3D client.
void ColouredSysMessage(int32_t slot, uint16_t colour, const char* text);
// To every playing client but `except` (a slot that is not live excepts nobody).
void SendBroadcast(const char* text, int32_t except);
void ItemMessage(int32_t slot, const cWorldItem* item, const char* text, uint16_t colour);
void ItemTalk(int32_t slot, const cWorldItem* item, const char* text);
// Character speech to one slot. With `timed`, nothing is said while the
// character's quiet-until time has not passed, and each line said sets it
// ten seconds ahead.
void NpcTalk(int32_t slot, cCharacter* character, const char* text, bool timed);
void NpcTalkPlain(int32_t slot, cCharacter* character, const char* text, bool timed);
void NpcEmote(int32_t slot, cCharacter* character, const char* text, bool timed);
void NpcTalkAllInRange(cCharacter* character, const char* text, bool timed);
// The slot's last received speech packet to every playing client, without range.
void BroadcastPlayerSpeech(int32_t slot);
// "GM tells <sender name>: <text>", first to the sender, then to the recipient.
void SendGmTell(int32_t recipient, int32_t sender, const char* text);

// One copy of a complete packet image (id at byte 0) to each playing client
// in visual range of the character; `length` is the whole image.
void SendToAllInRange(const cCharacter* character, const uint8_t* image, uint32_t length);
void SendToAllInRangeExceptSelf(const cCharacter* character, const uint8_t* image, uint32_t length);
void SendWornItemsInRange(const cCharacter* character);
// The same image to one slot, framed by the client's packet length table.
void SendPacketImage(int32_t slot, const uint8_t* image, uint32_t length);

// Lets the world's rules send their messages through these senders (the
// world code reaches them through its hooks). Start-up calls it.
void InstallMessageHooks();
