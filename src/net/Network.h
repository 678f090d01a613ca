#pragma once
// The network object: the game listener, admitting and ending connections,
// the dispatch entry and the slot compaction.
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

// One open client socket.
struct cConnectionEntry {
    int32_t value = -1;
    int32_t socket = -1;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
};

class cConnectionList {
public:
    void Add(int32_t socket);
    cConnectionEntry* Find(int32_t socket);
    // Erases the entry of the socket; false when there is none.
    bool Remove(int32_t socket);
    uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }

private:
    std::list<cConnectionEntry> entries_;
};

extern cConnectionList connectionList;

class cCharacter;

// One blocked address range, both in network byte order.
struct cIpBlock {
    uint32_t address;
    uint32_t mask;
};

class cNetwork {
public:
    cNetwork();
    ~cNetwork();

    // Taken over by start-up into the server's own flags.
    int32_t keepRunningCopy;
    int32_t startupErrorCopy;

    int32_t listener;
    // Chooses the word of the accept message.
    uint32_t acceptCounter;
    std::vector<cIpBlock> hostsDeny;
    // When a refusal was last told, by address: once a minute each.
    std::unordered_map<uint32_t, uint32_t> refusalTold;

    // The game listener on GAMESERVERPORT; a failure clears keepRunningCopy.
    bool OpenListener();
    // Accepts every pending connection into the next free slots; blocked
    // addresses, and everyone once the slots are full, are closed at once.
    void AcceptClient();
    // Takes an accepted socket into slot `now`; false when the slots are full.
    bool AdmitClient(int32_t socket, uint32_t address);
    // Ends a connection; true when its slot was given up at once. A playing
    // character leaves the world at once when `instant` is set or it may
    // (CanLogoutNow); otherwise the socket closes and the character stays in
    // the world for CHAR_TIME_OUT seconds in the kept slot.
    bool Disconnect(int32_t slot, bool instant);
    // Whether a character may leave the world at once: in an insta-logout
    // area, staff, account 0, dead, or in a house it has a right to.
    bool CanLogoutNow(const cCharacter* character) const;
    // The periodic clean-ups; each handles at most one slot and tells whether it did.
    // A delayed logout whose time ran out is completed.
    bool FinishDelayedLogouts();
    // A connection silent past its receive deadline is told so and ended;
    // first, every connection past its login deadline is (EndLateLogins).
    bool KickInactive();
    // Ends every connection that has not logged in to an account within
    // LOGINTIMEOUT seconds of its accept, however much it sent; how many.
    int32_t EndLateLogins();
    // Connections whose socket the send path closed on an overflow are ended
    // as any other: the slot freed or its delayed logout begun, the account
    // free once the character has left. How many were ended.
    int32_t EndOverflowedConnections();
    // (Re)reads "hosts_deny.scp" into a new block list; a missing file blocks nobody.
    void LoadHostsDeny();
    // Entry point of the packet handlers, called for each complete packet:
    // routes it by the table of the dispatcher or drops it.
    void DispatchPacket(int32_t slot, uint8_t id);
    // The status request: a character's status window or the own skill list.
    void StatusRequest(int32_t slot);
    // A correctly decrypted account login is mostly zero padding.
    bool CheckLoginKeys(int32_t slot) const;
    bool IsIpBlocked(uint32_t address) const;
    // Closes every live client socket and the listener.
    void CloseAll();

    // The login and relay sequence and entering the world (login.cpp).
    void AccountLogin(int32_t slot);
    void SendServerList(int32_t slot);
    void ServerSelect(int32_t slot);
    void GameLogin(int32_t slot);
    void SendCharList(int32_t slot);
    void CharPlay(int32_t slot);
    void EnterWorld(int32_t slot);
    // Copies the part of the password field before its first "/" into the
    // password scratch, which the login handlers wipe after use.
    void SplitLoginPassword(const char* field);
    int32_t Authenticate(const char* name, const char* password) const;
};

extern cNetwork* Network;
// Sent to the client with the relay and expected back in its game login.
extern uint32_t RelayKey;

// Gives up slot s: every higher slot moves down by one. Returns the new count.
int32_t shufflenowarrays(int32_t slot);
int32_t CountDelayedLogoutSlots();
// A slot number kept across the end of connection `freed`: higher ones move
// down by one; the freed slot itself becomes -1 (that connection is gone).
void CorrectSockPositionAfterDisconnect(int32_t& kept, int32_t freed);

// What a slot holds, read from the per-connection arrays.
enum class eSlotState {
    Free,           // at or above the connection count
    Connected,      // a socket, no character in the world yet
    Playing,        // a character in the world
    DelayedLogout,  // socket closed, the character waits out its logout time
    Overflowed,     // socket closed after its send buffer overflowed
};
eSlotState SlotState(int32_t slot);
