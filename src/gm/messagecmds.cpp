/*
 * Sends staff text to one player, to everybody or to staff alone, switches where a character's
 * board posts go, and offers a tool for raw packets and hex dumps. SYSM and GY pass their text
 * through StoreCommandText and send what the slot's commandtext then holds. SEND compares its
 * first token with a configured selector before its mode leads to SendRawPacket or PrintDumpFile.
 */
#include "gm/messagecmds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/strutil.h"
#include "core/worldtables.h"
#include "gm/commands.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/packetbuilder.h"
#include "net/packetlengths.h"
#include "platform/paths.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

// Index for the per-slot arrays. Rule out negative numbers first, since -1 would become
// 4294967295.
uint32_t U(int32_t slot) { return static_cast<uint32_t>(slot); }

// The smaller of the two counts, so a loop over connections stays inside the per-slot arrays.
int32_t LiveSlots() { return now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount); }

// High byte first, as the packets want it: 0x0123 is written as 01 23.
void PutU16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

void SetPosting(int32_t slot, int32_t mode, const char* text) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    ch->postingKind = mode;
    SysMessage(slot, text);
}

// A hex token of one byte, read strictly.
bool HexByteToken(int32_t n, uint8_t* out) {
    uint32_t v = 0;
    // The token 100 is 256 and is refused, not cut to 00. The output is written only on success.
    if (!TokenHexStrict(n, &v) || v > 0xFF) return false;
    *out = static_cast<uint8_t>(v);
    return true;
}

// The raw packet goes out only when the builder takes it as the client
// would read it.
void SendRawPacket(int32_t slot) {
    std::vector<uint8_t> bytes;
    // Tokens 0 to 2 are the command, the selector and the mode, so the packet starts at 3. One bad
    // token drops the whole packet.
    for (int32_t n = 3; n < tokencount; ++n) {
        uint8_t b = 0;
        if (!HexByteToken(n, &b)) return;
        bytes.push_back(b);
    }
    if (bytes.empty()) return;
    const uint8_t id = bytes[0];
    const uint32_t fixed = PacketLength(id);
    if (fixed == kUnknownPacket || IsClientOnlyPacket(id)) return;
    // A variable packet needs at least its id and two length bytes; a fixed one must have exactly
    // its listed size.
    if (fixed == kVariableLength ? bytes.size() < 3 : bytes.size() != fixed) return;
    SendPacketImage(slot, bytes.data(), static_cast<uint32_t>(bytes.size()));
    SysMessage(slot, "Mode1: Raw data send to client");
}

// Only a regular file of the working directory named by a plain base name;
// opened without waiting, so a FIFO cannot hold the main loop.
bool ReadDumpFile(const std::string& name, std::vector<uint8_t>* out) {
    // A name that SafeBaseName would alter is refused, not corrected.
    if (name.empty() || SafeBaseName(name) != name) return false;
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Tests the open descriptor, not the name, so the file checked is the file read even if the
    // name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    out->resize(kSendFileMax);
    size_t have = 0;
    // One read may return less than asked, so it repeats until the limit, the end or an error. A
    // longer file is cut at kSendFileMax, and bytes read before an error are kept.
    while (have < kSendFileMax) {
        const ssize_t got = read(fd, out->data() + have, kSendFileMax - have);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    close(fd);
    out->resize(have);
    return have > 0;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Prints the hex values found among blank-separated pieces. From "0000: 1B zz 1FF" it prints "1b
// ff": the offset has a colon, zz is no number, and 1FF keeps its low byte.
void PrintDumpFile(const std::string& name) {
    std::vector<uint8_t> content;
    if (!ReadDumpFile(name, &content)) return;
    std::string text = "\n";
    int32_t printed = 0;
    size_t at = 0;
    while (at < content.size()) {
        while (at < content.size() && IsBlank(content[at])) ++at;
        const size_t start = at;
        while (at < content.size() && !IsBlank(content[at])) ++at;
        // An empty piece means that only blanks were left at the end.
        if (at == start) break;
        const std::string piece(reinterpret_cast<const char*>(content.data() + start), at - start);
        if (piece.find(':') != std::string::npos) continue;
        char* end = nullptr;
        const unsigned long v = strtoul(piece.c_str(), &end, 16);
        // The whole piece must be a number. Signs are refused by hand because strtoul accepts them
        // and would turn -1 into a huge value.
        if (end == piece.c_str() || *end != 0 || piece[0] == '-' || piece[0] == '+') continue;
        char hex[8];
        snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned>(v & 0xFF));
        text += hex;
        if (++printed % 20 == 0) text += "\n";
    }
    text += "\n";
    console.Write(text);
}

}  // namespace

void command_tell(int32_t slot) {
    if (tokencount < 3) return;
    int32_t n = 0;
    if (!TokenIntStrict(1, &n)) return;
    std::string message = commandManager->RestOfLine();
    const size_t blank = message.find(' ');
    // The rest of the line still starts with the slot number, so the message begins at the first
    // blank: "3 hello there" leaves "hello there". Without a blank the message is empty.
    message = blank == std::string::npos ? std::string() : message.substr(blank);
    TrimString(message);
    // Any negative number addresses everybody.
    if (n < 0) {
        SendBroadcast(message.c_str(), -1);
        return;
    }
    // Only a slot that plays: any other number reached slot 0's records.
    if (n >= LiveSlots() || perm[U(n)] == 0) return;
    SendGmTell(n, slot, message.c_str());
}

void command_sysm(int32_t slot) {
    if (now <= 1) {
        SysMessage(slot, "There are no other users connected.");
        return;
    }
    const std::string text = commandManager->RestOfLine();
    // Nothing to say: an empty broadcast is a sender's fault.
    if (text.empty()) return;
    StoreCommandText(slot, text.c_str(), true);
    SendBroadcast(commandtext[U(slot)], -1);
}

void command_gy(int32_t slot) {
    if (now <= 1) {
        SysMessage(slot, "There are no other users connected.");
        return;
    }
    const cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    const std::string text = "(GM ONLY): " + commandManager->RestOfLine();
    StoreCommandText(slot, text.c_str(), true);
    const char* said = commandtext[U(slot)];
    // The bound keeps the text within the image, which has room for the header, kCommandTextMax
    // characters and a final zero.
    const uint32_t n = static_cast<uint32_t>(strnlen(said, kCommandTextMax));

    // Zeroed at the start, so the padding after a short name and the zero that ends the text need
    // no writing.
    uint8_t image[kSpeechHeaderSize + kCommandTextMax + 1] = {};
    const uint32_t length = n + kSpeechHeaderSize + 1;
    // Three bytes of the speech header are copied from the sender's own input buffer, so it must
    // still hold the packet that carried this command.
    const uint8_t* heard = buffer[U(slot)].Data();
    image[0] = 0x1C;
    PutU16(image + 1, length);
    const uint32_t serial = static_cast<uint32_t>(ch->serial);
    image[3] = static_cast<uint8_t>(serial >> 24);
    image[4] = static_cast<uint8_t>(serial >> 16);
    image[5] = static_cast<uint8_t>(serial >> 8);
    image[6] = static_cast<uint8_t>(serial);
    PutU16(image + 7, ch->GetBody());
    image[9] = kSpeechBroadcast;
    image[10] = heard[4];
    image[11] = heard[5];
    image[12] = heard[6];
    image[13] = ch->font;
    memcpy(image + 14, ch->name, strnlen(ch->name, kSpeechNameSize));
    memcpy(image + kSpeechHeaderSize, said, n);
    for (int32_t s = 0; s < LiveSlots(); ++s) {
        if (perm[U(s)] == 0) continue;
        // Every playing slot is tested, the sender's included, so a sender with GM rights sees the
        // line too.
        const cCharacter* c = charManager->GetChar(currchar[U(s)]);
        if (c != nullptr && c->HasGMRights()) SendPacketImage(s, image, length);
    }
}

void command_post(int32_t slot) {
    cCharacter* ch = ReportedCurrChar(slot);
    if (ch == nullptr) return;
    std::string text = "You are currently posting ";
    switch (ch->postingKind) {
    case 0: text += "a message to a single board [LOCAL]."; break;
    case 1: text += "a message to all boards in this area [REGIONAL]."; break;
    case 2: text += "a message to all boards in the world [GLOBAL]."; break;
    // Asking for the mode also repairs it: an unknown value goes back to 0.
    default:
        ch->postingKind = 0;
        text += "an unknown message type. Setting to normal [LOCAL].";
        break;
    }
    SysMessage(slot, text.c_str());
}

void command_gpost(int32_t slot) { SetPosting(slot, 2, "Now posting GLOBAL messages."); }
void command_rpost(int32_t slot) { SetPosting(slot, 1, "Now posting REGIONAL messages."); }
void command_lpost(int32_t slot) { SetPosting(slot, 0, "Now posting LOCAL messages."); }

void command_send(int32_t slot) {
    if (tokencount < 3) return;
    // No selector configured: no key to guess.
    const int32_t selector = srvParms.SENDSELECTOR;
    // Beyond one byte no token could match either.
    if (selector < 0 || selector > 0xFF) return;
    uint8_t given = 0;
    if (!HexByteToken(1, &given) || given != selector) return;
    uint32_t mode = 0;
    if (!TokenHexStrict(2, &mode)) return;
    if (mode == 1) {
        SendRawPacket(slot);
    } else if (mode == 2 && tokencount >= 4) {
        char name[256];
        TokenString(3, name, false);
        PrintDumpFile(name);
    }
}
