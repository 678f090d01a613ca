#pragma once
// Secure trade between two players: a pair of linked trade containers, one
// held by each party (layer 0, at 26, 0, 0), each naming the other's serial
// in MORE2 and carrying its owner's accept mark in MOREZ. Opening, the
// client's trade packet 0x6F, the exchange, and the clean-up at start-up.
#include <cstdint>

class cCharacter;
class cWorldItem;

// The initiator's half of the trade with the partner, opened when there is
// none between them yet; null when no trade can be had (a missing backpack).
cWorldItem* StartTrade(int32_t slot, cCharacter* partner);
// Client packet 0x6F in the slot's receive row.
void TradeAction(int32_t slot);
// Each half's goods into the other owner's backpack.
void CompleteTrade(cWorldItem* container, cWorldItem* partnerContainer);
// Trade containers left in the loaded world: their goods go back to their
// owners, the containers go.
void ClearTrades();
