/*
 * Serves the character selection screen: it deletes a character of the slot's account and sends
 * the refreshed list, or answers with a refusal reason. HandleDeleteCharacter picks the character
 * by its index in AccountCharacters order, the same call that fills the list in
 * SendCharListUpdate, so both must keep asking with the same arguments.
 */
#include "net/chardelete.h"

#include <cstring>

#include "core/SrvParms.h"
#include "core/accounts.h"
#include "core/clock.h"
#include "core/globalstate.h"
#include "net/login.h"
#include "net/packetbuilder.h"
#include "server/newchar.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

constexpr uint8_t kRefusedInWorld = 2;
constexpr uint8_t kRefusedTooYoung = 3;
constexpr int32_t kMinAgeDays = 7;

void RefuseDeletion(int32_t slot, uint8_t reason) {
    const uint8_t reasonByte = reason;
    packetBuilder.StartPacketConstruction(0x85, 2);
    packetBuilder.AddPacketData(&reasonByte, 1);
    packetBuilder.finishpacket(slot);
}

}  // namespace

void SendCharListUpdate(int32_t slot, int32_t account) {
    cCharacter* chars[kMaxCharsPerAccount] = {};
    const int32_t all = AccountCharacters(account, false, chars, kMaxCharsPerAccount);
    const int32_t n = all < kMaxCharsPerAccount ? all : kMaxCharsPerAccount;
    // One count byte and five 60-byte entries; with the id and two length bytes that makes 304.
    // Entry i starts at 1 + 60 * i, so the third name is at 121. Bytes after a name stay zero.
    uint8_t body[301] = {};
    body[0] = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) memcpy(body + 1 + 60 * i, chars[i]->name, strnlen(chars[i]->name, 30));
    packetBuilder.StartPacketConstruction(0x86, 304);
    packetBuilder.AddPacketData(body, sizeof body);
    packetBuilder.finishpacket(slot);
}

void HandleDeleteCharacter(int32_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    const int32_t account = acctno[s];
    if (account == -1 || charManager == nullptr) return;
    const uint8_t wanted = buffer[s][34];
    // The index is one byte, so 256 places cover 0 to 255.
    cCharacter* chars[256] = {};
    const int32_t count = AccountCharacters(account, false, chars, 256);
    if (wanted >= count) return;
    cCharacter* ch = chars[wanted];
    // A character someone plays, or that waits out its logout, stays.
    if (CharacterInWorld(ch)) {
        RefuseDeletion(slot, kRefusedInWorld);
        return;
    }
    // A character created on day 100 is refused through day 107 and can go from day 108.
    if (srvParms.CHECKCHAR_AGE && ch->creationDay + kMinAgeDays >= GetDayNumber()) {
        RefuseDeletion(slot, kRefusedTooYoung);
        return;
    }
    if (accountManager != nullptr) accountManager->RemovePlayerToAccountShadow(ch);
    if (charManager != nullptr) charManager->DeleteChar(ch);
    SendCharListUpdate(slot, account);
}
