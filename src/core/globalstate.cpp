/*
 * Holds the plain counters and command texts and manages the life of a connection's state across
 * the parallel slot arrays. ResetGlobalState sets the start-up defaults, ResetSlotState prepares a
 * slot for a new occupant, and MoveSlotState copies a connection into another slot when the live
 * ones are packed together. The three keep separate lists of fields, so a new per-slot array has
 * to be added to each list that concerns it. The remaining functions pack a serial into four byte
 * arrays and store command text within its fixed row.
 */
#include "core/globalstate.h"

#include <cstring>

#include "core/log.h"
#include "core/worldtables.h"

// These scalars and the text rows need no constructor, so they hold zeros before any global object
// is built.
int32_t now = 0;
uint32_t servertime = 0;
char commandtext[kSlotCount][kCommandTextMax + 1];
int32_t bannerPicture1Lines = 0;
int32_t bannerPicture2Lines = 0;

// The colours return to 0xFFFF, which matches any colour, and both ranks to 10; zero would be a
// real value for them. madeColour and madeColourFlag are left untouched, so this alone does not
// initialise a fresh record.
void ItemMakeState::Reset() {
    materialCount = 0;
    secondMaterialCount = 0;
    needed = 0;
    minSkill = 0;
    maxSkill = 0;
    materialId = 0;
    materialColour = 0xFFFF;
    secondMaterialId = 0;
    secondMaterialColour = 0xFFFF;
    lowestRank = 10;
    highestRank = 10;
    itemNumber = 0;
}

int32_t GetAddIdSerial(int32_t slot) {
    uint32_t s = static_cast<uint32_t>(slot);
    // Each byte is widened to unsigned before the shift, as a plain uint8_t would become a signed
    // int and 24 places could reach its sign bit. Bytes 0x40, 0x00, 0x01 and 0x02 give 0x40000102.
    uint32_t value = (static_cast<uint32_t>(addid1[s]) << 24) | (static_cast<uint32_t>(addid2[s]) << 16) |
                     (static_cast<uint32_t>(addid3[s]) << 8) | static_cast<uint32_t>(addid4[s]);
    return static_cast<int32_t>(value);
}

void SetAddIdSerial(int32_t slot, int32_t serial) {
    uint32_t s = static_cast<uint32_t>(slot);
    // Going through unsigned keeps the bit pattern of negative serials: -1 is stored as four 0xFF
    // bytes and GetAddIdSerial returns -1 again.
    uint32_t value = static_cast<uint32_t>(serial);
    addid1[s] = static_cast<uint8_t>(value >> 24);
    addid2[s] = static_cast<uint8_t>(value >> 16);
    addid3[s] = static_cast<uint8_t>(value >> 8);
    addid4[s] = static_cast<uint8_t>(value);
}

bool StoreCommandText(int32_t slot, const char* text, bool cut) {
    // commandtext is a bare array without a check of its own, so the slot is tested before the row
    // is touched.
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) {
        LOG('E', "command text for bad slot %i not stored\n", slot);
        return false;
    }
    // Null is stored as an empty text and so clears the row.
    if (text == nullptr) text = "";
    size_t len = strlen(text);
    // A text of 130 characters is refused with the row unchanged, or with cut set is stored as its
    // first 120; exactly 120 fits either way.
    if (len > kCommandTextMax) {
        if (!cut) return false;
        len = kCommandTextMax;
    }
    memcpy(commandtext[slot], text, len);
    // The copy takes no terminator along, and a cut text has none at that point. The row's extra
    // byte leaves room for it even at full length.
    commandtext[slot][len] = 0;
    return true;
}

namespace {

const char* const kBanner1[8] = {
    " _______________________________________ ",
    "|  | | | |  |  | | | | | |  |  | | | |  |",
    "|  | | | |  |  | | | | | |  |  | | | |  |",
    "|  | | | |  |  | | | | | |  |  | | | |  |",
    "|  |_| |_|  |  |_| |_| |_|  |  |_| |_|  |",
    "|   |   |   |   |   |   |   |   |   |   |",
    "|   |   |   |   |   |   |   |   |   |   |",
    "|___|___|___|___|___|___|___|___|___|___|",
};

const char* const kBanner2[13] = {
    "          _ _ _",
    "      _ -       - _ _ _ _ _",
    "  _ -                       \\",
    " -                     _  -||",
    "|                _  -       ||",
    "|          _  -        \\     ||",
    "|    _  -                    \\||",
    "|_-_______________________________\\",
    "|                                  |",
    nullptr,  // a bar and 37 backslashes, built below
    "||----------------------------------|",
    "||              || ||              ||",
    "[]              `UUU'              []",
};

}  // namespace

void ResetGlobalState() {
    for (uint32_t i = 0; i < 3; ++i) boltAnimation[i] = 0;
    // Covers the arrays listed here only; the rest of a slot's state is set by ResetSlotState.
    for (uint32_t s = 0; s < kSlotCount; ++s) {
        LSD[s] = 0;
        DRAGGED[s] = 0;
        EVILDRAGG[s] = 0;
        FBERRCNT[s] = 0;
        clietndimension[s] = 2;
        noweather[s] = 1;
        heldSerial[s] = -1;
        inscribeSerial[s] = -1;
        bankOpen[s] = BankOpenRecord{};
        vendorWindow[s] = VendorWindowRecord{};
        popupOffer[s] = PopupOfferRecord{};
        boardSlot[s] = BoardSlotRecord{};
    }
    now = 0;
    for (int i = 0; i < 8; ++i) bannerPicture1[i] = kBanner1[i];
    for (int i = 0; i < 13; ++i)
        bannerPicture2[i] = kBanner2[i] ? std::string(kBanner2[i]) : "|" + std::string(37, '\\');
    // The counts must equal the number of lines filled in above.
    bannerPicture1Lines = 8;
    bannerPicture2Lines = 13;
}

// Expects a slot from 0 to 128. The client entry is not changed here.
void ResetSlotState(int32_t slot) {
    uint32_t s = static_cast<uint32_t>(slot);
    firstpacket[s] = 0;
    // Here and below, -1 means none where 0 could be a valid index or serial.
    currchar[s] = -1;
    acctno[s] = -1;
    perm[s] = 0;
    Antimacro[s].queryTime = 0;
    Antimacro[s].replyTime = 0;
    cryptclient[s] = 0;
    walksequence[s] = -1;
    // Stores a deadline, not the time of the last input: at servertime 10000 the entry becomes
    // 147000. This gives a new connection the full idle period before it has sent anything.
    LASTRECEIVETME[s] = servertime + kReceiveIdleMs;
    memset(buffer[s].Data(), 0, kPacketRowSize);
    // The explicit test guards the bare array; a negative slot would turn into a huge unsigned
    // index.
    if (slot >= 0 && s < kSlotCount) memset(commandtext[s], 0, kCommandTextMax + 1);
    noweather[s] = 1;
    LSD[s] = 0;
    DRAGGED[s] = 0;
    EVILDRAGG[s] = 0;
    clietndimension[s] = 2;
    priv3a[s] = 0;
    priv3b[s] = 0;
    priv3c[s] = 0;
    priv3d[s] = 0;
    priv3e[s] = 0;
    priv3f[s] = 0;
    priv3g[s] = 0;
    addid5[s] = 0;
    tempint[s] = 0;
    // Clears addid1 to addid4 in one call.
    SetAddIdSerial(slot, 0);
    dyeall[s] = 0;
    addx[s] = 0;
    addy[s] = 0;
    addx2[s] = 0;
    addy2[s] = 0;
    addz2[s] = 0;
    addmitem[s] = 0;
    clickx[s] = 0;
    clicky[s] = 0;
    targetok[s] = 0;
    currenspelltype[s] = 0;
    runebookg[s] = -1;
    droppedWarned[s] = 0;
    unknownClickWarned[s] = 0;
    peerAddress[s] = 0;
    loginTried[s] = 0;
    passwordWait[s] = 0;
    targetNumber[s] = 0;
    dyeSerial[s] = -1;
    heldSerial[s] = -1;
    inscribeSerial[s] = -1;
    bankOpen[s] = BankOpenRecord{};
    vendorWindow[s] = VendorWindowRecord{};
    popupOffer[s] = PopupOfferRecord{};
    boardSlot[s] = BoardSlotRecord{};
    openGumps[s] = OpenGumps{};
    openTextEntries[s] = OpenTextEntries{};
    openMenus[s] = OpenMenus{};
    guildPages[s] = GuildPageRecord{};
    pendingBatch[s] = 0;
    whoSelection[s] = -1;
    // A new occupant starts without the previous one's crafting state and who list.
    itemmake[s] = ItemMakeState{};
    // Needed after the zeroing above, which also clears the made colour and its flag: Reset then
    // puts in the defaults that are not zero.
    itemmake[s].Reset();
    for (uint32_t i = 0; i < kWhoListPerSlot; ++i) whomenudata[s * kWhoListPerSlot + i] = 0;
    whoListCount[s] = 0;
}

// The source slot keeps its values, so it still describes the same connection until it is reset or
// overwritten.
void MoveSlotState(int32_t to, int32_t from) {
    uint32_t t = static_cast<uint32_t>(to);
    uint32_t f = static_cast<uint32_t>(from);
    firstpacket[t] = firstpacket[f];
    FBERRCNT[t] = FBERRCNT[f];
    client[t] = client[f];
    cryptclient[t] = cryptclient[f];
    currchar[t] = currchar[f];
    acctno[t] = acctno[f];
    perm[t] = perm[f];
    itemmake[t] = itemmake[f];
    walksequence[t] = walksequence[f];
    DRAGGED[t] = DRAGGED[f];
    EVILDRAGG[t] = EVILDRAGG[f];
    LSD[t] = LSD[f];
    noweather[t] = noweather[f];
    clietndimension[t] = clietndimension[f];
    LASTRECEIVETME[t] = LASTRECEIVETME[f];
    Antimacro[t] = Antimacro[f];
    // Both indices are tested, since either one could lead outside the bare array.
    if (to >= 0 && t < kSlotCount && from >= 0 && f < kSlotCount)
        memcpy(commandtext[t], commandtext[f], kCommandTextMax + 1);
    addid1[t] = addid1[f];
    addid2[t] = addid2[f];
    addid3[t] = addid3[f];
    addid4[t] = addid4[f];
    addx[t] = addx[f];
    addy[t] = addy[f];
    addz2[t] = addz2[f];
    priv3a[t] = priv3a[f];
    priv3b[t] = priv3b[f];
    priv3c[t] = priv3c[f];
    priv3d[t] = priv3d[f];
    priv3e[t] = priv3e[f];
    priv3f[t] = priv3f[f];
    priv3g[t] = priv3g[f];
    addid5[t] = addid5[f];
    tempint[t] = tempint[f];
    dyeall[t] = dyeall[f];
    addx2[t] = addx2[f];
    addy2[t] = addy2[f];
    addmitem[t] = addmitem[f];
    clickx[t] = clickx[f];
    clicky[t] = clicky[f];
    targetok[t] = targetok[f];
    currenspelltype[t] = currenspelltype[f];
    runebookg[t] = runebookg[f];
    droppedWarned[t] = droppedWarned[f];
    unknownClickWarned[t] = unknownClickWarned[f];
    peerAddress[t] = peerAddress[f];
    loginTried[t] = loginTried[f];
    passwordWait[t] = passwordWait[f];
    targetNumber[t] = targetNumber[f];
    dyeSerial[t] = dyeSerial[f];
    heldSerial[t] = heldSerial[f];
    inscribeSerial[t] = inscribeSerial[f];
    bankOpen[t] = bankOpen[f];
    vendorWindow[t] = vendorWindow[f];
    popupOffer[t] = popupOffer[f];
    boardSlot[t] = boardSlot[f];
    openGumps[t] = openGumps[f];
    openTextEntries[t] = openTextEntries[f];
    openMenus[t] = openMenus[f];
    guildPages[t] = guildPages[f];
    pendingBatch[t] = pendingBatch[f];
    whoSelection[t] = whoSelection[f];
    // The who list belongs to its connection, so it moves with the slot.
    const int32_t listed = whoListCount[f];
    // Only the live entries are copied, and older ones beyond the count stay in the target unread.
    // With 3 listed, moving slot 5 to slot 2 copies entries 6450 to 6452 into 2580 to 2582.
    whoListCount[t] = listed;
    for (uint32_t i = 0; i < kWhoListPerSlot && static_cast<int32_t>(i) < listed; ++i)
        whomenudata[t * kWhoListPerSlot + i] = whomenudata[f * kWhoListPerSlot + i];
}
