/*
 * Writes item-list menus as 0x7C packets and checks replies against what was sent. SendMenu builds
 * an image from a title and entries, and SendMenuImage checks an image, passes it to the packet
 * builder and has RememberMenu note it for the connection. AcceptMenuReply later looks for that
 * note and removes it, so each showing can be answered once. The notes are kept in openMenus,
 * ordered from oldest to newest.
 */
#include "interact/menupacket.h"

#include <algorithm>

#include "core/globalstate.h"
#include "core/log.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

constexpr uint32_t kMaxPacket = 65535;
constexpr uint32_t kHeadBytes = 11;  // id, length, serial, menu id, title length, entry count

bool SlotInRange(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kSlotCount); }

// Indexes currchar directly, so the caller must have checked the slot's range.
cCharacter* SlotChar(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

// At most 65535, the largest value the two-byte length field holds, and always one byte below the
// builder's capacity.
uint32_t PacketLimit() { return std::min<uint32_t>(kMaxPacket, packetBuilder.capacity - 1); }

}  // namespace

int32_t SendMenu(int32_t slot, uint16_t id, const std::string& title, const std::vector<MenuEntry>& entries,
                 uint32_t maxEntries) {
    if (!SlotInRange(slot)) return -1;
    const cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) return -1;
    const size_t titleLength = std::min(title.size(), kMenuTextMax);
    const uint32_t limit = PacketLimit();
    uint32_t length = kHeadBytes + static_cast<uint32_t>(titleLength);
    uint32_t count = 0;
    // Measures first, so that the buffer is allocated once at its final size. Only whole entries
    // are taken: a title of 4 and one text of 3 characters give 11 + 4 + 5 + 3 = 23 bytes. The
    // writing loop below must cut the texts in the same way or it would run past the buffer.
    for (const MenuEntry& e : entries) {
        if (count >= maxEntries || count >= kMenuEntriesMax) break;
        const uint32_t add = 5 + static_cast<uint32_t>(std::min(e.text.size(), kMenuTextMax));
        if (length + add > limit) break;
        length += add;
        ++count;
    }
    std::vector<uint8_t> p(length, 0);
    p[0] = 0x7C;
    p[1] = static_cast<uint8_t>(length >> 8);
    p[2] = static_cast<uint8_t>(length);
    WriteU32BE(static_cast<uint32_t>(ch->serial), p.data() + 3);
    p[7] = static_cast<uint8_t>(id >> 8);
    p[8] = static_cast<uint8_t>(id);
    p[9] = static_cast<uint8_t>(titleLength);
    std::copy_n(title.data(), titleLength, p.begin() + 10);
    size_t at = 10 + titleLength;
    p[at++] = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const MenuEntry& e = entries[i];
        const size_t n = std::min(e.text.size(), kMenuTextMax);
        p[at] = static_cast<uint8_t>(e.model >> 8);
        p[at + 1] = static_cast<uint8_t>(e.model);
        p[at + 4] = static_cast<uint8_t>(n);
        std::copy_n(e.text.data(), n, p.begin() + static_cast<std::ptrdiff_t>(at + 5));
        at += 5 + n;
    }
    if (!SendMenuImage(slot, p.data(), length)) return -1;
    return static_cast<int32_t>(count);
}

bool SendMenuImage(int32_t slot, const uint8_t* image, uint32_t length) {
    if (!SlotInRange(slot) || image == nullptr || length < kHeadBytes || image[0] != 0x7C) return false;
    const uint32_t titleLength = image[9];
    // The entry count sits right behind the title and must lie inside the image: a title of 5 puts
    // it at byte 15, so at least 16 bytes are needed.
    if (10 + titleLength >= length || length > PacketLimit()) {
        LOG('E', "menu of %u bytes for slot %i is malformed or too long: not sent\n", length, slot);
        return false;
    }
    const uint16_t id = static_cast<uint16_t>(image[7] << 8 | image[8]);
    const int32_t count = image[10 + titleLength];
    packetBuilder.StartPacketConstruction(0x7C, static_cast<uint16_t>(length));
    if (!packetBuilder.open) return false;
    // The first three bytes are skipped because the packet id and length were already given to
    // StartPacketConstruction.
    packetBuilder.AddPacketData(image + 3, static_cast<uint16_t>(length - 3));
    packetBuilder.finishpacket(slot);
    RememberMenu(slot, id, count);
    return true;
}

void RememberMenu(int32_t slot, uint16_t id, int32_t count) {
    if (!SlotInRange(slot)) return;
    OpenMenus& open = openMenus[static_cast<uint32_t>(slot)];
    // When the list is full the oldest menu is dropped, and a reply to it is no longer accepted.
    if (open.count >= kOpenMenusPerSlot) {
        std::move(open.menus + 1, open.menus + kOpenMenusPerSlot, open.menus);
        open.count = kOpenMenusPerSlot - 1;
    }
    open.menus[open.count++] = OpenMenu{id, count};
}

bool AcceptMenuReply(int32_t slot, uint16_t id, uint16_t choice) {
    if (!SlotInRange(slot)) return false;
    OpenMenus& open = openMenus[static_cast<uint32_t>(slot)];
    // The newest first: a menu sent twice is answered for its last showing.
    for (uint32_t i = open.count; i-- > 0;) {
        const OpenMenu& m = open.menus[i];
        if (m.id != id) continue;
        // A choice beyond the count is refused, but the menu stays remembered and can still be
        // answered.
        if (choice > m.count) return false;
        // Closing the gap keeps the order by age, which the search from the back and the dropping
        // of the oldest both rely on.
        std::move(open.menus + i + 1, open.menus + open.count, open.menus + i);
        --open.count;
        open.menus[open.count] = OpenMenu{};
        return true;
    }
    return false;
}
