#pragma once
// Parties of up to ten players formed through the client's party commands
// (0xBF subcommand 6): invitations, the member list, private and party
// talk, and the corpse-loot permission. Parties live in memory only; the
// party bits of PRIV4 (0x02 member, 0x04 mates may loot) are saved, so a
// stale member bit is cleared on the first lookup that finds no party.
#include <cstdint>
#include <memory>
#include <vector>

class cCharacter;

constexpr uint8_t kPartyMemberBit = 0x02;
constexpr uint8_t kPartyLootBit = 0x04;
constexpr int32_t kPartyAddTarget = 350;
constexpr int32_t kPartyRemoveTarget = 351;
constexpr size_t kPartyLimit = 10;

// Members are kept by serial, the leader first.
class cParty {
public:
    void AddMember(cCharacter* character);
    void SendMemberListTo(const cCharacter* character) const;
    void SendMemberList() const;
    void Disband();
    void RemoveMember(cCharacter* character);
    // The member's place in the list, -1 none.
    int32_t FindMember(const cCharacter* character) const;
    // Members whose characters are gone leave as by RemoveMember.
    void DropVanished();

    size_t Size() const { return members_.size(); }
    const std::vector<int32_t>& Members() const { return members_; }

private:
    std::vector<int32_t> members_;
};

class cParties {
public:
    // The party holding the character; clears a stale member bit.
    cParty* FindParty(cCharacter* character);
    bool IsLeader(const cCharacter* character, const cParty* party) const;
    bool SameParty(const cCharacter* first, const cCharacter* second) const;

    void AddRequest(int32_t slot);
    void InviteTarget(int32_t slot, int32_t serial);
    void RemoveRequest(int32_t slot, int32_t serial);
    void RemoveTarget(int32_t slot, int32_t serial);
    void TellMember(int32_t slot, int32_t serial, const std::vector<uint16_t>& text);
    void TellAll(int32_t slot, const std::vector<uint16_t>& text);
    void Accept(int32_t slot, int32_t leaderSerial);
    void Decline(int32_t slot, int32_t leaderSerial);
    void MemberLogout(cCharacter* character);
    void MemberLogin(cCharacter* character);

    size_t Count() const { return parties_.size(); }

private:
    void Remove(int32_t slot, int32_t serial);
    void DropEmpty();
    cParty* Holding(const cCharacter* character) const;

    std::vector<std::unique_ptr<cParty>> parties_;
};

// The one party manager, created at start-up.
extern cParties* partyManager;

// Client packet 0xBF subcommand 6 in the slot's receive row.
void PartyCommand(int32_t slot);
// Both are party members and the second is in the first one's party.
bool SameParty(const cCharacter* first, const cCharacter* second);
// The party targets and the world-entry and logout calls (start-up).
void InstallPartyHooks();
