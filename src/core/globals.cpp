// Global objects whose build order matters, all in one translation unit so
// they are built in this order and torn down in reverse.
#include <iostream>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/globalstate.h"
#include "core/serialmultimap.h"
#include "core/version.h"
#include "core/worldtables.h"
#include "net/Network.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"
#include "world/pointer.h"

// Objects within this file are built from top to bottom, but their order against globals of other
// source files is not fixed by the language. A constructor elsewhere must therefore not rely on
// these being ready.
cVersion serverVersion;
// Including <iostream> above ensures that the standard streams exist before their addresses are
// taken here. The output and log streams are both std::cout. Standing ahead of the arrays and
// tables, the console is built before them and outlives them at exit.
cConsole console(std::cin, std::cout, std::cerr, std::cout);
cConnectionList connectionList;
CArray<int32_t, 3> boltAnimation;
cSerialMultimap stabledpets;
cSerialMultimap multiitems;
cSerialMultimap multichars;
// LogFileName and WriteLogFile read these settings, so logging depends on this object as well as
// on console and serverVersion.
cSrvParms srvParms;
std::vector<std::string> clientsAllowed;
cPacketBuilder packetBuilder;
// A plain array with one record for each slot index, 0 to 128.
cRecvState receiveRecords[kSlotCount];

// From here to whoListCount the arrays run in parallel: one index means the same connection in
// each, apart from whomenudata, which holds a block per slot. Starting values other than zero,
// such as -1 in currchar, are set by ResetSlotState and not by these definitions. A new array of
// this kind also needs its line in ResetSlotState and in MoveSlotState.
CArray<int32_t, kSlotCount> runebookg("runebookg");
CArray<AntimacroRecord, kSlotCount> Antimacro("Antimacro");
// One element longer than its neighbours, 130 in place of 129; the slot functions use the same
// slot index for it as for the others.
CArray<uint32_t, kSlotCount + 1> LASTRECEIVETME("LASTRECEIVETME");
CArray<uint8_t, kSlotCount> LSD("LSD");
CArray<uint8_t, kSlotCount> DRAGGED("DRAGGED");
CArray<uint8_t, kSlotCount> EVILDRAGG("EVILDRAGG");
CArray<uint8_t, kSlotCount> firstpacket("firstpacket");
CArray<int8_t, kSlotCount> FBERRCNT("FBERRCNT");
CArray<int32_t, kSlotCount> priv3a("priv3a");
CArray<int32_t, kSlotCount> priv3b("priv3b");
CArray<int32_t, kSlotCount> priv3c("priv3c");
CArray<int32_t, kSlotCount> priv3d("priv3d");
CArray<int32_t, kSlotCount> priv3e("priv3e");
CArray<int32_t, kSlotCount> priv3f("priv3f");
CArray<int32_t, kSlotCount> priv3g("priv3g");
// Takes 129 rows of 17000 bytes, about 2.2 MB. MoveSlotState leaves these rows in place.
CArray<PacketRow, kSlotCount> buffer("buffer");
// One flat array cut into blocks of 1290: slot 2 owns entries 2580 to 3869. Only the first
// whoListCount entries of a block are meaningful.
CArray<int32_t, kSlotCount * kWhoListPerSlot> whomenudata("whomenudata");
CArray<int32_t, kSlotCount> client("client");
CArray<int16_t, kSlotCount> walksequence("walksequence");
CArray<int32_t, kSlotCount> acctno("acctno");
CArray<int32_t, kSlotCount> currchar("currchar");
CArray<ItemMakeState, kSlotCount> itemmake("itemmake");
CArray<int32_t, kSlotCount> tempint("tempint");
// These four hold one serial split into bytes, the highest in addid1. GetAddIdSerial and
// SetAddIdSerial join and split it; addid5 further down is not part of it.
CArray<uint8_t, kSlotCount> addid1("addid1");
CArray<uint8_t, kSlotCount> addid2("addid2");
CArray<uint8_t, kSlotCount> addid3("addid3");
CArray<uint8_t, kSlotCount> addid4("addid4");
CArray<uint8_t, kSlotCount> dyeall("dyeall");
CArray<int32_t, kSlotCount> addx("addx");
CArray<int32_t, kSlotCount> addy("addy");
CArray<int32_t, kSlotCount> addx2("addx2");
CArray<int32_t, kSlotCount> addy2("addy2");
CArray<int8_t, kSlotCount> addz2("addz2");
CArray<int32_t, kSlotCount> addmitem("addmitem");
CArray<uint8_t, kSlotCount> perm("perm");
CArray<uint8_t, kSlotCount> cryptclient("cryptclient");
CArray<int32_t, kSlotCount> clickx("clickx");
CArray<int32_t, kSlotCount> clicky("clicky");
CArray<int32_t, kSlotCount> currenspelltype("currenspelltype");
CArray<uint8_t, kSlotCount> targetok("targetok");
CArray<uint8_t, kSlotCount> clietndimension("clietndimension");
CArray<uint8_t, kSlotCount> droppedWarned("droppedWarned");
CArray<uint8_t, kSlotCount> unknownClickWarned("unknownClickWarned");
CArray<uint32_t, kSlotCount> peerAddress("peerAddress");
CArray<uint8_t, kSlotCount> loginTried("loginTried");
CArray<uint32_t, kSlotCount> passwordWait("passwordWait");
CArray<int32_t, kSlotCount> targetNumber("targetNumber");
CArray<int32_t, kSlotCount> dyeSerial("dyeSerial");
CArray<OpenGumps, kSlotCount> openGumps("openGumps");
CArray<OpenTextEntries, kSlotCount> openTextEntries("openTextEntries");
CArray<OpenMenus, kSlotCount> openMenus("openMenus");
CArray<GuildPageRecord, kSlotCount> guildPages("guildPages");
CArray<int32_t, kSlotCount> pendingBatch("pendingBatch");
CArray<int32_t, kSlotCount> whoSelection("whoSelection");
CArray<int32_t, kSlotCount> whoListCount("whoListCount");
SerialHashTable itemsp("itemsp");
SerialHashTable charsp("charsp");
SerialHashTable spawnsp("spawnsp");
SerialHashTable contsp("contsp");
SerialHashTable cownspsp("cownspsp");
SerialHashTable cspawnsp("cspawnsp");
SerialHashTable glowsp("glowsp");
SerialHashTable owns("owns");
CArray<GateRow, 100> gatex("gatex");
CArray<GateRow, 100> gatey("gatey");
CArray<GateZRow, 100> gatez("gatez");
CArray<cRegion, 256> region("region");
CArray<ClearanceRow, 256> metagm("metagm");
CArray<char*, kMaxCommandTokens> comm("comm");
CArray<int32_t, 256> validEscortRegion("validEscortRegion");
CArray<cJailCell, 11> jails("jails");
CArray<uint8_t, kSlotCount> addid5("addid5");
CArray<uint8_t, kSlotCount + 1> noweather("noweather");
CArray<int32_t, kSlotCount> heldSerial("heldSerial");
CArray<int32_t, kSlotCount> inscribeSerial("inscribeSerial");
CArray<BankOpenRecord, kSlotCount> bankOpen("bankOpen");
CArray<VendorWindowRecord, kSlotCount> vendorWindow("vendorWindow");
CArray<PopupOfferRecord, kSlotCount> popupOffer("popupOffer");
CArray<BoardSlotRecord, kSlotCount> boardSlot("boardSlot");
CArray<int32_t, 50> layers("layers");

// The lengths 8 and 13 must match the banner tables and the loops in ResetGlobalState, which fill
// these strings.
std::string bannerPicture1[8];
std::string bannerPicture2[13];
