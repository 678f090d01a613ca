// Showing a spellbook to its owner: the new-style content packet of the
// three kinds, or the old style, a container of one scroll per magery spell.
#include <cstring>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "magic/spellmanager.h"
#include "net/SndPkg.h"
#include "net/itempackets.h"
#include "net/packetbuilder.h"
#include "net/statuspackets.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/pointer.h"

namespace {

constexpr const char* kNotAtHand =
    "In order to open spellbook, it must be equipped in your hand or in the first layer of your backpack.";
// Both tables are indexed by the kind of book, so their rows must stay in the same order as the
// kinds.
constexpr uint16_t kBookGraphics[3] = {0x0EFA, 0x2253, 0x2252};
constexpr uint16_t kFirstSpells[3] = {1, 101, 201};
constexpr int32_t kOldStyleSpells = 64;
constexpr uint32_t kOldStyleEntry = 19;

// Packet fields go out with the high byte first: 0x1F2E becomes 0x1F, 0x2E.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Least significant byte first, whatever the machine's own order.
void PutLittle32(uint8_t* p, uint32_t v) {
    // 0x01020304 is written as 04 03 02 01, the reverse of Put32.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The book given, else the one the packet being served names, else the
// character's own book of that kind.
cWorldItem* BookFor(cCharacter* character, int32_t slot, cWorldItem* book, int32_t kind) {
    if (book != nullptr) return book;
    // Byte 0 of the packet is its id, so the serial is read from byte 1. A character without a
    // connection has no packet to look at.
    if (slot >= 0) book = FindItemBySerialBytes(buffer[static_cast<uint32_t>(slot)].Data() + 1);
    if (book == nullptr) book = FindSpellbook(character, kind);
    return book;
}

// A character without a backpack may open only a book it wears.
bool AtHand(const cCharacter* character, const cWorldItem* book, bool directly) {
    // A missing book counts as out of reach, so callers need no null test of their own before
    // using the book.
    if (book == nullptr) return false;
    if (character->IsWearing(book)) return true;
    const cWorldItem* pack = character->GetBackpack();
    if (pack == nullptr) return false;
    // With directly set, a book inside a bag in the backpack is refused; otherwise any depth will
    // do.
    return directly ? pack->ContainsDirectly(book) : pack->Contains(book);
}

void ShowBookOpen(int32_t slot, cWorldItem* book) {
    // The book goes out before the packet that opens it, so the client knows the item; one worn on
    // layer 1 is not sent again.
    if (book->layer != 1) SendItem(slot, book);
    uint8_t open[6];
    Put32(open, static_cast<uint32_t>(book->serial));
    Put16(open + 4, 0xFFFF);
    // The length of 7 is the id plus the six bytes of open.
    packetBuilder.StartPacketConstruction(0x24, 7);
    packetBuilder.AddPacketData(open, sizeof open);
    packetBuilder.finishpacket(slot);
}

}  // namespace

void cSpellManager::OpenSpellbook(cCharacter* character, cWorldItem* book, int32_t kind) {
    if (character == nullptr) return;
    const int32_t slot = character->GetSocket();
    // Outside this mode the content packet is not used: magery books go to the old container style
    // and the other kinds are refused.
    if (srvParms.AOSMODE == 0) {
        if (kind == kMageryBook) {
            OpenSpellbookAsContainer(character, book);
        } else {
            SysMessage(slot, "Server must run in AOS mode to open this spellbook");
        }
        return;
    }
    book = BookFor(character, slot, book, kind);
    if (!AtHand(character, book, false)) {
        SysMessage(slot, kNotAtHand);
        return;
    }
    ShowBookOpen(slot, book);
    // A kind outside the known range uses row 0, so the tables are never read past their end.
    const uint32_t k = kind >= kMageryBook && kind <= kChivalryBook ? static_cast<uint32_t>(kind) : 0u;
    // After the id and length the builder writes.
    uint8_t body[20];
    Put16(body, 0x001B);
    Put16(body + 2, 0x0001);
    Put32(body + 4, static_cast<uint32_t>(book->serial));
    Put16(body + 8, kBookGraphics[k]);
    Put16(body + 10, kFirstSpells[k]);
    // These two words go low byte first, unlike the fields above them.
    PutLittle32(body + 12, book->GetMore());
    PutLittle32(body + 16, book->GetMoreB());
    if (kind == kChivalryBook) StatusWindow(slot, character, 4);
    // 0x17 is 23: one byte of id, two of length and the 20 of body.
    packetBuilder.StartPacketConstruction(0xBF, 0x17);
    packetBuilder.AddPacketData(body, sizeof body);
    packetBuilder.finishpacket(slot);
}

void cSpellManager::OpenSpellbookAsContainer(cCharacter* character, cWorldItem* book) {
    if (character == nullptr) return;
    const int32_t slot = character->GetSocket();
    book = BookFor(character, slot, book, kMageryBook);
    if (!AtHand(character, book, true)) {
        SysMessage(slot, kNotAtHand);
        return;
    }
    ShowBookOpen(slot, book);
    // Indexed by the spell number itself, 1 to 64, so element 0 stays unused.
    bool known[70] = {};
    int32_t count = 0;
    // The spells are counted in a pass of their own because the packet's length and count go out
    // ahead of the entries.
    for (int32_t s = 1; s <= kOldStyleSpells; ++s) {
        const cSpell* spell = FindSpell(s);
        if (spell != nullptr && spell->IsInSpellbook(book)) {
            known[s] = true;
            ++count;
        }
    }
    // An empty book has been opened by now and needs no content packet.
    if (count == 0) return;
    // The 5 is id, length and count; ten spells make 5 + 19 * 10 = 195 bytes.
    const uint32_t length = 5 + kOldStyleEntry * static_cast<uint32_t>(count);
    uint8_t head[2];
    Put16(head, static_cast<uint32_t>(count));
    packetBuilder.StartPacketConstruction(0x3C, static_cast<uint16_t>(length));
    packetBuilder.AddPacketData(head, sizeof head);
    for (int32_t s = 1; s <= kOldStyleSpells; ++s) {
        if (!known[s]) continue;
        // Zeroed first, since several bytes are never set below. Bytes 0 to 3 form a made-up
        // serial that differs per spell: spell 5 gets 0x41000005.
        uint8_t e[kOldStyleEntry] = {};
        e[0] = 0x41;
        e[3] = static_cast<uint8_t>(s);
        Put16(e + 4, 0x1F2E);
        // The scrolls share one graphic, so this number is what tells the spells apart.
        Put16(e + 7, static_cast<uint32_t>(s));
        Put16(e + 9, 0x0048);
        Put16(e + 11, 0x007D);
        Put32(e + 13, static_cast<uint32_t>(book->serial));
        packetBuilder.AddPacketData(e, sizeof e);
    }
    packetBuilder.finishpacket(slot);
}
