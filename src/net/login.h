#pragma once
// The login and relay sequence, the character list, playing a character and
// entering the world. The handlers themselves are members of cNetwork.
#include <cstdint>
#include <string>

class cCharacter;

// A logout time that means "no logout pending"; tested as a marker, never
// by the wrap-aware deadline compare (which would call it reached).
constexpr uint32_t kNoLogoutTime = 0xFFFFFFFFu;
// Refused logins one peer address may have within the window before its
// further logins are refused unchecked.
constexpr int32_t kLoginRefusalLimit = 5;
constexpr uint32_t kLoginRefusalWindowMs = 10u * 60u * 1000u;
// The most characters one account may hold.
constexpr int32_t kMaxCharsPerAccount = 5;

// Reasons of the login refusal 0x82, as the game client reads them.
namespace refusal {
constexpr uint8_t kBadCredentials = 0x00;
constexpr uint8_t kInUse = 0x01;
constexpr uint8_t kBlocked = 0x02;
constexpr uint8_t kInvalid = 0x03;
}  // namespace refusal

// Points the dispatcher's login entries and the pop-up entry at the
// handlers here (start-up).
void InstallLoginHandlers();
// Draws the relay key from the system's random source; never 0.
void InitRelayKey();
// Two connections of one account: both refused and disconnected; true when
// a pair was found (one pair per call).
bool CheckDualLogins();
// The notice of the client versions this shard takes, as entering the world shows it.
void VersionNotice(int32_t slot);
// Forgets the refused logins counted per peer address and the logins
// waiting for their password job.
void ResetLoginRefusals();
// The server list, with the name the account login brought.
void SendServerListFor(int32_t slot, const std::string& name);
// The live slot that waits for the password job of the ticket; -1 none.
int32_t SlotWaitingFor(uint32_t ticket);
// Logins whose password job has not been finished yet.
int32_t PendingLoginChecks();
// Sends the refusal 0x82.
void SendLoginRefusal(int32_t slot, uint8_t reason);
// The account's characters in character-table order (players only when
// `playersOnly`), at most `max`; returns how many the account has in all.
int32_t AccountCharacters(int32_t account, bool playersOnly, cCharacter** out, int32_t max);
// The account has a character in the world or waiting out a delayed logout.
bool AccountHasCharInWorld(int32_t account);
// The character is in the world on a connection or waits out a delayed logout.
bool CharacterInWorld(const cCharacter* character);

// Calls entering the world makes into parts built elsewhere; each owner
// installs its function. Until then the entry logs at 'M' and does nothing
// (the fast-walk key is still drawn, but nobody checks it).
struct cEnterWorldEntries {
    // A fresh fast-walk key for the slot, kept in its key queue.
    uint32_t (*issueFastWalkKey)(int32_t slot);
    void (*calcCharWeight)(cCharacter* character);
    void (*sendSeason)(int32_t slot);
    void (*partyMemberLogin)(cCharacter* character);
    // Puts the character outside a house it may not be in.
    void (*ejectFromForeignHouse)(cCharacter* character);

    void Reset();
};
extern cEnterWorldEntries enterWorldEntries;

// Sends every item the character wears to the slot; the on-horse flag is
// set from a mount item on layer 25.
void SendWornItems(int32_t slot, cCharacter* character);
