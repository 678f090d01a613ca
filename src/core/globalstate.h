#pragma once
// Everything the server remembers about one client connection lives in these
// arrays, indexed by the connection slot. Live connections occupy slots
// 0 .. now-1; index 128 is never live but is kept like the others.
#include <cstdint>
#include <string>
#include <vector>

#include "core/CArray.h"

constexpr int32_t kMaxConnections = 128;
constexpr uint32_t kSlotCount = 129;
// `client` marker of a slot whose socket is closed while its character waits
// out a delayed logout.
constexpr int32_t kDelayedLogoutSocket = 12345678;
// `client` marker of a slot whose socket was closed after its send buffer overflowed.
constexpr int32_t kOverflowSocket = -1;
constexpr uint32_t kPacketRowSize = 17000;
constexpr uint32_t kCommandTextMax = 120;
// A connection that sends nothing for this long counts as idle.
constexpr uint32_t kReceiveIdleMs = 137000;
// A who list keeps the serials of at most this many players per connection.
constexpr uint32_t kWhoListPerSlot = 1290;

// The anti-macro question put to a client and its answer.
struct AntimacroRecord {
    uint32_t queryTime = 0;
    std::string expectedText;
    uint32_t replyTime = 0;
    std::string replyText;
};

// Crafting state of the make menu a connection is using.
struct ItemMakeState {
    int32_t materialCount;
    int32_t secondMaterialCount;  // 0: the entry needs no second material
    int32_t needed;
    int32_t minSkill;             // tenths
    int32_t maxSkill;
    uint16_t madeColour;          // given to a made item whose own colour is 0
    int32_t madeColourFlag;
    uint16_t materialId;
    uint16_t materialColour;      // 0xFFFF: any
    uint16_t secondMaterialId;
    uint16_t secondMaterialColour;
    int32_t lowestRank;
    int32_t highestRank;
    int32_t itemNumber;

    // After a crafting attempt; the made colour and its flag stay.
    void Reset();
};
static_assert(sizeof(ItemMakeState) == 48, "crafting state keeps its 48-byte layout");

// Gumps and text-entry dialogs a connection was sent and may still answer,
// oldest first; the oldest is dropped when a set is full (interact/cGumps.h).
constexpr uint32_t kOpenGumpsPerSlot = 16;
struct OpenGump {
    int32_t type = 0;
    int32_t serial = 0;
    std::vector<int32_t> replyIds;  // buttons and switches its layout offers
};
struct OpenGumps {
    OpenGump gumps[kOpenGumpsPerSlot];
    uint32_t count = 0;
};
struct OpenTextEntry {
    int32_t serial = 0;
    uint8_t type = 0;
    uint8_t index = 0;
};
struct OpenTextEntries {
    OpenTextEntry entries[kOpenGumpsPerSlot];
    uint32_t count = 0;
};

// Menus (0x7C) a connection was sent and may still answer: the menu id and
// its entry count, oldest first; the oldest is dropped when the set is full.
constexpr uint32_t kOpenMenusPerSlot = 16;
struct OpenMenu {
    int32_t id = -1;
    int32_t count = 0;
};
// The make menu a connection was shown last: its id, the skill it was made
// for and the figures of each entry listed, in the order listed, so that a
// choice makes what the player saw.
constexpr uint32_t kMakeMenuListed = 28;
enum class eMakeCommand : int32_t { AddItem, MakeMenu, GoPlace };
struct MakeMenuChoice {
    int32_t needed = 0;
    int32_t minSkill = 0;
    int32_t maxSkill = 0;
    eMakeCommand command = eMakeCommand::AddItem;
    int32_t number = 0;
    int32_t lowestRank = 10;
    int32_t highestRank = 10;
};
struct MakeMenuRecord {
    int32_t id = -1;
    int32_t skill = -1;
    int32_t count = 0;
    MakeMenuChoice entries[kMakeMenuListed];
};
struct OpenMenus {
    OpenMenu menus[kOpenMenusPerSlot];
    uint32_t count = 0;
    MakeMenuRecord make;
};

// The guild menu page a connection was shown last: its menu id, the guild,
// and what each list line after the first stood for (a character serial or
// a guild number), so that an answer acts on what the player saw.
constexpr uint32_t kGuildPageListed = 30;
struct GuildPageRecord {
    int32_t id = -1;
    int32_t guild = -1;
    int32_t count = 0;
    int32_t listed[kGuildPageListed] = {};
};

using PacketRow = CArray<uint8_t, kPacketRowSize>;

// Scalars: plain zeroed storage.
extern int32_t now;          // live connections
extern uint32_t servertime;  // current time, refreshed once per main-loop pass
// Text argument of the pending command: at most kCommandTextMax characters and
// the terminator. Unchecked: callers pass live slots.
extern char commandtext[kSlotCount][kCommandTextMax + 1];

extern CArray<int32_t, kSlotCount> runebookg;
extern CArray<AntimacroRecord, kSlotCount> Antimacro;
extern CArray<uint32_t, kSlotCount + 1> LASTRECEIVETME;
extern CArray<uint8_t, kSlotCount> LSD;
extern CArray<uint8_t, kSlotCount> DRAGGED;
extern CArray<uint8_t, kSlotCount> EVILDRAGG;
extern CArray<uint8_t, kSlotCount> firstpacket;
extern CArray<int8_t, kSlotCount> FBERRCNT;
extern CArray<int32_t, kSlotCount> priv3a;
extern CArray<int32_t, kSlotCount> priv3b;
extern CArray<int32_t, kSlotCount> priv3c;
extern CArray<int32_t, kSlotCount> priv3d;
extern CArray<int32_t, kSlotCount> priv3e;
extern CArray<int32_t, kSlotCount> priv3f;
extern CArray<int32_t, kSlotCount> priv3g;
extern CArray<PacketRow, kSlotCount> buffer;
extern CArray<int32_t, kSlotCount * kWhoListPerSlot> whomenudata;
extern CArray<int32_t, kSlotCount> client;
extern CArray<int16_t, kSlotCount> walksequence;
extern CArray<int32_t, kSlotCount> acctno;
extern CArray<int32_t, kSlotCount> currchar;
extern CArray<ItemMakeState, kSlotCount> itemmake;
extern CArray<int32_t, kSlotCount> tempint;
extern CArray<uint8_t, kSlotCount> addid1;
extern CArray<uint8_t, kSlotCount> addid2;
extern CArray<uint8_t, kSlotCount> addid3;
extern CArray<uint8_t, kSlotCount> addid4;
extern CArray<uint8_t, kSlotCount> dyeall;
extern CArray<int32_t, kSlotCount> addx;
extern CArray<int32_t, kSlotCount> addy;
extern CArray<int32_t, kSlotCount> addx2;
extern CArray<int32_t, kSlotCount> addy2;
extern CArray<int8_t, kSlotCount> addz2;
extern CArray<int32_t, kSlotCount> addmitem;
extern CArray<uint8_t, kSlotCount> perm;
extern CArray<uint8_t, kSlotCount> cryptclient;
extern CArray<int32_t, kSlotCount> clickx;
extern CArray<int32_t, kSlotCount> clicky;
extern CArray<int32_t, kSlotCount> currenspelltype;
extern CArray<uint8_t, kSlotCount> targetok;
extern CArray<uint8_t, kSlotCount> clietndimension;
// Set once a dropped packet of the connection was logged.
extern CArray<uint8_t, kSlotCount> droppedWarned;
// Set once a click on an unknown serial from the connection was logged.
extern CArray<uint8_t, kSlotCount> unknownClickWarned;
// The peer's IPv4 address (network byte order), recorded at the accept.
extern CArray<uint32_t, kSlotCount> peerAddress;
// Set once the connection sent an account or game login, taken or refused.
extern CArray<uint8_t, kSlotCount> loginTried;
// The ticket of the password job the connection waits for (0 none): its
// input is not read until the job has finished.
extern CArray<uint32_t, kSlotCount> passwordWait;
// The target number of the last cursor sent (a reply must carry it).
extern CArray<int32_t, kSlotCount> targetNumber;
// The object of the last dye window sent, -1 none.
extern CArray<int32_t, kSlotCount> dyeSerial;
extern CArray<OpenGumps, kSlotCount> openGumps;
extern CArray<OpenTextEntries, kSlotCount> openTextEntries;
extern CArray<OpenMenus, kSlotCount> openMenus;
extern CArray<GuildPageRecord, kSlotCount> guildPages;
// The batch of menu commands a menu choice left to run once its packet is
// handled; 0 none.
extern CArray<int32_t, kSlotCount> pendingBatch;
// The entry of the connection's who list last picked, -1 none.
extern CArray<int32_t, kSlotCount> whoSelection;
// How many serials of the connection's who list in whomenudata are live.
extern CArray<int32_t, kSlotCount> whoListCount;
extern CArray<uint8_t, kSlotCount> addid5;
extern CArray<uint8_t, kSlotCount + 1> noweather;
// The item the connection holds on its cursor, -1 none.
extern CArray<int32_t, kSlotCount> heldSerial;
// The item the connection was sent the inscription menu for, -1 none.
extern CArray<int32_t, kSlotCount> inscribeSerial;
// The bank box shown on the connection, by whom and where it stood then.
struct BankOpenRecord {
    int32_t box = -1;
    int32_t character = -1;
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t plane = 0;
};
extern CArray<BankOpenRecord, kSlotCount> bankOpen;
// The vendors whose buy window and sell list went out on the connection
// last (character serials, -1 none): a buy or sell reply is taken only for them.
struct VendorWindowRecord {
    int32_t buyVendor = -1;
    int32_t sellVendor = -1;
};
extern CArray<VendorWindowRecord, kSlotCount> vendorWindow;
// The pop-up menu last sent on the connection: whose it is (-1 none) and
// the entries it offered (bit n: entry n).
struct PopupOfferRecord {
    int32_t serial = -1;
    uint8_t entries = 0;
};
extern CArray<PopupOfferRecord, kSlotCount> popupOffer;
// The bulletin board opened on the connection (-1 none), the post serials
// last listed to it and how many summary requests came since.
struct BoardSlotRecord {
    int32_t board = -1;
    int32_t count = 0;
    int32_t cursor = 0;
    uint32_t listed[129] = {};
};
extern CArray<BoardSlotRecord, kSlotCount> boardSlot;

// The serial argument of a pending action, kept in addid1 (most significant)
// to addid4. Each of the four accesses is checked on its own.
int32_t GetAddIdSerial(int32_t slot);
void SetAddIdSerial(int32_t slot, int32_t serial);

// Stores a command's text argument. A text longer than a row holds is not
// stored (the row keeps its previous text) unless cut is asked for; a slot
// outside 0..128 is refused. True when stored.
bool StoreCommandText(int32_t slot, const char* text, bool cut = false);

// The start-up part of the reset owned here: bolt animation, the per-slot
// defaults of slots 0..128, the connection count and the banner pictures.
void ResetGlobalState();

// New-connection values for slot s (the socket is set by the accept step).
void ResetSlotState(int32_t slot);
// Copies every per-connection entry of slot `from` into slot `to` (compaction);
// the packet rows of `buffer` stay where they are.
void MoveSlotState(int32_t to, int32_t from);

// The two start-up banner pictures and their line counts.
extern std::string bannerPicture1[8];
extern std::string bannerPicture2[13];
extern int32_t bannerPicture1Lines;
extern int32_t bannerPicture2Lines;
