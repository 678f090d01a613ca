/*
 * Resolves connection slots to characters and walks the playing connections. cClient checks its
 * slot once, on construction, and its methods then test only IsBound. The iterators keep their
 * place in index_: First and Next call the virtual Current, which moves forward to the next
 * acceptable slot, so a derived class changes the selection by overriding Current alone.
 */
#include "net/client.h"

#include "core/globalstate.h"
#include "core/log.h"
#include "net/SndPkg.h"
#include "server/range.h"
#include "world/npcs.h"

cClient::cClient(int32_t slot) {
    // Index 129 would be out of every array and read slot 0's entries.
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount)) {
        LOG('C', "Bad socket # <%d>", slot);
        return;
    }
    slot_ = slot;
}

int32_t cClient::CurrcharIndex() const { return IsBound() ? currchar[slot_] : -1; }

cCharacter* cClient::CurrChar() const {
    if (!IsBound() || charManager == nullptr) return nullptr;
    return charManager->GetChar(currchar[slot_]);
}

// A bad slot becomes index -1 without touching currchar, so the log then shows -1.
cCharacter* ReportedCurrChar(int32_t slot) {
    const bool valid = slot >= 0 && slot < static_cast<int32_t>(kSlotCount);
    const int32_t index = valid ? currchar[static_cast<uint32_t>(slot)] : -1;
    cCharacter* ch = charManager != nullptr ? charManager->GetChar(index) : nullptr;
    if (ch == nullptr) LOG('C', "invalid char index <%i>\n", index);
    return ch;
}

bool cClient::IsDragging() const { return IsBound() && DRAGGED[slot_] != 0; }
void cClient::SetDragging() {
    if (IsBound()) DRAGGED[slot_] = 1;
}
void cClient::ClearDragging() {
    if (IsBound()) DRAGGED[slot_] = 0;
}

void cClient::SysMessage(const char* text) const {
    if (IsBound()) ::SysMessage(slot_, text);
}

cCharacter* cAllClients::First() {
    index_ = 0;
    return Current();
}

// Steps past the slot returned last; Current alone would return the same character again.
cCharacter* cAllClients::Next() {
    ++index_;
    return Current();
}

// Skips slots in a loop rather than by recursion, so a long run of
// login-phase slots never deepens the stack.
cCharacter* cAllClients::Current() {
    const int32_t live = now < static_cast<int32_t>(kSlotCount) ? now : static_cast<int32_t>(kSlotCount);
    for (; index_ < live; ++index_) {
        if (perm[static_cast<uint32_t>(index_)] == 0) continue;
        cCharacter* ch = GetChar();
        if (ch != nullptr) return ch;
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(index_)]);
    }
    return nullptr;
}

cCharacter* cAllClients::GetChar() const {
    return charManager ? charManager->GetChar(currchar[static_cast<uint32_t>(index_)]) : nullptr;
}

cCharacter* cClientsInRange::Current() {
    // The qualified call bypasses virtual dispatch and so cannot recurse into this override. An
    // out-of-range character must be stepped over by hand, since the base Current stays on a slot
    // it accepts and the loop would never end.
    for (cCharacter* c = cAllClients::Current(); c != nullptr;) {
        if (CharsInVisualRange(&centre_, c)) return c;
        ++index_;
        c = cAllClients::Current();
    }
    return nullptr;
}
