/*
 * Keeps the groups that players form and reports changes to the connected members in 0xBF
 * subcommand 6 packets. PartyCommand checks a received packet's length and hands its fields to the
 * manager, which resolves serials to characters, applies the leader and size rules and edits a
 * party's member list. An invitation is the inviter's serial in the invited character's
 * partyInviter, and a new party comes into being at its first acceptance. Membership is recorded
 * twice, in the serial list and in a priv4 bit; FindParty brings the two into line and purges
 * vanished members, so a lookup can itself end a party.
 */
#include "society/parties.h"

#include <algorithm>
#include <cstdio>

#include "core/globalstate.h"
#include "core/log.h"
#include "gm/targeting.h"
#include "net/SndPkg.h"
#include "net/dispatch.h"
#include "net/entries.h"
#include "net/login.h"
#include "net/packetbuilder.h"
#include "net/prompts.h"
#include "world/chars.h"
#include "world/npcs.h"
#include "world/pointer.h"

cParties* partyManager = nullptr;

namespace {

// Both limits count 16-bit units, not bytes. The longest private text gives a packet of 5 + 1 + 4
// + 188 + 2 = 200 bytes, the longest party text one of 5 + 1 + 4 + 488 + 2 = 500.
constexpr size_t kPrivateTextLimit = 94;
constexpr size_t kPartyTextLimit = 244;

// The range test comes before currchar is indexed. A valid slot without a character is logged and
// gives null, which callers must expect.
cCharacter* SlotCharacter(int32_t slot) {
    if (charManager == nullptr || slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) return nullptr;
    cCharacter* ch = charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
    return ch;
}

// A negative socket means that no client is connected; the message is then dropped.
void Tell(const cCharacter* who, const char* text) {
    const int32_t slot = who->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

// The format must hold exactly one %s. The buffer leaves 96 bytes for the sentence around the
// name, and snprintf cuts off what is longer.
void TellNamed(const cCharacter* who, const char* format, const char* name) {
    char text[kCharNameSize + 96];
    snprintf(text, sizeof text, format, name);
    Tell(who, text);
}

// A party packet: 0xBF, its length, subcommand 6, then the body from [5].
void SendParty(const cCharacter* to, const std::vector<uint8_t>& body) {
    const int32_t slot = to->GetSocket();
    if (slot < 0) return;
    // The 5 counts the command byte, two length bytes and the two subcommand bytes. A list of two
    // members has a body of 1 + 1 + 8 bytes and so a length of 15.
    const uint16_t length = static_cast<uint16_t>(5 + body.size());
    const uint8_t head[2] = {0x00, 0x06};
    packetBuilder.StartPacketConstruction(0xBF, length);
    packetBuilder.AddPacketData(head, 2);
    packetBuilder.AddPacketData(body.data(), static_cast<uint16_t>(body.size()));
    packetBuilder.finishpacket(slot);
}

void Put32(std::vector<uint8_t>& out, int32_t v) {
    uint8_t b[4];
    WriteU32BE(static_cast<uint32_t>(v), b);
    out.insert(out.end(), b, b + 4);
}

void SendText(const cCharacter* to, uint8_t kind, int32_t sender, const std::vector<uint16_t>& text,
              size_t limit) {
    std::vector<uint8_t> body = {kind};
    Put32(body, sender);
    // Longer text is cut without notice to the sender. The zero unit pushed after the loop ends
    // the text for the client and is not counted in the limit.
    const size_t n = std::min(text.size(), limit);
    for (size_t i = 0; i < n; ++i) {
        body.push_back(static_cast<uint8_t>(text[i] >> 8));
        body.push_back(static_cast<uint8_t>(text[i]));
    }
    body.push_back(0);
    body.push_back(0);
    SendParty(to, body);
}

// The loot permission goes together with the membership, so it does not carry over into the next
// party.
void ClearPartyBits(cCharacter* ch) { ch->priv4 = static_cast<uint8_t>(ch->priv4 & ~(kPartyMemberBit | kPartyLootBit)); }

bool IsOnlinePlayer(const cCharacter* ch) { return ch != nullptr && ch->npc == 0 && ch->GetSocket() >= 0; }

}  // namespace

// ---- cParty ----

void cParty::AddMember(cCharacter* character) {
    // Neither duplicates nor the party limit are checked here; Accept does both before it calls.
    if (character == nullptr) return;
    Tell(character, "You have joined the party.");
    // The newcomer is not in the list yet, so this loop reaches the older members alone and he
    // gets just his own line above.
    for (int32_t serial : members_)
        if (const cCharacter* member = FindCharBySerial(serial))
            TellNamed(member, "%s has joined the party.", character->name);
    members_.push_back(character->serial);
    character->priv4 = static_cast<uint8_t>(character->priv4 | kPartyMemberBit);
    SendMemberList();
}

void cParty::SendMemberListTo(const cCharacter* character) const {
    if (character == nullptr) return;
    // The count travels in one byte, which kPartyLimit keeps far from overflowing.
    std::vector<uint8_t> body = {1, static_cast<uint8_t>(members_.size())};
    for (int32_t serial : members_) Put32(body, serial);
    SendParty(character, body);
}

void cParty::SendMemberList() const {
    for (int32_t serial : members_)
        if (const cCharacter* member = FindCharBySerial(serial)) SendMemberListTo(member);
}

// Empties the list but leaves the cParty object in place; DropEmpty deletes it later, so the
// manager must call that after any step that may disband.
void cParty::Disband() {
    for (int32_t serial : members_) {
        cCharacter* member = FindCharBySerial(serial);
        if (member == nullptr) continue;
        // The bits are cleared before the socket test, so that members who are offline lose them
        // too.
        ClearPartyBits(member);
        if (member->GetSocket() < 0) continue;
        // A removal packet with a count of zero and the receiver's own serial tells his client
        // that he has no party left.
        std::vector<uint8_t> body = {2, 0};
        Put32(body, member->serial);
        SendParty(member, body);
        Tell(member, "The party has been disbanded.");
    }
    members_.clear();
}

void cParty::RemoveMember(cCharacter* character) {
    if (character == nullptr) return;
    const int32_t at = FindMember(character);
    if (at < 0) return;
    // A party does not outlive its leader, who stands at index 0, nor shrink to a single member.
    // With three members, the loss of the second or third leaves a party of two; the next loss
    // ends it.
    if (at == 0 || members_.size() == 2) {
        Disband();
        return;
    }
    std::vector<int32_t> remaining;
    for (int32_t serial : members_)
        if (serial != character->serial) remaining.push_back(serial);
    // The body names the one who left first and then those who remain; the count covers the latter
    // alone.
    std::vector<uint8_t> body = {2, static_cast<uint8_t>(remaining.size())};
    Put32(body, character->serial);
    for (int32_t serial : remaining) Put32(body, serial);
    // This walks the old list, so the leaving member also receives the packet. That is why
    // members_ is replaced after the loop.
    for (int32_t serial : members_) {
        const cCharacter* member = FindCharBySerial(serial);
        if (member == nullptr) continue;
        SendParty(member, body);
        if (member == character)
            Tell(member, "You have left the party.");
        else
            TellNamed(member, "%s has left the party.", character->name);
    }
    members_ = remaining;
    ClearPartyBits(character);
}

int32_t cParty::FindMember(const cCharacter* character) const {
    if (character == nullptr) return -1;
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == character->serial) return static_cast<int32_t>(i);
    return -1;
}

void cParty::DropVanished() {
    // The index advances past existing members alone, because an erase moves the next serial into
    // the current place. From A, B, C with B gone, the second pass at index 1 tests C; if C is
    // gone too, the size is 2 by then and the party disbands.
    for (size_t i = 0; i < members_.size();) {
        if (FindCharBySerial(members_[i]) != nullptr) {
            ++i;
            continue;
        }
        LOG('W', "party member %i no longer exists and leaves his party\n", members_[i]);
        if (i == 0 || members_.size() <= 2) {
            Disband();
            return;
        }
        // The serial is copied first, since the erase overwrites or removes its place and the
        // packet still has to name it.
        const int32_t gone = members_[i];
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
        std::vector<uint8_t> body = {2, static_cast<uint8_t>(members_.size())};
        Put32(body, gone);
        for (int32_t serial : members_) Put32(body, serial);
        for (int32_t serial : members_)
            if (const cCharacter* member = FindCharBySerial(serial)) SendParty(member, body);
    }
}

// ---- cParties ----

void cParties::DropEmpty() {
    // Purging comes first because it may empty parties, which the next line then deletes. A cParty
    // pointer to an emptied party is dead after this call, while pointers to the others stay
    // valid, as each party has its own heap object.
    for (auto& party : parties_) party->DropVanished();
    std::erase_if(parties_, [](const std::unique_ptr<cParty>& p) { return p->Size() == 0; });
}

// A plain search without purge or bit changes, which lets the const SameParty use it.
cParty* cParties::Holding(const cCharacter* character) const {
    if (character == nullptr) return nullptr;
    for (const auto& party : parties_)
        if (party->FindMember(character) >= 0) return party.get();
    return nullptr;
}

// The member bit is the gate: without it no list is searched. The purge runs before the search, so
// a returned party has just been rid of vanished members. If none holds the character, the member
// bit is cleared and the loot bit left as it is. Null is accepted and gives null.
cParty* cParties::FindParty(cCharacter* character) {
    if (character == nullptr || (character->priv4 & kPartyMemberBit) == 0) return nullptr;
    DropEmpty();
    if (cParty* party = Holding(character)) return party;
    character->priv4 = static_cast<uint8_t>(character->priv4 & ~kPartyMemberBit);
    return nullptr;
}

// The size test guards the access to the first member, who is the leader by position alone.
bool cParties::IsLeader(const cCharacter* character, const cParty* party) const {
    return character != nullptr && party != nullptr && party->Size() > 0 && party->Members()[0] == character->serial;
}

bool cParties::SameParty(const cCharacter* first, const cCharacter* second) const {
    if (first == nullptr || second == nullptr) return false;
    // Two bit tests refuse non-members before any list is searched. Unlike FindParty, this changes
    // nothing.
    if ((first->priv4 & kPartyMemberBit) == 0 || (second->priv4 & kPartyMemberBit) == 0) return false;
    const cParty* party = Holding(first);
    return party != nullptr && party->FindMember(second) >= 0;
}

void cParties::AddRequest(int32_t slot) {
    cCharacter* player = SlotCharacter(slot);
    if (player == nullptr) return;
    const cParty* party = FindParty(player);
    // A player without a party may invite as well; he becomes leader when the first invitation is
    // accepted. The chosen character comes back through the target callback to InviteTarget.
    if (party == nullptr || IsLeader(player, party))
        TargetCursor(slot, kPartyAddTarget, "Select player to add to party.");
    else
        SysMessage(slot, "You are not the leader of that party");
}

void cParties::InviteTarget(int32_t slot, int32_t serial) {
    cCharacter* inviter = SlotCharacter(slot);
    if (inviter == nullptr) return;
    const cParty* party = FindParty(inviter);
    // Refuses at ten members. Accept tests the size again, because several invitations can be open
    // at once and the party may fill up meanwhile.
    if (party != nullptr && party->Size() > kPartyLimit - 1) {
        SysMessage(slot, "Your party is already full.");
        return;
    }
    cCharacter* target = FindCharBySerial(serial);
    if (target == nullptr) return;
    if (target == inviter) {
        SysMessage(slot, "You're already the life of your own party!");
        return;
    }
    if (FindParty(target) != nullptr) {
        SysMessage(slot, "That person is already in a party.");
        return;
    }
    // One invitation is remembered per character. A later one overwrites it, after which the
    // earlier inviter's serial no longer matches in Accept or Decline.
    target->partyInviter = inviter->serial;
    std::vector<uint8_t> body = {7};
    Put32(body, inviter->serial);
    SendParty(target, body);
    TellNamed(target, "%s has asked you to join his party.  Type /accept or /decline.", inviter->name);
}

void cParties::RemoveRequest(int32_t slot, int32_t serial) {
    // A zero serial names nobody, so a cursor is opened and the choice arrives later through
    // RemoveTarget.
    if (serial == 0) {
        TargetCursor(slot, kPartyRemoveTarget, "Select player to remove from the party.");
        return;
    }
    Remove(slot, serial);
}

void cParties::RemoveTarget(int32_t slot, int32_t serial) { Remove(slot, serial); }

void cParties::Remove(int32_t slot, int32_t serial) {
    cCharacter* requester = SlotCharacter(slot);
    cCharacter* leaving = FindCharBySerial(serial);
    if (requester == nullptr || leaving == nullptr) return;
    // The party is looked up from the one leaving, not from the requester, so that the leader of a
    // different party fails the test below. Removing oneself needs no leadership.
    cParty* party = FindParty(leaving);
    if (party == nullptr) return;
    if (leaving != requester && !IsLeader(requester, party)) return;
    party->RemoveMember(leaving);
    // Deletes the party if the removal disbanded it; the pointer above must not be used after
    // this.
    DropEmpty();
}

void cParties::TellMember(int32_t slot, int32_t serial, const std::vector<uint16_t>& text) {
    cCharacter* sender = SlotCharacter(slot);
    // FindParty returns null for a null sender, so the test below covers that case too.
    const cParty* party = FindParty(sender);
    if (party == nullptr) return;
    const cCharacter* receiver = FindCharBySerial(serial);
    if (receiver == nullptr || receiver->GetSocket() < 0 || party->FindMember(receiver) < 0) return;
    SendText(receiver, 3, sender->serial, text, kPrivateTextLimit);
}

void cParties::TellAll(int32_t slot, const std::vector<uint16_t>& text) {
    cCharacter* sender = SlotCharacter(slot);
    const cParty* party = FindParty(sender);
    if (party == nullptr) return;
    // The sender is among the members and gets his own line back this way.
    for (int32_t serial : party->Members())
        if (const cCharacter* member = FindCharBySerial(serial)) SendText(member, 4, sender->serial, text, kPartyTextLimit);
}

void cParties::Accept(int32_t slot, int32_t leaderSerial) {
    cCharacter* player = SlotCharacter(slot);
    if (player == nullptr) return;
    if (FindParty(player) != nullptr) {
        SysMessage(slot, "You are already in a party.");
        return;
    }
    cCharacter* leader = FindCharBySerial(leaderSerial);
    // The serial comes from the client, so it must match the stored invitation. A mismatch returns
    // before partyInviter is reset and leaves the real invitation open.
    if (!IsOnlinePlayer(leader) || player->partyInviter != leaderSerial) return;
    // The invitation is used up here, even if the party then proves full or the inviter is no
    // longer a leader.
    player->partyInviter = -1;
    cParty* party = FindParty(leader);
    // The inviter may have joined another party since he asked.
    if (party != nullptr && !IsLeader(leader, party)) return;
    if (party != nullptr) {
        if (party->Size() < kPartyLimit)
            party->AddMember(player);
        else
            SysMessage(slot, "That party is full.");
        return;
    }
    // The inviter had no party, so one is founded now. He must be added first, since index 0 makes
    // him the leader.
    parties_.push_back(std::make_unique<cParty>());
    parties_.back()->AddMember(leader);
    parties_.back()->AddMember(player);
}

void cParties::Decline(int32_t slot, int32_t leaderSerial) {
    cCharacter* player = SlotCharacter(slot);
    // The -1 test is needed because a packet serial of 0xFFFFFFFF also reads as -1 and would match
    // the mark for no invitation.
    if (player == nullptr || player->partyInviter == -1 || player->partyInviter != leaderSerial) return;
    player->partyInviter = -1;
    if (const cCharacter* leader = FindCharBySerial(leaderSerial))
        TellNamed(leader, "%s has declined your invitation to join your party.", player->name);
}

void cParties::MemberLogout(cCharacter* character) {
    cParty* party = FindParty(character);
    if (party == nullptr) return;
    // Logging out counts as leaving, so a leader's logout ends the party for everyone in it.
    party->RemoveMember(character);
    DropEmpty();
}

void cParties::MemberLogin(cCharacter* character) {
    // The lookup also clears a member bit that was saved without a party behind it.
    if (const cParty* party = FindParty(character)) party->SendMemberListTo(character);
}

// ---- The client's party commands ----

namespace {

// A text of 16-bit big-endian units from `at`, ending at a zero unit or at
// the packet's end.
std::vector<uint16_t> TextAt(const uint8_t* p, uint32_t at, uint32_t length) {
    std::vector<uint16_t> out;
    // Both bytes of a unit must lie within the packet, so an odd last byte is ignored. From 10
    // with a length of 13, bytes 10 and 11 are read and byte 12 is left.
    for (; at + 1 < length; at += 2) {
        const uint16_t unit = static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
        if (unit == 0) break;
        out.push_back(unit);
    }
    return out;
}

}  // namespace

void PartyCommand(int32_t slot) {
    const uint8_t* p = buffer[static_cast<uint32_t>(slot)].Data();
    const uint32_t length = ReceivedLength(slot, 0xBF);
    // Byte 5, the request, must have arrived before it can be read.
    if (length < 6) return;
    const uint8_t request = p[5];
    // The smallest length for each request: a serial in bytes 6 to 9 needs 10, the loot flag in
    // byte 6 needs 7. Request 4 carries text from byte 6, which may be empty.
    uint32_t least = 6;
    switch (request) {
    case 2:
    case 3:
    case 8:
    case 9: least = 10; break;
    case 6: least = 7; break;
    default: break;
    }
    if (length < least) {
        DropPacket(slot, 0xBF, "party fields beyond the packet");
        return;
    }
    // Request 6 changes the character's own bits and needs no manager; the others call it.
    if (request != 6 && partyManager == nullptr) return;
    // For requests without a serial these bytes may be text or missing; the value is then not
    // used.
    const int32_t serial = length >= 10 ? static_cast<int32_t>(ReadU32BE(p + 6)) : 0;
    switch (request) {
    case 1: partyManager->AddRequest(slot); break;
    case 2: partyManager->RemoveRequest(slot, serial); break;
    case 3: partyManager->TellMember(slot, serial, TextAt(p, 10, length)); break;
    case 4: partyManager->TellAll(slot, TextAt(p, 6, length)); break;
    case 6:
        if (cCharacter* ch = SlotCharacter(slot)) {
            // Exactly 1 grants the permission; any other value withdraws it.
            if (p[6] == 1)
                ch->priv4 = static_cast<uint8_t>(ch->priv4 | kPartyLootBit);
            else
                ch->priv4 = static_cast<uint8_t>(ch->priv4 & ~kPartyLootBit);
        }
        break;
    case 8: partyManager->Accept(slot, serial); break;
    case 9: partyManager->Decline(slot, serial); break;
    default: break;
    }
}

bool SameParty(const cCharacter* first, const cCharacter* second) {
    return partyManager != nullptr && partyManager->SameParty(first, second);
}

// The callbacks test partyManager when they run, so they may be installed before it exists. A
// target that is not a character is ignored.
void InstallPartyHooks() {
    SetTargetCallback(kPartyAddTarget, [](const TargetContext& t) {
        if (partyManager != nullptr && t.character != nullptr) partyManager->InviteTarget(t.slot, t.character->serial);
    });
    SetTargetCallback(kPartyRemoveTarget, [](const TargetContext& t) {
        if (partyManager != nullptr && t.character != nullptr) partyManager->RemoveTarget(t.slot, t.character->serial);
    });
    laterEntries.partyMemberLogout = [](cCharacter* c) {
        if (partyManager != nullptr) partyManager->MemberLogout(c);
    };
    enterWorldEntries.partyMemberLogin = [](cCharacter* c) {
        if (partyManager != nullptr) partyManager->MemberLogin(c);
    };
}
