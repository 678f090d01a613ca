/*
 * Resets the global arrays of one slot, or of every slot plus the values the slots share, by plain
 * assignment. ClearAllSlots runs ClearSlot for each slot and then clears what lies outside that
 * loop. A per-connection array added to the server needs its line here too, or its values pass
 * from one test to the next.
 */
#pragma once
// Puts connection slots back to the zeroed state the program starts with, so
// tests that use the global per-connection arrays leave nothing behind.
#include <cstring>

#include "core/globalstate.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"

inline void ClearSlot(uint32_t s) {
    runebookg[s] = 0;
    Antimacro[s] = AntimacroRecord{};
    LASTRECEIVETME[s] = 0;
    LSD[s] = DRAGGED[s] = EVILDRAGG[s] = firstpacket[s] = 0;
    FBERRCNT[s] = 0;
    priv3a[s] = priv3b[s] = priv3c[s] = priv3d[s] = priv3e[s] = priv3f[s] = priv3g[s] = 0;
    memset(buffer[s].Data(), 0, kPacketRowSize);
    // One flat array serves all slots: slot 2 owns the entries from 2 * kWhoListPerSlot up to 3 *
    // kWhoListPerSlot - 1.
    for (uint32_t i = 0; i < kWhoListPerSlot; ++i) whomenudata[s * kWhoListPerSlot + i] = 0;
    whoListCount[s] = 0;
    client[s] = 0;
    walksequence[s] = 0;
    acctno[s] = currchar[s] = 0;
    itemmake[s] = ItemMakeState{};
    tempint[s] = 0;
    addid1[s] = addid2[s] = addid3[s] = addid4[s] = addid5[s] = dyeall[s] = 0;
    addx[s] = addy[s] = addx2[s] = addy2[s] = addmitem[s] = 0;
    addz2[s] = 0;
    perm[s] = cryptclient[s] = targetok[s] = clietndimension[s] = noweather[s] = 0;
    droppedWarned[s] = 0;
    peerAddress[s] = 0;
    loginTried[s] = 0;
    targetNumber[s] = 0;
    dyeSerial[s] = 0;
    clickx[s] = clicky[s] = currenspelltype[s] = 0;
    memset(commandtext[s], 0, kCommandTextMax + 1);
    cRecvState& r = receiveRecords[s];
    memset(r.data.Data(), 0, kPacketRowSize);
    r.state = r.id = r.ok = 0;
    r.got = r.needed = r.offset = r.length = 0;
    r.slot = 0;
    packetBuilder.queued[s] = packetBuilder.pending[s] = packetBuilder.sent[s] = packetBuilder.written[s] = 0;
    memset(packetBuilder.sendBuffers[s].Data(), 0, kSendBufferSize);
}

inline void ClearAllSlots() {
    for (uint32_t s = 0; s < kSlotCount; ++s) ClearSlot(s);
    // These two arrays have one element past the last slot, which the loop above does not reach.
    LASTRECEIVETME[kSlotCount] = 0;
    noweather[kSlotCount] = 0;
    now = 0;
    servertime = 0;
    packetBuilder.remaining = 0;
    packetBuilder.open = false;
}
