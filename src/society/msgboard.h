#pragma once
// Bulletin boards: posts kept in index (.bbi) and message (.bbp) files per
// scope (one board, one region, the whole world), read, written and hidden
// through packet 0x71 and the container packets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cCharacter;
class cWorldItem;

constexpr int32_t kBoardLocal = 0;
constexpr int32_t kBoardRegional = 1;
constexpr int32_t kBoardGlobal = 2;
constexpr size_t kIndexRecordSize = 19;
// The largest packet the framing accepts.
constexpr size_t kPostBufferSize = 17000;

// The post image being stored: a received post or a composed quest notice.
extern uint8_t msgBoardPostBuffer[kPostBufferSize];

inline uint32_t GetBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// MSGBOARDPATH joined with the file name ("" is the working directory).
std::string BoardFilePath(const std::string& name);
// File base names by scope.
std::string LocalBoardBase(uint32_t boardSerial);
std::string RegionBoardBase(int32_t regionNumber);
inline std::string GlobalBoardBase() { return "global"; }
// The first serial of a new index file of the scope, and the last allowed.
uint32_t FirstBoardSerial(int32_t scope);
uint32_t LastBoardSerial(int32_t scope);

// Whole-file helpers; a missing file reads as false.
bool ReadBoardFile(const std::string& path, std::vector<uint8_t>* out);
bool WriteBoardFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Checks a received post (0x71 subcommand 5) against its length and copies
// it into the post buffer with control characters blanked; false when it
// does not fit.
bool AcceptPostPacket(const uint8_t* packet, size_t length);

// 0x71 and the double-click of a board.
void MsgBoardEvent(int32_t slot);
void MsgBoardOpen(int32_t slot);
void MsgBoardList(int32_t slot);
void MsgBoardOpenPost(int32_t slot);
void MsgBoardRemovePost(int32_t slot);
// A packet 0x71 too long for the receive row: a post is refused as any
// failed post is; the row holds the packet's head.
void MsgBoardPostTooLong(int32_t slot);
// The serial the next post of the scope gets (0: none, the scope is full or
// its file unreadable); nothing is written until the post is stored.
uint32_t MsgBoardGetMaxMsgSN(int32_t scope, int32_t quest);
// Stores the post buffer; the new serial or 0. Slot -1 with a quest post.
uint32_t MsgBoardPost(int32_t slot, int32_t scope, int32_t quest);
bool MsgBoardRemoveGlobalPostBySerial(uint32_t serial);
// Marks the record of the index file whose serial (bytes 0-3) or quest
// subject (bytes 13-16) matches; true when one was marked.
bool MarkBoardIndexRemoved(const std::string& indexPath, uint32_t key, bool bySubject);
