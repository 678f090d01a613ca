#include "net/client.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "server/range.h"
#include "world/npcs.h"

cClient::cClient(int32_t slot) {
    // The per-connection arrays hold 129 or 130 entries.
    if (slot < 0 || slot > 129) {
        LOG('C', "Bad socket # <%d>", slot);
        return;
    }
    slot_ = slot;
}

int32_t cClient::CurrcharIndex() const { return currchar[slot_]; }

cCharacter* cClient::CurrChar() const {
    return charManager ? charManager->GetChar(currchar[slot_]) : nullptr;
}

bool cClient::IsDragging() const { return DRAGGED[slot_] != 0; }
void cClient::SetDragging() { DRAGGED[slot_] = 1; }
void cClient::ClearDragging() { DRAGGED[slot_] = 0; }

cCharacter* cAllClients::First() {
    index_ = 0;
    return Current();
}

cCharacter* cAllClients::Next() {
    ++index_;
    return Current();
}

// Skips slots in a loop rather than by recursion, so a long run of
// login-phase slots never deepens the stack.
cCharacter* cAllClients::Current() {
    for (; index_ < now; ++index_) {
        if (perm[index_] != 0) return GetChar();
    }
    return nullptr;
}

cCharacter* cAllClients::GetChar() const {
    return charManager ? charManager->GetChar(currchar[index_]) : nullptr;
}

cCharacter* cClientsInRange::Current() {
    for (cCharacter* c = cAllClients::Current(); c != nullptr;) {
        if (CharsInVisualRange(&centre_, c)) return c;
        ++index_;
        c = cAllClients::Current();
    }
    return nullptr;
}
