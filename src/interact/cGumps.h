#pragma once
// Gumps: dialogs the client draws from a layout of text commands ("page 0",
// "button 35 280 2130 2129 1 0 1", ...) and a list of texts those commands
// point at by index. The server never interprets a layout beyond the reply
// ids it offers; it wraps each command in "{ " and " }" and sends it in a
// 0xB0. The client answers a button with a 0xB1; a text-entry dialog goes out
// as 0xAB and comes back as 0xAC.
//
// Every gump and text entry sent is remembered for its connection, and a
// reply counts only when it answers one of them (an unasked reply is
// dropped with the connection's one warning).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/CArray.h"

// Gump type of the paperdoll's virtue button: the client sends it without
// ever having been sent a gump, and with only this one button.
constexpr int32_t kVirtueButtonGumpType = 461;
constexpr int32_t kVirtueButtonId = 1;

// A gump compiled once into its own packet image of N bytes (768, 1024, 1536
// or 4096) and sent as often as wanted; only the receiver's serial changes
// between sends. A layout and texts that do not fit N bytes are never sent.
template <uint32_t N>
class cGump {
public:
    using Buffer = CArray<uint8_t, N>;

    cGump(int32_t type, const char* name);
    virtual ~cGump();
    cGump(const cGump&) = delete;
    cGump& operator=(const cGump&) = delete;

    void AddCommand(const std::string& command);
    void AddText(const std::string& text);
    // The holder empties these once compiled (the image stays), or clears the
    // texts to put in new ones before CompileTexts.
    void ClearCommands() { commands_.clear(); }
    void ClearTexts() { texts_.clear(); }

    // Writes the whole packet image at screen position x, y. False (and 'E'
    // naming the gump) when it does not fit; the gump is then not sendable.
    bool Compile(int32_t x, int32_t y);
    // Writes the text section anew after the compiled layout; the same check.
    bool CompileTexts();
    // Sends the image with the slot's character serial in bytes 3..6 and
    // remembers the gump as open on that connection. False when nothing went out.
    bool Send(int32_t slot);

    uint32_t BufferSize() const { return N; }
    int32_t Type() const { return type_; }
    int32_t CompiledLength() const { return compiledLength_; }
    int32_t TextOffset() const { return textOffset_; }
    const Buffer& Image() const { return *buffer_; }
    const std::vector<std::string>& Commands() const { return commands_; }
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    bool WriteTexts(uint32_t at);

    int32_t type_;
    int32_t compiledLength_ = 0;
    int32_t textOffset_ = 0;
    std::unique_ptr<Buffer> buffer_;
    std::vector<std::string> commands_;  // each already wrapped in "{ " .. " }"
    std::vector<std::string> texts_;
    std::vector<int32_t> replyIds_;      // taken from the layout at compile time
};

extern template class cGump<768>;
extern template class cGump<1024>;
extern template class cGump<1536>;
extern template class cGump<4096>;

// Total 0xB0 length of a layout (commands unwrapped) and texts; 64-bit so
// that an oversized gump is seen as such.
uint64_t GumpPacketLength(std::span<const std::string> lines, std::span<const std::string> texts);
// A packet of this total length goes out whole: its length field holds it
// and the packet builder takes it in one piece.
bool GumpFitsOnePacket(uint64_t length);

// The streamed form: measures the lines and texts, then writes the 0xB0
// straight into the packet builder for one connection (x = y = 0) and
// remembers the gump as open there. A gump longer than the builder can take
// (or than 65535) logs 'E' with `name` and is not sent. False when not sent.
bool SendStreamedGump(int32_t slot, int32_t serial, int32_t type, std::span<const std::string> lines,
                      std::span<const std::string> texts, const char* name);

// The text-entry dialog 0xAB about the object `serial`: `type` is the gump
// type it belongs to, `index` the field asked for; the description says
// "(%i chars max)". Remembered as open on the connection.
bool SendTextEntryGump(int32_t slot, int32_t serial, uint8_t type, uint8_t index, uint16_t maximum,
                       const char* prompt);

// The reply id a layout command offers: the last number of a "button",
// "radio" or "checkbox" command. False for other commands.
bool OfferedReplyId(const std::string& command, int32_t* id);

// Remembers a gump or text entry as open on the connection (the senders above
// call these; so may a sender of its own).
void RememberGump(int32_t slot, int32_t type, int32_t serial, std::vector<int32_t> replyIds);
void RememberTextEntry(int32_t slot, int32_t serial, uint8_t type, uint8_t index);

// A 0xB1 as far as it was received: a switch the packet does not hold counts
// as none.
struct GumpReplyPacket {
    int32_t serial = 0;
    int32_t type = 0;
    int32_t button = 0;
    uint32_t switchCount = 0;
    bool hasSwitch = false;
    int32_t firstSwitch = 0;  // 0 when there is none
};
// False when the packet is too short to hold serial, type and button.
bool ReadGumpReply(const uint8_t* packet, uint32_t length, GumpReplyPacket* out);
// True when an open gump of the reply's type and serial offers its button
// (0, the close, always) and its first switch; that gump is then closed.
// The virtue button needs no open gump but answers only its own button.
// Otherwise `why` says what failed.
bool AcceptGumpReply(int32_t slot, const GumpReplyPacket& reply, const char** why);

// A 0xAC; the text ends at its zero, its length or the packet, whichever comes first.
struct TextEntryReplyPacket {
    int32_t serial = 0;
    uint8_t type = 0;
    uint8_t index = 0;
    bool ok = false;
    std::string text;
};
bool ReadTextEntryReply(const uint8_t* packet, uint32_t length, TextEntryReplyPacket* out);
// True when a text entry of the reply's serial, type and index is open; it is then closed.
bool AcceptTextEntryReply(int32_t slot, const TextEntryReplyPacket& reply);
