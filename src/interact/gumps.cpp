/*
 * Builds gump packets (0xB0) and text entry packets (0xAB), sends them through packetBuilder, and
 * checks the client's replies against what was sent. A compiled gump keeps its packet in a fixed
 * buffer that can be sent again, while a streamed gump is measured first and then written piece by
 * piece. Both paths end in RememberGump, which stores type, serial and offered ids in openGumps
 * for the slot; text entries go to openTextEntries the same way. A reply is first parsed by a Read
 * function and then matched by an Accept function, which removes the entry it matched, so one
 * showing answers one reply.
 */
#include "interact/cGumps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/globalstate.h"
#include "core/log.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

constexpr uint32_t kHeaderBytes = 21;  // id, length, serial, type, x, y, layout length
// The packet's length field has 16 bits, so a longer packet could not state its own size.
constexpr uint64_t kMaxPacket = 65535;

void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// Each text costs a 2-byte count plus 2 bytes a character: "Yes" and an empty text give 3 + 8 + 2
// = 13. The sum is 64-bit so that callers can compare it with their limit before anything is
// narrowed to 16 or 32 bits.
uint64_t TextSectionLength(std::span<const std::string> texts) {
    uint64_t n = 3;  // the layout's NUL and the text count
    for (const std::string& t : texts) n += 2 + 2 * static_cast<uint64_t>(t.size());
    return n;
}

// A text as the client reads it: its character count, then each 8-bit
// character widened to 16 bits.
void EncodeText(const std::string& text, uint8_t* out) {
    // The count is cut to 16 bits here; it holds because callers measure the whole packet before
    // they encode. The output needs 2 + 2 * size bytes.
    Put16(out, static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 + 2 * i] = 0;
        out[3 + 2 * i] = static_cast<uint8_t>(text[i]);
    }
}

bool SlotInRange(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

// A packet the builder can take in one piece and code for a game connection.
bool FitsOnePacket(uint64_t length) { return length <= kMaxPacket && length < packetBuilder.capacity; }

// Gathers the ids a reply may carry. With wrapped set, the "{ " and " }" that AddCommand put on
// are cut off first, 4 characters in all; streamed lines come without them. Order and duplicates
// are left as found, since RememberGump sorts them.
std::vector<int32_t> ReplyIdsOf(std::span<const std::string> lines, bool wrapped) {
    std::vector<int32_t> ids;
    for (const std::string& line : lines) {
        int32_t id = 0;
        const bool found = wrapped && line.size() >= 4 ? OfferedReplyId(line.substr(2, line.size() - 4), &id)
                                                       : OfferedReplyId(line, &id);
        if (found) ids.push_back(id);
    }
    return ids;
}

// The binary search relies on replyIds being sorted, which RememberGump sees to when it stores the
// entry.
bool Offers(const OpenGump& gump, int32_t id) {
    return std::binary_search(gump.replyIds.begin(), gump.replyIds.end(), id);
}

}  // namespace

// ---- compiled gumps ----

template <uint32_t N>
cGump<N>::cGump(int32_t type, const char* name) : type_(type), buffer_(std::make_unique<Buffer>(name)) {
    // The type set here stays the same for every compile and send. Position, layout and texts are
    // filled in by Compile, and the serial only by Send.
    memset(buffer_->Data(), 0, N);
    (*buffer_)[0] = 0xB0;
    WriteU32BE(static_cast<uint32_t>(type), buffer_->Data() + 7);
}

template <uint32_t N>
cGump<N>::~cGump() = default;

template <uint32_t N>
void cGump<N>::AddCommand(const std::string& command) {
    // The braces and blanks are part of the stored command, so Compile can copy it unchanged and
    // count its plain size. ReplyIdsOf has to strip exactly these 4 characters again.
    commands_.push_back("{ " + command + " }");
}

template <uint32_t N>
void cGump<N>::AddText(const std::string& text) {
    texts_.push_back(text);
}

template <uint32_t N>
bool cGump<N>::Compile(int32_t x, int32_t y) {
    // Measures everything before writing, so the copies below cannot run past the N bytes of the
    // buffer. With the single command "page 0", stored as 10 characters, and no texts, the total
    // is 21 + 10 + 3 = 34.
    uint64_t layout = 0;
    for (const std::string& c : commands_) layout += c.size();
    const uint64_t total = kHeaderBytes + layout + TextSectionLength(texts_);
    if (total > N) {
        LOG('E', "gump \"%s\" needs %llu bytes and does not fit its %u: it is not sent\n", buffer_->Name().c_str(),
            static_cast<unsigned long long>(total), N);
        // A zero length makes Send refuse, and a zero offset makes CompileTexts refuse, so an
        // earlier successful compile cannot be sent by mistake after this failure.
        compiledLength_ = 0;
        textOffset_ = 0;
        return false;
    }
    uint8_t* b = buffer_->Data();
    WriteU32BE(static_cast<uint32_t>(x), b + 11);
    WriteU32BE(static_cast<uint32_t>(y), b + 15);
    uint32_t at = kHeaderBytes;
    for (const std::string& c : commands_) {
        memcpy(b + at, c.data(), c.size());
        at += static_cast<uint32_t>(c.size());
    }
    // The extra 1 counts the NUL that WriteTexts puts right after the layout: a 10-character
    // layout is stated as 11.
    Put16(b + 19, at - kHeaderBytes + 1);
    // Kept so that CompileTexts can rewrite the texts behind an unchanged layout.
    textOffset_ = static_cast<int32_t>(at);
    replyIds_ = ReplyIdsOf(commands_, true);
    return WriteTexts(at);
}

template <uint32_t N>
bool cGump<N>::CompileTexts() {
    // Needs a successful Compile first. A real offset is at least the 21 header bytes, so 0 can
    // stand for no layout. Only the texts are written again: position, commands and reply ids stay
    // as the last Compile left them.
    if (textOffset_ == 0) {
        LOG('E', "gump \"%s\" has no compiled layout to put its texts after: it is not sent\n",
            buffer_->Name().c_str());
        compiledLength_ = 0;
        return false;
    }
    const uint64_t total = static_cast<uint64_t>(textOffset_) + TextSectionLength(texts_);
    if (total > N) {
        LOG('E', "gump \"%s\" needs %llu bytes and does not fit its %u: it is not sent\n", buffer_->Name().c_str(),
            static_cast<unsigned long long>(total), N);
        // Only the length is cleared. textOffset_ still points behind a valid layout, so the texts
        // can be compiled again without a new Compile.
        compiledLength_ = 0;
        return false;
    }
    return WriteTexts(static_cast<uint32_t>(textOffset_));
}

// The caller has checked that the text section fits.
template <uint32_t N>
bool cGump<N>::WriteTexts(uint32_t at) {
    uint8_t* b = buffer_->Data();
    b[at] = 0;
    Put16(b + at + 1, static_cast<uint32_t>(texts_.size()));
    at += 3;
    for (const std::string& t : texts_) {
        EncodeText(t, b + at);
        at += 2 + 2 * static_cast<uint32_t>(t.size());
    }
    // The position after the last text is also the length of the whole packet, because offsets
    // count from the packet's first byte.
    compiledLength_ = static_cast<int32_t>(at);
    Put16(b + 1, at);
    return true;
}

template <uint32_t N>
bool cGump<N>::Send(int32_t slot) {
    if (!SlotInRange(slot)) {
        LOG('E', "gump \"%s\" for bad slot %i not sent\n", buffer_->Name().c_str(), slot);
        return false;
    }
    // The slot must be checked before this line, as it indexes currchar directly.
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", index);
        return false;
    }
    if (compiledLength_ == 0) {
        LOG('E', "gump \"%s\" is not compiled or does not fit its %u bytes: not sent\n", buffer_->Name().c_str(), N);
        return false;
    }
    // The serial belongs to the receiving character and is written at each send, so one compiled
    // gump can go to different slots in turn.
    WriteU32BE(static_cast<uint32_t>(ch->serial), buffer_->Data() + 3);
    packetBuilder.StartPacketConstruction(0xB0, static_cast<uint16_t>(compiledLength_));
    if (!packetBuilder.open) return false;
    // The id and length were handed to StartPacketConstruction, so the data starts at byte 3 and
    // is 3 bytes shorter.
    packetBuilder.AddPacketData(buffer_->Data() + 3, static_cast<uint16_t>(compiledLength_ - 3));
    packetBuilder.finishpacket(slot);
    // Reached only once the packet has been built, so a refused send leaves nothing open that
    // could be answered. The ids are passed as a copy, and the gump keeps its own for the next
    // send.
    RememberGump(slot, type_, ch->serial, replyIds_);
    return true;
}

// The member templates are defined in this source file, so a gump size used elsewhere has to be
// instantiated here or it will not link.
template class cGump<768>;
template class cGump<1024>;
template class cGump<1536>;
template class cGump<4096>;

// ---- streamed gumps ----

bool GumpFitsOnePacket(uint64_t length) { return FitsOnePacket(length); }

uint64_t GumpPacketLength(std::span<const std::string> lines, std::span<const std::string> texts) {
    uint64_t n = kHeaderBytes;
    // The 4 bytes are the "{ " and " }" that SendStreamedGump wraps around each line; the two must
    // change together.
    for (const std::string& line : lines) n += line.size() + 4;
    return n + TextSectionLength(texts);
}

bool SendStreamedGump(int32_t slot, int32_t serial, int32_t type, std::span<const std::string> lines,
                      std::span<const std::string> texts, const char* name) {
    // One measure for both passes: the spans cannot change in between.
    const uint64_t total = GumpPacketLength(lines, texts);
    if (!FitsOnePacket(total)) {
        LOG('E', "gump \"%s\" needs %llu bytes, more than one packet takes: it is not sent\n", name,
            static_cast<unsigned long long>(total));
        return false;
    }
    // Takes the layout back out of the total and adds 1 for its NUL. For the one line "page 0"
    // that is 34 - 21 - 3 + 1 = 11.
    const uint64_t layoutLength = total - kHeaderBytes - TextSectionLength(texts) + 1;
    // These are packet bytes 3 to 20, so each offset is 3 less than in Compile. Bytes 8 to 15 are
    // the x and y position and stay zero.
    uint8_t header[18] = {};
    WriteU32BE(static_cast<uint32_t>(serial), header);
    WriteU32BE(static_cast<uint32_t>(type), header + 4);
    Put16(header + 16, static_cast<uint32_t>(layoutLength));
    packetBuilder.StartPacketConstruction(0xB0, static_cast<uint16_t>(total));
    if (!packetBuilder.open) return false;
    packetBuilder.AddPacketData(header, sizeof header);
    std::string wrapped;
    for (const std::string& line : lines) {
        wrapped.assign("{ ").append(line).append(" }");
        packetBuilder.AddPacketData(wrapped.data(), static_cast<uint16_t>(wrapped.size()));
    }
    // The first byte is the NUL that ends the layout, already counted in layoutLength; the other
    // two hold the number of texts.
    uint8_t count[3] = {0, 0, 0};
    Put16(count + 1, static_cast<uint32_t>(texts.size()));
    packetBuilder.AddPacketData(count, sizeof count);
    std::vector<uint8_t> encoded;
    for (const std::string& t : texts) {
        encoded.resize(2 + 2 * t.size());
        EncodeText(t, encoded.data());
        packetBuilder.AddPacketData(encoded.data(), static_cast<uint16_t>(encoded.size()));
    }
    packetBuilder.finishpacket(slot);
    RememberGump(slot, type, serial, ReplyIdsOf(lines, false));
    return true;
}

// ---- text entry ----

bool SendTextEntryGump(int32_t slot, int32_t serial, uint8_t type, uint8_t index, uint16_t maximum,
                       const char* prompt) {
    // An empty prompt still sends its NUL, so n is then 1.
    if (prompt == nullptr) prompt = "";
    char description[32];
    snprintf(description, sizeof description, "(%i chars max)", maximum);
    const size_t n = strlen(prompt) + 1;
    const size_t m = strlen(description) + 1;
    // The 19 fixed bytes are id, length, serial, type, index, both string lengths, the cancel and
    // style bytes and the maximum. The prompt "Name" with a maximum of 30 gives 19 + 5 + 15 = 39,
    // both strings counted with their NUL.
    const uint64_t total = 19 + static_cast<uint64_t>(n) + m;
    if (!FitsOnePacket(total)) {
        LOG('E', "text entry of type %u needs %llu bytes, more than one packet takes: it is not sent\n", type,
            static_cast<unsigned long long>(total));
        return false;
    }
    std::vector<uint8_t> body(total - 3, 0);
    uint8_t* b = body.data();
    WriteU32BE(static_cast<uint32_t>(serial), b);
    b[4] = type;
    b[5] = index;
    Put16(b + 6, static_cast<uint32_t>(n));
    memcpy(b + 8, prompt, n);
    // From here on offsets count from the end of the prompt, whose length varies.
    b += 8 + n;
    b[0] = 1;  // a cancel button
    b[1] = 1;  // free text
    WriteU32BE(maximum, b + 2);
    Put16(b + 6, static_cast<uint32_t>(m));
    memcpy(b + 8, description, m);
    packetBuilder.StartPacketConstruction(0xAB, static_cast<uint16_t>(total));
    if (!packetBuilder.open) return false;
    packetBuilder.AddPacketData(body.data(), static_cast<uint16_t>(body.size()));
    packetBuilder.finishpacket(slot);
    RememberTextEntry(slot, serial, type, index);
    return true;
}

// ---- what a connection has open ----

bool OfferedReplyId(const std::string& command, int32_t* id) {
    // The first word decides whether the command offers an id, whatever its case, and the last
    // word is that id: "button 10 20 1 2 1 0 7" gives 7. On false, *id is left untouched.
    static const char* const kWords[] = {"button", "radio", "checkbox"};
    const char* const blanks = " \t";
    const size_t wordStart = command.find_first_not_of(blanks);
    if (wordStart == std::string::npos) return false;
    const size_t wordEnd = std::min(command.find_first_of(blanks, wordStart), command.size());
    const std::string word = command.substr(wordStart, wordEnd - wordStart);
    bool known = false;
    for (const char* w : kWords)
        if (strcasecmp(word.c_str(), w) == 0) known = true;
    if (!known) return false;
    const size_t lastEnd = command.find_last_not_of(blanks);
    // Catches a command word with nothing behind it: for "button" wordEnd is 6 and lastEnd is 5.
    // Past this check a blank lies before the last word, so the search for its start succeeds.
    if (lastEnd <= wordEnd || lastEnd == std::string::npos) return false;
    const size_t lastStart = command.find_last_of(blanks, lastEnd) + 1;
    size_t at = lastStart;
    const bool negative = command[at] == '-';
    if (negative) ++at;
    // The client reads a 32-bit id; anything longer is no id.
    if (at > lastEnd || lastEnd - at + 1 > 10) return false;
    uint64_t value = 0;
    for (; at <= lastEnd; ++at) {
        const char c = command[at];
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    // Signed and unsigned spellings of the same 32 bits become one id: "-1" and "4294967295" both
    // give -1. ReadGumpReply casts the client's value the same way, so the two compare equal.
    const uint32_t bits = static_cast<uint32_t>(negative ? (0 - value) : value);
    *id = static_cast<int32_t>(bits);
    return true;
}

// Entries are kept oldest first in the first count places. When the slot is full the oldest is
// dropped by shifting the rest down one, and a reply to that gump is refused from then on.
void RememberGump(int32_t slot, int32_t type, int32_t serial, std::vector<int32_t> replyIds) {
    if (!SlotInRange(slot)) return;
    OpenGumps& open = openGumps[static_cast<uint32_t>(slot)];
    if (open.count >= kOpenGumpsPerSlot) {
        std::move(open.gumps + 1, open.gumps + kOpenGumpsPerSlot, open.gumps);
        open.count = kOpenGumpsPerSlot - 1;
    }
    // Offers searches this list by halving, so it must be sorted before it is stored.
    std::sort(replyIds.begin(), replyIds.end());
    replyIds.erase(std::unique(replyIds.begin(), replyIds.end()), replyIds.end());
    open.gumps[open.count++] = OpenGump{type, serial, std::move(replyIds)};
}

void RememberTextEntry(int32_t slot, int32_t serial, uint8_t type, uint8_t index) {
    if (!SlotInRange(slot)) return;
    OpenTextEntries& open = openTextEntries[static_cast<uint32_t>(slot)];
    // Full lists drop their oldest entry, as in RememberGump.
    if (open.count >= kOpenGumpsPerSlot) {
        std::move(open.entries + 1, open.entries + kOpenGumpsPerSlot, open.entries);
        open.count = kOpenGumpsPerSlot - 1;
    }
    open.entries[open.count++] = OpenTextEntry{serial, type, index};
}

bool ReadGumpReply(const uint8_t* packet, uint32_t length, GumpReplyPacket* out) {
    // 15 bytes reach just past the button. The switch count needs 19 and the first switch 23, so a
    // shorter packet is still read but without those fields. Further switches are not stored.
    if (length < 15) return false;
    *out = GumpReplyPacket{};
    out->serial = static_cast<int32_t>(ReadU32BE(packet + 3));
    out->type = static_cast<int32_t>(ReadU32BE(packet + 7));
    out->button = static_cast<int32_t>(ReadU32BE(packet + 11));
    if (length >= 19) out->switchCount = ReadU32BE(packet + 15);
    if (out->switchCount > 0 && length >= 23) {
        out->hasSwitch = true;
        out->firstSwitch = static_cast<int32_t>(ReadU32BE(packet + 19));
    }
    return true;
}

bool AcceptGumpReply(int32_t slot, const GumpReplyPacket& reply, const char** why) {
    // This type is decided by its button alone, without a look at the slot or at openGumps, and it
    // uses up no entry. In every branch why may be null and is written only on refusal.
    if (reply.type == kVirtueButtonGumpType) {
        if (reply.button == kVirtueButtonId) return true;
        if (why) *why = "the virtue button has no such button";
        return false;
    }
    const char* reason = "no gump of this type and serial is open";
    if (!SlotInRange(slot)) {
        if (why) *why = reason;
        return false;
    }
    OpenGumps& open = openGumps[static_cast<uint32_t>(slot)];
    // The newest first: a gump sent twice is answered for its last showing.
    for (uint32_t i = open.count; i-- > 0;) {
        const OpenGump& g = open.gumps[i];
        if (g.type != reply.type || g.serial != reply.serial) continue;
        // Button 0 is the client closing the gump, so it passes without being among the offered
        // ids.
        if ((reply.button != 0 && !Offers(g, reply.button)) || (reply.hasSwitch && !Offers(g, reply.firstSwitch))) {
            reason = "a button or switch the gump does not offer";
            // An older showing with the same type and serial may have offered other buttons, so
            // the search goes on; the reason is kept in case none fits.
            continue;
        }
        // Closes the gap and keeps the order: with 3 open and i = 1, entry 2 moves to place 1 and
        // place 2 is reset. After the move g no longer names the accepted gump.
        std::move(open.gumps + i + 1, open.gumps + open.count, open.gumps + i);
        --open.count;
        open.gumps[open.count] = OpenGump{};
        return true;
    }
    if (why) *why = reason;
    return false;
}

bool ReadTextEntryReply(const uint8_t* packet, uint32_t length, TextEntryReplyPacket* out) {
    if (length < 12) return false;
    *out = TextEntryReplyPacket{};
    out->serial = static_cast<int32_t>(ReadU32BE(packet + 3));
    out->type = packet[7];
    out->index = packet[8];
    out->ok = packet[9] != 0;
    // The stated text length is capped by the packet's real length: 50 stated in a 20-byte packet
    // ends the read at 20. A NUL ends the text sooner.
    const uint32_t end = std::min<uint32_t>(length, 12u + Get16(packet + 10));
    for (uint32_t at = 12; at < end && packet[at] != 0; ++at) out->text.push_back(static_cast<char>(packet[at]));
    return true;
}

bool AcceptTextEntryReply(int32_t slot, const TextEntryReplyPacket& reply) {
    if (!SlotInRange(slot)) return false;
    OpenTextEntries& open = openTextEntries[static_cast<uint32_t>(slot)];
    for (uint32_t i = open.count; i-- > 0;) {
        const OpenTextEntry& e = open.entries[i];
        // Serial, type and index must all match what SendTextEntryGump remembered. The ok flag is
        // not looked at, so a cancelled entry is used up as well.
        if (e.serial != reply.serial || e.type != reply.type || e.index != reply.index) continue;
        std::move(open.entries + i + 1, open.entries + open.count, open.entries + i);
        --open.count;
        return true;
    }
    return false;
}
